#include "DecoderProto.pb.h"
#include "LogProto.pb.h"
#include "LoginRequestProto.pb.h"
#include "NetworkConfigProto.pb.h"
#include "VideoSourceProto.pb.h"
#include "decodersimhost.h"
#include "devicetohisilicon.h"
#include "testprogramfolder.h"
#include "zemmsgbodies.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <functional>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace com::zem::protobuf;

namespace {
QByteArray wire(const google::protobuf::MessageLite &message)
{
    const std::string bytes = message.SerializeAsString();
    return QByteArray(bytes.data(), int(bytes.size()));
}

template <typename M> M parsed(const QByteArray &bytes)
{
    M message;
    if (!message.ParseFromArray(bytes.constData(), bytes.size()))
        qWarning("reply body does not parse");
    return message;
}

_ZEM_MSG_HEAD_T head(int op, int sub, const QByteArray &body = QByteArray())
{
    return ZemMsg::makeRequestHead(quint8(op), quint8(sub), quint16(body.size()));
}

// Short reply waits, so that the cases where no reply is taken finish fast;
// the choice of the real waits is tested on its own.
constexpr int kShortWaitMs = 800;

// The longest a 10 ms timer may stall while a wait runs events: a slice of
// the wait plus scheduling on a loaded machine. A wait that holds the loop
// shows a stall of the whole wait (seconds).
constexpr qint64 kHeldLimitMs = 200;

// Sends a heartbeat and waits until its reply is judged (the heartbeat
// itself never waits).
bool beat(DeviceToHisilicon *link)
{
    link->sendHeadBeat();
    QDeadlineTimer deadline(10000);
    while (link->isHeartbeatPending() && !deadline.hasExpired())
        QTest::qWait(5);
    return !link->isHeartbeatPending();
}

// Counts how long the event loop was held: a 10 ms timer notes the longest
// gap between its ticks while it lives.
struct EventProbe
{
    QElapsedTimer clock;
    QTimer timer;
    qint64 last = 0;
    qint64 longestGap = 0;
    int ticks = 0;
    EventProbe()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            ++ticks;
            longestGap = qMax(longestGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        timer.start();
    }
    // The longest gap so far, the one still open included.
    qint64 gap() const { return qMax(longestGap, clock.elapsed() - last); }
};

// One group "G" of 76 cameras with the main stream addresses uri gives.
VideoSourceGroupManage manyCameras(const std::function<QString(int)> &uri)
{
    VideoSourceGroupManage cameras;
    VideoSourceGroup *group = cameras.add_videosourcegroups();
    group->set_groupname("G");
    for (int i = 0; i < 76; ++i) {
        VideoSource *source = group->add_videosources();
        source->set_name(QStringLiteral("cam%1").arg(i).toStdString());
        source->set_addr("10.1.2.3");
        source->set_channel(i + 1);
        source->set_mainstreamuri(uri(i).toStdString());
    }
    return cameras;
}

// A box on 127.0.0.1 that answers its first request with the bytes a broken
// box sent (built from the request's header) and every later request as a
// box does: its own header with result 1 and, for the version (3/7), a body.
class ScriptedBox : public QObject
{
public:
    static QByteArray versionBody() { return QByteArrayLiteral("version 4.2.1 of the box"); }

    explicit ScriptedBox(std::function<QByteArray(const _ZEM_MSG_HEAD_T &)> first)
        : m_first(std::move(first))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_peer = m_server.nextPendingConnection();
            connect(m_peer, &QTcpSocket::readyRead, this, &ScriptedBox::onRequest);
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int requests() const { return m_requests; }

private:
    void onRequest()
    {
        m_rx += m_peer->readAll();
        _ZEM_MSG_HEAD_T request;
        while (ZemMsg::decodeHead(m_rx, &request) &&
               m_rx.size() >= ZemMsg::HeadSize + request.bodyLen) {
            m_rx.remove(0, ZemMsg::HeadSize + request.bodyLen);
            if (m_requests++ == 0) {
                m_peer->write(m_first(request));
                continue;
            }
            _ZEM_MSG_HEAD_T reply = request;
            reply.result = ZemMsg::ResultOk;
            const QByteArray body =
                request.opType == ZemMsg::OpGet && request.subType == ZemMsg::SubVersion
                    ? versionBody()
                    : QByteArray();
            reply.bodyLen = quint16(body.size());
            m_peer->write(ZemMsg::encodeHead(reply) + body);
        }
    }

    std::function<QByteArray(const _ZEM_MSG_HEAD_T &)> m_first;
    QTcpServer m_server;
    QTcpSocket *m_peer = nullptr;
    QByteArray m_rx;
    int m_requests = 0;
};
} // namespace

class TestDecoderLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sendData_data();
    void sendData();
    void checksBeforeSending();
    void lateReplyIsNotTaken();
    void secondRequestWhileWaitingIsRefused();
    void silentBoxKeepsEventsRunning();
    void staleFloodIsLoggedOnce();
    void heartbeatDropsOnThreeMissesInARow();
    void heartbeatCountStartsAfreshOnReconnect();
    void boxThatClosesIsDroppedAtOnce();
    void heartbeatNeverHoldsEvents_data();
    void heartbeatNeverHoldsEvents();
    void requestWaitsForPendingHeartbeat_data();
    void requestWaitsForPendingHeartbeat();
    void staleReplyCutInHalfIsSkippedWhole();
    void brokenReplyRestIsSkippedByItsLength();
    void headerWithWrongLengthIsNotTrusted_data();
    void headerWithWrongLengthIsNotTrusted();
    void brokenReplyEndsAtTheNextReply_data();
    void brokenReplyEndsAtTheNextReply();
    void connectKeepsEventsRunning();
    void heartbeatRunsEveryThreeSeconds();
    void connectedDeviceListHoldsEachLinkOnce();
    void operationsKeepBoxState();
    void firmwareUpgradeTransfer();
    void toolAnswersOnChosenPort();

