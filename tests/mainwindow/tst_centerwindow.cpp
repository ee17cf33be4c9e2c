#include "avplayercontrol.h"
#include "cchelper.h"
#include "centerwindow.h"
#include "fcheckabelbutton.h"
#include "fnavgationbar.h"
#include "helpers.h"
#include "kitmessagebox.h"
#include "matrixswitchpage.h"
#include "mcentermainwindow.h"
#include "messageboxrecorder.h"
#include "minputlistwidget.h"
#include "minputtreelist.h"
#include "msencelistwidget.h"
#include "player.h"
#include "settingskeys.h"
#include "simthread.h"
#include "startup.h"
#include "stmsglogger.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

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
qint64 runStartup(int limitMs = 20000)
{
    CenterWindow *center = CenterWindow::getInstance();
    QElapsedTimer clock;
    clock.start();
    QDeadlineTimer deadline(limitMs);
    while (!center->startupDone() && !deadline.hasExpired())
        QTest::qWait(5);
    return center->startupDone() ? clock.elapsed() : -1;
}

// The administrator's central window on a matrix of model ports, all of
// them HDMI cards, shown once its start-up sequence ran (without the
// settling pause); null when the sequence did not end or the window was
// not shown.
CenterWindow *showAdministratorWindow(int model)
{
    VortanHelper::bIsAdmin = true;
    VortanHelper::Device_Type = model;
    VortanHelper::strInCardTypeList = QString(model / 4, 'a');
    VortanHelper::strOutCardTypeList = QString(model / 4, 'a');
    CenterWindow::setStartupSettleMs(0);
    if (runStartup() < 0)
        return nullptr;
    CenterWindow *center = CenterWindow::getInstance();
    center->resize(1200, 800);
    center->show();
    return QTest::qWaitForWindowExposed(center) ? center : nullptr;
}
// A device on a thread of its own: it answers only the commands it is told
// to (late, if so told), writes bursts of bytes on demand and notes when each
// piece of what the console wrote arrived.
class BurstDevice
{
public:
    BurstDevice()
    {
        m_clock.start();
        m_thread.start();
        m_server = new QTcpServer;
        m_server->moveToThread(&m_thread);
        QMetaObject::invokeMethod(m_server, [this] {
            m_server->listen(QHostAddress::LocalHost);
            m_port = m_server->serverPort();
            QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
                m_socket = m_server->nextPendingConnection();
                QObject::connect(m_socket, &QTcpSocket::readyRead, m_socket, [this] {
                    QTcpSocket *socket = m_socket;
                    const QByteArray bytes = socket->readAll();
                    QMutexLocker locker(&m_lock);
                    m_received += bytes;
                    m_pieces.append({m_clock.elapsed(), m_received.size()});
                    for (Answer &a : m_answers) {
                        const int seen = m_received.count(a.command);
                        for (; a.answered < seen; ++a.answered) {
                            const QByteArray reply = a.reply;
                            QTimer::singleShot(a.delayMs, socket, [socket, reply] {
                                socket->write(reply);
                            });
                        }
                    }
                });
            });
        }, Qt::BlockingQueuedConnection);
    }
    ~BurstDevice()
    {
        QMetaObject::invokeMethod(m_server, [this] { delete m_server; },
                                  Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_port; }
    // Milliseconds on the device's clock (the times heardAt gives).
    qint64 now() const { return m_clock.elapsed(); }
    // Answers every later command with reply, delayMs after it arrived.
    void answer(const QByteArray &command, const QByteArray &reply, int delayMs)
    {
        QMutexLocker locker(&m_lock);
        m_answers.append({command, reply, delayMs, int(m_received.count(command))});
    }
    // Writes bytes in one go, then runs after() on the device's thread.
    void burst(const QByteArray &bytes, const std::function<void()> &after)
    {
        QMetaObject::invokeMethod(m_server, [this, bytes, after] {
            if (m_socket)
                m_socket->write(bytes);
            after();
        });
    }
    // Whether the device has taken the console's connection (its side of
    // it may come after the console's).
    bool hasClient()
    {
        bool has = false;
        QMetaObject::invokeMethod(
            m_server, [this, &has] { has = m_socket != nullptr; }, Qt::BlockingQueuedConnection);
        return has;
    }
    QByteArray received()
    {
        QMutexLocker locker(&m_lock);
        return m_received;
    }
    // When the first command holding text, written after the last
    // forgetHeard(), was whole at the device; -1 when none came.
    qint64 heardAt(const QByteArray &text)
    {
        QMutexLocker locker(&m_lock);
        const int at = m_received.indexOf(text, m_forgotten);
        if (at < 0)
            return -1;
        for (const Piece &piece : qAsConst(m_pieces)) {
            if (piece.end >= at + text.size())
                return piece.at;
        }
        return -1;
    }
    int heardCount(const QByteArray &text)
    {
        QMutexLocker locker(&m_lock);
        return m_received.mid(m_forgotten).count(text);
    }
    void forgetHeard()
    {
        QMutexLocker locker(&m_lock);
        m_forgotten = m_received.size();
    }

private:
    struct Answer
    {
        QByteArray command;
        QByteArray reply;
        int delayMs = 0;
        int answered = 0;
    };
    struct Piece
    {
        qint64 at;
        int end; // size of everything received, this piece included
    };
    QElapsedTimer m_clock;
    QThread m_thread;
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_socket = nullptr;
    quint16 m_port = 0;
    QMutex m_lock;
    QByteArray m_received;
    QList<Piece> m_pieces;
    QList<Answer> m_answers;
    int m_forgotten = 0;
};

