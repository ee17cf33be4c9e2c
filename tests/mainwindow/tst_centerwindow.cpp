#include "avplayercontrol.h"
#include "cchelper.h"
#include "centerwindow.h"
#include "fnavgationbar.h"
#include "helpers.h"
#include "player.h"
#include "matrixswitchpage.h"
#include "mcentermainwindow.h"
#include "settingskeys.h"
#include "simthread.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QMutex>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {
QString inIp(int id)
{
    return CenterWindow::getInstance()->cardInfo(id).value("in-card").toObject().value("ip").toString();
}

QString previewIp(int id)
{
    return CenterWindow::getInstance()
        ->cardInfo(id)
        .value("out-card")
        .toObject()
        .value("preview-Ip")
        .toString();
}

void connectLink(quint16 port)
{
    CCHelper *link = CCHelper::getInstance();
    link->setAutoReconnect(false);
    link->connectToDevice(0, "127.0.0.1", port, QString());
    QTRY_VERIFY(link->isConnected());
}

// Runs the start-up sequence of a fresh central window and returns its
// duration in ms.
qint64 runStartup()
{
    CenterWindow *center = CenterWindow::getInstance();
    QElapsedTimer clock;
    clock.start();
    QDeadlineTimer deadline(20000);
    while (!center->startupDone() && !deadline.hasExpired())
        QTest::qWait(5);
    return center->startupDone() ? clock.elapsed() : -1;
}
} // namespace

class TstCenterWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void administratorStartup();
    void ordinaryUserStartup();
    void shortAddressReplyKeepsStoredAddress();
    void otherTimerDoesNotStartSequence();
    void statusReReadsCoalesce();
    void routesReReadAfterReconnect();
    void startupTimeAboveFloor_data();
    void startupTimeAboveFloor();
};

void TstCenterWindow::initTestCase()
{
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
    // Preview players are made but never started: the simulated preview
    // cards' addresses are not on this machine, and test traffic stays local.
    AvPlayerControl::getInstance()->setPlayerHooks(
        {[] { return new Media::Player; }, [](Media::Player *) {}});
}

void TstCenterWindow::cleanup()
{
    delete CenterWindow::existingInstance();
    QVERIFY(!CenterWindow::existingInstance());
    CCHelper::getInstance()->disConnectToDevice();
}

void TstCenterWindow::administratorStartup()
{
    TestProgramFolder folder;
    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    options.model = 8;
    options.inCards = "af";
    options.outCards = "ee";
    QVERIFY(sim.start(options));
    sim.run([](MatrixSimServer *s) { s->device()->frontPanelSwitch(5, {2}); });
    connectLink(sim.port());
    sim.clearReceived();

    VortanHelper::bIsAdmin = true;
    VortanHelper::Device_Type = 8;
    VortanHelper::strInCardTypeList = "*f";
    VortanHelper::strOutCardTypeList = "ee";
    const qint64 elapsed = runStartup();
    QVERIFY(elapsed >= 0);
    QVERIFY2(elapsed >= 320 + 1000, qPrintable(QString::number(elapsed)));

    CenterWindow *center = CenterWindow::getInstance();
    FNavgationBar *bar = center->getNavgationBar();
    QCOMPARE(bar->count(), 7);
    QCOMPARE(bar->currentIndex(), 0);

    QList<QByteArray> wire;
    for (const QByteArray &raw : sim.received())
        wire << raw.trimmed();
    QCOMPARE(wire, QList<QByteArray>({"Status.", "USER/I/5:0862%;", "/VIP1:2.", "/VIP1:2.",
                                      "USER/O/1:0861%;", "/VIP2:1.", "USER/O/5:0862%;", "/VIP2:2."}));
    // The status reply filled the route map (output 2 shows input 5, 1-based).
    QCOMPARE(center->routeOf(1), 4);
    // Addresses on the ports of their pair and on the first port of a preview slot.
    QCOMPARE(inIp(4), QString("192.168.0.102"));
    QCOMPARE(inIp(5), QString("192.168.0.102"));
    QCOMPARE(inIp(6), QString("192.168.0.103"));
    QCOMPARE(inIp(7), QString("192.168.0.103"));
    QCOMPARE(inIp(0), QString());
    QCOMPARE(previewIp(0), QString("192.168.0.200"));
    QCOMPARE(previewIp(4), QString("192.168.0.201"));
    QCOMPARE(previewIp(1), QString());
    QVERIFY(MCenterMainWindow::getInstance()->initCount() >= 1);
}

