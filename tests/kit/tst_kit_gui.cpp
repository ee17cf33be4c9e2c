// Behaviour that needs a real X server: full-screen geometry and the keyboard
// focus of message boxes and input dialogs.
#include "cmeetingmessageboxdialog.h"
#include "fcenterwindow.h"
#include "fcheckabelbutton.h"
#include "finputdialog.h"
#include "fmainwindow.h"
#include "fmessageboxdialog.h"
#include "fnavgationbar.h"
#include "ftitlebar.h"
#include "kitmessagebox.h"
#include "modaldriver.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QtTest>

// Tests that run the kit's widgets on a real display and measure them only after the window system
// has exposed them, so geometry and focus are what a user would get.
class TestKitGui : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fullScreenCoversTheScreen();
    void navgationLaidOutInShownWindow_data();
    void navgationLaidOutInShownWindow();
    void messageBoxesTakeKeyboardFocus_data();
    void messageBoxesTakeKeyboardFocus();
    void inputDialogTyping();

private:
    // Created once in initTestCase and shared by every test; writeFile puts fixture files such as
    // data/MainConfig.dat in place before FMainWindow reads its stored geometry.
    TestProgramFolder *m_folder = nullptr;
};

void TestKitGui::initTestCase()
{
    m_folder = new TestProgramFolder;
    // Copies the primary screen's available area into VortanHelper's screen size before any window
    // is built, so code that sizes from those fields matches this display.
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    VortanHelper::screenWidth = desktop.width();
    VortanHelper::screenHeight = desktop.height();
}

void TestKitGui::fullScreenCoversTheScreen()
{
    // A stored normal geometry of 900x600 at 120,80 gives a known rectangle that leaving full
    // screen must restore exactly.
    QVERIFY(m_folder->writeFile(QStringLiteral("data/MainConfig.dat"),
                                "[MainWindow]\nsize=@Size(900 600)\npos=@Point(120 80)\n"));
    FMainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // QTRY_COMPARE polls the event loop because the window manager may apply the geometry after
    // show returns.
    QTRY_COMPARE(w.geometry(), QRect(120, 80, 900, 600));
    // Full screen must cover the whole screen geometry, not the smaller available area that
    // excludes panels.
    QTest::keyClick(&w, Qt::Key_F11);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTRY_COMPARE(w.geometry(), screen);
    QVERIFY(w.isFullScreen());
    // The second F11 must bring back the stored normal geometry, so the window has to keep it
    // across the toggle.
    QTest::keyClick(&w, Qt::Key_F11);
    QTRY_COMPARE(w.geometry(), QRect(120, 80, 900, 600));
    QVERIFY(!w.isFullScreen());
    // Double click on the title does the same.
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    // The point 50,10 lies in the title bar, so the double click enters full screen again.
    QTRY_COMPARE(w.geometry(), screen);
}

void TestKitGui::navgationLaidOutInShownWindow_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("appFont"); // the family the console sets for the language
    const QStringList chinese = {QStringLiteral("信号切换"), QStringLiteral("输入设置"),
                                 QStringLiteral("输出设置"), QStringLiteral("EDID设置"),
                                 QStringLiteral("系统设置"), QStringLiteral("端口切换"),
                                 QStringLiteral("端口权限")};
    const QStringList traditional = {QStringLiteral("訊號切換"), QStringLiteral("輸入設定"),
                                     QStringLiteral("輸出設定"), QStringLiteral("EDID設定"),
                                     QStringLiteral("系統設定"), QStringLiteral("連接埠切換"),
                                     QStringLiteral("連接埠權限")};
    const QStringList english = {"Switch", "Input", "Output", "EDID", "Settings", "Port Switch",
                                 "Port Rights"};
    const QString cjkFont = QStringLiteral("微软雅黑");
    // Full-screen rows never read the width column because the screen sets the width, so it holds
    // 0 there.
    QTest::newRow("full screen") << true << 0 << chinese << cjkFont;
    // Narrow rows show the window 450 wide, giving the bar far less room than full screen does.
    QTest::newRow("narrow") << false << 450 << chinese << cjkFont;
    QTest::newRow("full screen, traditional") << true << 0 << traditional << cjkFont;
    QTest::newRow("full screen, English") << true << 0 << english << "Arial";
    QTest::newRow("narrow, English") << false << 450 << english << "Arial";
}