// The log as the console ships it, for the life of the object: every message,
// debug included, goes through the console's message handler into its log
// file below folder and on to the platform's output (the process's standard
// error, sent to /dev/null meanwhile, as for a console started from the
// desktop), not to the test's own output.
class ShippedLog
{
public:
    explicit ShippedLog(const QString &folder) : m_folder(folder)
    {
        m_testHandler = qInstallMessageHandler(nullptr);
        STMsgLogger::st_logger &logger = STMsgLogger::st_logger::instance();
        logger.reset();
        logger.setBaseFolder(folder);
        Startup::initLogging();
        std::fflush(stderr);
        m_stderr = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDERR_FILENO);
            ::close(null);
        }
    }
    ~ShippedLog()
    {
        removeMessageHandler();
        std::fflush(stderr);
        if (m_stderr >= 0) {
            ::dup2(m_stderr, STDERR_FILENO);
            ::close(m_stderr);
        }
        qInstallMessageHandler(m_testHandler);
        STMsgLogger::st_logger::instance().reset();
    }
    // How many records of the log files hold text.
    int records(const QByteArray &text) const
    {
        int count = 0;
        QDirIterator files(m_folder + "/Log", {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                count += file.readAll().count(text);
        }
        return count;
    }

private:
    QString m_folder;
    QtMessageHandler m_testHandler = nullptr;
    int m_stderr = -1;
};

// Processor time of this process (all threads) in ms.
qint64 processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Counts the writes of one file of a folder: QSettings writes a new copy and
// renames it into place. The renames away from the copies are watched too:
// the system merges identical events that follow each other unread, and a
// watch of the renames into place alone would count a run of writes as one.
class FileWrites
{
public:
    FileWrites(const QString &folder, const QString &name) : m_name(name.toLocal8Bit())
    {
        m_fd = inotify_init1(IN_NONBLOCK);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                              IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~FileWrites()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool valid() const { return m_fd >= 0; }
    int count()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (char *p = buffer; p < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                if (event->len && m_name == event->name && (event->mask & IN_MOVED_TO))
                    ++m_count;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return m_count;
    }

private:
    int m_fd = -1;
    QByteArray m_name;
    int m_count = 0;
};

// A matrix session of its own (no window) on a BurstDevice, for a model of
// the given ports; the link is up before the session is made.
struct DeviceSession
{
    TestProgramFolder folder;
    BurstDevice device;
    QScopedPointer<MatrixSession> session;
    explicit DeviceSession(int model)
    {
        VortanHelper::Device_Type = model;
        connectLink(device.port());
        session.reset(new MatrixSession);
    }
};
} // namespace

class TstCenterWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void administratorStartup();
    void slowRepliesKeepTheStartUpInStep_data();
    void slowRepliesKeepTheStartUpInStep();
    void ordinaryUserStartup();
    void shortAddressReplyKeepsStoredAddress();
    void otherTimerDoesNotStartSequence();
    void statusReReadsCoalesce();
    void routesReReadAfterReconnect();
    void startupWithTheLinkDown();
    void reportBurstKeepsTheWindowServed_data();
    void reportBurstKeepsTheWindowServed();
    void reReadServesTheOperator_data();
    void reReadServesTheOperator();
    void reReadWaitsForTheCommandInProgress();
    void refusalBurstToldOnce();
    void refusedStatusQueryIsNotRepeated();
    void noiseBeforeAReportShowsTheMatrix_data();
    void noiseBeforeAReportShowsTheMatrix();
    void doubtfulStatusLinesReadOnceMore();
    void ownRecallIsTheSceneStored();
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
    CenterWindow::setStartupSettleMs(1000);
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

void TstCenterWindow::slowRepliesKeepTheStartUpInStep_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("splitBytes");
    QTest::addColumn<int>("gapMs");
    // Every reply 3 s late: the status list comes while the card select
    // waits, the select's answer while the address read would begin.
    QTest::newRow("every reply 3 s late") << int(SimFailure::Delay) << 3000 << 3 << 40;
    QTest::newRow("every reply 2 s late") << int(SimFailure::Delay) << 2000 << 3 << 40;
}

