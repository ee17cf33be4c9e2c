#include "decoderconfigwidget.h"
#include "decoderpagesfixture.h"
#include "decodersimhost.h"
#include "hisliconconfigdialog.h"
#include "screenipwidget.h"
#include "testprogramfolder.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDrag>
#include <QMimeData>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace com::zem::protobuf;

// Drag and drop needs a real window system: a drop event names its source
// only while a real drag is under way, which offscreen never starts.
namespace {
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
    QCOMPARE(m_sim->layout(0, 0).videosources(0).SerializeAsString(), dropped.SerializeAsString());
}

QTEST_MAIN(TestDecoderPagesGui)
#include "tst_decoderpages_gui.moc"
