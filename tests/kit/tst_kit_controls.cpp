// Navigation bar, centre window and the custom controls of the kit.
#include "fcenterwindow.h"
#include "fcheckabelbutton.h"
#include "fcloudbutton.h"
#include "fipaddredit.h"
#include "fippartlineedit.h"
#include "fnavgationbar.h"
#include "fpolygonbutton.h"
#include "ftablewidget.h"
#include "ftitlebar.h"
#include "kitmessagebox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// Records the directions the centre window asks for.
class RecordingCenterWindow : public FCenterWindow
{
public:
    QList<int> directions;
    void cloudAntimation(animation_Direction direction) override { directions << direction; }
};

QStringList spyNames(const QSignalSpy &spy)
{
    QStringList names;
    for (const QList<QVariant> &args : spy)
        names << args.at(0).toString();
    return names;
}
} // namespace

class TestKitControls : public QObject
{
    Q_OBJECT
private slots:
    void navgationVisibleWidth_data();
    void navgationVisibleWidth();
    void navgationScrollRangeAndArrows();
    void navgationDuplicateButtonClicksExisting();
    void navgationClickVersusDoubleClick();
    void navgationArrangementsPlaceEveryButton_data();
    void navgationArrangementsPlaceEveryButton();

    void centerWindowSwitchesPages();
    void centerWindowNavgationPositions_data();
    void centerWindowNavgationPositions();
    void titleBarSingletonResetWhenItDies();
    void titleBarToggles();

    void cloudHitTest_data();
    void cloudHitTest();
    void cloudDragAfterPressReleasesNone();

    void polygonPressRelease_data();
    void polygonPressRelease();

    void ipSetText_data();
    void ipSetText();
    void ipTypingJumps_data();
    void ipTypingJumps();
    void ipSignalsCarryWholeAddress();

    void tableBanding();
    void moveToCenterTable_data();
    void moveToCenterTable();
};

void TestKitControls::navgationVisibleWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("visible");
    QTest::newRow("450 -> 300") << 450 << 300;
    QTest::newRow("500 -> 400") << 500 << 400;
    QTest::newRow("1920 -> 1800") << 1920 << 1800;
    QTest::newRow("199 -> 0") << 199 << 0;
    QTest::newRow("150 -> 0") << 150 << 0;
    QTest::newRow("60 clamps at 0") << 60 << 0;
    QTest::newRow("0 clamps at 0") << 0 << 0;
}

void TestKitControls::navgationVisibleWidth()
{
    QFETCH(int, width);
    QFETCH(int, visible);
    QWidget holder;
    // A fresh child bar (100 wide) keeps the initial 200 until a resize.
    FNavgationBar child(&holder);
    QCOMPARE(child.visibleWidth(), 200);
    FNavgationBar bar;
    bar.resize(width + 37, FNavgationBar::BarHeight);
    bar.resize(width, FNavgationBar::BarHeight);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCoreApplication::processEvents();
    // The laid-out row keeps at least its 40 pixel lead-in.
    QCOMPARE(bar.width(), qMax(width, bar.minimumWidth()));
    QCOMPARE(bar.visibleWidth(), visible);
    QCOMPARE(bar.scrollArea()->width(), visible);
    QCOMPARE(bar.height(), FNavgationBar::BarHeight);
}