private:
    std::unique_ptr<DeviceToHisilicon> connectedLink();

    std::unique_ptr<DecoderSimHost> m_host;
    DecoderSimServer *m_sim = nullptr;
};

void TestDecoderLink::initTestCase()
{
    m_host = std::make_unique<DecoderSimHost>();
    QVERIFY(m_host->isListening());
    m_sim = m_host->server();
}

void TestDecoderLink::init()
{
    m_sim->clearFailures();
    m_sim->box()->resetToDefaults();
    m_sim->box()->clearHistory();
    m_sim->setDropOnRestart(false);
}

void TestDecoderLink::cleanup()
{
    QVERIFY(connectedDeviceList().isEmpty());
}

std::unique_ptr<DeviceToHisilicon> TestDecoderLink::connectedLink()
{
    auto link = std::make_unique<DeviceToHisilicon>();
    link->setReplyWaitFunction([](quint8, quint8) { return kShortWaitMs; });
    if (!link->connectToHost(QStringLiteral("127.0.0.1"), m_host->port()))
        return nullptr;
    return link;
}

void TestDecoderLink::sendData_data()
{
    QTest::addColumn<QString>("rule"); // scripted failure, empty for none
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("sub");
    QTest::addColumn<int>("code");         // result of the request
    QTest::addColumn<QByteArray>("body");  // reply body expected; "untouched" when none
    QTest::addColumn<int>("followUpCode"); // result of a 3/1 request right after

    DecoderBox defaults;
    const QByteArray version = wire(defaults.version());
    const QByteArray groups = wire(defaults.videoSourceGroups());
    const QByteArray untouched("untouched");

    QTest::newRow("success with body") << "" << 3 << 7 << 1 << version << 1;
    QTest::newRow("success without body") << "" << 2 << 1 << 1 << untouched << 1;
    QTest::newRow("box failure code 7") << "result-code:7@3/1" << 3 << 1 << 7 << untouched << 1;
    QTest::newRow("failure reply body consumed")
        << "result-code-with-body:9@3/3" << 3 << 3 << 9 << untouched << 1;
    QTest::newRow("reply header in pieces") << "split-reply:5@3/7" << 3 << 7 << 1 << version << 1;
    QTest::newRow("reply body in pieces") << "split-reply:100@3/3" << 3 << 3 << 1 << groups << 1;
    QTest::newRow("delay within the wait") << "delay:300@3/7" << 3 << 7 << 1 << version << 1;
    QTest::newRow("stale reply first is skipped")
        << "stale-first@3/7" << 3 << 7 << 1 << version << 1;
    QTest::newRow("wrong identifier is not the answer")
        << "wrong-id@3/7" << 3 << 7 << 18 << untouched << 1;
    QTest::newRow("wrong operation is not the answer")
        << "wrong-op@3/3" << 3 << 3 << 18 << untouched << 1;
    QTest::newRow("no reply") << "no-reply@3/7" << 3 << 7 << 18 << untouched << 1;
    QTest::newRow("box closes") << "close@3/7" << 3 << 7 << 18 << untouched << 14;
}

void TestDecoderLink::sendData()
{
    QFETCH(QString, rule);
    QFETCH(int, op);
    QFETCH(int, sub);
    QFETCH(QByteArray, body);

    if (!rule.isEmpty()) {
        DecoderSimServer::Failure failure;
        QVERIFY(DecoderSimServer::parseFailure(rule, &failure));
        m_sim->addFailure(failure);
    }
    auto link = connectedLink();
    QVERIFY(link);

    _ZEM_MSG_HEAD_T reply;
    QByteArray replyBody("untouched");
    const quint64 before = quint64(QDateTime::currentMSecsSinceEpoch());
    QTEST(link->sendData(head(op, sub), QByteArray(), &reply, &replyBody), "code");
    QCOMPARE(replyBody.toHex(), body.toHex());
    // Resumed after the request, whatever its outcome, unless the box went
    // away: that drops the link at once.
    QFETCH(int, followUpCode);
    QCOMPARE(link->isLinkUp(), followUpCode != DeviceToHisilicon::ResultNotConnected);
    QCOMPARE(link->isHeartbeatActive(), link->isLinkUp());

    QFETCH(int, code);
    if (code != DeviceToHisilicon::ResultTimeout) {
        QCOMPARE(int(reply.opType), op);
        QCOMPARE(int(reply.subType), sub);
        QCOMPARE(int(reply.result), code);
        QVERIFY(reply.msgId >= before);
        QVERIFY(reply.msgId <= quint64(QDateTime::currentMSecsSinceEpoch()));
    }

    // The stream stays in step: the next request gets its own answer.
    QByteArray network;
    QTEST(link->sendData(head(3, 1), QByteArray(), nullptr, &network), "followUpCode");
    if (followUpCode == 1)
        QCOMPARE(network.toHex(), wire(m_sim->box()->networkConfig()).toHex());
}

void TestDecoderLink::checksBeforeSending()
{
    // On a link that never connected, a wrong bodyLen is reported before the
    // missing connection.
    DeviceToHisilicon idle;
    _ZEM_MSG_HEAD_T wrongLen = head(4, 1);
    wrongLen.bodyLen = 5;
    QCOMPARE(idle.sendData(wrongLen, QByteArray("abc")), 27);
    QCOMPARE(idle.sendData(head(4, 1, "abc"), QByteArray("abc")), 14);
    QVERIFY(!idle.isHeartbeatActive());
    QCOMPARE(DeviceToHisilicon::sendData(nullptr, head(3, 7), QByteArray()), 14);

    // A body that cannot be described by a 16-bit length is never written.
    auto link = connectedLink();
    QVERIFY(link);
    const QByteArray huge(65536, 'x');
    _ZEM_MSG_HEAD_T hugeHead = head(4, 3);
    hugeHead.bodyLen = quint16(huge.size()); // wraps to 0
    QCOMPARE(link->sendData(hugeHead, huge), 27);
    hugeHead.bodyLen = 0xFFFF;
    QCOMPARE(link->sendData(hugeHead, huge), 27);
    // The largest body that fits does go out (and the box rejects its content).
    const QByteArray largest(65535, 'x');
    QCOMPARE(link->sendData(head(4, 3, largest), largest), int(DecoderBox::BoxBadBody));
    QCOMPARE(m_sim->box()->requestCount(4, 3), 1);
}

