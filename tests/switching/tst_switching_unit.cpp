/*
 * Unit tests for the switching panel's parts: drops and clicks on ScreenWidget, the PortRights
 * checks and chunking, and how MInputTreeList fills, filters and hit-tests its port rows. The
 * helpers in the anonymous namespace build card JSON in the shape setCardData reads ("in-card" and
 * "out-card", each with a "card_type" and an optional "name"). They also hand drop events straight
 * to a widget and list the visible port rows after the find row at index 0. Each test builds its
 * own widgets. The one static state, the EDID write handler, is set and cleared inside a single
 * test. Each data-driven test gets its rows from the same-named _data slot through QFETCH columns.
 */
#include "minputtreelist.h"
#include "portdrag.h"
#include "portrights.h"
#include "publicclass.h"
#include "screenwidget.h"
#include "testprogramfolder.h"

#include <QDropEvent>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

// Registers QList<int> with the meta-type system so that the data tables can use it as a column
// type and QFETCH can read it back from a QVariant.
Q_DECLARE_METATYPE(QList<int>)

namespace {
// Builds one slot object. An empty name leaves the "name" key out, so the tree falls back to
// generated text. The out-card is always present, with type 0 when none is given. Example: card(1,
// "In", 2, "Wall") gives
// {"in-card":{"card_type":1,"name":"In"},"out-card":{"card_type":2,"name":"Wall"}}.
QJsonObject card(int inType, const QString &inName = QString(), int outType = 0,
                 const QString &outName = QString())
{
    QJsonObject in{{"card_type", inType}};
    if (!inName.isEmpty())
        in.insert("name", inName);
    QJsonObject out{{"card_type", outType}};
    if (!outName.isEmpty())
        out.insert("name", outName);
    return QJsonObject{{"in-card", in}, {"out-card", out}};
}

// Delivers a drop of data onto widget, as the window system would.
bool dropOn(QWidget *widget, QMimeData *data)
{
    // The point (5, 5) lies inside every widget these tests drop on. Link and move are both
    // offered, and the return value of isAccepted is the tests' only measure of whether the widget
    // took the drop.
    QDropEvent drop(QPointF(5, 5), Qt::LinkAction | Qt::MoveAction, data, Qt::LeftButton,
                    Qt::NoModifier);
    // Straight to the widget: the application's routing of drops expects a
    // drag that the window system started.
    static_cast<QObject *>(widget)->event(&drop);
    return drop.isAccepted();
}

// Visible port texts of a list (find row excluded).
QStringList visiblePorts(MInputTreeList &tree)
{
    QStringList texts;
    // Counting starts at 1 because row 0 is the find row, whose UserRole value setCardData checks
    // as -1. A row hidden by the filter is skipped.
    for (int i = 1; i < tree.topLevelItemCount(); ++i) {
        if (!tree.topLevelItem(i)->isHidden())
            texts << tree.topLevelItem(i)->text(0);
    }
    return texts;
}
} // namespace

// Each private slot is one test run by QTEST_MAIN; a slot ending in _data fills the rows for the
// slot of the same name.
class TstSwitchingUnit : public QObject
{
    Q_OBJECT
private slots:
    void dropPayload_data();
    void dropPayload();
    void dropNeedsOutputText();
    void singleClickAfterDelay();
    void doubleClickOnlyCloses();
    void edidWritePortIsIndexAndInputCellsOnly();
    void rights_data();
    void rights();
    void chunks_data();
    void chunks();
    void setCardData_data();
    void setCardData();
    void renameOnlyTouchesExistingItems();
    void filter();
    void dragCarriesPortUnderPress();
    void portItemIconIsShipped();
};