void TestKitControls::navgationScrollRangeAndArrows()
{
    FNavgationBar bar;
    for (int i = 0; i < 7; ++i)
        QVERIFY(bar.addButton(QStringLiteral("页面%1").arg(i), QStringLiteral("page%1").arg(i),
                              QString(), false));
    bar.resize(450, FNavgationBar::BarHeight); // visible width 300 < 700 of buttons
    bar.setArrangement(0);
    QScrollBar *scroll = bar.scrollArea()->horizontalScrollBar();
    QCOMPARE(scroll->minimum(), 0);
    QCOMPARE(scroll->maximum(), 700);
    QCOMPARE(scroll->value(), 0);
    QVERIFY(bar.leftArrow()->isHidden());
    QVERIFY(!bar.rightArrow()->isHidden());

    bar.ScrollRight();
    QCOMPARE(scroll->value(), 100);
    QVERIFY(!bar.leftArrow()->isHidden());
    bar.ScrollLeft();
    QCOMPARE(scroll->value(), 0);
    QVERIFY(bar.leftArrow()->isHidden());
    scroll->setValue(1);
    bar.ScrollLeft(); // clamps at 0
    QCOMPARE(scroll->value(), 0);
    QVERIFY(bar.leftArrow()->isHidden());

    // Few buttons fit: no arrows at all.
    FNavgationBar wide;
    wide.addButton(QStringLiteral("一"), QStringLiteral("one"), QString(), false);
    wide.resize(900, FNavgationBar::BarHeight);
    wide.setArrangement(0);
    QVERIFY(wide.leftArrow()->isHidden());
    QVERIFY(wide.rightArrow()->isHidden());
}

void TestKitControls::navgationDuplicateButtonClicksExisting()
{
    FNavgationBar bar;
    QSignalSpy spy(&bar, &FNavgationBar::navgationChanged);
    QVERIFY(bar.addButton(QStringLiteral("切换"), QStringLiteral("switch"), QString(), false));
    QVERIFY(bar.addButton(QStringLiteral("设置"), QStringLiteral("setting"), QString(), true));
    QCOMPARE(spy.count(), 0);
    QVERIFY(!bar.buttons().at(1)->isEnabled());
    QCOMPARE(bar.buttons().at(0)->property("Type").toString(), QStringLiteral("TopPushBtn"));

    QVERIFY(!bar.addButton(QStringLiteral("别名"), QStringLiteral("switch"), QString(), false));
    QCOMPARE(bar.count(), 2);
    QCOMPARE(bar.titles(), QStringList({QStringLiteral("切换"), QStringLiteral("设置")}));
    QCOMPARE(spyNames(spy), QStringList{QStringLiteral("switch")});
    QVERIFY(bar.buttons().at(0)->isChecked());
    QCOMPARE(bar.currentIndex(), 0);
}

void TestKitControls::navgationClickVersusDoubleClick()
{
    FNavgationBar bar;
    for (const char *name : {"a", "b", "c"})
        bar.addButton(QString::fromLatin1(name), QString::fromLatin1(name), QString(), false);
    bar.resize(800, FNavgationBar::BarHeight);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy changed(&bar, &FNavgationBar::navgationChanged);
    FCheckabelButton *b = bar.buttons().at(2);
    QSignalSpy clicked(b, &QPushButton::clicked);
    QSignalSpy doubled(b, &FCheckabelButton::doubleClick);

    bar.clickButton(1);
    QCOMPARE(bar.currentIndex(), 1);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(bar.currentIndex(), 2);
    QVERIFY(b->isChecked());
    QVERIFY(!bar.buttons().at(1)->isChecked());
    QCOMPARE(clicked.count(), 1);

    // The second press of a double click is not a press: no second click.
    QTest::mouseDClick(b, Qt::LeftButton);
    QCOMPARE(doubled.count(), 1);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(b->isChecked());
    QCOMPARE(spyNames(changed), QStringList({QStringLiteral("b"), QStringLiteral("c")}));

    bar.clickButton(7); // out of range changes nothing
    QCOMPARE(bar.currentIndex(), 2);
}

void TestKitControls::navgationArrangementsPlaceEveryButton_data()
{
    QTest::addColumn<int>("arrangement");
    QTest::addColumn<bool>("horizontal");
    for (int i = 0; i < 12; ++i)
        QTest::newRow(qPrintable(QString::number(i))) << i << (i <= 2 || (i >= 6 && i <= 8));
}