void TstCenterWindow::ordinaryUserStartup()
{
    TestProgramFolder folder;
    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    options.model = 8;
    options.inCards = "af";
    options.outCards = "ee";
    QVERIFY(sim.start(options));
    connectLink(sim.port());
    sim.clearReceived();

    VortanHelper::bIsAdmin = false;
    VortanHelper::Device_Type = 8;
    VortanHelper::strInCardTypeList = "af";
    VortanHelper::strOutCardTypeList = "ee";
    QVERIFY(runStartup() >= 0);
    FNavgationBar *bar = CenterWindow::getInstance()->getNavgationBar();
    QCOMPARE(bar->count(), 1);
    QList<QByteArray> wire;
    for (const QByteArray &raw : sim.received())
        wire << raw.trimmed();
    QCOMPARE(wire, QList<QByteArray>({"Status."}));
    QCOMPARE(MatrixSwitchPage::getInstance()->initCount(), 2); // start-up, then the click
    QCOMPARE(inIp(4), QString());
}

void TstCenterWindow::shortAddressReplyKeepsStoredAddress()
{
    TestProgramFolder folder;
    folder.writeFile("data/CardConfig.dat",
                     R"({"card-list":[{"id":0,"in-card":{"ip":"10.1.1.1"}},{"id":1,"in-card":{"ip":"10.1.1.1"}}]})");
    // A device that answers every command with two bytes. It runs on a
    // thread of its own: the link blocks this one while it waits.
    QThread deviceThread;
    deviceThread.start();
    QTcpServer *device = new QTcpServer;
    device->moveToThread(&deviceThread);
    QMutex seenLock;
    QByteArray seen;
    quint16 port = 0;
    QMetaObject::invokeMethod(device, [&] {
        device->listen(QHostAddress::LocalHost);
        port = device->serverPort();
        QObject::connect(device, &QTcpServer::newConnection, device, [&] {
            QTcpSocket *s = device->nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &seen, &seenLock] {
                QMutexLocker locker(&seenLock);
                seen += s->readAll();
                s->write("OK\r\n");
            });
        });
    }, Qt::BlockingQueuedConnection);
    connectLink(port);

    VortanHelper::bIsAdmin = true;
    VortanHelper::Device_Type = 4;
    VortanHelper::strInCardTypeList = "f";
    VortanHelper::strOutCardTypeList = "";
    QSignalSpy lines(CCHelper::getInstance(), &CCHelper::clientReceived);
    QVERIFY(runStartup() >= 0);
    // The address queries went out and were answered, with two bytes only.
    {
        QMutexLocker locker(&seenLock);
        QCOMPARE(seen.count("/VIP1:1."), 2);
    }
    // The status query's and the card query's answers reach the parser; the
    // raw address replies do not.
    int answers = 0;
    for (const QList<QVariant> &args : lines)
        answers += args.first().toString().trimmed() == "OK";
    QCOMPARE(answers, 2);
    QCOMPARE(inIp(0), QString("10.1.1.1"));
    QCOMPARE(inIp(1), QString("10.1.1.1"));
    CCHelper::getInstance()->disConnectToDevice();
    QMetaObject::invokeMethod(device, [device] { delete device; }, Qt::BlockingQueuedConnection);
    deviceThread.quit();
    deviceThread.wait();
}

void TstCenterWindow::otherTimerDoesNotStartSequence()
{
    TestProgramFolder folder;
    VortanHelper::bIsAdmin = false;
    VortanHelper::Device_Type = 4;
    CenterWindow *center = CenterWindow::getInstance();
    QTimerEvent other(987654);
    QCoreApplication::sendEvent(center, &other);
    QVERIFY(!center->startupDone());
    QTRY_VERIFY_WITH_TIMEOUT(center->startupDone(), 5000); // its own timer still runs it
}