void TestKitGui::navgationLaidOutInShownWindow()
{
    QFETCH(bool, fullScreen);
    QFETCH(int, width);
    QFETCH(QStringList, titles);
    QFETCH(QString, appFont);
    // As the console sets it for the language (falls back where missing).
    const QFont previousFont = QApplication::font();
    QFont font(appFont);
    // The SansSerif hint lets font matching fall back to a sans face when the named family is not
    // installed.
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
    struct RestoreFont {
        QFont font;
        ~RestoreFont() { QApplication::setFont(font); }
    } restoreFont{previousFont};
    FMainWindow w;
    // The skin sizes the page buttons.
    QFile skin(qEnvironmentVariable("ORVIX_SOURCE_DIR") + "/resources/skin/qss/default.qss");
    QVERIFY(skin.open(QIODevice::ReadOnly));
    w.setStyleSheet(QString::fromUtf8(skin.readAll()));
    auto *centre = new FCenterWindow;
    w.setCentralWidget(centre);
    for (int i = 0; i < titles.size(); ++i)
        centre->addWidget(titles.at(i), QStringLiteral("page%1").arg(i), new QLabel(titles.at(i)));
    if (fullScreen) {
        // As the console starts when it was left full screen: the window goes
        // full screen through its maximise button before it is first shown.
        w.getTitleBar()->getMaxButton()->click();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(w.geometry(), QGuiApplication::primaryScreen()->geometry());
    } else {
        w.resize(width, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(w.width(), width);
    }
    FNavgationBar *bar = centre->getNavgationBar();
    // The bar spans the central widget; waiting for that lets the layout settle before anything is
    // measured.
    QTRY_COMPARE(bar->width(), centre->width());
    const int visible = bar->visibleWidth();
    // The visible width is the bar width less 100, rounded down to whole 100 pixel steps: a 1366
    // wide bar gives (1266 / 100) * 100 = 1200, matching the 100 pixel scroll step checked below.
    QCOMPARE(visible, ((bar->width() - 100) / 100) * 100);

    // The row starts after the 40 pixel lead-in, the buttons follow each other
    // 20 pixels apart, and an arrow never covers a button.
    const auto inBar = [bar](QWidget *widget) {
        // Maps a widget's top-left into bar coordinates, so buttons inside the scroll area's
        // viewport and the arrows are compared in one coordinate system.
        return QRect(widget->mapTo(bar, QPoint(0, 0)), widget->size());
    };
    QTRY_COMPARE(bar->scrollArea()->geometry(), QRect(40, 0, visible, FNavgationBar::BarHeight));
    const QList<FCheckabelButton *> buttons = bar->buttons();
    QTRY_COMPARE(inBar(buttons.first()).left(), 40);
    int content = 0;
    for (int i = 0; i < buttons.size(); ++i) {
        FCheckabelButton *button = buttons.at(i);
        QVERIFY(button->isVisible());
        // QRect::right is inclusive, hence the +1: a button at 40 that is 90 wide ends at 129, so
        // the next must start at 150.
        if (i > 0)
            QCOMPARE(inBar(button).left(), inBar(buttons.at(i - 1)).right() + 1 + 20);
        // Every title fits inside the style sheet's padding of its button,
        // also in bold as the checked one shows it, and checking it does not
        // change its width.
        const int before = button->width();
        // Clicking checks the button; the checked look is bold, and its width must stay the same
        // so the row does not shift.
        button->click();
        QVERIFY(button->isChecked());
        QTRY_COMPARE(button->width(), before);
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // State_On makes subElementRect return the contents rectangle for the checked state.
        option.state |= QStyle::State_On;
        const QRect textArea =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        QVERIFY(textArea.width() <= button->width() - 20); // the 10 px padding both sides
        QFont bold = button->font();
        bold.setBold(true);
        QVERIFY2(QFontMetrics(bold).horizontalAdvance(button->text()) <= textArea.width(),
                 qPrintable(QStringLiteral("%1: %2 in %3")
                                .arg(button->text())
                                .arg(QFontMetrics(bold).horizontalAdvance(button->text()))
                                .arg(textArea.width())));
        QVERIFY(button->width() >= 80);
        // After the loop this holds the right edge of the last button measured from the row's
        // start, the full width of the row.
        content = inBar(button).right() + 1 - 40;
    }
    // The right arrow appears only when the row is wider than the visible width; at the first show
    // the row is unscrolled, so no left arrow.
    const bool scrolls = content > visible;
    QCOMPARE(bar->rightArrow()->isVisible(), scrolls);
    QVERIFY(!bar->leftArrow()->isVisible());
    // No scroll bar under the row: it would look like a page's underline.
    QVERIFY(!bar->scrollArea()->horizontalScrollBar()->isVisible());
    if (scrolls) {
        // The right arrow sits directly after the visible part of the row.
        QCOMPARE(bar->rightArrow()->geometry().left(), 40 + visible);
        for (FCheckabelButton *button : buttons) {
            // Only the part of a button inside the scroll area can be seen, and that part must not
            // lie under the arrow.
            const QRect shown = inBar(button).intersected(bar->scrollArea()->geometry());
            QVERIFY2(!shown.intersects(bar->rightArrow()->geometry()),
                     qPrintable(button->text()));
        }
        // Two clicks at one place on the right arrow scroll two steps: the
        // arrow stays where it was when the left one appears.
        bar->scrollArea()->horizontalScrollBar()->setValue(0);
        const QRect arrow = bar->rightArrow()->geometry();
        const QPoint where = arrow.center();
        // childAt picks the widget actually under the point, so the click lands where a user's
        // would; mapFrom turns the point into that widget's coordinates.
        QTest::mouseClick(bar->childAt(where), Qt::LeftButton, Qt::NoModifier,
                          bar->childAt(where)->mapFrom(bar, where));
        // One click scrolls by one 100 pixel step.
        QCOMPARE(bar->scrollArea()->horizontalScrollBar()->value(), 100);
        QVERIFY(bar->leftArrow()->isVisible());
        QCOMPARE(bar->rightArrow()->geometry(), arrow);
        // The row still starts at 40 once the left arrow shows, so the left arrow does not push
        // the row or the right arrow along.
        QCOMPARE(bar->scrollArea()->geometry().left(), 40);
        QWidget *second = bar->childAt(where);
        // The same point must still hit the right arrow, so a second click there scrolls again
        // instead of hitting a button.
        QCOMPARE(second, static_cast<QWidget *>(bar->rightArrow()));
        QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, second->mapFrom(bar, where));
        QCOMPARE(bar->scrollArea()->horizontalScrollBar()->value(), 200);
    }
}