void TestKitControls::navgationArrangementsPlaceEveryButton()
{
    QFETCH(int, arrangement);
    QFETCH(bool, horizontal);
    FNavgationBar bar;
    for (int i = 0; i < 3; ++i)
        bar.addButton(QString::number(i), QStringLiteral("p%1").arg(i), QString(), false);
    bar.resize(800, 600);
    bar.setArrangement(arrangement);
    bar.setArrangement(0); // switching back and forth leaves no stray layout
    bar.setArrangement(arrangement);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.arrangement(), arrangement);
    QVERIFY(bar.layout());
    auto *box = qobject_cast<QBoxLayout *>(bar.layout());
    QVERIFY(box);
    QCOMPARE(box->direction() == QBoxLayout::LeftToRight, horizontal);
    for (FCheckabelButton *button : bar.buttons())
        QVERIFY2(button->isVisible(), qPrintable(button->objectName()));
    if (arrangement != 0)
        QVERIFY(bar.scrollArea()->isHidden());
}

void TestKitControls::centerWindowSwitchesPages()
{
    RecordingCenterWindow centre;
    auto *p0 = new QLabel(QStringLiteral("0"));
    auto *p1 = new QLabel(QStringLiteral("1"));
    auto *p2 = new QLabel(QStringLiteral("2"));
    QVERIFY(centre.addWidget(QStringLiteral("零"), QStringLiteral("zero"), p0));
    QVERIFY(centre.addWidget(QStringLiteral("一"), QStringLiteral("one"), p1));
    QVERIFY(centre.addWidget(QStringLiteral("二"), QStringLiteral("two"), p2));
    QCOMPARE(p1->objectName(), QStringLiteral("one"));
    QCOMPARE(p1->property("Type").toString(), QStringLiteral("MainPage"));

    auto *dup = new QLabel;
    QVERIFY(!centre.addWidget(QStringLiteral("重复"), QStringLiteral("two"), dup));
    delete dup;
    QCOMPARE(centre.getStackedWidget()->count(), 3);
    // The duplicate clicked the existing button, which switched to page two.
    QCOMPARE(centre.getStackedWidget()->currentWidget(), p2);
    QCOMPARE(centre.directions, QList<int>{animationRight});

    centre.getNavgationBar()->clickButton(0);
    QCOMPARE(centre.getStackedWidget()->currentWidget(), p0);
    centre.switchScreen(QStringLiteral("nothing"));
    QCOMPARE(centre.getStackedWidget()->currentWidget(), p0);
    centre.switchScreen(QStringLiteral("zero")); // same page: no animation
    centre.switchScreen(QStringLiteral("one"));
    QCOMPARE(centre.getStackedWidget()->currentWidget(), p1);
    QCOMPARE(centre.directions, QList<int>({animationRight, animationLeft, animationRight}));
    QCOMPARE(int(animationLeft), 1);
    QCOMPARE(int(animationRight), 3);

    // The shared title bar sits above the navigation bar.
    QCOMPARE(FTitleBar::getInstance()->parentWidget(), &centre);
}

void TestKitControls::centerWindowNavgationPositions_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("direction");
    QTest::newRow("0") << 0 << "FNavgationBar_bottom" << int(QBoxLayout::TopToBottom);
    QTest::newRow("2") << 2 << "FNavgationBar_bottom" << int(QBoxLayout::TopToBottom);
    QTest::newRow("3") << 3 << "FNavgationBar_left" << int(QBoxLayout::RightToLeft);
    QTest::newRow("5") << 5 << "FNavgationBar_left" << int(QBoxLayout::RightToLeft);
    QTest::newRow("7") << 7 << "FNavgationBar_top" << int(QBoxLayout::BottomToTop);
    QTest::newRow("11") << 11 << "FNavgationBar_right" << int(QBoxLayout::LeftToRight);
    QTest::newRow("12 ignored") << 12 << "FNavgationBar" << int(QBoxLayout::TopToBottom);
    QTest::newRow("-1 ignored") << -1 << "FNavgationBar" << int(QBoxLayout::TopToBottom);
}

void TestKitControls::centerWindowNavgationPositions()
{
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(int, direction);
    FCenterWindow centre;
    centre.addWidget(QStringLiteral("a"), QStringLiteral("a"), new QWidget);
    centre.setNavgationPosition(position);
    QCOMPARE(centre.getNavgationBar()->objectName(), name);
    auto *inner = qobject_cast<QBoxLayout *>(centre.layout()->itemAt(1)->layout());
    QVERIFY(inner);
    QCOMPARE(int(inner->direction()), direction);
    if (position >= 0 && position <= 11)
        QCOMPARE(centre.getNavgationBar()->arrangement(), position);
}

