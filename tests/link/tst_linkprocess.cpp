// The matrix link against the matrix-sim program: over TCP on an OS-chosen
// loopback port, and over a serial link made of a socat pty pair.
#include "cchelper.h"
#include "helpers.h"
#include "messageboxrecorder.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

class TestLinkProcess : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void tcpAgainstTheProgram();
    void splitStatusFromTheProgram();
    void serialExchange();
    void serialOverrunReplyIsNotTheNextReply();
    void serialPeerGoneGivesDisconnected();
    void serialLossWithEventProcessingListener();
    void serialOpenFailure();

private:
    bool startSocat();
    bool startSim(const QStringList &args, QString *firstLine);
    void stop(std::unique_ptr<QProcess> &p);

    std::unique_ptr<TestProgramFolder> m_folder;
    QTemporaryDir m_ptys;
    std::unique_ptr<QProcess> m_socat;
    std::unique_ptr<QProcess> m_sim;
    QString m_consoleEnd;
    QString m_deviceEnd;
};

// Runs once before every test: it creates the program folder that each simulator start receives as
// --data, and it stubs the ping.
void TestLinkProcess::initTestCase()
{
    m_folder = std::make_unique<TestProgramFolder>();
    // Every ping now answers true, whatever host and number it is given, so no real ping runs
    // during these tests.
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
    // Stops the whole run here if the simulator binary is missing, rather than letting each test
    // fail later inside startSim.
    QVERIFY(QFile::exists(TestProgramFolder::toolsDir() + QStringLiteral("/matrix-sim")));
}

// Runs after each test. The link is destroyed before the peer processes are killed, and the next
// getInstance() then builds a fresh link.
void TestLinkProcess::cleanup()
{
    CCHelper::destroyInstance();
    stop(m_sim);
    stop(m_socat);
}

// Kills the process, waits up to 3 s for it to end and frees it. A null pointer returns at once,
// so stopping an already stopped process does nothing.
void TestLinkProcess::stop(std::unique_ptr<QProcess> &p)
{
    if (!p)
        return;
    p->kill();
    p->waitForFinished(3000);
    p.reset();
}

// Starts socat with two raw, echo-less ptys linked into m_ptys as "console" and "device". It
// returns true only once both links exist, checked every 20 ms for up to 3 s. qWait keeps events
// flowing while it polls.
bool TestLinkProcess::startSocat()
{
    m_consoleEnd = m_ptys.filePath(QStringLiteral("console"));
    m_deviceEnd = m_ptys.filePath(QStringLiteral("device"));
    // Links left by an earlier test are removed first, so the existence check below can only
    // succeed on this socat's links.
    QFile::remove(m_consoleEnd);
    QFile::remove(m_deviceEnd);
    m_socat = std::make_unique<QProcess>();
    m_socat->start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + m_consoleEnd,
                                             QStringLiteral("pty,raw,echo=0,link=") + m_deviceEnd});
    if (!m_socat->waitForStarted(3000))
        return false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) {
        if (QFile::exists(m_consoleEnd) && QFile::exists(m_deviceEnd))
            return true;
        QTest::qWait(20);
    }
    return false;
}

// Starts matrix-sim with "--data <folder>" followed by args, then waits up to 5 s, in 100 ms
// steps, for its first stdout line. An empty or missing line returns false; otherwise the trimmed
// line is handed back.
bool TestLinkProcess::startSim(const QStringList &args, QString *firstLine)
{
    m_sim = std::make_unique<QProcess>();
    m_sim->start(TestProgramFolder::toolsDir() + QStringLiteral("/matrix-sim"),
                 QStringList{QStringLiteral("--data"), m_folder->path()} + args);
    if (!m_sim->waitForStarted(3000))
        return false;
    QElapsedTimer clock;
    clock.start();
    while (!m_sim->canReadLine() && clock.elapsed() < 5000)
        m_sim->waitForReadyRead(100);
    *firstLine = QString::fromLocal8Bit(m_sim->readLine()).trimmed();
    return !firstLine->isEmpty();
}