void TstCenterWindow::slowRepliesKeepTheStartUpInStep()
{
    QFETCH(int, mode);
    QFETCH(int, delayMs);
    QFETCH(int, splitBytes);
    QFETCH(int, gapMs);
    TestProgramFolder folder;
    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    options.model = 16;
    options.inCards = "faaa";
    options.outCards = "eaaa";
    QVERIFY(sim.start(options));
    sim.run([](MatrixSimServer *s) { s->device()->frontPanelSwitch(8, {6}); });
    connectLink(sim.port());
    SimFailurePlan plan;
    plan.mode = SimFailure(mode);
    plan.delayMs = delayMs;
    plan.splitBytes = splitBytes;
    plan.splitGapMs = gapMs;
    sim.setFailure(plan);

    VortanHelper::bIsAdmin = true;
    VortanHelper::Device_Type = 16;
    VortanHelper::strInCardTypeList = "faaa";
    VortanHelper::strOutCardTypeList = "eaaa";
    QVERIFY(runStartup(60000) >= 0);
    // Each answer went to its own command: the routes, both input card
    // addresses and the preview card's.
    CenterWindow *center = CenterWindow::getInstance();
    QTRY_COMPARE_WITH_TIMEOUT(center->routeOf(5), 7, 10000);
    QCOMPARE(center->routeOf(0), 0);
    QCOMPARE(inIp(0), QString("192.168.0.100"));
    QCOMPARE(inIp(1), QString("192.168.0.100"));
    QCOMPARE(inIp(2), QString("192.168.0.101"));
    QCOMPARE(inIp(3), QString("192.168.0.101"));
    QCOMPARE(previewIp(0), QString("192.168.0.200"));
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

// The matrix went away before the main window came up: the start-up reads
// skip the link without a box, and the reconnection reads the routing and the
// card addresses.
void TstCenterWindow::startupWithTheLinkDown()
{
    TestProgramFolder folder;
    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    options.model = 8;
    options.inCards = "af";
    options.outCards = "ea";
    QVERIFY(sim.start(options));
    sim.run([](MatrixSimServer *s) { s->device()->frontPanelSwitch(5, {2}); });
    connectLink(sim.port());
    CCHelper *link = CCHelper::getInstance();
    QSignalSpy dropped(link, &CCHelper::clientDisConnected);
    // The matrix is killed: nothing listens, the connection is gone.
    const quint16 port = sim.port();
    sim.run([](MatrixSimServer *s) {
        s->stopListening();
        s->closeAll();
    });
    QTRY_VERIFY(dropped.count() >= 1);
    sim.clearReceived();

    MessageBoxRecorder boxes;
    QList<VortanHelper::MessageBoxRequest> kitBoxes;
    const auto previous = VortanHelper::setMessageBoxInterceptor(
        [&](const VortanHelper::MessageBoxRequest &r) {
            kitBoxes.append(r);
            return 1;
        });
    link->setReconnectDelayMs(300);
    link->setAutoReconnect(true);

    VortanHelper::bIsAdmin = true;
    VortanHelper::Device_Type = 8;
    VortanHelper::strInCardTypeList = "*f";
    VortanHelper::strOutCardTypeList = "e*";
    CenterWindow *center = CenterWindow::getInstance();
    QVERIFY(runStartup() >= 0);
    QVERIFY2(boxes.entries.isEmpty(), qPrintable(boxes.entries.value(0).text));
    QVERIFY2(kitBoxes.isEmpty(), qPrintable(kitBoxes.value(0).text));
    // Every page was started all the same.
    QCOMPARE(center->getNavgationBar()->count(), 7);
    QCOMPARE(center->getNavgationBar()->currentIndex(), 0);
    QVERIFY(MCenterMainWindow::getInstance()->initCount() >= 1);
    QVERIFY(center->session()->addressesMissed());
    QCOMPARE(inIp(4), QString());

    // The matrix is back: the reconnection reads what start-up skipped.
    QSignalSpy connected(link, &CCHelper::clientConnected);
    sim.run([port](MatrixSimServer *s) { s->listen(port); });
    QTRY_VERIFY_WITH_TIMEOUT(connected.count() >= 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(center->routeOf(1), 4, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(inIp(4), QString("192.168.0.102"), 5000);
    QCOMPARE(inIp(6), QString("192.168.0.103"));
    QCOMPARE(previewIp(0), QString("192.168.0.200"));
    QVERIFY(!center->session()->addressesMissed());
    QVERIFY2(boxes.entries.isEmpty(), qPrintable(boxes.entries.value(0).text));
    QVERIFY(kitBoxes.isEmpty());
    VortanHelper::setMessageBoxInterceptor(previous);
    link->setAutoReconnect(false);
    link->setReconnectDelayMs(6000);
}

void TstCenterWindow::reportBurstKeepsTheWindowServed_data()
{
    QTest::addColumn<int>("scenes"); // the lines cycle through scenes 1 to this
    QTest::newRow("100 000 x scene 1") << 1;
    QTest::newRow("100 000 lines cycling scenes 1 to 10") << 10;
}

// 100 000 scene reports in one write. The operator clicks another page while
// they are read; the click acts at once, whatever the console is reading or
// re-reading meanwhile. The stored scene is written once per batch of lines
// read, not once a line, and ends on the last scene reported; the routing is
// read again at most once per batch.
void TstCenterWindow::reportBurstKeepsTheWindowServed()
{
    QFETCH(int, scenes);
    TestProgramFolder folder;
    BurstDevice device;
    connectLink(device.port());
    CenterWindow *center = showAdministratorWindow(8);
    QVERIFY(center);
    FNavgationBar *bar = center->getNavgationBar();
    QCOMPARE(bar->currentIndex(), 0);
    QWidget *pageButton = bar->buttons().at(5);
    {
        QSettings settings(SettingsKeys::Client::File, QSettings::IniFormat);
        settings.setValue(SettingsKeys::Client::CurrentScene, 2);
    }
    FileWrites writes(folder.filePath("data"), "ClientConfig.dat");
    QVERIFY(writes.valid());
    const int statusBefore = center->statusQueryCount();
    const int batchesBefore = center->session()->readBatches();

    const int lines = 100000;
    QByteArray burst;
    for (int i = 0; i < lines; ++i)
        burst += "Recall " + QByteArray::number(i % scenes + 1) + "\r\n";
    const int lastScene = (lines - 1) % scenes + 1;

    // The scene reports are logged line by line, as the console logs them.
    std::optional<ShippedLog> log(folder.path());
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, longestGap = 0;
    qint64 clickMade = -1, clickServed = -1, lastPending = -1;
    QAtomicInteger<qint64> written(-1);
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    // Ticks every 10 ms: notes how long the window went unserved and when
    // lines were last waiting to be read, and clicks the page button 100 ms
    // into the burst, while lines still wait.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = qMax(longestGap, now - lastTick);
        lastTick = now;
        if (center->session()->pendingLines() == 0)
            return;
        lastPending = now;
        if (clickMade < 0 && written.loadRelaxed() >= 0 && now - written.loadRelaxed() >= 50) {
            clickMade = now;
            QTest::mouseClick(pageButton, Qt::LeftButton);
        }
    });
    QObject::connect(bar, &FNavgationBar::navgationChanged, [&] {
        if (clickServed < 0)
            clickServed = clock.elapsed();
    });

    lastTick = clock.elapsed();
    probe.start(10);
    const qint64 cpuBefore = processCpuMs();
    device.burst(burst, [&] { written = clock.elapsed(); });
    // Read once lines were seen waiting and none has waited for 100 ms.
    QTRY_VERIFY_WITH_TIMEOUT(written.loadRelaxed() >= 0 && lastPending >= 0 &&
                                 center->session()->pendingLines() == 0 &&
                                 clock.elapsed() - lastPending > 100,
                             30000);
    QTest::qWait(200);
    probe.stop();
    const qint64 cpu = processCpuMs() - cpuBefore;
    const int logged = log->records("\tDebug   : 已调用场景 ");
    log.reset();

    const int batches = center->session()->readBatches() - batchesBefore;
    const int reads = center->statusQueryCount() - statusBefore;
    qInfo("%d lines read in %lld ms (%lld ms of processor time) in %d batches: click made %lld ms "
          "into the burst, acted %lld ms later; longest timer gap %lld ms; %d settings writes, %d "
          "routing reads; %d scene records logged",
          lines, lastPending - written.loadRelaxed(), cpu, batches,
          clickMade - written.loadRelaxed(), clickServed - clickMade, longestGap, writes.count(),
          reads, logged);
    // Logged as shipped: one debug record a line.
    QCOMPARE(logged, lines);
    QVERIFY2(clickMade >= 0, "the burst was read before the click could be made");
    QVERIFY2(clickServed >= 0, "the click never acted");
    QVERIFY2(clickServed - clickMade < 500, qPrintable(QString::number(clickServed - clickMade)));
    QVERIFY2(clickServed - lastPending < 500, qPrintable(QString::number(clickServed - lastPending)));
    QVERIFY2(longestGap < 500, qPrintable(QString::number(longestGap)));
    QCOMPARE(bar->currentIndex(), 5);
    // Stored once per batch at most, and what is stored is the last scene.
    QVERIFY(batches >= 1);
    if (scenes == 1)
        QCOMPARE(writes.count(), 1); // 2 became 1; the other lines change nothing
    else
        QVERIFY2(writes.count() >= 1 && writes.count() <= batches,
                 qPrintable(QString::number(writes.count())));
    QSettings settings(SettingsKeys::Client::File, QSettings::IniFormat);
    QCOMPARE(settings.value(SettingsKeys::Client::CurrentScene).toInt(), lastScene);
    // The routing was read again, not once a line: once per batch at most.
    QVERIFY(reads >= 1);
    QVERIFY2(reads <= batches, qPrintable(QString::number(reads)));
}

void TstCenterWindow::reReadServesTheOperator_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QByteArray>("report"); // empty: the link comes back instead
    QTest::addColumn<QString>("gesture");
    QTest::newRow("16, another console's recall, click")
        << 16 << QByteArray("Recall From F1\r\n") << "click";
    QTest::newRow("16, outputs opened, key") << 16 << QByteArray("Open.\r\n") << "key";
    QTest::newRow("64, front-panel recall, click")
        << 64 << QByteArray("Recall scene 1.\r\n") << "click";
    QTest::newRow("160, link back, click") << 160 << QByteArray() << "click";
    // A command that waits for its answer, started inside the read's wait;
    // its answer reports a recall, so the routing is read once more after.
    QTest::newRow("16, another console's recall, scene recall")
        << 16 << QByteArray("Recall From F1\r\n") << "scene recall";
}