void TestKitControls::titleBarSingletonResetWhenItDies()
{
    FTitleBar *first = FTitleBar::getInstance();
    QCOMPARE(FTitleBar::getInstance(), first);
    {
        FCenterWindow centre; // takes the shared bar into its layout and so owns it
        QCOMPARE(FTitleBar::getInstance()->parentWidget(), &centre);
    }
    FTitleBar *second = FTitleBar::getInstance(); // not the dead one
    QVERIFY(second);
    QCOMPARE(second->parentWidget(), nullptr);
    QCOMPARE(second->objectName(), QStringLiteral("FTitleBar"));
    delete second;
}

void TestKitControls::titleBarToggles()
{
    FTitleBar bar;
    QSignalSpy maxSpy(&bar, &FTitleBar::MaxNormal);
    QSignalSpy closeSpy(&bar, &FTitleBar::closed);
    QSignalSpy minSpy(&bar, &FTitleBar::minimuned);
    QVERIFY(!bar.isMaximized());
    bar.getMaxButton()->click();
    QVERIFY(bar.isMaximized());
    bar.getMaxButton()->click();
    QVERIFY(!bar.isMaximized());
    QCOMPARE(maxSpy.count(), 2);
    bar.getCloseButton()->click();
    bar.getMinButton()->click();
    QCOMPARE(closeSpy.count(), 1);
    QCOMPARE(minSpy.count(), 1);
    QVERIFY(!bar.isLocked());
    bar.getLockButton()->click();
    QVERIFY(bar.isLocked());
    bar.changeFix();
    QVERIFY(!bar.isLocked());
    QCOMPARE(bar.getCloseButton()->objectName(), QStringLiteral("close"));
    QCOMPARE(bar.getTitleLabel()->objectName(), QStringLiteral("FTitleLabel"));
    QCOMPARE(bar.height(), 24);
    bar.setTitleBarHeight(40);
    QCOMPARE(bar.height(), 40);
    QCOMPARE(bar.getMaxButton()->iconSize(), QSize(40, 40));
    bar.setTitleColor(178, 16, 22);
    QCOMPARE(bar.styleSheet(), QStringLiteral("QLabel{color:rgb(178,16,22);}"));
}

void TestKitControls::cloudHitTest_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("part");
    QTest::newRow("right") << QPoint(90, 50) << int(fCloudButton::right);
    QTest::newRow("up") << QPoint(50, 10) << int(fCloudButton::up);
    QTest::newRow("up-right") << QPoint(80, 20) << int(fCloudButton::upright);
    QTest::newRow("centre") << QPoint(50, 50) << int(fCloudButton::center);
    QTest::newRow("corner outside the ring") << QPoint(2, 2) << int(fCloudButton::upleft);
    QTest::newRow("left") << QPoint(10, 55) << int(fCloudButton::left);
    QTest::newRow("down") << QPoint(52, 95) << int(fCloudButton::down);
    QTest::newRow("down-left") << QPoint(20, 80) << int(fCloudButton::downleft);
    QTest::newRow("down-right") << QPoint(85, 85) << int(fCloudButton::downright);
    // x = 50 counts as left, y = 50 as up.
    QTest::newRow("x=50 above centre is up") << QPoint(50, 5) << int(fCloudButton::up);
    QTest::newRow("y=50 left of centre") << QPoint(5, 50) << int(fCloudButton::left);
    // Boundary of horizontal: dx * 0.4 == dy stays horizontal.
    QTest::newRow("dx*0.4 == dy") << QPoint(100, 30) << int(fCloudButton::right);
    QTest::newRow("just past horizontal") << QPoint(100, 29) << int(fCloudButton::upright);
    // Boundary of diagonal: dx * 2.35 >= dy; dx 20 gives 47.
    QTest::newRow("dx*2.35 >= dy (47)") << QPoint(70, 97) << int(fCloudButton::downright);
    QTest::newRow("just past diagonal") << QPoint(70, 98) << int(fCloudButton::down);
    QTest::newRow("centre edge inside") << QPoint(50, 31) << int(fCloudButton::center);
    QTest::newRow("just outside centre") << QPoint(50, 29) << int(fCloudButton::up);
}