void TestLinkProcess::tcpAgainstTheProgram()
{
    QString line;
    // Port 0 lets the OS choose the port, which the simulator then prints. The split failure is
    // applied to the IOStatus key.
    QVERIFY(startSim({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--model"),
                      QStringLiteral("16"), QStringLiteral("--in-cards"), QStringLiteral("ab"),
                      QStringLiteral("--fail"), QStringLiteral("split"),
                      QStringLiteral("--fail-key"), QStringLiteral("IOStatus")},
                     &line));
    QVERIFY2(line.startsWith(QLatin1String("listening on ")), qPrintable(line));
    // Skips the 13 characters of "listening on ", so "listening on 40123" gives 40123.
    const int port = line.mid(13).toInt();
    QVERIFY(port > 0);

    CCHelper *link = CCHelper::getInstance();
    QSignalSpy connected(link, &CCHelper::clientConnected);
    link->connectToDevice(0, QStringLiteral("127.0.0.1"), port, QString());
    // The count is checked without waiting, so clientConnected must already have been emitted when
    // connectToDevice returns.
    QCOMPARE(connected.count(), 1);
    QString reply;
    QVERIFY(link->sendData(QStringLiteral("/*InCard."), reply, true));
    // Only "ab" was given as input cards, and the list comes back padded with 'a' to four letters.
    QCOMPARE(reply, QStringLiteral("In:abaa.\r\n"));
    // A status reply split into small pieces is read whole: the reply ends
    // only once the device has gone quiet. Every line (one per input)
    // reaches the listeners once, in order.
    QSignalSpy lines(link, &CCHelper::clientReceived);
    QVERIFY(link->sendData(QStringLiteral("Status."), reply, true));
    QCOMPARE(reply.count(QStringLiteral("\r\n")), 16);
    QCOMPARE(lines.count(), 16);
    // The wait and the second count show that no line is delivered twice or late after sendData
    // returns.
    QTest::qWait(300);
    QCOMPARE(lines.count(), 16);
    for (int i = 0; i < 16; ++i)
        QCOMPARE(lines.at(i).at(0).toString().trimmed(), QStringLiteral("%1V %1").arg(i + 1));

    // A change made at the device reaches the link unasked.
    lines.clear();
    // Writes a front panel command to the simulator's stdin. It produces one report line per
    // target output, which gives the two lines awaited below.
    m_sim->write("switch 5 2,3\n");
    QTRY_COMPARE(lines.count(), 2);
    QCOMPARE(lines.at(0).at(0).toString(), QStringLiteral("AV:5->2\r\n"));
}

void TestLinkProcess::splitStatusFromTheProgram()
{
    // matrix-sim --model 8 --fail split --split-bytes 3 --split-gap-ms 150:
    // three waited status queries on an unchanged matrix.
    QString line;
    QVERIFY(startSim({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--model"),
                      QStringLiteral("8"), QStringLiteral("--fail"), QStringLiteral("split"),
                      QStringLiteral("--split-bytes"), QStringLiteral("3"),
                      QStringLiteral("--split-gap-ms"), QStringLiteral("150")},
                     &line));
    QVERIFY2(line.startsWith(QLatin1String("listening on ")), qPrintable(line));
    CCHelper *link = CCHelper::getInstance();
    QSignalSpy connected(link, &CCHelper::clientConnected);
    link->connectToDevice(0, QStringLiteral("127.0.0.1"), line.mid(13).toInt(), QString());
    QCOMPARE(connected.count(), 1);
    QString status;
    // The expected status text is "1V 1\r\n" through "8V 8\r\n".
    for (int i = 1; i <= 8; ++i)
        status += QStringLiteral("%1V %1\r\n").arg(i);
    // Three rounds are run, so any bytes of one split reply left unread would spoil the reply of
    // the next round.
    for (int round = 0; round < 3; ++round) {
        QString reply;
        QVERIFY(link->sendData(QStringLiteral("Status."), reply, true));
        QCOMPARE(reply, status);
    }
}

void TestLinkProcess::serialExchange()
{
    QVERIFY(startSocat());
    QString line;
    QVERIFY(startSim({QStringLiteral("--serial"), m_deviceEnd}, &line));
    QCOMPARE(line, QStringLiteral("serial on ") + m_deviceEnd);

    CCHelper *link = CCHelper::getInstance();
    QSignalSpy connected(link, &CCHelper::clientConnected);
    QSignalSpy messages(link, &CCHelper::message);
    // Opens the link with 1, an empty host and port 0, and the console pty path.
    link->connectToDevice(1, QString(), 0, m_consoleEnd);
    QCOMPARE(connected.count(), 1);
    // Exactly one message is expected: the text for a successful port open.
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("打开串口成功！"));
    QVERIFY(link->isConnected());

    QString reply;
    QVERIFY(link->sendData(QStringLiteral("/*OutCard."), reply, true));
    QCOMPARE(reply, QStringLiteral("Ot:aa.\r\n"));
    QVERIFY(link->sendData(QStringLiteral("3V1,2."), reply, true));
    // A command for two outputs gets one AV line per output, and both lines come back in a single
    // reply.
    QCOMPARE(reply, QStringLiteral("AV:3->1\r\nAV:3->2\r\n"));
}