void TestDecoderLink::lateReplyIsNotTaken()
{
    auto link = connectedLink();
    QVERIFY(link);
    m_sim->addFailure({DecoderSimServer::FailureMode::Delay, kShortWaitMs + 400, 3, 1, 1});
    QCOMPARE(link->sendData(head(3, 1), QByteArray()), 18);

    // The box's settings change; the late answer still carries the old ones.
    NetworkConfig changed = m_sim->box()->networkConfig();
    changed.set_hostaddr("10.9.8.7");
    m_sim->box()->setNetworkConfig(changed);
    QTest::qWait(600); // the late reply is now in flight or in the buffer

    QByteArray body;
    QCOMPARE(link->sendData(head(3, 1), QByteArray(), nullptr, &body), 1);
    QCOMPARE(parsed<NetworkConfig>(body).hostaddr(), std::string("10.9.8.7"));
}

void TestDecoderLink::secondRequestWhileWaitingIsRefused()
{
    auto link = connectedLink();
    QVERIFY(link);
    // Split replies make the link poll with events running.
    m_sim->addFailure({DecoderSimServer::FailureMode::SplitReply, 4, 3, 7, 1});

    int nestedCode = 0;
    int missedBefore = -1;
    int missedAfter = -1;
    QTimer::singleShot(0, link.get(), [&] {
        QVERIFY(link->isBusy());
        nestedCode = link->sendData(head(3, 1), QByteArray());
        missedBefore = link->missedHeartbeats();
        link->sendHeadBeat(); // skips its turn
        missedAfter = link->missedHeartbeats();
    });
    QByteArray body;
    QCOMPARE(link->sendData(head(3, 7), QByteArray(), nullptr, &body), 1);
    QCOMPARE(parsed<VersionInfo>(body).version(), m_sim->box()->version().version());
    QCOMPARE(nestedCode, int(DeviceToHisilicon::ResultBusy));
    QCOMPARE(missedAfter, missedBefore);
    QCOMPARE(m_sim->box()->requestCount(3, 1), 0);
    QCOMPARE(m_sim->box()->requestCount(ZemMsg::OpHeartbeat), 0);
    QVERIFY(!link->isBusy());
}

void TestDecoderLink::silentBoxKeepsEventsRunning()
{
    // A box that takes the request and never answers: the whole reply wait
    // passes inside sendData, and a 10 ms timer must keep firing throughout.
    auto link = connectedLink();
    QVERIFY(link);
    m_sim->addFailure({DecoderSimServer::FailureMode::NoReply, 0, 3, 1, 1});
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    int ticks = 0;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        ++ticks;
        longestGap = qMax(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    probe.start();
    QCOMPARE(link->sendData(head(3, 1), QByteArray()), int(DeviceToHisilicon::ResultTimeout));
    const qint64 waited = clock.elapsed();
    probe.stop();
    longestGap = qMax(longestGap, waited - last);
    QVERIFY2(waited >= kShortWaitMs - 50, qPrintable(QString::number(waited)));
    // Generous bounds for a loaded machine; a blocking wait gives one gap of
    // the whole reply wait and no ticks at all.
    QVERIFY2(longestGap < kShortWaitMs / 2, qPrintable(QString::number(longestGap)));
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    QVERIFY(!link->isBusy());
    QVERIFY(link->isHeartbeatActive());
}

namespace {
QStringList g_linkWarnings;
QtMessageHandler g_previousHandler = nullptr;
void recordLinkWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && qstrcmp(context.category, "orvix.decoderlink") == 0)
        g_linkWarnings << text;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}
} // namespace

void TestDecoderLink::staleFloodIsLoggedOnce()
{
    auto link = connectedLink();
    QVERIFY(link);
    m_sim->addFailure({DecoderSimServer::FailureMode::StaleFirst, 3000, 3, 7, 1});
    g_linkWarnings.clear();
    g_previousHandler = qInstallMessageHandler(recordLinkWarnings);
    QByteArray body;
    const int code = link->sendData(head(3, 7), QByteArray(), nullptr, &body);
    qInstallMessageHandler(g_previousHandler);
    QCOMPARE(code, 1);
    QCOMPARE(parsed<VersionInfo>(body).version(), m_sim->box()->version().version());
    // Answers to nothing this link asked are no replies: dropped together,
    // told in one line.
    QCOMPARE(g_linkWarnings.size(), 1);
    const int flood = 3000 * (ZemMsg::HeadSize + wire(m_sim->box()->version()).size());
    QVERIFY2(g_linkWarnings.at(0).contains(QStringLiteral("dropped %1 bytes").arg(flood)),
             qPrintable(g_linkWarnings.at(0)));
}