void TestKitControls::cloudHitTest()
{
    QFETCH(QPoint, pos);
    QFETCH(int, part);
    fCloudButton pad;
    pad.setFixedSize(100, 100);
    QSignalSpy press(&pad, &fCloudButton::signalPress);
    QSignalSpy release(&pad, &fCloudButton::signalRelease);
    QTest::mousePress(&pad, Qt::LeftButton, Qt::NoModifier, pos);
    QCOMPARE(press.count(), 1);
    QCOMPARE(int(press.at(0).at(0).value<fCloudButton::ButtonType>()), part);
    QCOMPARE(int(pad.currentPart()), part);
    QTest::mouseRelease(&pad, Qt::LeftButton, Qt::NoModifier, pos);
    QCOMPARE(release.count(), 1);
    QCOMPARE(int(release.at(0).at(0).value<fCloudButton::ButtonType>()), part);
    QCOMPARE(int(pad.currentPart()), int(fCloudButton::none));
    pad.grab(); // painting every state must not crash
}

void TestKitControls::cloudDragAfterPressReleasesNone()
{
    fCloudButton pad;
    pad.setFixedSize(100, 100);
    pad.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pad));
    QSignalSpy release(&pad, &fCloudButton::signalRelease);
    QTest::mousePress(&pad, Qt::LeftButton, Qt::NoModifier, QPoint(90, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(88, 52), pad.mapToGlobal(QPoint(88, 52)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&pad, &move);
    QCOMPARE(pad.currentPart(), fCloudButton::none);
    QTest::mouseRelease(&pad, Qt::LeftButton, Qt::NoModifier, QPoint(88, 52));
    QCOMPARE(release.count(), 1);
    QCOMPARE(release.at(0).at(0).value<fCloudButton::ButtonType>(), fCloudButton::none);
}

void TestKitControls::polygonPressRelease_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("inside");
    QTest::addColumn<QPoint>("outside");
    // Outside points lie in the cut-off corners of each trapezoid.
    QTest::newRow("left edge") << 0 << QSize(20, 90) << QPoint(10, 45) << QPoint(18, 2);
    QTest::newRow("right edge") << 1 << QSize(20, 90) << QPoint(10, 45) << QPoint(2, 2);
    QTest::newRow("top edge") << 2 << QSize(90, 20) << QPoint(45, 10) << QPoint(2, 18);
    QTest::newRow("bottom edge") << 3 << QSize(90, 20) << QPoint(45, 10) << QPoint(2, 2);
}

void TestKitControls::polygonPressRelease()
{
    QFETCH(int, side);
    QFETCH(QSize, size);
    QFETCH(QPoint, inside);
    QFETCH(QPoint, outside);
    fpolygonButton button(QStringLiteral("输入"));
    button.setFixedSize(size);
    button.initPolygon(side);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QCOMPARE(button.polygon(side).size(), 4);
    QSignalSpy spy(&button, &fpolygonButton::signalModeChanged);

    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, inside);
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, inside);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), side + 1);

    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, inside);
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, outside);
    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, outside);
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, inside);
    QCOMPARE(spy.count(), 1);

    QTest::mouseMove(&button, inside);
    QCOMPARE(button.hoverIndex(), side + 1);
    QTest::mouseMove(&button, outside);
    QCOMPARE(button.hoverIndex(), -1);
}

