#include "decoderconfigwidget.h"
#include "decoderpagesfixture.h"
#include "decodersimhost.h"
#include "devicetohisilicon.h"
#include "hisliconconfigdialog.h"
#include "screenipwidget.h"
#include "testprogramfolder.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDrag>
#include <QMimeData>
#include <QSpinBox>
#include <QTreeWidget>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

using namespace com::zem::protobuf;

// Drag and drop needs a real window system: a drop event names its source
// only while a real drag is under way, which offscreen never starts.
namespace {
// The longest a 10 ms timer may stall while a wait runs events: a slice of
// the wait plus scheduling on a loaded machine. A wait that holds the loop
// shows a stall of the whole wait (seconds).
constexpr qint64 kHeldLimitMs = 200;

// Drops the tree's current item onto target while a real drag from the tree
// is under way (a drop event names its source only then). Returns whether
// the enter and the drop were accepted, and the action they set.
struct DropOutcome
{
    bool enterAccepted = false;
    bool dropAccepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

DropOutcome dropOnto(QObject *dragSource, QMimeData *mime, QWidget *target)
{
    DropOutcome outcome;
    auto *drag = new QDrag(dragSource);
    drag->setMimeData(mime);
    QTimer::singleShot(0, [&]() {
        const QPoint centre = target->rect().center();
        const Qt::DropActions actions = Qt::CopyAction | Qt::LinkAction;
        QDragEnterEvent enter(centre, actions, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        outcome.enterAccepted = enter.isAccepted();
        QDropEvent drop(centre, actions, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        outcome.dropAccepted = drop.isAccepted();
        outcome.action = drop.dropAction();
        QDrag::cancel();
    });
    drag->exec(Qt::CopyAction | Qt::LinkAction);
    return outcome;
}

QMimeData *itemMime(QTreeWidget *tree)
{
    return tree->model()->mimeData({tree->currentIndex()});
}
} // namespace

class TestDecoderPagesGui : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void tileTakesOnlyCameras();
    void cameraDroppedOnTile();
    void heartbeatNeverHoldsClicks();

private:
    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<DecoderSimHost> m_host;
    DecoderSimServer *m_sim = nullptr;
    std::unique_ptr<HisliconConfigDialog> m_panel;
};

void TestDecoderPagesGui::initTestCase()
{
    m_folder = std::make_unique<TestProgramFolder>();
    m_host = std::make_unique<DecoderSimHost>();
    QVERIFY(m_host->isListening());
    m_sim = m_host->server();
    m_sim->setDropOnRestart(false);
    m_panel = std::make_unique<HisliconConfigDialog>(QStringLiteral("127.0.0.1"));
    m_panel->portSpin()->setValue(m_host->port());
    KitBoxes boxes;
    QVERIFY(m_panel->onClickConnect());
}

void TestDecoderPagesGui::cleanupTestCase()
{
    m_panel.reset();
}

void TestDecoderPagesGui::tileTakesOnlyCameras()
{
    QWidget window;
    QTreeWidget tree(&window);
    DecoderItems::markSourceTree(&tree);
    auto *group = DecoderItems::newGroupItem(QStringLiteral("G"));
    tree.addTopLevelItem(group);
    auto *first = new QTreeWidgetItem;
    DecoderItems::fillSourceItem(first, camera("前门", 1), false);
    group->addChild(first);
    auto *second = new QTreeWidgetItem;
    DecoderItems::fillSourceItem(second, camera("后门", 2), false);
    group->addChild(second);
    ScreenIpWidget tile(&window);
    tile.resize(120, 80);
    window.show();
    QSignalSpy dropped(&tile, &ScreenIpWidget::dropped);

    QVERIFY(!tile.property("VideoSource").isValid()); // never filled: no property at all

    tree.setCurrentItem(group);
    DropOutcome outcome = dropOnto(&tree, itemMime(&tree), &tile);
    QVERIFY(!outcome.enterAccepted);
    QVERIFY(!outcome.dropAccepted);
    QVERIFY(!tile.property("VideoSource").isValid());

    tree.setCurrentItem(first);
    outcome = dropOnto(&tree, itemMime(&tree), &tile);
    QVERIFY(outcome.enterAccepted);
    QVERIFY(outcome.dropAccepted);
    QCOMPARE(outcome.action, Qt::LinkAction);
    QCOMPARE(tile.property("VideoSource").toByteArray(), DecoderItems::toBytes(camera("前门", 1)));

    tree.setCurrentItem(second);
    dropOnto(&tree, itemMime(&tree), &tile);
    QCOMPARE(dropped.count(), 2);
    QCOMPARE(DecoderItems::sourceFromBytes(tile.property("VideoSource").toByteArray()).name(),
             std::string("后门"));

    // The item-model type from something that is not a tree is ignored.
    QWidget notATree(&window);
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), QByteArray("x"));
    outcome = dropOnto(&notATree, mime, &tile);
    QVERIFY(!outcome.dropAccepted);
    // A tree without a current item is ignored as well.
    QTreeWidget empty(&window);
    empty.setColumnCount(1);
    auto *mime2 = new QMimeData;
    mime2->setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), QByteArray("x"));
    outcome = dropOnto(&empty, mime2, &tile);
    QVERIFY(!outcome.enterAccepted);
    QCOMPARE(dropped.count(), 2);

    // Another tree whose current item happens to carry role value 1: not a
    // video-source tree, so not a camera.
    QTreeWidget foreign(&window);
    auto *lookalike = new QTreeWidgetItem(&foreign, {QStringLiteral("output 3")});
    lookalike->setData(0, DecoderItems::KindRole, 1);
    lookalike->setData(0, DecoderItems::SourceRole, QByteArray("\x08\x03", 2));
    foreign.setCurrentItem(lookalike);
    outcome = dropOnto(&foreign, itemMime(&foreign), &tile);
    QVERIFY(!outcome.enterAccepted);
    QVERIFY(!outcome.dropAccepted);
    // A camera item of a source tree whose bytes are not a camera.
    auto *broken = new QTreeWidgetItem;
    broken->setData(0, DecoderItems::KindRole, 1);
    broken->setData(0, DecoderItems::SourceRole, QByteArray());
    group->addChild(broken);
    tree.setCurrentItem(broken);
    outcome = dropOnto(&tree, itemMime(&tree), &tile);
    QVERIFY(!outcome.dropAccepted);
    QCOMPARE(dropped.count(), 2);
    QCOMPARE(DecoderItems::sourceFromBytes(tile.property("VideoSource").toByteArray()).name(),
             std::string("后门"));
}