void TstSwitchingUnit::dropPayload_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("ourOrigin");
    QTest::addColumn<int>("expected"); // -1: ignored

    // The rows pin the accepted range at both ends: 0 and 255 are taken, while 256 and -1 are
    // refused. "12x" is refused too, so the whole payload must parse as a number. A valid number
    // without the origin token is also refused.
    QTest::newRow("zero") << QByteArray("0") << true << 0;
    QTest::newRow("upper bound") << QByteArray("255") << true << 255;
    QTest::newRow("above range") << QByteArray("256") << true << -1;
    QTest::newRow("negative") << QByteArray("-1") << true << -1;
    QTest::newRow("not a number") << QByteArray("abc") << true << -1;
    QTest::newRow("trailing junk") << QByteArray("12x") << true << -1;
    QTest::newRow("empty") << QByteArray() << true << -1;
    QTest::newRow("another program") << QByteArray("7") << false << -1;
}

void TstSwitchingUnit::dropPayload()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, ourOrigin);
    QFETCH(int, expected);

    // The output text is set first because an empty one refuses every drop (see
    // dropNeedsOutputText), which would hide what payload and origin decide.
    ScreenWidget screen;
    screen.setOutputText("HDMI-1");
    QSignalSpy spy(&screen, &ScreenWidget::dropped);
    // The QDropEvent only points at the mime data, so the test creates it on the heap and deletes
    // it once the event has been handled.
    auto *data = new QMimeData;
    data->setData(PortDrag::mimeType(), payload);
    if (ourOrigin)
        data->setData(PortDrag::originMimeType(), PortDrag::originToken());
    const bool accepted = dropOn(&screen, data);
    delete data;
    // Acceptance and the signal must agree: a refused drop emits nothing, and an accepted one
    // emits dropped once, carrying the port number.
    QCOMPARE(accepted, expected >= 0);
    QCOMPARE(spy.count(), expected >= 0 ? 1 : 0);
    if (expected >= 0)
        QCOMPARE(spy.at(0).at(0).toInt(), expected);
}

void TstSwitchingUnit::dropNeedsOutputText()
{
    ScreenWidget screen;
    QSignalSpy spy(&screen, &ScreenWidget::dropped);
    // The same mime data is used for both drops, so the first, refused drop must leave it usable.
    // QScopedPointer frees it at the end.
    QScopedPointer<QMimeData> data(PortDrag::createMimeData(3));
    // With no output text set, the drop is refused even though the payload comes from
    // PortDrag::createMimeData and would otherwise pass.
    QVERIFY(!dropOn(&screen, data.data()));
    screen.setOutputText("SDI-2");
    QVERIFY(dropOn(&screen, data.data()));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 3);
}