void TestKitControls::ipSetText_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "192.168.0.178"
                           << "192.168.0.178";
    QTest::newRow("edges") << "0.0.0.0"
                           << "0.0.0.0";
    QTest::newRow("max") << "255.255.255.255"
                         << "255.255.255.255";
    QTest::newRow("leading zeros") << "010.001.0.1"
                                   << "010.001.0.1";
    QTest::newRow("256") << "256.1.1.1"
                         << "...";
    QTest::newRow("three parts") << "1.2.3"
                                 << "...";
    QTest::newRow("five parts") << "1.2.3.4.5"
                                << "...";
    QTest::newRow("letters") << "a.b.c.d"
                             << "...";
    QTest::newRow("empty") << ""
                           << "...";
    QTest::newRow("trailing blank") << "1.2.3.4 "
                                    << "...";
}

void TestKitControls::ipSetText()
{
    QFETCH(QString, input);
    QFETCH(QString, text);
    FIpAddrEdit edit;
    QCOMPARE(edit.text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(edit.property("Type").toString(), QStringLiteral("IpAddrEdit"));
    edit.setText(input);
    QCOMPARE(edit.text(), text);
}

void TestKitControls::ipTypingJumps_data()
{
    // How the part is reached before typing: by the focus alone, by a mouse
    // click, or by a click into the part that already holds the focus.
    enum { Focus, Click, FocusThenClick };
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("part");
    QTest::addColumn<int>("reach");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("focusedPart");
    QTest::addColumn<QString>("address");
    QTest::newRow("19 stays") << "" << 0 << int(Focus) << "19" << 0 << "19...";
    QTest::newRow("25 stays") << "" << 0 << int(Focus) << "25" << 0 << "25...";
    QTest::newRow("26 jumps") << "" << 0 << int(Focus) << "26" << 1 << "26...";
    QTest::newRow("192 jumps") << "" << 0 << int(Focus) << "192" << 1 << "192...";
    QTest::newRow("period jumps at once") << "" << 0 << int(Focus) << "1." << 1 << "1...";
    QTest::newRow("chain of parts") << "" << 0 << int(Focus) << "192168" << 2 << "192.168..";
    QTest::newRow("whole address") << "" << 0 << int(Focus) << "10.0.0.254" << 3 << "10.0.0.254";
    QTest::newRow("last part never jumps") << "" << 3 << int(Focus) << "254" << 3 << "...254";
    QTest::newRow("last part period") << "" << 3 << int(Focus) << "7." << 3 << "...7";
    QTest::newRow("30 jumps, 0 goes on") << "" << 0 << int(Focus) << "300" << 1 << "30.0..";
    // A period right after an automatic jump, or in an empty part, stays.
    QTest::newRow("period after a jump stays") << "" << 0 << int(Focus) << "192." << 1 << "192...";
    QTest::newRow("period in an empty part stays") << "" << 0 << int(Focus) << "." << 0 << "...";
    QTest::newRow("two periods after a jump") << "" << 0 << int(Focus) << "26..5" << 1 << "26.5..";
    QTest::newRow("192.168.1.25 typed") << "" << 0 << int(Focus) << "192.168.1.25" << 3
                                        << "192.168.1.25";
    QTest::newRow("172.16.254.1 typed") << "" << 0 << int(Focus) << "172.16.254.1" << 3
                                        << "172.16.254.1";
    QTest::newRow("1.2.3.4 typed") << "" << 0 << int(Focus) << "1.2.3.4" << 3 << "1.2.3.4";
    QTest::newRow("over 127.0.0.1") << "127.0.0.1" << 0 << int(Focus) << "192.168.1.25" << 3
                                    << "192.168.1.25";
    QTest::newRow("over 192.168.0.178") << "192.168.0.178" << 0 << int(Focus) << "10.0.0.2" << 3
                                        << "10.0.0.2";
    // A click into a full part lets the digits replace it.
    QTest::newRow("click into a full part") << "127.0.0.1" << 0 << int(Click) << "192.168.1.25"
                                            << 3 << "192.168.1.25";
    QTest::newRow("click into a short part") << "192.168.0.178" << 2 << int(Click) << "1" << 2
                                             << "192.168.1.178";
    QTest::newRow("click into the focused full part")
        << "127.0.0.1" << 0 << int(FocusThenClick) << "10" << 0 << "10.0.0.1";
    QTest::newRow("click into the focused last part")
        << "192.168.0.178" << 3 << int(FocusThenClick) << "25" << 3 << "192.168.0.25";
}

void TestKitControls::ipTypingJumps()
{
    QFETCH(QString, start);
    QFETCH(int, part);
    QFETCH(int, reach);
    QFETCH(QString, keys);
    QFETCH(int, focusedPart);
    QFETCH(QString, address);
    // Another widget holds the focus first, as in a dialog.
    QWidget window;
    auto *other = new QLineEdit(&window);
    auto *edit = new FIpAddrEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(other);
    layout->addWidget(edit);
    edit->setText(start);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    FIpPartLineEdit *target = edit->part(part);
    if (reach != 1) { // 0 focus, 2 focus then click
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
    }
    if (reach != 0) {
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
        QTRY_VERIFY(target->hasFocus());
    }
    for (const QChar c : keys) {
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::keyClick(focused, c.toLatin1());
    }
    QCOMPARE(edit->text(), address);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit->part(focusedPart)));
}