void TestLinkProcess::serialOverrunReplyIsNotTheNextReply()
{
    // The matrix stalls 8 s inside the front panel version, past the 6 s
    // reply wait, and answers the back panel query only after that.
    QVERIFY(startSocat());
    QString line;
    // The stall applies to FrontPanelVer and lasts 8000 ms, which is longer than the link's reply
    // wait.
    QVERIFY(startSim({QStringLiteral("--serial"), m_deviceEnd, QStringLiteral("--fail"),
                      QStringLiteral("stall"), QStringLiteral("--fail-key"),
                      QStringLiteral("FrontPanelVer"), QStringLiteral("--split-bytes"),
                      QStringLiteral("22"), QStringLiteral("--delay-ms"), QStringLiteral("8000")},
                     &line));
    CCHelper *link = CCHelper::getInstance();
    link->connectToDevice(1, QString(), 0, m_consoleEnd);
    QVERIFY(link->isConnected());
    QStringList got;
    // The lambda captures got by reference. The connection ends when cleanup destroys the link.
    connect(link, &CCHelper::clientReceived, this,
            [&](const QString &text) { got << text.trimmed(); });
    QString reply;
    // The front panel query fails. Its late reply must still reach listeners, but it must not be
    // returned as the reply to the back panel query.
    QVERIFY(!link->sendData(QStringLiteral("/^FrontVer."), reply, true));
    QVERIFY(link->sendData(QStringLiteral("/^BackVer."), reply, true));
    QCOMPARE(reply, QStringLiteral("Back panel version V2.05\r\n"));
    QCOMPARE(got, (QStringList{QStringLiteral("Front panel version V1.20"),
                               QStringLiteral("Back panel version V2.05")}));
}

void TestLinkProcess::serialPeerGoneGivesDisconnected()
{
    QVERIFY(startSocat());
    CCHelper *link = CCHelper::getInstance();
    link->connectToDevice(1, QString(), 0, m_consoleEnd);
    QVERIFY(link->isConnected());
    QSignalSpy lost(link, &CCHelper::clientDisConnected);
    // Only socat is killed here; no simulator was started in this test.
    stop(m_socat);
    // The loss shows on the next read or write of the port.
    QTest::qWait(200);
    // If the loss has not shown yet, a write with no reply wait forces the port to report it.
    if (lost.isEmpty())
        link->sendData(QStringLiteral("Status."), false);
    // Exactly one disconnect must be signalled, and afterwards the link must report itself as not
    // connected.
    QTRY_COMPARE(lost.count(), 1);
    QVERIFY(!link->isConnected());
}

void TestLinkProcess::serialLossWithEventProcessingListener()
{
    // Listeners such as the status bar process events while they react. The
    // lost port must be quiet by then: one loss, told once, never re-entered.
    for (int round = 0; round < 5; ++round) {
        QVERIFY(startSocat());
        QString line;
        QVERIFY(startSim({QStringLiteral("--serial"), m_deviceEnd}, &line));
        CCHelper *link = CCHelper::getInstance();
        link->connectToDevice(1, QString(), 0, m_consoleEnd);
        QVERIFY(link->isConnected());
        QString reply;
        QVERIFY(link->sendData(QStringLiteral("/*OutCard."), reply, true));

        int depth = 0;
        int deepest = 0;
        int errors = 0;
        // depth counts how deeply handlers are nested while events are processed. deepest above 1
        // means a handler was entered again from inside another one.
        const auto busy = [&] {
            deepest = qMax(deepest, ++depth);
            QCoreApplication::processEvents();
            --depth;
        };
        connect(link, &CCHelper::message, this, [&](const QString &text) {
            // Counts messages that start with the communication error prefix. At most one such
            // message is allowed.
            errors += text.startsWith(QStringLiteral("通讯错误: "));
            busy();
        });
        connect(link, &CCHelper::clientDisConnected, this, busy);
        QSignalSpy lost(link, &CCHelper::clientDisConnected);
        // The simulator is stopped first, then socat, so the pty the link holds goes away.
        stop(m_sim);
        stop(m_socat);
        // The loss shows on the next read or write of the port.
        QTest::qWait(200);
        if (lost.isEmpty())
            link->sendData(QStringLiteral("Status."), false);
        QTRY_COMPARE(lost.count(), 1);
        // The 300 ms wait and the recount show that no second loss is reported later.
        QTest::qWait(300);
        QCOMPARE(lost.count(), 1);
        QVERIFY2(errors <= 1, qPrintable(QString::number(errors)));
        QCOMPARE(deepest, 1);
        QVERIFY(!link->isConnected());
        CCHelper::destroyInstance();
    }
}

void TestLinkProcess::serialOpenFailure()
{
    CCHelper *link = CCHelper::getInstance();
    QStringList order;
    connect(link, &CCHelper::clientConnectTimeout, this,
            [&] { order << QStringLiteral("timeout"); });
    connect(link, &CCHelper::message, this, [&](const QString &text) { order << text; });
    connect(link, &CCHelper::clientConnected, this, [&] { order << QStringLiteral("connected"); });
    // The path names a file in m_ptys that never exists. The signals must have fired by the time
    // the call returns.
    link->connectToDevice(1, QString(), 0, m_ptys.filePath(QStringLiteral("missing")));
    // Any error text of the port itself may come first; then timeout, then the text.
    order.erase(
        std::remove_if(order.begin(), order.end(),
                       [](const QString &s) { return s.startsWith(QStringLiteral("通讯错误")); }),
        order.end());
    // The expected order is the timeout, then the failure text. A "connected" entry would make the
    // comparison fail.
    QCOMPARE(order, (QStringList{QStringLiteral("timeout"), QStringLiteral("打开串口失败！")}));
    QVERIFY(!link->isConnected());
}

QTEST_GUILESS_MAIN(TestLinkProcess)
#include "tst_linkprocess.moc"