void TestDecoderLink::heartbeatDropsOnThreeMissesInARow()
{
    auto link = connectedLink();
    QVERIFY(link);
    appendConnectedDevice(link.get());
    QSignalSpy dropped(link.get(), &DeviceToHisilicon::disconnectSignal);

    // Three single misses, each followed by a good heartbeat: a healthy link.
    for (int round = 0; round < 3; ++round) {
        m_sim->addFailure(
            {DecoderSimServer::FailureMode::ResultCode, 0, ZemMsg::OpHeartbeat, -1, 1});
        QVERIFY(beat(link.get()));
        QCOMPARE(link->missedHeartbeats(), 1);
        QVERIFY(beat(link.get()));
        QCOMPARE(link->missedHeartbeats(), 0);
    }
    // Two in a row, then an answer: still up.
    m_sim->addFailure({DecoderSimServer::FailureMode::ResultCode, 0, ZemMsg::OpHeartbeat, -1, 2});
    QVERIFY(beat(link.get()));
    QVERIFY(beat(link.get()));
    QCOMPARE(link->missedHeartbeats(), 2);
    QVERIFY(beat(link.get()));
    QCOMPARE(link->missedHeartbeats(), 0);
    QVERIFY(link->isHeartbeatActive());
    QCOMPARE(dropped.count(), 0);
    QVERIFY(connectedDeviceList().contains(link.get()));

    // Three in a row drop it.
    m_sim->addFailure({DecoderSimServer::FailureMode::ResultCode, 3, ZemMsg::OpHeartbeat, -1, 3});
    QVERIFY(beat(link.get()));
    QVERIFY(beat(link.get()));
    QCOMPARE(dropped.count(), 0);
    QVERIFY(beat(link.get()));
    QCOMPARE(m_sim->box()->requestCount(ZemMsg::OpHeartbeat), 12);
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(dropped.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
    QVERIFY(!connectedDeviceList().contains(link.get()));
    QVERIFY(!link->isSocketConnected());
    QVERIFY(!link->isHeartbeatActive());
    QVERIFY(!link->isLinkUp());
    QCOMPARE(link->missedHeartbeats(), 0);

    // A dropped link does not drop again.
    link->closeConnect();
    QCOMPARE(dropped.count(), 1);
}

void TestDecoderLink::heartbeatCountStartsAfreshOnReconnect()
{
    auto link = connectedLink();
    QVERIFY(link);
    QSignalSpy dropped(link.get(), &DeviceToHisilicon::disconnectSignal);
    m_sim->addFailure({DecoderSimServer::FailureMode::ResultCode, 0, ZemMsg::OpHeartbeat, -1, 3});
    QVERIFY(beat(link.get()));
    QVERIFY(beat(link.get()));
    link->closeConnect();
    QCOMPARE(dropped.count(), 1);
    QVERIFY(!link->isHeartbeatActive());

    // The misses of the old connection do not count against the new one.
    QVERIFY(link->connectToHost(QStringLiteral("127.0.0.1"), m_host->port()));
    QVERIFY(link->isHeartbeatActive());
    QCOMPARE(link->missedHeartbeats(), 0);
    appendConnectedDevice(link.get());
    QVERIFY(beat(link.get()));
    QCOMPARE(link->missedHeartbeats(), 1);
    QCOMPARE(dropped.count(), 1);
    QVERIFY(connectedDeviceList().contains(link.get()));
    link->closeConnect();
}

void TestDecoderLink::boxThatClosesIsDroppedAtOnce()
{
    // A box that takes the connection and closes it a moment later, while
    // nothing is asked of it.
    QTcpServer peer;
    QVERIFY(peer.listen(QHostAddress::LocalHost));
    QPointer<QTcpSocket> accepted;
    QObject::connect(&peer, &QTcpServer::newConnection,
                     [&] { accepted = peer.nextPendingConnection(); });
    DeviceToHisilicon link;
    QVERIFY(link.connectToHost(QStringLiteral("127.0.0.1"), peer.serverPort()));
    appendConnectedDevice(&link);
    QSignalSpy dropped(&link, &DeviceToHisilicon::disconnectSignal);
    QTRY_VERIFY(accepted);
    QElapsedTimer clock;
    qint64 droppedAt = -1;
    QObject::connect(&link, &DeviceToHisilicon::disconnectSignal,
                     [&] { droppedAt = clock.elapsed(); });
    clock.start();
    accepted->close();
    // At once: not after three heartbeats (the first would go out at 3 s).
    QTRY_COMPARE_WITH_TIMEOUT(dropped.count(), 1, 1000);
    QVERIFY2(droppedAt >= 0 && droppedAt < 200, qPrintable(QString::number(droppedAt)));
    QCOMPARE(dropped.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
    QVERIFY(!connectedDeviceList().contains(&link));
    QVERIFY(!link.isLinkUp());
    QVERIFY(!link.isHeartbeatActive());
    // Heartbeats after the drop count, but never drop it again.
    for (int i = 0; i < 3; ++i)
        QVERIFY(beat(&link));
    QCOMPARE(dropped.count(), 1);

    // A box that goes away while a request waits for it: the request ends at
    // once instead of waiting out its 6 s, and the link drops.
    DeviceToHisilicon waiting;
    QVERIFY(waiting.connectToHost(QStringLiteral("127.0.0.1"), m_host->port()));
    QSignalSpy droppedWaiting(&waiting, &DeviceToHisilicon::disconnectSignal);
    m_sim->addFailure({DecoderSimServer::FailureMode::Close, 0, 3, 7, 1});
    clock.restart();
    QCOMPARE(waiting.sendData(head(3, 7), QByteArray()), int(DeviceToHisilicon::ResultTimeout));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(droppedWaiting.count(), 1);
    QCOMPARE(waiting.sendData(head(3, 7), QByteArray()),
             int(DeviceToHisilicon::ResultNotConnected));
}

void TestDecoderLink::heartbeatNeverHoldsEvents_data()
{
    QTest::addColumn<QString>("rule"); // how the box answers its heartbeats
    QTest::addColumn<int>("missed");   // misses counted once it is judged
    QTest::newRow("answered after 2.8 s") << "delay:2800@heartbeat" << 0;
    QTest::newRow("never answered") << "no-reply@heartbeat" << 1;
}

void TestDecoderLink::heartbeatNeverHoldsEvents()
{
    QFETCH(QString, rule);
    DecoderSimServer::Failure failure;
    QVERIFY(DecoderSimServer::parseFailure(rule, &failure));
    m_sim->addFailure(failure);
    DeviceToHisilicon link; // the real waits: 3000 ms for a heartbeat
    QVERIFY(link.connectToHost(QStringLiteral("127.0.0.1"), m_host->port()));

    EventProbe probe;
    QElapsedTimer clock;
    clock.start();
    link.sendHeadBeat();
    // Sent, not awaited.
    QVERIFY2(clock.elapsed() < 50, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(link.isHeartbeatPending());
    QTRY_VERIFY_WITH_TIMEOUT(!link.isHeartbeatPending(), 5000);
    // (The box's 2.8 s is a coarse timer: it may answer up to 5 % early.)
    QVERIFY2(clock.elapsed() >= 2600, qPrintable(QString::number(clock.elapsed())));
    // Generous for a loaded machine; a held loop shows one gap of ~3 s.
    QVERIFY2(probe.gap() < kHeldLimitMs, qPrintable(QString::number(probe.gap())));
    QTEST(link.missedHeartbeats(), "missed");
    QVERIFY(link.isHeartbeatActive()); // the next one is due
    link.closeConnect();
}

void TestDecoderLink::requestWaitsForPendingHeartbeat_data()
{
    heartbeatNeverHoldsEvents_data();
}

void TestDecoderLink::requestWaitsForPendingHeartbeat()
{
    QFETCH(QString, rule);
    DecoderSimServer::Failure failure;
    QVERIFY(DecoderSimServer::parseFailure(rule, &failure));
    m_sim->addFailure(failure);
    DeviceToHisilicon link;
    QVERIFY(link.connectToHost(QStringLiteral("127.0.0.1"), m_host->port()));

    link.sendHeadBeat();
    QTest::qWait(500);
    QVERIFY(link.isHeartbeatPending());
    // The operator asks meanwhile: the request waits inside its own wait
    // (events running) until the heartbeat is judged, then goes out.
    EventProbe probe;
    QElapsedTimer clock;
    clock.start();
    QByteArray body;
    QCOMPARE(link.sendData(head(3, 7), QByteArray(), nullptr, &body), 1);
    QCOMPARE(parsed<VersionInfo>(body).version(), m_sim->box()->version().version());
    QVERIFY2(clock.elapsed() >= 1800, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(probe.gap() < kHeldLimitMs, qPrintable(QString::number(probe.gap())));
    QTEST(link.missedHeartbeats(), "missed");
    const QList<_ZEM_MSG_HEAD_T> heads = m_sim->box()->receivedHeads();
    QCOMPARE(heads.size(), 2);
    QCOMPARE(int(heads.at(0).opType), int(ZemMsg::OpHeartbeat));
    QCOMPARE(int(heads.at(1).opType), 3);
    QVERIFY(!link.isBusy());
    QVERIFY(link.isHeartbeatActive());
    link.closeConnect();
}

void TestDecoderLink::staleReplyCutInHalfIsSkippedWhole()
{
    // A camera list of about 15 KB.
    m_sim->box()->setVideoSourceGroups(manyCameras([](int i) {
        return QStringLiteral("rtsp://10.1.2.3:554/main/stream/channel/%1/very/long/path/to/the/"
                              "main/stream/of/this/camera/with/many/words/in/it/%2")
            .arg(i)
            .arg(QString(60, QLatin1Char('x')));
    }));
    const QByteArray expected = wire(m_sim->box()->videoSourceGroups());
    QVERIFY2(expected.size() > 13000 && expected.size() < 17000,
             qPrintable(QString::number(expected.size())));

    auto link = connectedLink();
    QVERIFY(link);
    int waitMs = kShortWaitMs;
    link->setReplyWaitFunction([&waitMs](quint8, quint8) { return waitMs; });
    // The box answers just after the wait ran out, in pieces (1 KB every
    // 50 ms); the operator retries 450 ms later, in the middle of it, and
    // that request waits as long as a real one.
    m_sim->addFailure({DecoderSimServer::FailureMode::LateSplit, kShortWaitMs + 50, 3, 3, 1});
    QCOMPARE(link->sendData(head(3, 3), QByteArray()), int(DeviceToHisilicon::ResultTimeout));
    waitMs = DeviceToHisilicon::replyWaitMs(3, 3);
    QTest::qWait(450);
    QElapsedTimer clock;
    clock.start();
    QByteArray body;
    QCOMPARE(link->sendData(head(3, 3), QByteArray(), nullptr, &body), 1);
    QCOMPARE(body.toHex(), expected.toHex());
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    // And the stream stays in step.
    QCOMPARE(link->sendData(head(3, 7), QByteArray(), nullptr, &body), 1);
    QCOMPARE(parsed<VersionInfo>(body).version(), m_sim->box()->version().version());
}

void TestDecoderLink::brokenReplyRestIsSkippedByItsLength()
{
    // A camera list of about 15 KB; the box sends its first half, pauses
    // longer than the piece wait, then sends the rest, and only then answers
    // what was asked meanwhile (one connection answers in order).
    m_sim->box()->setVideoSourceGroups(manyCameras([](int i) {
        return QStringLiteral("rtsp://10.1.2.3:554/main/%1/%2")
            .arg(i)
            .arg(QString(150, QLatin1Char('x')));
    }));
    QVERIFY(wire(m_sim->box()->videoSourceGroups()).size() > 13000);

    auto link = std::make_unique<DeviceToHisilicon>();
    QVERIFY(link->connectToHost(QStringLiteral("127.0.0.1"), m_host->port()));
    const int pauseMs = DeviceToHisilicon::ReplyPieceWaitMs + 1000;
    m_sim->addFailure({DecoderSimServer::FailureMode::PausedReply, pauseMs, 3, 3, 1});
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(link->sendData(head(3, 3), QByteArray()), int(DeviceToHisilicon::ResultReadFailed));
    QVERIFY2(clock.elapsed() >= DeviceToHisilicon::ReplyPieceWaitMs - 100,
             qPrintable(QString::number(clock.elapsed())));

    // A heartbeat goes out during the pause, and the operator retries: both
    // are answered as soon as the rest of the broken reply is through.
    link->sendHeadBeat();
    QVERIFY(link->isHeartbeatPending());
    QByteArray body;
    QCOMPARE(link->sendData(head(3, 7), QByteArray(), nullptr, &body), 1);
    QCOMPARE(parsed<VersionInfo>(body).version(), m_sim->box()->version().version());
    QVERIFY2(clock.elapsed() < pauseMs + 1500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(link->missedHeartbeats(), 0);
    // And the stream stays in step.
    body.clear();
    QCOMPARE(link->sendData(head(3, 3), QByteArray(), nullptr, &body), 1);
    QCOMPARE(body.toHex(), wire(m_sim->box()->videoSourceGroups()).toHex());
    link->closeConnect();
}

void TestDecoderLink::headerWithWrongLengthIsNotTrusted_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<int>("sub");   // of the 3/sub request the box answers so
    QTest::addColumn<int>("stray"); // body bytes behind a header that announced none

    QTest::newRow("500 bytes") << "length-zero:500@3/7" << 7 << 500;
    QTest::newRow("fewer than a header") << "length-zero:5@3/7" << 7 << 5;
    QTest::newRow("one header's worth") << "length-zero:16@3/7" << 7 << 16;
    QTest::newRow("the camera list itself")
        << "length-zero@3/3" << 3 << wire(DecoderBox().videoSourceGroups()).size();
}

void TestDecoderLink::headerWithWrongLengthIsNotTrusted()
{
    QFETCH(QString, rule);
    QFETCH(int, sub);
    QFETCH(int, stray);
    DecoderSimServer::Failure failure;
    QVERIFY(DecoderSimServer::parseFailure(rule, &failure));
    m_sim->addFailure(failure);
    auto link = connectedLink();
    QVERIFY(link);

    g_linkWarnings.clear();
    g_previousHandler = qInstallMessageHandler(recordLinkWarnings);
    // The answer says it has no body; the bytes behind it are nobody's.
    QByteArray body("untouched");
    const int code = link->sendData(head(3, sub), QByteArray(), nullptr, &body);
    // The next request and the heartbeats get their own answers.
    QByteArray network;
    const int next = link->sendData(head(3, 1), QByteArray(), nullptr, &network);
    QList<bool> beats;
    for (int i = 0; i < 3; ++i)
        beats << (beat(link.get()) && link->missedHeartbeats() == 0);
    qInstallMessageHandler(g_previousHandler);

    QCOMPARE(code, 1);
    QCOMPARE(body, QByteArray("untouched"));
    QCOMPARE(next, 1);
    QCOMPARE(network.toHex(), wire(m_sim->box()->networkConfig()).toHex());
    QCOMPARE(beats, QList<bool>({true, true, true}));
    QVERIFY(link->isLinkUp());
    // Told once, with what was dropped.
    const QStringList dropped = g_linkWarnings.filter(QStringLiteral("not a reply"));
    QCOMPARE(dropped.size(), 1);
    QVERIFY2(dropped.at(0).contains(QStringLiteral("dropped %1 bytes").arg(stray)),
             qPrintable(dropped.at(0)));
    link->closeConnect();
}

void TestDecoderLink::brokenReplyEndsAtTheNextReply_data()
{
    // What the box sends for the request, behind the start of a header that
    // echoes it: the header's bytes sent (16 or fewer), the body length it
    // announces, the body bytes that follow.
    QTest::addColumn<int>("headBytes");
    QTest::addColumn<int>("announced");
    QTest::addColumn<int>("sent");

    QTest::newRow("60 000 announced, 20 sent") << 16 << 60000 << 20;
    QTest::newRow("65 535 announced, none sent") << 16 << 65535 << 0;
    QTest::newRow("header stops after 10 bytes") << 10 << 0 << 0;
}

void TestDecoderLink::brokenReplyEndsAtTheNextReply()
{
    QFETCH(int, headBytes);
    QFETCH(int, announced);
    QFETCH(int, sent);
    ScriptedBox box([=](const _ZEM_MSG_HEAD_T &request) {
        _ZEM_MSG_HEAD_T reply = request;
        reply.result = ZemMsg::ResultOk;
        reply.bodyLen = quint16(announced);
        return ZemMsg::encodeHead(reply).left(headBytes) + QByteArray(sent, '\x5a');
    });
    DeviceToHisilicon link;
    link.setReplyWaitFunction([](quint8, quint8) { return kShortWaitMs; });
    QVERIFY(link.connectToHost(QStringLiteral("127.0.0.1"), box.port()));
    QSignalSpy dropped(&link, &DeviceToHisilicon::disconnectSignal);

    g_linkWarnings.clear();
    g_previousHandler = qInstallMessageHandler(recordLinkWarnings);
    // The reply never comes whole: the request fails once its piece wait is
    // over, and says so.
    QByteArray body("untouched");
    const int code = link.sendData(head(3, 1), QByteArray(), nullptr, &body);
    // The box answers on; its answers are replies, not the broken one's rest.
    QByteArray version;
    const int next = link.sendData(head(3, 7), QByteArray(), nullptr, &version);
    QList<bool> beats;
    for (int i = 0; i < 3; ++i)
        beats << (beat(&link) && link.missedHeartbeats() == 0);
    qInstallMessageHandler(g_previousHandler);

    QCOMPARE(code, int(DeviceToHisilicon::ResultReadFailed));
    QCOMPARE(body, QByteArray("untouched"));
    QCOMPARE(next, 1);
    QCOMPARE(version, ScriptedBox::versionBody());
    QCOMPARE(beats, QList<bool>({true, true, true}));
    QVERIFY(link.isLinkUp());
    QCOMPARE(dropped.count(), 0);
    QVERIFY(box.requests() >= 5);
    // The broken reply is told when it is given up and when the box's next
    // reply ends it, with what was dropped of it.
    QVERIFY2(!g_linkWarnings.filter(QStringLiteral("gave up a reply")).isEmpty(),
             qPrintable(g_linkWarnings.join(QLatin1Char('\n'))));
    const QStringList cut = g_linkWarnings.filter(QStringLiteral("cut short"));
    QCOMPARE(cut.size(), 1);
    QVERIFY2(cut.at(0).contains(QStringLiteral("after %1 ").arg(headBytes + sent)),
             qPrintable(cut.at(0)));
    link.closeConnect();
}

void TestDecoderLink::connectKeepsEventsRunning()
{
    // A listener whose queue is full and that never accepts: the kernel
    // drops further connection attempts, as a box behind a dead route does.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    QVERIFY(::listen(fd, 0) == 0);
    socklen_t size = sizeof address;
    QVERIFY(::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0);
    const quint16 port = ntohs(address.sin_port);
    QTcpSocket fillers[3];
    for (QTcpSocket &filler : fillers)
        filler.connectToHost(QHostAddress::LocalHost, port);
    QTest::qWait(200);

    DeviceToHisilicon link;
    QSignalSpy dropped(&link, &DeviceToHisilicon::disconnectSignal);
    bool nested = true;
    QTimer::singleShot(300, [&] {
        QVERIFY(link.isConnecting());
        // A second connect while one waits is refused, not started under it.
        nested = link.connectToHost(QStringLiteral("127.0.0.1"), port);
    });
    EventProbe probe;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!link.connectToHost(QStringLiteral("127.0.0.1"), port));
    const qint64 waited = clock.elapsed();
    ::close(fd);
    QVERIFY2(waited >= DeviceToHisilicon::ConnectWaitMs - 100 &&
                 waited < DeviceToHisilicon::ConnectWaitMs + 1000,
             qPrintable(QString::number(waited)));
    // The window keeps painting: a blocking connect gives one 6 s gap.
    QVERIFY2(probe.gap() < kHeldLimitMs, qPrintable(QString::number(probe.gap())));
    QVERIFY(probe.ticks > 300);
    QVERIFY(!nested);
    QVERIFY(!link.isLinkUp());
    QVERIFY(!link.isConnecting());
    QCOMPARE(dropped.count(), 0);
}

void TestDecoderLink::heartbeatRunsEveryThreeSeconds()
{
    // This test waits for the real interval: the interval is what it checks.
    QElapsedTimer clock;
    clock.start();
    auto link = connectedLink();
    QVERIFY(link);
    QVERIFY(link->isHeartbeatActive());
    QTest::qWait(2500);
    QCOMPARE(m_sim->box()->requestCount(ZemMsg::OpHeartbeat), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->box()->requestCount(ZemMsg::OpHeartbeat), 1, 1500);
    // Qt's coarse timers may fire up to 5 % early.
    QVERIFY2(clock.elapsed() >= 2850, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(link->missedHeartbeats(), 0);
}

void TestDecoderLink::connectedDeviceListHoldsEachLinkOnce()
{
    auto first = connectedLink();
    QVERIFY(first);
    auto other = std::make_unique<DeviceToHisilicon>();
    appendConnectedDevice(first.get());
    appendConnectedDevice(first.get());
    appendConnectedDevice(other.get());
    QCOMPARE(connectedDeviceList().count(first.get()), 1);
    QCOMPARE(findConnectedDevice(QStringLiteral("127.0.0.1")), first.get());
    QCOMPARE(findConnectedDevice(QStringLiteral("10.0.0.1")), nullptr);

    other.reset(); // a destroyed link leaves the list
    QCOMPARE(connectedDeviceList().size(), 1);
    removeConnectedDevice(first.get());
    QVERIFY(connectedDeviceList().isEmpty());
}

void TestDecoderLink::operationsKeepBoxState()
{
    auto link = connectedLink();
    QVERIFY(link);
    QByteArray body;

    LoginRequest login;
    login.set_username("vondu");
    login.set_password("wrong");
    QCOMPARE(link->sendData(head(1, 0, wire(login)), wire(login)),
             int(DecoderBox::BoxLoginRefused));
    m_sim->box()->setCredentials(QStringLiteral("op"), QStringLiteral("secret"));
    login.set_username("op");
    login.set_password("secret");
    QCOMPARE(link->sendData(head(1, 0, wire(login)), wire(login)), 1);

    NetworkConfig net = m_sim->box()->networkConfig();
    net.set_hostaddr("192.168.5.5");
    net.set_tcpport(5000);
    QCOMPARE(link->sendData(head(4, 1, wire(net)), wire(net)), 1);
    QCOMPARE(link->sendData(head(3, 1), QByteArray(), nullptr, &body), 1);
    QCOMPARE(parsed<NetworkConfig>(body).tcpport(), 5000);

    // Layout of channel 1, view mode 2, stored then read back.
    Decoder layout;
    layout.set_portindex(1);
    layout.set_viewmode(2);
    *layout.add_videosources() =
        m_sim->box()->videoSourceGroups().videosourcegroups(0).videosources(1);
    QCOMPARE(link->sendData(head(4, 4, wire(layout)), wire(layout)), 1);
    const QByteArray which = ZemMsg::layoutRequestBody(1, 2);
    _ZEM_MSG_HEAD_T reply;
    QCOMPARE(link->sendData(head(3, 4, which), which, &reply, &body), 1);
    QCOMPARE(body.toHex(), wire(layout).toHex());
    QCOMPARE(parsed<Decoder>(body).videosources(0).name(), std::string("后门"));
    const QByteArray bad = ZemMsg::layoutRequestBody(2, 0);
    QCOMPARE(link->sendData(head(3, 4, bad), bad), int(DecoderBox::BoxBadBody));

    // View mode applied on channel 1, echoed with its index.
    const QByteArray channel1 = ZemMsg::viewModeRequestBody(1);
    QCOMPARE(link->sendData(head(3, 8, channel1), channel1, nullptr, &body), 1);
    DecoderApply apply = parsed<DecoderApply>(body);
    QCOMPARE(apply.index(), 1);
    apply.set_viewmode(3);
    QCOMPARE(link->sendData(head(4, 8, wire(apply)), wire(apply)), 1);
    QCOMPARE(m_sim->box()->appliedViewMode(1).viewmode(), 3);
    QCOMPARE(m_sim->box()->appliedViewMode(0).viewmode(), 0);

    // Log search: Info entries within the first day.
    LogSearchRequest search;
    search.set_type(Log::Info);
    search.set_starttime(1704067200000ULL);
    search.set_endtime(1704067200000ULL + 24 * 3600000ULL - 1);
    QCOMPARE(link->sendData(head(3, 5, wire(search)), wire(search), nullptr, &body), 1);
    const LogSearchResponse logs = parsed<LogSearchResponse>(body);
    QCOMPARE(logs.logs_size(), 8); // entries 3, 6, ..., 24 of one every hour
    for (const Log &entry : logs.logs())
        QCOMPARE(entry.type(), Log::Info);

    // Pan/tilt carries the camera.
    const VideoSource cam = m_sim->box()->videoSourceGroups().videosourcegroups(0).videosources(0);
    QCOMPARE(link->sendData(head(2, 103, wire(cam)), wire(cam)), 1);
    QCOMPARE(m_sim->box()->lastPanTiltCommand(), 103);
    QCOMPARE(m_sim->box()->lastPanTiltSource().addr(), cam.addr());

    // Factory reset brings the defaults back.
    QCOMPARE(link->sendData(head(2, 2), QByteArray()), 1);
    QCOMPARE(m_sim->box()->networkConfig().tcpport(), 4002);
    QCOMPARE(m_sim->box()->layout(1, 2).videosources_size(), 0);

    // The flags the box saw are the ones the table gives.
    for (const _ZEM_MSG_HEAD_T &seen : m_sim->box()->receivedHeads())
        QCOMPARE(int(seen.flag), int(ZemMsg::requestFlag(seen.opType, seen.subType)));
}

void TestDecoderLink::firmwareUpgradeTransfer()
{
    auto link = connectedLink();
    QVERIFY(link);
    QByteArray file(25000, '\0');
    for (int i = 0; i < file.size(); ++i)
        file[i] = char(i * 7 + i / 251);

    const QByteArray start =
        ZemMsg::upgradeStartBody(QStringLiteral("fw.bin"), quint64(file.size()));
    QCOMPARE(link->sendData(head(2, 4, start), start), 1);
    const int pieces = int(ZemMsg::upgradePieceCount(quint64(file.size())));
    QCOMPARE(pieces, 3);
    for (int k = 0; k < pieces; ++k) {
        const QByteArray piece =
            ZemMsg::upgradePieceBody(quint16(pieces - 1 - k), file.mid(k * ZemMsg::UpgradePieceSize,
                                                                       ZemMsg::UpgradePieceSize));
        QCOMPARE(link->sendData(head(2, 3, piece), piece), 1);
    }
    QCOMPARE(link->sendData(head(2, 5), QByteArray()), 1);
    QCOMPARE(m_sim->box()->firmwareName(), QStringLiteral("fw.bin"));
    QCOMPARE(m_sim->box()->firmware(), file);

    // An end without the whole file fails with the box's code.
    QCOMPARE(link->sendData(head(2, 4, start), start), 1);
    const QByteArray first = ZemMsg::upgradePieceBody(2, file.left(ZemMsg::UpgradePieceSize));
    QCOMPARE(link->sendData(head(2, 3, first), first), 1);
    QCOMPARE(link->sendData(head(2, 3, first), first), int(DecoderBox::BoxBadBody));
    QCOMPARE(link->sendData(head(2, 5), QByteArray()), int(DecoderBox::BoxUpgradeIncomplete));
}

void TestDecoderLink::toolAnswersOnChosenPort()
{
    const QString program = TestProgramFolder::toolsDir() + QStringLiteral("/decoder-sim");
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));
    QProcess tool;
    tool.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--fail"),
                         QStringLiteral("result-code:7@3/1")});
    QVERIFY(tool.waitForStarted());
    QVERIFY(tool.waitForReadyRead(5000));
    const QByteArray line = tool.readLine().trimmed();
    QVERIFY2(line.startsWith("listening on "), line.constData());
    const quint16 port = quint16(line.mid(13).toUInt());
    QVERIFY(port != 0);

    DeviceToHisilicon link;
    QVERIFY(link.connectToHost(QStringLiteral("127.0.0.1"), port));
    QCOMPARE(link.sendData(head(3, 1), QByteArray()), 7);
    QByteArray body;
    QCOMPARE(link.sendData(head(3, 1), QByteArray(), nullptr, &body), 1);
    QCOMPARE(parsed<NetworkConfig>(body).tcpport(), 4002);

    tool.write("quit\n");
    QVERIFY(tool.waitForFinished(5000));
    QCOMPARE(tool.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestDecoderLink)
#include "tst_decoderlink.moc"