void TestDecoderPagesGui::cameraDroppedOnTile()
{
    HisliconConfigDialog *panel = m_panel.get();
    DecoderConfigWidget *wall = panel->decoderConfigWidget();
    wall->resize(916, 575);
    wall->show();
    wall->viewModeGroup()->button(0)->setChecked(true);
    QTreeWidget *tree = wall->sourceTree();
    QTreeWidgetItem *back = tree->topLevelItem(0)->child(1);
    tree->setCurrentItem(back);
    ScreenIpWidget *tile = wall->cells().at(0);

    const DropOutcome outcome = dropOnto(tree, itemMime(tree), tile);
    QVERIFY(outcome.dropAccepted);
    QCOMPARE(outcome.action, Qt::LinkAction);
    const VideoSource dropped =
        DecoderItems::sourceFromBytes(tile->property("VideoSource").toByteArray());
    QCOMPARE(dropped.name(), std::string("后门"));
    QCOMPARE(DecoderItems::toBytes(dropped), back->data(0, DecoderItems::SourceRole).toByteArray());

    // Stored as the layout of mode 0.
    KitBoxes boxes;
    wall->on_pushButtonOk_clicked();
    QCOMPARE(m_sim->box()->layout(0, 0).videosources(0).SerializeAsString(), dropped.SerializeAsString());
}

void TestDecoderPagesGui::heartbeatNeverHoldsClicks()
{
    // A box that answers its heartbeats after 2.8 s: a real click made while
    // the heartbeat is out reaches its button at once, and the window's
    // timers never stall.
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed");
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 240, 120);
    QPushButton button(QStringLiteral("更新配置"), &window);
    button.setGeometry(20, 20, 200, 80);
    QElapsedTimer clock;
    qint64 clickedAt = -1;
    QObject::connect(&button, &QPushButton::clicked, [&] { clickedAt = clock.elapsed(); });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QTest::qWait(200);

    DeviceToHisilicon link;
    QVERIFY(link.connectToHost(QStringLiteral("127.0.0.1"), m_host->port()));
    DecoderSimServer::Failure late;
    QVERIFY(DecoderSimServer::parseFailure(QStringLiteral("delay:2800@heartbeat"), &late));
    m_sim->addFailure(late);

    const QPoint centre = button.mapToGlobal(button.rect().center());
    qint64 last = 0;
    qint64 longestGap = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestGap = qMax(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    probe.start(10);
    link.sendHeadBeat();
    QVERIFY(link.isHeartbeatPending());
    qint64 clickSentAt = -1;
    QTimer::singleShot(300, [&] {
        clickSentAt = clock.elapsed();
        QProcess::startDetached(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QString::number(centre.x()),
                                 QString::number(centre.y()), QStringLiteral("click"),
                                 QStringLiteral("1")});
    });
    QTRY_VERIFY_WITH_TIMEOUT(clickedAt >= 0, 2000);
    // Shown while the heartbeat is still out, not once it is over.
    QVERIFY(link.isHeartbeatPending());
    QVERIFY2(clickedAt - clickSentAt < 1000,
             qPrintable(QStringLiteral("%1 %2").arg(clickSentAt).arg(clickedAt)));
    QTRY_VERIFY_WITH_TIMEOUT(!link.isHeartbeatPending(), 4000);
    probe.stop();
    QCOMPARE(link.missedHeartbeats(), 0);
    QVERIFY2(longestGap < kHeldLimitMs, qPrintable(QString::number(longestGap)));
    link.closeConnect();
}

QTEST_MAIN(TestDecoderPagesGui)
#include "tst_decoderpages_gui.moc"