void TestKitControls::ipSignalsCarryWholeAddress()
{
    FIpAddrEdit edit;
    QSignalSpy changed(&edit, &FIpAddrEdit::textchanged);
    QSignalSpy edited(&edit, &FIpAddrEdit::textedited);
    edit.setText(QStringLiteral("10.1.2.3"));
    QVERIFY(changed.count() >= 1);
    QCOMPARE(changed.last().at(0).toString(), QStringLiteral("10.1.2.3"));
    QCOMPARE(edited.count(), 0);
    edit.part(3)->setFocus();
    edit.part(3)->selectAll();
    QTest::keyClick(edit.part(3), '9');
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.last().at(0).toString(), QStringLiteral("10.1.2.9"));
}

void TestKitControls::tableBanding()
{
    FTableWidget table;
    table.setRowCount(4);
    table.setColumnCount(2);
    for (int r = 0; r < 4; ++r)
        table.setItem(r, 0, new QTableWidgetItem(QString::number(r)));
    auto *cell = new QWidget;
    table.setCellWidget(2, 1, cell);
    QCOMPARE(table.editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table.selectionMode(), QAbstractItemView::SingleSelection);

    table.currentCellChanged(2, 0, 0, 0); // row 0 loses the selection, row 2 gains it
    QCOMPARE(table.item(0, 0)->background().color(), QColor(245, 245, 244));
    QVERIFY(cell->styleSheet().contains(QStringLiteral("transparent")));
    table.currentCellChanged(1, 0, 2, 0);
    QCOMPARE(table.item(2, 0)->background().color(), QColor(245, 245, 244));
    QVERIFY(cell->styleSheet().contains(QStringLiteral("rgb(245, 245, 244)")));
    table.currentCellChanged(3, 0, 1, 0); // odd rows are left alone
    QCOMPARE(table.item(1, 0)->background().style(), Qt::NoBrush);
}

void TestKitControls::moveToCenterTable_data()
{
    QTest::addColumn<QSize>("parent");
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QPoint>("pos");
    QTest::newRow("wider than parent")
        << QSize(100, 100) << QSize(200, 100) << QSize() << QPoint(50, 0);
    QTest::newRow("inside parent")
        << QSize(400, 300) << QSize(100, 50) << QSize() << QPoint(150, 125);
    QTest::newRow("explicit area")
        << QSize(400, 300) << QSize(120, 120) << QSize(640, 480) << QPoint(260, 180);
    QTest::newRow("odd sizes truncate")
        << QSize(101, 101) << QSize(10, 10) << QSize() << QPoint(45, 45);
}

void TestKitControls::moveToCenterTable()
{
    QFETCH(QSize, parent);
    QFETCH(QSize, widget);
    QFETCH(QSize, area);
    QFETCH(QPoint, pos);
    QWidget p;
    p.resize(parent);
    QWidget w(&p);
    w.resize(widget);
    moveToCenter(&w, area.isValid() ? area.width() : 0, area.isValid() ? area.height() : 0);
    QCOMPARE(w.pos(), pos);
}

QTEST_MAIN(TestKitControls)
#include "tst_kit_controls.moc"