namespace {
int statusQueriesOnWire(SimThread &sim)
{
    int count = 0;
    for (const QByteArray &raw : sim.received())
        count += raw.trimmed() == "Status.";
    return count;
}
} // namespace

void TstCenterWindow::statusReReadsCoalesce()
{
    TestProgramFolder folder;
    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    options.model = 8;
    QVERIFY(sim.start(options));
    connectLink(sim.port());
    VortanHelper::bIsAdmin = false;
    VortanHelper::Device_Type = 8;
    QVERIFY(runStartup() >= 0);
    CenterWindow *center = CenterWindow::getInstance();
    CCHelper *link = CCHelper::getInstance();

    // A burst of reports read in one go asks for one read, not one each.
    sim.clearReceived();
    for (int i = 0; i < 30; ++i)
        emit link->clientReceived(i % 2 ? QStringLiteral("Open.") : QStringLiteral("Recall scene 2."));
    QTest::qWait(8 * 40 * 3);
    QTRY_COMPARE(statusQueriesOnWire(sim), 1);
    QTest::qWait(8 * 40 * 2);
    QCOMPARE(statusQueriesOnWire(sim), 1);

    // A recall reported while a read waits is followed by one more read
    // (the first may have gone out before the recall changed the routing);
    // further reports in the same wait add nothing.
    sim.clearReceived();
    QTimer::singleShot(60, [link] {
        for (int i = 0; i < 5; ++i)
            emit link->clientReceived(QStringLiteral("Recall scene 3."));
    });
    center->queryIOStatus();
    QTest::qWait(8 * 40 * 2);
    QTRY_COMPARE(statusQueriesOnWire(sim), 2);
    QTest::qWait(8 * 40 * 2);
    QCOMPARE(statusQueriesOnWire(sim), 2);
}

void TstCenterWindow::routesReReadAfterReconnect()
{
    TestProgramFolder folder;
    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    options.model = 8;
    QVERIFY(sim.start(options));
    connectLink(sim.port());
    VortanHelper::bIsAdmin = false;
    VortanHelper::Device_Type = 8;
    QVERIFY(runStartup() >= 0);
    CenterWindow *center = CenterWindow::getInstance();
    CCHelper *link = CCHelper::getInstance();
    QCOMPARE(center->routeOf(0), 0);

    link->setReconnectDelayMs(200);
    link->setAutoReconnect(true);
    QSignalSpy connected(link, &CCHelper::clientConnected);
    // The link drops, and the routing changes while nobody is connected to
    // hear the report.
    sim.run([](MatrixSimServer *s) {
        s->closeAll();
        s->device()->frontPanelSwitch(6, {1, 2});
    });
    QTRY_VERIFY_WITH_TIMEOUT(connected.count() >= 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(center->routeOf(0), 5, 3000);
    QCOMPARE(center->routeOf(1), 5);
    link->setAutoReconnect(false);
    link->setReconnectDelayMs(6000);
}

void TstCenterWindow::startupTimeAboveFloor_data()
{
    QTest::addColumn<int>("model");
    QTest::newRow("model 8") << 8;
    QTest::newRow("model 160") << 160;
}

void TstCenterWindow::startupTimeAboveFloor()
{
    // The sequence costs its own waits (Device_Type x 40 ms, 1000 ms) and the
    // start-up timer; what the console adds on top stays small.
    QFETCH(int, model);
    TestProgramFolder folder;
    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    options.model = model;
    QVERIFY(sim.start(options));
    connectLink(sim.port());

    VortanHelper::bIsAdmin = true;
    VortanHelper::Device_Type = model;
    VortanHelper::strInCardTypeList = QString(model / 4, 'a');
    VortanHelper::strOutCardTypeList = QString(model / 4, 'a');
    const qint64 floor = model * 40 + 1000 + 100;
    const qint64 elapsed = runStartup();
    QVERIFY(elapsed >= 0);
    qInfo("model %d: start-up %lld ms, floor %lld ms, overhead %lld ms", model, elapsed, floor,
          elapsed - floor);
    QVERIFY(elapsed >= floor - 100);
    QVERIFY2(elapsed - floor < 500, qPrintable(QString::number(elapsed - floor)));
}

QTEST_MAIN(TstCenterWindow)
#include "tst_centerwindow.moc"