void TstSwitchingUnit::singleClickAfterDelay()
{
    ScreenWidget screen;
    screen.resize(100, 60);
    QSignalSpy clicked(&screen, &ScreenWidget::clicked);
    QSignalSpy closed(&screen, &ScreenWidget::signalCloseSwicth);
    QElapsedTimer clock;
    clock.start();
    // A single click is reported only after ClickDelayMs, not on release. The check after 200 ms
    // only holds while ClickDelayMs is longer than that.
    QTest::mousePress(&screen, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(&screen, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::qWait(200);
    QCOMPARE(clicked.count(), 0);
    // Waits up to a second for exactly one clicked signal. The elapsed time must be at least
    // ClickDelayMs, and a further 400 ms must bring no second click and no close.
    QTRY_COMPARE_WITH_TIMEOUT(clicked.count(), 1, 1000);
    QVERIFY2(clock.elapsed() >= ScreenWidget::ClickDelayMs,
             qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(400);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(closed.count(), 0);
}

void TstSwitchingUnit::doubleClickOnlyCloses()
{
    ScreenWidget screen;
    screen.resize(100, 60);
    screen.setIndex(2);
    QSignalSpy clicked(&screen, &ScreenWidget::clicked);
    QSignalSpy closed(&screen, &ScreenWidget::signalCloseSwicth);
    QTest::mousePress(&screen, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(&screen, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // A press and release followed by a double click must cancel the pending single click. Waiting
    // ClickDelayMs plus 200 ms lets any pending timer fire before the counts are checked.
    QTest::mouseDClick(&screen, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::qWait(ScreenWidget::ClickDelayMs + 200);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(closed.count(), 1);
    // The close signal carries the index given to setIndex, here 2.
    QCOMPARE(closed.at(0).at(0).toInt(), 2);
}

void TstSwitchingUnit::edidWritePortIsIndexAndInputCellsOnly()
{
    QList<int> ports;
    // The handler captures the local list by reference, so it is cleared again before the test
    // returns; a handler left installed would write into a list that no longer exists.
    ScreenWidget::setEdidWriteHandler([&](QWidget *, int port, const QString &) { ports << port; });
    ScreenWidget screen;
    screen.setIndex(4);
    // A label whose last hyphen is followed by other digits.
    screen.setOutputText("Stage-12");
    screen.onEDIDWrite();
    // With index 4 and a label ending in "-12", the port written is 5, which is index plus one;
    // the digits in the label play no part.
    QCOMPARE(ports, QList<int>{5});
    // Without a main window (and on output cells) no menu is offered.
    QVERIFY(!screen.contextMenuAvailable());
    screen.setInputCell(true);
    QVERIFY(!screen.contextMenuAvailable()); // the screen-menu flag is not set
    // Passing an empty handler restores the default for any later code.
    ScreenWidget::setEdidWriteHandler({});
}

void TstSwitchingUnit::rights_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QList<int>>("allowedInputs"); // rights set true
    QTest::addColumn<QList<int>>("deniedInputs");  // rights set false
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("expected");

    // The non-administrator rows need an explicit true entry at the port. A port past the entries,
    // an explicit false, no entries at all, Id -1 or a negative port all deny.
    QTest::newRow("explicit true")
        << false << qint64(3) << QList<int>{0, 1} << QList<int>{} << 1 << true;
    QTest::newRow("beyond a short array")
        << false << qint64(3) << QList<int>{0, 1} << QList<int>{} << 2 << false;
    QTest::newRow("explicit false")
        << false << qint64(3) << QList<int>{} << QList<int>{5} << 5 << false;
    QTest::newRow("empty rights") << false << qint64(3) << QList<int>{} << QList<int>{} << 0
                                  << false;
    QTest::newRow("missing record")
        << false << qint64(-1) << QList<int>{0} << QList<int>{} << 0 << false;
    // An administrator is allowed with no entries and even with Id -1, but an explicit false entry
    // still denies them (port 7).
    QTest::newRow("administrator without entries")
        << true << qint64(1) << QList<int>{} << QList<int>{} << 159 << true;
    QTest::newRow("administrator, explicit false")
        << true << qint64(1) << QList<int>{} << QList<int>{7} << 7 << false;
    QTest::newRow("administrator without record")
        << true << qint64(-1) << QList<int>{} << QList<int>{} << 3 << true;
    QTest::newRow("negative port")
        << false << qint64(3) << QList<int>{0} << QList<int>{} << -1 << false;
}

void TstSwitchingUnit::rights()
{
    QFETCH(bool, admin);
    QFETCH(qint64, id);
    QFETCH(QList<int>, allowedInputs);
    QFETCH(QList<int>, deniedInputs);
    QFETCH(int, port);
    QFETCH(bool, expected);
    User_Info user;
    user.Id = id;
    // Both maps get the same entries, so the input check (true) and the output check (false) must
    // follow the same rule and give the same answer.
    for (int p : allowedInputs) {
        user.InputRights.insert(p, true);
        user.OutputRights.insert(p, true);
    }
    for (int p : deniedInputs) {
        user.InputRights.insert(p, false);
        user.OutputRights.insert(p, false);
    }
    QCOMPARE(PortRights::allowed(user, admin, port, true), expected);
    QCOMPARE(PortRights::allowed(user, admin, port, false), expected);
}

void TstSwitchingUnit::chunks_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("sizes");
    // Chunks hold at most 32 ids. For example, 33 outputs give 32 then 1, 160 give five full
    // chunks, and no outputs give no chunk at all, not one empty chunk.
    QTest::newRow("none") << 0 << QList<int>{};
    QTest::newRow("1") << 1 << QList<int>{1};
    QTest::newRow("32") << 32 << QList<int>{32};
    QTest::newRow("33") << 33 << QList<int>{32, 1};
    QTest::newRow("160") << 160 << QList<int>{32, 32, 32, 32, 32};
}

void TstSwitchingUnit::chunks()
{
    QFETCH(int, count);
    QFETCH(QList<int>, sizes);
    QList<int> outputs;
    for (int i = 0; i < count; ++i)
        outputs << i * 2; // ids need not be contiguous
    // The chunk sizes must match the table, and joining the chunks must give back the input in its
    // order, so no id is lost, repeated or moved.
    const QList<QList<int>> result = PortRights::chunks(outputs, 32);
    QList<int> got;
    QList<int> joined;
    for (const QList<int> &chunk : result) {
        got << chunk.size();
        joined += chunk;
    }
    QCOMPARE(got, sizes);
    QCOMPARE(joined, outputs);
}

void TstSwitchingUnit::setCardData_data()
{
    QTest::addColumn<QJsonObject>("obj");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("ipFlag");

    // An unnamed port shows cardTypeName for its type plus "-" and index plus one: index 5 gives
    // "-6". Type 0 is an empty slot and is disabled. A given name replaces the generated text.
    QTest::newRow("unnamed HDMI input")
        << card(1) << 0 << 5 << cardTypeName(1, 0) + "-6" << true << 0;
    QTest::newRow("empty slot") << card(0) << 0 << 5 << cardTypeName(0, 0) + "-6" << false << 0;
    QTest::newRow("named input") << card(3, "Camera") << 0 << 2 << "Camera" << true << 0;
    // The "IP input" row, type 159, sets the UserRole + 1 flag to 1; the other rows leave it at 0.
    QTest::newRow("IP input") << card(159) << 0 << 4 << cardTypeName(159, 0) + "-5" << true << 1;
    // Side 1 takes the out-card's name. Side 7 shows cardTypeName(0, 0) and stays disabled, as if
    // the slot were empty.
    QTest::newRow("output half") << card(1, "In", 2, "Wall") << 1 << 0 << "Wall" << true << 0;
    QTest::newRow("other side") << card(1, "In", 2, "Wall") << 7 << 1 << cardTypeName(0, 0) + "-2"
                                << false << 0;
}

void TstSwitchingUnit::setCardData()
{
    QFETCH(QJsonObject, obj);
    QFETCH(int, side);
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(int, ipFlag);

    MInputTreeList tree;
    // The tree starts with only its find row, so after one call it holds two rows: the find row
    // with UserRole -1 and the new port row, whose UserRole is the port index.
    tree.setCardData(index, obj, side, false, -1);
    QCOMPARE(tree.topLevelItemCount(), 2);
    QCOMPARE(tree.topLevelItem(0)->data(0, Qt::UserRole).toInt(), -1);
    QTreeWidgetItem *item = tree.topLevelItem(1);
    QCOMPARE(item->text(0), text);
    QCOMPARE(item->data(0, Qt::UserRole).toInt(), index);
    QCOMPARE(item->isDisabled(), !enabled);
    QCOMPARE(item->data(0, Qt::UserRole + 1).toInt(), ipFlag);
    // Only a usable port that is not an IP input becomes current by itself.
    const bool becomesCurrent = enabled && ipFlag == 0;
    QCOMPARE(tree.currentPortIndex(), becomesCurrent ? index : -1);
}

void TstSwitchingUnit::renameOnlyTouchesExistingItems()
{
    MInputTreeList tree;
    QSignalSpy changed(&tree, &MInputTreeList::signalSelectIndexChanged);
    // Ports are added in order, so the row for index i is row i + 1. Index 0 is an empty slot, so
    // index 1 is the first usable port and becomes current, which emits signalSelectIndexChanged
    // once.
    tree.setCardData(0, card(0), 0, false);
    tree.setCardData(1, card(1), 0, false);
    tree.setCardData(2, card(1), 0, false);
    // The first usable port became current when it was added, and stays.
    QCOMPARE(tree.currentPortIndex(), 1);
    QCOMPARE(changed.count(), 1);
    // With the fourth argument true, index 1's existing row (row 2) is renamed. Index 9 has no
    // row, so nothing is added: the count stays at the find row plus three ports, and "Ghost" is
    // not shown.
    tree.setCardData(1, card(1, "Desk"), 0, true);
    tree.setCardData(9, card(1, "Ghost"), 0, true);
    QCOMPARE(tree.topLevelItemCount(), 4);
    QCOMPARE(tree.topLevelItem(2)->text(0), QString("Desk"));
    QCOMPARE(visiblePorts(tree).contains("Ghost"), false);
}

void TstSwitchingUnit::filter()
{
    MInputTreeList tree;
    tree.setCardData(0, card(1, "Lobby"), 0, false);
    tree.setCardData(1, card(1, "lobby cam"), 0, false);
    tree.setCardData(2, card(1, "Stage"), 0, false);
    const QStringList all{"Lobby", "lobby cam", "Stage"};
    QCOMPARE(visiblePorts(tree), all);

    // Filtering matches part of the text regardless of case: "LOB" keeps "Lobby" and "lobby cam",
    // and the find row itself is never hidden.
    tree.findEdit()->setText("LOB"); // matching ignores case
    QCOMPARE(visiblePorts(tree), QStringList({"Lobby", "lobby cam"}));
    QVERIFY(!tree.topLevelItem(0)->isHidden());
    // As the test expects, a text that matches no port leaves the earlier result showing rather
    // than hiding every row.
    tree.findEdit()->setText("nothing");
    QCOMPARE(visiblePorts(tree), QStringList({"Lobby", "lobby cam"}));
    tree.findEdit()->clear();
    QCOMPARE(visiblePorts(tree), all);
    tree.findEdit()->setText("stage");
    // onFindClick applies the text in the field, so only "Stage" stays visible.
    tree.onFindClick();
    QCOMPARE(visiblePorts(tree), QStringList({"Stage"}));
}

void TstSwitchingUnit::dragCarriesPortUnderPress()
{
    MInputTreeList tree;
    tree.resize(200, 300);
    tree.setCardData(0, card(1), 0, false);
    tree.setCardData(1, card(0), 0, false); // empty slot
    tree.setCardData(2, card(1), 0, false);
    // The tree must be shown and exposed before visualItemRect returns real geometry for the rows.
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QRect usable = tree.visualItemRect(tree.topLevelItem(3));
    const QRect empty = tree.visualItemRect(tree.topLevelItem(2));
    // portAt maps a point in the list to a port index. The usable row 3 gives port 2, while the
    // empty slot's row and the find row both give -1, so neither can start a drag.
    QCOMPARE(tree.portAt(usable.center()), 2);
    QCOMPARE(tree.portAt(empty.center()), -1);
    QCOMPARE(tree.portAt(tree.visualItemRect(tree.topLevelItem(0)).center()), -1);
}

void TstSwitchingUnit::portItemIconIsShipped()
{
    // The program folder holds the item icon the port lists show.
    TestProgramFolder folder;
    // QImage resolves a relative path against the working directory, so the icon is read while the
    // TestProgramFolder exists. It must load, carry an alpha channel and give the port row a
    // non-null 16x16 pixmap.
    const QImage image(QStringLiteral("style/image/inputItem.png"));
    QVERIFY(!image.isNull());
    QVERIFY(image.hasAlphaChannel());
    MInputTreeList tree;
    tree.setCardData(0, card(1), 0, false);
    QVERIFY(!tree.topLevelItem(1)->icon(0).pixmap(16, 16).isNull());
}

// QTEST_MAIN supplies main() and the application object. The .moc include after it is needed
// because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstSwitchingUnit)
#include "tst_switching_unit.moc"