// After a report that changes the routing behind the console's back (a
// recall, outputs opened) and when the link comes back, the routing is read
// again: the query goes out and the replies are awaited Device_Type x 40 ms.
// The operator goes on meanwhile: 切换所有, clicked or pressed 0.1 s after the
// report, sends its command while the read still waits; so does a scene
// recall.
void TstCenterWindow::reReadServesTheOperator()
{
    QFETCH(int, model);
    QFETCH(QByteArray, report);
    QFETCH(QString, gesture);
    TestProgramFolder folder;
    BurstDevice device;
    if (!report.isEmpty())
        connectLink(device.port());
    CenterWindow *center = showAdministratorWindow(model);
    QVERIFY(center);

    // The operator picks input 2.
    MCenterMainWindow *page = MCenterMainWindow::getInstance();
    MInputTreeList *tree = page->inputList()->treeList();
    QTreeWidgetItem *item = tree->itemOfPort(1);
    QVERIFY(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    QCOMPARE(page->inputList()->currentIndex(), 1);
    QPushButton *switchAll = page->switchAllButton();
    QVERIFY(switchAll->isVisible());

    const bool recall = gesture == "scene recall";
    const QByteArray command = recall ? "Recall0." : "2All.";
    device.answer("Recall0.", "Recall From F1\r\n", 100);
    QStringList boxes;
    const auto previous = VortanHelper::setMessageBoxInterceptor(
        [&](const VortanHelper::MessageBoxRequest &r) {
            boxes << r.text;
            return 1;
        });
    MSenceListWidget *scenes = page->senceList();
    QTest::mouseClick(scenes->sceneButton(0), Qt::LeftButton);

    device.forgetHeard();
    qint64 gestureAt = -1;
    QTimer::singleShot(100, switchAll, [&] {
        gestureAt = device.now();
        if (recall)
            QTest::mouseClick(scenes->callButton(), Qt::LeftButton);
        else if (gesture == "click")
            QTest::mouseClick(switchAll, Qt::LeftButton);
        else
            QTest::keyClick(switchAll, Qt::Key_Space);
    });
    if (report.isEmpty())
        connectLink(device.port());
    else
        device.burst(report, [] {});

    QTRY_VERIFY_WITH_TIMEOUT(device.heardAt(command) >= 0, model * 40 + 3000);
    const qint64 queried = device.heardAt("Status.");
    const qint64 switched = device.heardAt(command);
    qInfo("model %d: routing asked for at %lld ms, operator at %lld ms, %s at %lld ms", model,
          queried, gestureAt, command.constData(), switched);
    QVERIFY(queried >= 0);
    QVERIFY(gestureAt >= 0);
    // The gesture came while the routing was being read, and its command
    // went out before that read's wait was over.
    QVERIFY2(queried <= gestureAt, qPrintable(QString::number(gestureAt - queried)));
    QVERIFY2(switched - queried < model * 40, qPrintable(QString::number(switched - queried)));
    if (recall) {
        QCOMPARE(boxes, QStringList{QStringLiteral("调用场景成功！")});
        QTRY_COMPARE(device.heardCount("Status."), 2);
    } else {
        QVERIFY(boxes.isEmpty());
        QCOMPARE(device.heardCount("Status."), 1);
        QCOMPARE(center->routeOf(model - 1), 1);
    }
    VortanHelper::setMessageBoxInterceptor(previous);
}

// A re-read asked for while a command waits for its answer runs once that
// command is done: never inside its wait, which it would lengthen by its own
// Device_Type x 40 ms and where the link is busy, and never dropped.
void TstCenterWindow::reReadWaitsForTheCommandInProgress()
{
    DeviceSession fixture(64);
    BurstDevice &device = fixture.device;
    MatrixSession &session = *fixture.session;
    device.answer("Save1.", "OK\r\n", 300);
    // The request comes while the command waits (a report read meanwhile,
    // the link coming back).
    QTimer::singleShot(100, &session, [&session] { session.requestIOStatus(); });
    QElapsedTimer clock;
    clock.start();
    QString reply;
    QVERIFY(CCHelper::getInstance()->sendData(QStringLiteral("Save1."), reply, true));
    const qint64 took = clock.elapsed();
    QCOMPARE(reply.trimmed(), QStringLiteral("OK"));
    QVERIFY2(took < 1500, qPrintable(QString::number(took)));
    QCOMPARE(device.heardCount("Status."), 0);
    // The read follows the command, once.
    QTRY_COMPARE(device.heardCount("Status."), 1);
    QVERIFY(device.heardAt("Status.") > device.heardAt("Save1."));
    QTest::qWait(100);
    QCOMPARE(device.heardCount("Status."), 1);
    QCOMPARE(session.statusQueryCount(), 1);
}

// The matrix refuses several commands sent without waiting, its failure
// lines coming in one read of the link: the operator is told once, naming
// every refused command in the order sent, and the routing is read once.
void TstCenterWindow::refusalBurstToldOnce()
{
    DeviceSession fixture(8);
    BurstDevice &device = fixture.device;
    MatrixSession &session = *fixture.session;
    QSignalSpy told(&session, &MatrixSession::commandsRefused);
    QCOMPARE(session.switchIO(1, {0}), 1);
    QCOMPARE(session.closeOutputs({5}), 1);
    QCOMPARE(session.switchIO(2, {3}), 1);
    QTRY_COMPARE(device.heardCount("3V4."), 1);
    QCOMPARE(session.model().routeOf(5), -1);

    device.burst(QByteArray("Error: command refused.\r\n").repeated(3), [] {});
    QTRY_COMPARE(told.count(), 1);
    QCOMPARE(told.at(0).at(0).toStringList(), (QStringList{"2V1.", "Close6.", "3V4."}));
    QTRY_COMPARE(device.heardCount("Status."), 1);
    QTest::qWait(MatrixSession::statusWaitMs() + 200);
    QCOMPARE(told.count(), 1);
    QCOMPARE(device.heardCount("Status."), 1);
    QCOMPARE(session.statusQueryCount(), 1);
}

// A matrix that refuses the routing query itself: the read is not repeated
// (it would be refused again, without end), and the operator, who asked for
// nothing, is not told.
void TstCenterWindow::refusedStatusQueryIsNotRepeated()
{
    DeviceSession fixture(8);
    BurstDevice &device = fixture.device;
    MatrixSession &session = *fixture.session;
    device.answer("Status.", "Error: command refused.\r\n", 0);
    QSignalSpy told(&session, &MatrixSession::commandsRefused);
    session.requestIOStatus();
    QTRY_COMPARE(device.heardCount("Status."), 1);
    QTest::qWait(MatrixSession::statusWaitMs() * 3);
    QCOMPARE(device.heardCount("Status."), 1);
    QCOMPARE(told.count(), 0);
}

void TstCenterWindow::noiseBeforeAReportShowsTheMatrix_data()
{
    QTest::addColumn<QByteArray>("noise");  // what the line delivers first, without a line end
    QTest::addColumn<QByteArray>("report"); // then the matrix's report
    QTest::addColumn<QByteArray>("status"); // the matrix's routing, as its status read tells it
    // A route the screens must never show: output index (-1: any) and input index.
    QTest::addColumn<int>("wrongOutput");
    QTest::addColumn<int>("wrongInput");

    QByteArray allToTwo = "2V";
    for (int o = 1; o <= 16; ++o)
        allToTwo += " " + QByteArray::number(o);
    QByteArray closedThree;
    for (int o = 1; o <= 16; ++o)
        closedThree += o == 3 ? QByteArray("Out3 Closed.\r\n")
                              : QByteArray::number(o) + "V " + QByteArray::number(o) + "\r\n";
    QByteArray sixToFive;
    for (int o = 1; o <= 16; ++o)
        sixToFive += QByteArray::number(o == 5 ? 6 : o) + "V " + QByteArray::number(o) + "\r\n";
    // Read as "z12 To All.": input 12 would be shown on every output.
    QTest::newRow("digit before an all-switch")
        << QByteArray("z1") << QByteArray("2 To All.\r\n") << allToTwo + "\r\n"
        << -1 << 11;
    // Read as "#13 Closed.": output 13 would be shown closed.
    QTest::newRow("digit before a close")
        << QByteArray("#1") << QByteArray("3 Closed.\r\n") << closedThree << 12 << -2;
    // Read as "z1AV:6->5": no report at all, and output 5 would keep input 5.
    QTest::newRow("noise before a switch report")
        << QByteArray("z1") << QByteArray("AV:6->5\r\n") << sixToFive << -1 << 99;
}

// Line noise ending in a digit comes just before one of the matrix's
// reports, and the two are read as one line. The screens never show what
// that line would seem to say; the routing is read again, and the route
// model ends equal to the matrix.
void TstCenterWindow::noiseBeforeAReportShowsTheMatrix()
{
    QFETCH(QByteArray, noise);
    QFETCH(QByteArray, report);
    QFETCH(QByteArray, status);
    QFETCH(int, wrongOutput);
    QFETCH(int, wrongInput);

    DeviceSession fixture(16);
    BurstDevice &device = fixture.device;
    MatrixSession &session = *fixture.session;
    CardRouteModel &model = session.model();
    for (int o = 0; o < 16; ++o)
        model.setRoute(o, o);
    device.answer("Status.", status, 0);
    bool shownWrong = false;
    QObject::connect(&model, &CardRouteModel::routesChanged, &model, [&] {
        for (int o = 0; o < 16; ++o)
            shownWrong = shownWrong ||
                         ((wrongOutput < 0 || o == wrongOutput) && model.routeOf(o) == wrongInput);
    });
    // The routing the matrix has once it sent the report.
    CardRouteModel expected;
    DeviceReplyParser reader(expected, {});
    for (const QByteArray &line : status.split('\n'))
        reader.handle(QString::fromLatin1(line));

    QTRY_VERIFY(device.hasClient());
    device.burst(noise, [] {});
    QTest::qWait(20);
    device.burst(report, [] {});
    QTRY_COMPARE(device.heardCount("Status."), 1);
    for (int o = 0; o < 16; ++o)
        QTRY_COMPARE(model.routeOf(o) < 0 ? -1 : model.routeOf(o),
                     expected.routeOf(o) < 0 ? -1 : expected.routeOf(o));
    QVERIFY(!shownWrong);
    QTest::qWait(MatrixSession::statusWaitMs() + 200);
    QCOMPARE(device.heardCount("Status."), 1);
}

// A matrix whose status lines themselves read as doubtful (noise before
// every one): the read they ask for goes out once, and the lines of that
// read ask for none. No read without end.
void TstCenterWindow::doubtfulStatusLinesReadOnceMore()
{
    DeviceSession fixture(8);
    BurstDevice &device = fixture.device;
    MatrixSession &session = *fixture.session;
    device.answer("Status.", "#1V 1 2 3 4 5 6 7 8\r\n", 0);
    session.requestIOStatus();
    QTRY_COMPARE(device.heardCount("Status."), 2);
    QTest::qWait(MatrixSession::statusWaitMs() * 4);
    QCOMPARE(device.heardCount("Status."), 2);
    QCOMPARE(session.statusQueryCount(), 2);
}

// The operator recalls the first scene (number 0 on this model); the matrix
// answers with its own wording, "Recall From F1". What the console stores as
// the current scene is the scene it recalled, whenever the reports of that
// batch of lines are acted on.
void TstCenterWindow::ownRecallIsTheSceneStored()
{
    TestProgramFolder folder;
    BurstDevice device;
    device.answer("Recall0.", "Recall From F1\r\n", 100);
    connectLink(device.port());
    CenterWindow *center = showAdministratorWindow(8);
    QVERIFY(center);
    {
        QSettings settings(SettingsKeys::Client::File, QSettings::IniFormat);
        settings.setValue(SettingsKeys::Client::CurrentScene, 5);
    }
    QStringList boxes;
    const auto previous = VortanHelper::setMessageBoxInterceptor(
        [&](const VortanHelper::MessageBoxRequest &r) {
            boxes << r.text;
            return 1;
        });
    MSenceListWidget *scenes = MCenterMainWindow::getInstance()->senceList();
    QTest::mouseClick(scenes->sceneButton(0), Qt::LeftButton);
    QTest::mouseClick(scenes->callButton(), Qt::LeftButton);
    QCOMPARE(boxes, QStringList{QStringLiteral("调用场景成功！")});
    // The report asked for the routing once; by then its batch was acted on.
    QTRY_COMPARE(device.heardCount("Status."), 2);
    QTest::qWait(50);
    VortanHelper::setMessageBoxInterceptor(previous);
    QSettings settings(SettingsKeys::Client::File, QSettings::IniFormat);
    QCOMPARE(settings.value(SettingsKeys::Client::CurrentScene).toInt(), 0);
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