void TestKitGui::messageBoxesTakeKeyboardFocus_data()
{
    QTest::addColumn<bool>("meeting");
    // The console box goes through VortanHelper::showMeetingMessage and the kit box through
    // showKitMessage; both must take the keyboard.
    QTest::newRow("console box") << true;
    QTest::newRow("kit box") << false;
}

void TestKitGui::messageBoxesTakeKeyboardFocus()
{
    QFETCH(bool, meeting);
    bool active = false;
    bool onTop = false;
    // The callback runs once the box is up. It copies what it sees into locals because a failing
    // QVERIFY inside a lambda returns only from the lambda; the checks after the call then report
    // it.
    onNextModal([&](QDialog *dialog) {
        // The box window itself receives the keys: Enter triggers OK.
        QTRY_VERIFY(QGuiApplication::focusWindow() == dialog->windowHandle());
        active = dialog->isActiveWindow();
        onTop = dialog->windowFlags() & Qt::WindowStaysOnTopHint;
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // Return on the focused widget must close the box with OK, which comes back as 1.
        QTest::keyClick(focus, Qt::Key_Return);
    });
    const int result = meeting ? VortanHelper::showMeetingMessage(QString(), QStringLiteral("?"), 1)
                               : showKitMessage(QString(), QStringLiteral("?"), 1);
    QVERIFY(active);
    QVERIFY(onTop);
    QCOMPARE(result, 1);
}

void TestKitGui::inputDialogTyping()
{
    FInputDialog dialog;
    onNextModal([&](QDialog *) {
        QTRY_VERIFY(QGuiApplication::focusWindow() == dialog.windowHandle());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.lineEdit()));
        // Typing with a leading and a trailing space checks that getText trims them; Escape
        // rejects the dialog, yet the typed text must still be readable afterwards.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" cam 1 "));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(dialog.getText(), QStringLiteral("cam 1"));
}

QTEST_MAIN(TestKitGui)
#include "tst_kit_gui.moc"
