#include "mcentermainwindow.h"
#include "minputlistwidget.h"
#include "minputtreelist.h"
#include "publicclass.h"
#include "screenwidget.h"
#include "switchingfixture.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

// Real windows under Xvfb: an operator's drag from the input list onto an
// output screen, carried out by the window system.
class TstSwitchingGui : public QObject
{
    Q_OBJECT
private slots:
    void realDragSwitchesInput_data();
    void realDragSwitchesInput();
};

void TstSwitchingGui::realDragSwitchesInput_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("duringReRead");
    QTest::newRow("model 8") << 8 << false;
    // A scene recalled at the matrix's front panel just before: the routing
    // is read again (64 x 40 ms) while the operator drags.
    QTest::newRow("model 64, while the routing is read again") << 64 << true;
}

void TstSwitchingGui::realDragSwitchesInput()
{
    QFETCH(int, model);
    QFETCH(bool, duringReRead);
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        QSKIP("xdotool is not installed");
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
    TestProgramFolder folder;
    VortanHelper::bIsAdmin = true;
    VortanHelper::lLoginID = 1;
    VortanHelper::Device_Type = model;
    VortanHelper::strInCardTypeList = letters(model);
    VortanHelper::strOutCardTypeList = letters(model);
    CenterWindow::setStartupSettleMs(50);
    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    options.model = model;
    QVERIFY(sim.start(options));
    QVERIFY(connectLink(sim.port()));
    CenterWindow *center = startCenter();
    CenterWindow::setStartupSettleMs(1000);
    QVERIFY(center);
    QString reply;
    QVERIFY(CCHelper::getInstance()->sendData(QStringLiteral("Save1."), reply, true));
    sim.clearReceived();

    QFile skin(folder.filePath("skin/qss/default.qss"));
    QVERIFY(skin.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
    center->resize(1600, 900);
    center->move(0, 0);
    center->show();
    QVERIFY(QTest::qWaitForWindowExposed(center));
    center->activateWindow();
    QTest::qWait(300);

    MCenterMainWindow *page = MCenterMainWindow::getInstance();
    MInputTreeList *tree = page->inputList()->treeList();
    QTreeWidgetItem *item = tree->itemOfPort(2);
    QVERIFY(item);
    const QPoint from = tree->viewport()->mapToGlobal(tree->visualItemRect(item).center());
    ScreenWidget *screen = page->screens().at(5);
    const QPoint to = screen->mapToGlobal(screen->rect().center());

    // Notes when the drop's command and the routing query reach the matrix,
    // inside the console's waits as well.
    QElapsedTimer clock;
    clock.start();
    qint64 queried = -1, switched = -1;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const QList<QByteArray> commands = wire(sim);
        if (queried < 0 && commands.contains("Status."))
            queried = clock.elapsed();
        if (switched < 0 && commands.contains("3V6."))
            switched = clock.elapsed();
    });
    probe.start(10);
    if (duringReRead)
        sim.run([](MatrixSimServer *s) { s->device()->frontPanelRecall(1); });

    QProcess xdotool;
    const QStringList args{"mousemove",
                           QString::number(from.x()),
                           QString::number(from.y()),
                           "sleep",
                           "0.2",
                           "mousedown",
                           "1",
                           "sleep",
                           "0.2",
                           "mousemove",
                           QString::number(from.x() + 15),
                           QString::number(from.y() + 15),
                           "sleep",
                           "0.2",
                           "mousemove",
                           QString::number(to.x() - 10),
                           QString::number(to.y() - 10),
                           "sleep",
                           "0.2",
                           "mousemove",
                           QString::number(to.x()),
                           QString::number(to.y()),
                           "sleep",
                           "0.3",
                           "mouseup",
                           "1"};
    xdotool.start("xdotool", args);
    QVERIFY(xdotool.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(xdotool.state() == QProcess::NotRunning && switched >= 0, 10000);
    QCOMPARE(xdotool.exitCode(), 0);
    probe.stop();

    QList<QByteArray> expected{"3V6."};
    if (duringReRead) {
        expected.prepend("Status.");
        // The drop went out while the read still waited.
        QVERIFY(queried >= 0);
        QVERIFY2(switched - queried < model * 40, qPrintable(QString::number(switched - queried)));
    }
    QCOMPARE(wire(sim), expected);
    int deviceRoute = 0;
    sim.run([&](MatrixSimServer *server) { deviceRoute = server->device()->routeOf(6); });
    QCOMPARE(deviceRoute, 3);
    QCOMPARE(center->routeOf(5), 2);
    QTRY_COMPARE(screen->sourceText(), cardTypeName(1, 0) + "-3");

    delete center;
    CCHelper::getInstance()->disConnectToDevice();
}

QTEST_MAIN(TstSwitchingGui)
#include "tst_switching_gui.moc"
