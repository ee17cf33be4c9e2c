// The matrix link against the reference matrix (in-process, own thread) and,
// where exact bytes are the subject, a canned peer. Reachability is faked.
#include "cchelper.h"
#include "linktestsupport.h"
#include "messageboxrecorder.h"
#include "publicclass.h"
#include "vortanhelper.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTextCodec>
#include <QtTest>
#include <memory>

// One command of a scripted exchange: sent after pauseMs, waiting for its
// reply or not; raw commands compare the reply bytes, others the reply text.
struct LinkSend
{
    QString command;
    bool wait = true;
    bool result = true;
    QByteArray reply;
    int pauseMs = 0;
};
Q_DECLARE_METATYPE(QList<LinkSend>)

// One command of an exchange whose answers come late, out of step or next to
// other lines: the lines that answer it ("reply": any line but a report,
// "report", "recall": a recall report), whether it is an EDID read, and how
// long its send may take.
struct FormSend
{
    QString command;
    bool wait = true;
    QString form = QStringLiteral("reply");
    bool result = true;
    QByteArray reply;
    int pauseMs = 0;
    int minMs = 0;
    int maxMs = 20000;
    bool edid = false;
};
Q_DECLARE_METATYPE(QList<FormSend>)

namespace {
// Resident memory of this process in KiB (0 where it cannot be read).
qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

int g_longLineWarnings = 0;
QtMessageHandler g_previousHandler = nullptr;
void countLongLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.contains(QStringLiteral("行过长")))
        ++g_longLineWarnings;
    g_previousHandler(type, context, text);
}
} // namespace

class TestCCHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void replyWaitTable_data();
    void replyWaitTable();
    void successTable_data();
    void successTable();
    void blankCommandWritesNothing();
    void notConnectedRaisesBox();
    void failingPingDropsTheLink();
    void deviceQueryAgainstMatrix();
    void failureModes_data();
    void failureModes();
    void scriptedPeer_data();
    void scriptedPeer();
    void overrunReplyIsNotTheNextReply();
    void slowRepliesStayWithTheirCommand_data();
    void slowRepliesStayWithTheirCommand();
    void cutReplyEndsBeforeTheNextCommand();
    void cutReplyRestIsNotHeldByReports();
    void endlessReplyEndsByTheDeadline();
    void reportsDoNotHoldTheReplyOpen_data();
    void reportsDoNotHoldTheReplyOpen();
    void chineseReportUnasked();
    void sendFromSlotDuringSettleIsRefused();
    void sendWorksAfterReplyTimeout();
    void noLinkErrorWhileTheLinkWorks_data();
    void noLinkErrorWhileTheLinkWorks();
    void unansweredCommandCostsOnlyItself_data();
    void unansweredCommandCostsOnlyItself();
    void typedCommandTakesTheNextLineOfAnyKind();
    void refusalOfACommandSentWithoutWaitingIsTold();
    void sendWorksAfterWriteFailure();
    void unsolicitedWholeThenPartialLine();
    void answersStayWithTheirCommand_data();
    void answersStayWithTheirCommand();
    void rawReadsTakeOnlyTheirOwnBytes_data();
    void rawReadsTakeOnlyTheirOwnBytes();
    void readModeEdid_data();
    void readModeEdid();
    void edidTailNeverJoinsTheNextRead();
    void refusedPortGivesOneTimeout();
    void serverCloseGivesDisconnected();
    void reconnectingLiveLinkRaisesNoDisconnect();
    void otherTypeOnlyStores();
    void atMostOneAttemptPending();
    void staleAttemptLeavesWorkingLinkAlone();

private:
    CCHelper *connectLink(quint16 port);
    void runFormSends();

    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<SimThread> m_sim;
    bool m_pingAnswers = true;
};

namespace {
const QByteArray kAddress("I\xc0\xa8\x00\x05\r\n", 7); // 192.168.0.5

// The matrix's reports, as the console tells them: switches, "To All",
// recalls and status lines.
bool testReportLine(const QByteArray &line)
{
    static const QRegularExpression report(
        QStringLiteral("^(AV:\\d+->\\d+|\\d+ To All\\.|Recall.*|\\d+V [\\d ]+)\\s*$"));
    return report.match(QString::fromLatin1(line)).hasMatch();
}

// The routing-status read, as the console teaches it to the link: the
// simulator's status lines and closed outputs.
LinkAnswerForm testStatusAnswer()
{
    return LinkAnswerForm::lineOf([](const QByteArray &line) {
        static const QRegularExpression status(QStringLiteral("^(\\d+V [\\d ]+|Out\\d+ Closed\\.)\\s*$"));
        return status.match(QString::fromLatin1(line)).hasMatch();
    });
}

LinkAnswerForm formNamed(const QString &name)
{
    if (name == QLatin1String("report"))
        return LinkAnswerForm::report();
    if (name == QLatin1String("recall"))
        return LinkAnswerForm::lineOf(
            [](const QByteArray &line) { return line.startsWith("Recall"); });
    return LinkAnswerForm::reply();
}
} // namespace

void TestCCHelper::initTestCase()
{
    m_folder = std::make_unique<TestProgramFolder>();
    QVERIFY(QFile::exists(QStringLiteral("data/command0/SYSTEM.ini")));
    VortanHelper::setPingFunction([this](const QString &, int) { return m_pingAnswers; });
}

void TestCCHelper::init()
{
    m_pingAnswers = true;
    VortanHelper::Device_Type = 8;
    m_sim = std::make_unique<SimThread>();
    QString error;
    MatrixOptions options = simOptions(m_folder->path());
    options.inCards = QStringLiteral("af");
    QVERIFY2(m_sim->start(options, 0, &error), qPrintable(error));
}

void TestCCHelper::cleanup()
{
    CCHelper::destroyInstance();
    m_sim.reset();
}

CCHelper *TestCCHelper::connectLink(quint16 port)
{
    CCHelper *link = CCHelper::getInstance();
    QSignalSpy connected(link, &CCHelper::clientConnected);
    link->connectToDevice(0, QStringLiteral("127.0.0.1"), port, QString());
    if (connected.count() != 1)
        return nullptr;
    // Reports and closes reach only connections the matrix has accepted.
    if (port == m_sim->port()) {
        QElapsedTimer clock;
        clock.start();
        while (m_sim->connectionCount() < 1 && clock.elapsed() < 3000)
            QTest::qWait(5);
    }
    return link;
}

void TestCCHelper::replyWaitTable_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("textForm");
    QTest::addColumn<int>("wait");
    QTest::newRow("default") << QByteArray("Status.") << 8 << true << 6000;
    QTest::newRow("edid upgrade") << QByteArray("EDIDUpgrade3.") << 8 << true << 10000;
    QTest::newRow("edid upgrade, lower case") << QByteArray("edidupgrade3.") << 8 << true << 6000;
    QTest::newRow("model 144") << QByteArray("Status.") << 144 << true << 15000;
    QTest::newRow("model 160") << QByteArray("Status.") << 160 << true << 15000;
    QTest::newRow("edid upgrade on 160") << QByteArray("EDIDUpgrade3.") << 160 << true << 15000;
    QTest::newRow("backup query on 160") << QByteArray("GetBackupPort.") << 160 << true << 3000;
    QTest::newRow("backup query, raw form") << QByteArray("GetBackupPort.") << 8 << false << 6000;
    QTest::newRow("backup query with more") << QByteArray("GetBackupPort.x") << 8 << true << 6000;
}

void TestCCHelper::replyWaitTable()
{
    QFETCH(QByteArray, command);
    QFETCH(int, model);
    QFETCH(bool, textForm);
    QFETCH(int, wait);
    QCOMPARE(CCHelper::replyWaitMs(command, model, textForm), wait);
}

void TestCCHelper::successTable_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("text"); // the reply text; empty: the reply bytes as ASCII
    QTest::newRow("one good line")
        << QByteArray("  In:aa.  \r\n") << true << QStringList{"In:aa."} << QString();
    QTest::newRow("second line holds error") << QByteArray("AV:1->2\r\n Port error \r\n") << false
                                             << QStringList{"AV:1->2", "Port error"} << QString();
    QTest::newRow("FAIL in capitals")
        << QByteArray("WRITE FAIL\r\n") << false << QStringList{"WRITE FAIL"} << QString();
    // A blank line is line noise, not an answer: the wait runs out.
    QTest::newRow("blank reply") << QByteArray(" \t \r\n") << false << QStringList{}
                                 << QStringLiteral("");
    QTest::newRow("empty parts skipped")
        << QByteArray("a\r\n\r\nb\r\n") << true << QStringList{"a", "b"} << QString();

    // Matrices that answer in Chinese: UTF-8 where the bytes are UTF-8,
    // else GBK (GB18030); the words for error and failure fail the reply.
    const auto u = [](const char *text) { return QString::fromUtf8(text); };
    const auto gbk = [](const QString &text) {
        return QTextCodec::codecForName("GB18030")->fromUnicode(text);
    };
    QTest::newRow("GBK version") << QByteArray("\xc7\xb0\xc3\xe6\xb0\xe5\xb0\xe6\xb1\xbe V1.2\r\n")
                                 << true << QStringList{u("前面板版本 V1.2")}
                                 << u("前面板版本 V1.2\r\n");
    QTest::newRow("UTF-8 version") << u("前面板版本 V1.2\r\n").toUtf8() << true
                                   << QStringList{u("前面板版本 V1.2")} << u("前面板版本 V1.2\r\n");
    QTest::newRow("GBK, traditional error")
        << gbk(u("錯誤:場景已滿\r\n")) << false << QStringList{u("錯誤:場景已滿")}
        << u("錯誤:場景已滿\r\n");
    QTest::newRow("GBK, simplified failure")
        << QByteArray("\xb1\xa3\xb4\xe6\xca\xa7\xb0\xdc\r\n") << false << QStringList{u("保存失败")}
        << u("保存失败\r\n");
    QTest::newRow("UTF-8, simplified error")
        << u("错误\r\n").toUtf8() << false << QStringList{u("错误")} << u("错误\r\n");
    QTest::newRow("UTF-8, traditional failure")
        << u("寫入失敗\r\n").toUtf8() << false << QStringList{u("寫入失敗")} << u("寫入失敗\r\n");
    QTest::newRow("GBK without fail words")
        << gbk(u("場景已保存\r\n")) << true << QStringList{u("場景已保存")} << u("場景已保存\r\n");
}

void TestCCHelper::successTable()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, result);
    QFETCH(QStringList, lines);
    QFETCH(QString, text);
    CannedPeer peer({reply});
    CCHelper *link = connectLink(peer.port());
    QVERIFY(link);
    QSignalSpy received(link, &CCHelper::clientReceived);
    QString replyText;
    QCOMPARE(link->sendData(QStringLiteral("Q."), replyText, true), result);
    QStringList got;
    for (const QList<QVariant> &args : qAsConst(received))
        got << args.at(0).toString();
    QCOMPARE(got, lines);
    QCOMPARE(replyText, text.isNull() ? QString::fromLatin1(reply) : text);
    QCOMPARE(peer.received(), QList<QByteArray>{QByteArray("Q.")});
}

void TestCCHelper::blankCommandWritesNothing()
{
    CCHelper *link = connectLink(m_sim->port());
    QVERIFY(link);
    QVERIFY(link->sendData(QStringLiteral("  \t "), true));
    QTest::qWait(100);
    QVERIFY(m_sim->received().isEmpty());
}

void TestCCHelper::notConnectedRaisesBox()
{
    MessageBoxRecorder boxes;
    CCHelper *link = CCHelper::getInstance();
    QVERIFY(!link->sendData(QStringLiteral("Status."), false));
    QCOMPARE(boxes.entries.size(), 1);
    QCOMPARE(boxes.entries.at(0).kind, VortanHelper::MessageKind::Error);
    QCOMPARE(boxes.entries.at(0).text, QStringLiteral("未连接"));
}

void TestCCHelper::failingPingDropsTheLink()
{
    CCHelper *link = connectLink(m_sim->port());
    QVERIFY(link);
    QSignalSpy lost(link, &CCHelper::clientDisConnected);
    m_pingAnswers = false;
    MessageBoxRecorder boxes;
    QVERIFY(!link->sendData(QStringLiteral("Status."), false));
    QCOMPARE(lost.count(), 1);
    QCOMPARE(boxes.entries.size(), 1);
    m_pingAnswers = true;
    QVERIFY(!link->isConnected()); // closed, not merely unreachable
}

void TestCCHelper::deviceQueryAgainstMatrix()
{
    CCHelper *link = connectLink(m_sim->port());
    QVERIFY(link);
    const auto ask = [&](const QString &key, QString &reply) {
        return link->sendData(VortanHelper::getCMD(162, QStringLiteral("COMMAND"), key), reply,
                              true);
    };
    QString reply;
    QVERIFY(ask(QStringLiteral("InitCardList"), reply));
    QVERIFY(ask(QStringLiteral("InCardList"), reply));
    reply = reply.trimmed();
    QCOMPARE(reply.mid(3, reply.length() - 4), QStringLiteral("af"));
    QVERIFY(ask(QStringLiteral("KeyBoardLock"), reply));
    QVERIFY(!reply.contains(QLatin1String("Locked")));

    // Raw address bytes come back through the "/V" form.
    QString text;
    QByteArray bytes;
    const QString cmd =
        VortanHelper::getCMD(162, QStringLiteral("COMMAND"), QStringLiteral("IpCardAddr"))
            .arg(1)
            .arg(2);
    QVERIFY(link->sendData(cmd, text, bytes, true, false));
    QVERIFY(bytes.size() >= 5);
    QCOMPARE(QStringLiteral("%1.%2.%3.%4")
                 .arg(uchar(bytes.at(1)))
                 .arg(uchar(bytes.at(2)))
                 .arg(uchar(bytes.at(3)))
                 .arg(uchar(bytes.at(4))),
             QStringLiteral("192.168.0.102"));
}

void TestCCHelper::failureModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("reply");
    QTest::newRow("split reply is read whole") << "split" << true << "In:af.\r\n";
    QTest::newRow("delayed reply still counts") << "delay" << true << "In:af.\r\n";
    QTest::newRow("refused") << "refuse" << false << "Error: command refused.\r\n";
    QTest::newRow("corrupt reply") << "corrupt" << true << "";
    QTest::newRow("link closed") << "close" << false << "";
}

void TestCCHelper::failureModes()
{
    QFETCH(QString, mode);
    QFETCH(bool, result);
    QFETCH(QString, reply);
    SimFailurePlan plan;
    plan.mode = simFailureFromName(mode);
    plan.key = QStringLiteral("InCardList");
    plan.delayMs = 300;
    m_sim->setFailure(plan);
    CCHelper *link = connectLink(m_sim->port());
    QVERIFY(link);
    QSignalSpy lost(link, &CCHelper::clientDisConnected);
    QString text;
    QVERIFY(link->sendData(QStringLiteral("/*Init."), text, true)); // other keys unaffected
    QCOMPARE(link->sendData(QStringLiteral("/*InCard."), text, true), result);
    if (!reply.isEmpty())
        QCOMPARE(text, reply);
    if (mode == QLatin1String("corrupt")) {
        QVERIFY(text.endsWith(QLatin1String("\r\n")));
        QVERIFY(!text.contains(QLatin1String("In:")));
    }
    if (mode == QLatin1String("close"))
        QTRY_COMPARE(lost.count(), 1);
}

void TestCCHelper::scriptedPeer_data()
{
    QTest::addColumn<QList<PeerScript>>("scripts");
    QTest::addColumn<QList<LinkSend>>("sends");
    QTest::addColumn<QStringList>("lines"); // every line the parser gets, trimmed
    QTest::addColumn<int>("maxMs");         // for all sends together
    QTest::addColumn<bool>("flat");         // memory flat and a 10 ms timer kept firing

    QTest::newRow("NUL inside a reply is noise, not an end")
        << QList<PeerScript>{{{0, QByteArray("AV:1->2\r\n\0\r\nError: command refused.\r\n"
                                             "AV:3->4\r\n",
                                             46)}}}
        << QList<LinkSend>{{"Q.", true, false, "AV:1->2\r\n\r\nError: command refused.\r\nAV:3->4\r\n"}}
        << QStringList{"AV:1->2", "Error: command refused.", "AV:3->4"} << 3000 << false;

    PeerScript drip;
    for (int at = 0; at < 8000; at += 400)
        drip << PeerPiece{at, "x"};
    // The backup-port query waits 3000 ms: with the settle, done by 3200 ms.
    QTest::newRow("drip without a line end ends by the deadline")
        << QList<PeerScript>{drip} << QList<LinkSend>{{"GetBackupPort.", true, false, ""}}
        << QStringList{} << 4000 << false;

    QTest::newRow("20 MB line without an end is dropped, the next line read in step")
        << QList<PeerScript>{{{0, "\r\nAV:1->2\r\n", 20 * 1024 * 1024}}}
        << QList<LinkSend>{{"Flood.", false, true, ""}} << QStringList{"AV:1->2"} << 3000
        << true;

    // The device finishes the first reply only after the second command left.
    QTest::newRow("reply split across the next command")
        << QList<PeerScript>{{{0, "1V 1\r\n2V"}, {600, " 2\r\n"}}, {{800, "AV:3->4\r\n"}}}
        << QList<LinkSend>{{"Status.", true, true, "1V 1\r\n"},
                           {"3V4.", true, true, "AV:3->4\r\n"}}
        << QStringList{"1V 1", "2V 2", "AV:3->4"} << 3000 << false;

    QTest::newRow("raw /V reply does not reach the parser")
        << QList<PeerScript>{{{0, "P1V 5\r\n"}}}
        << QList<LinkSend>{{"/VIP2:1.", true, true, "P1V 5\r\n"}} << QStringList{} << 3000
        << false;

    QTest::newRow("raw /V reply keeps NUL and line-end octets")
        << QList<PeerScript>{{{0, QByteArray("I\x0a\x00\x00\x0d\r\n", 7)}}}
        << QList<LinkSend>{{"/VIP1:1.", true, true, QByteArray("I\x0a\x00\x00\x0d\r\n", 7)}}
        << QStringList{} << 3000 << false;

    QTest::newRow("line begun before a raw command stays out of its reply")
        << QList<PeerScript>{{{0, "AV:1"}}, {{0, "->2\r\nP\x01\x02\x03\x04\r\n"}}}
        << QList<LinkSend>{{"Poke.", false, true, ""},
                           {"/VIP2:1.", true, true, "P\x01\x02\x03\x04\r\n", 300}}
        << QStringList{"AV:1->2"} << 3000 << false;
}

void TestCCHelper::scriptedPeer()
{
    QFETCH(QList<PeerScript>, scripts);
    QFETCH(QList<LinkSend>, sends);
    QFETCH(QStringList, lines);
    QFETCH(int, maxMs);
    QFETCH(bool, flat);
    ScriptedPeer peer(scripts);
    CCHelper *link = connectLink(peer.port());
    QVERIFY(link);
    QStringList got;
    connect(link, &CCHelper::clientReceived, this,
            [&](const QString &line) { got << line.trimmed(); });

    // A 10 ms timer must keep firing while the link reads.
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] {
        longestGap = qMax(longestGap, sinceTick.restart());
    });
    probe.start(10);
    g_longLineWarnings = 0;
    g_previousHandler = qInstallMessageHandler(countLongLines);
    const qint64 before = residentKb();

    QElapsedTimer clock;
    clock.start();
    for (const LinkSend &send : qAsConst(sends)) {
        if (send.pauseMs)
            QTest::qWait(send.pauseMs);
        QString text;
        QByteArray bytes;
        QCOMPARE(link->sendData(send.command, text, bytes, send.wait, false), send.result);
        if (send.command.contains(QLatin1String("/V")))
            QCOMPARE(bytes, send.reply);
        else
            QCOMPARE(text, QString::fromLatin1(send.reply));
    }
    const qint64 took = clock.elapsed();
    QVERIFY2(took <= maxMs, qPrintable(QString::number(took)));

    QTRY_VERIFY_WITH_TIMEOUT(got.size() >= lines.size(), 20000);
    QTest::qWait(300); // nothing more follows
    qInstallMessageHandler(g_previousHandler);
    if (flat) {
        const qint64 grown = residentKb() - before;
        QVERIFY2(grown < 10 * 1024, qPrintable(QStringLiteral("grew %1 KiB").arg(grown)));
        QVERIFY2(longestGap < 500, qPrintable(QString::number(longestGap)));
        QCOMPARE(g_longLineWarnings, 1); // logged once, not once per piece
    }
    QCOMPARE(got, lines);
}

void TestCCHelper::overrunReplyIsNotTheNextReply()
{
    // The front panel version stalls inside its line past the reply wait;
    // the matrix answers the next command only after that line is done.
    SimFailurePlan plan;
    plan.mode = SimFailure::Stall;
    plan.key = QStringLiteral("FrontPanelVer");
    plan.splitBytes = 22; // "Front panel version V1", then ".20\r\n" 8 s later
    plan.delayMs = 8000;
    m_sim->setFailure(plan);
    CCHelper *link = connectLink(m_sim->port());
    QVERIFY(link);
    QStringList got;
    connect(link, &CCHelper::clientReceived, this,
            [&](const QString &line) { got << line.trimmed(); });

    QString reply;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!link->sendData(QStringLiteral("/^FrontVer."), reply, true));
    QVERIFY2(clock.elapsed() >= 5900 && clock.elapsed() < 7000,
             qPrintable(QString::number(clock.elapsed())));
    QVERIFY(link->sendData(QStringLiteral("/^BackVer."), reply, true));
    QCOMPARE(reply, QStringLiteral("Back panel version V2.05\r\n"));
    // The overrun line went the unsolicited way, whole, before the reply.
    QCOMPARE(got, (QStringList{QStringLiteral("Front panel version V1.20"),
                               QStringLiteral("Back panel version V2.05")}));
}

void TestCCHelper::slowRepliesStayWithTheirCommand_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("reports"); // status lines count as the matrix's reports
    QTest::newRow("3 bytes every 150 ms") << 150 << false;
    QTest::newRow("3 bytes every 300 ms") << 300 << false;
    // A status list asked for is made of report lines: as long as they keep
    // coming at the device's pace, the reply is not cut between two of them.
    QTest::newRow("3 bytes every 150 ms, status lines are reports") << 150 << true;
    QTest::newRow("3 bytes every 300 ms, status lines are reports") << 300 << true;
}

void TestCCHelper::slowRepliesStayWithTheirCommand()
{
    QFETCH(int, gapMs);
    QFETCH(bool, reports);
    SimFailurePlan plan;
    plan.mode = SimFailure::Split;
    plan.splitBytes = 3;
    plan.splitGapMs = gapMs;
    m_sim->setFailure(plan);
    CCHelper *link = connectLink(m_sim->port());
    QVERIFY(link);
    if (reports) {
        link->setReportLineFilter([](const QByteArray &line) {
            static const QRegularExpression statusLine(QStringLiteral("^\\d+V \\d+\r\n$"));
            return statusLine.match(QString::fromLatin1(line)).hasMatch();
        });
    }
    QStringList got;
    connect(link, &CCHelper::clientReceived, this,
            [&](const QString &line) { got << line.trimmed(); });
    QString status;
    QStringList statusLines;
    for (int i = 1; i <= 8; ++i) {
        status += QStringLiteral("%1V %1\r\n").arg(i);
        statusLines << QStringLiteral("%1V %1").arg(i);
    }
    // Three waited status queries on an unchanged matrix: each reply is the
    // whole status, however slowly it comes.
    // A status list is made of report lines: the status read says so.
    const LinkAnswerForm form = reports ? LinkAnswerForm::report() : LinkAnswerForm::reply();
    for (int round = 0; round < 3; ++round) {
        QString reply;
        QVERIFY(link->sendData(QStringLiteral("Status."), reply, true, form));
        QCOMPARE(reply, status);
    }
    QTest::qWait(400); // nothing of them follows unasked
    QCOMPARE(got, statusLines + statusLines + statusLines);
}

void TestCCHelper::cutReplyEndsBeforeTheNextCommand()
{
    // A 16-port status list, 3 bytes every 300 ms, outlasts the reply wait:
    // each read is cut by its deadline, and the next one is written only
    // after the device has finished the list it was sending.
    m_sim = std::make_unique<SimThread>();
    QString error;
    QVERIFY2(m_sim->start(simOptions(m_folder->path(), 16), 0, &error), qPrintable(error));
    VortanHelper::Device_Type = 16;
    SimFailurePlan plan;
    plan.mode = SimFailure::Split;
    plan.splitBytes = 3;
    plan.splitGapMs = 300;
    m_sim->setFailure(plan);
    CCHelper *link = connectLink(m_sim->port());
    QVERIFY(link);
    link->setReportLineFilter(&testReportLine);
    QStringList got;
    connect(link, &CCHelper::clientReceived, this,
            [&](const QString &line) { got << line.trimmed(); });
    QStringList statusLines;
    for (int i = 1; i <= 16; ++i)
        statusLines << QStringLiteral("%1V %1").arg(i);
    for (int round = 0; round < 3; ++round) {
        QString reply;
        QVERIFY(link->sendData(QStringLiteral("Status."), reply, true, LinkAnswerForm::report()));
        // Whole lines from the start of its own list, never the rest of the
        // list before.
        const QStringList lines = reply.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 2 && lines.size() < 16, qPrintable(reply));
        QCOMPARE(lines, statusLines.mid(0, lines.size()));
    }
    // Every line of the three lists reached the parser once, in order.
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 3 * 16, 15000);
    QCOMPARE(got, statusLines + statusLines + statusLines);
}

void TestCCHelper::cutReplyRestIsNotHeldByReports()
{
    // The answer's lines come every 100 ms for 7 s, past the 6 s wait;
    // another console switches every 150 ms all the while. The next command
    // goes out once the answer has ended, however long the reports go on.
    PeerScript answer;
    for (int at = 0; at < 7000; at += 100)
        answer << PeerPiece{at, QStringLiteral("L%1\r\n").arg(at / 100).toLatin1()};
    for (int at = 50; at < 16000; at += 150)
        answer << PeerPiece{at, "8 To All.\r\n"};
    ScriptedPeer peer({answer, {{0, "Backup port: none\r\n"}}});
    CCHelper *link = connectLink(peer.port());
    QVERIFY(link);
    link->setReportLineFilter(&testReportLine);
    QString reply;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(link->sendData(QStringLiteral("Q."), reply, true));
    QVERIFY2(clock.elapsed() >= 6000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!reply.contains(QLatin1String("To All")));
    clock.restart();
    QVERIFY(link->sendData(QStringLiteral("GetBackupPort."), reply, true));
    const qint64 took = clock.elapsed();
    // The rest of the answer for about 0.8 s, its quiet, the reply's settle.
    QVERIFY2(took >= 700 && took < 2000, qPrintable(QString::number(took)));
    QCOMPARE(reply, QStringLiteral("Backup port: none\r\n"));
}

void TestCCHelper::endlessReplyEndsByTheDeadline()
{
    // A device that keeps sending lines (reports without end) cannot hold a
    // waiting command past its deadline: 3000 ms for the backup-port query.
    PeerScript endless;
    for (int at = 0; at < 6000; at += 100)
        endless << PeerPiece{at, "AV:1->2\r\n"};
    ScriptedPeer peer({endless});
    CCHelper *link = connectLink(peer.port());
    QVERIFY(link);
    QString reply;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(link->sendData(QStringLiteral("GetBackupPort."), reply, true));
    const qint64 took = clock.elapsed();
    QVERIFY2(took >= 2900 && took <= 3600, qPrintable(QString::number(took)));
    const int count = reply.count(QStringLiteral("AV:1->2\r\n"));
    QVERIFY2(count >= 20, qPrintable(QString::number(count)));
    QCOMPARE(reply, QStringLiteral("AV:1->2\r\n").repeated(count));
}

void TestCCHelper::reportsDoNotHoldTheReplyOpen_data()
{
    QTest::addColumn<PeerScript>("background"); // after an unwaited poke
    QTest::addColumn<PeerScript>("answer");     // the waited command's own bytes
    QTest::addColumn<QByteArray>("own");        // the reply: the answer alone
    QTest::addColumn<int>("maxMs");
    QTest::addColumn<QByteArray>("ownReport"); // the answer is this report, else any other line

    // Another console switches every 150 ms for longer than the reply wait:
    // the matrix reports each switch to this console too.
    PeerScript switching, switchingInPieces;
    for (int at = 0; at < 8000; at += 150) {
        switching << PeerPiece{at, "8 To All.\r\n"};
        switchingInPieces << PeerPiece{at, "8 To "} << PeerPiece{at + 20, "All.\r\n"};
    }

    QTest::newRow("answer at once") << switching << PeerScript{{0, "IN:azfb.\r\nOT:abze.\r\n"}}
                                    << QByteArray("IN:azfb.\r\nOT:abze.\r\n") << 1000
                                    << QByteArray();
    QTest::newRow("answer at once, reports in two pieces each")
        << switchingInPieces << PeerScript{{0, "IN:azfb.\r\nOT:abze.\r\n"}}
        << QByteArray("IN:azfb.\r\nOT:abze.\r\n") << 1000 << QByteArray();
    // A switch waited for: its answer is a report of its own.
    QTest::newRow("the answer is a report itself")
        << switching << PeerScript{{30, "3 To All.\r\n"}} << QByteArray("3 To All.\r\n") << 1000
        << QByteArray("3 To All.");

    // The answer comes 3 bytes every 150 ms, and the other console's reports
    // fall between its lines and go on after it.
    PeerScript slow;
    const QByteArray lines[] = {"IN:azfb.\r\n", "OT:abze.\r\n", "FP V1.0\r\n"};
    int at = 0;
    for (const QByteArray &line : lines) {
        for (int i = 0; i < line.size(); i += 3, at += 150)
            slow << PeerPiece{at, line.mid(i, 3)};
        slow << PeerPiece{at - 75, "8 To All.\r\n"};
    }
    for (int after = at; after < 8000; after += 150)
        slow << PeerPiece{after, "8 To All.\r\n"};
    QTest::newRow("slow answer, reports between its lines")
        << PeerScript{} << slow << QByteArray("IN:azfb.\r\nOT:abze.\r\nFP V1.0\r\n") << 2600
        << QByteArray();
}

void TestCCHelper::reportsDoNotHoldTheReplyOpen()
{
    QFETCH(PeerScript, background);
    QFETCH(PeerScript, answer);
    QFETCH(QByteArray, own);
    QFETCH(int, maxMs);
    QFETCH(QByteArray, ownReport);
    ScriptedPeer peer({background, answer});
    CCHelper *link = connectLink(peer.port());
    QVERIFY(link);
    link->setReportLineFilter([](const QByteArray &line) { return line.contains("To All"); });
    QStringList got;
    connect(link, &CCHelper::clientReceived, this,
            [&](const QString &line) { got << line.trimmed(); });
    // The poke is answered by reports only.
    QVERIFY(link->sendData(QStringLiteral("Poke."), false, false, LinkAnswerForm::report()));
    QTest::qWait(400); // the reports are under way before the command

    const LinkAnswerForm form =
        ownReport.isEmpty() ? LinkAnswerForm::reply()
                            : LinkAnswerForm::lineOf([ownReport](const QByteArray &line) {
                                  return line.trimmed() == ownReport;
                              });
    QString reply;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(link->sendData(QStringLiteral("Status."), reply, true, form));
    const qint64 took = clock.elapsed();
    QVERIFY2(took <= maxMs, qPrintable(QString::number(took)));

    // The reply is the answer alone; the other console's reports reached the
    // listeners on their own.
    QCOMPARE(reply, QString::fromLatin1(own));
    QVERIFY(got.contains(QStringLiteral("8 To All.")));
    const QStringList replyLines = reply.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString &line : replyLines)
        QVERIFY2(got.contains(line), qPrintable(line));
}

void TestCCHelper::chineseReportUnasked()
{
    CannedPeer peer({QByteArray("\xb3\xa1\xbe\xb0 1 \xd2\xd1\xb5\xf7\xd3\xc3\r\n")});
    CCHelper *link = connectLink(peer.port());
    QVERIFY(link);
    QSignalSpy received(link, &CCHelper::clientReceived);
    QVERIFY(link->sendData(QStringLiteral("Poke."), false));
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QString::fromUtf8("场景 1 已调用\r\n"));
}

void TestCCHelper::sendFromSlotDuringSettleIsRefused()
{
    CCHelper *link = connectLink(m_sim->port());
    QVERIFY(link);
    int attempts = 0;
    bool secondResult = true;
    connect(link, &CCHelper::clientReceived, this, [&](const QString &) {
        if (attempts++ == 0)
            secondResult = link->sendData(QStringLiteral("CloseAll."), false);
    });
    // A timer slot runs inside the 200 ms settle; the reply lines are emitted
    // only after the lock is released, so a slot reacting to them may send.
    bool inSettle = true;
    QTimer::singleShot(100, this,
                       [&] { inSettle = link->sendData(QStringLiteral("CloseAll."), false); });
    QString reply;
    QVERIFY(link->sendData(QStringLiteral("3V1."), reply, true));
    QVERIFY(!inSettle);
    QTest::qWait(100);
    const QList<QByteArray> got = m_sim->received();
    QCOMPARE(got.size(), 2); // "3V1." and the send from the slot after release
    QCOMPARE(got.at(0), QByteArray("3V1."));
    QVERIFY(secondResult);
}

void TestCCHelper::sendWorksAfterReplyTimeout()
{
    SimFailurePlan plan;
    plan.mode = SimFailure::Drop;
    plan.count = 1;
    m_sim->setFailure(plan);
    CCHelper *link = connectLink(m_sim->port());
    QVERIFY(link);
    link->setReportLineFilter(&testReportLine);
    link->setStatusRead(QStringLiteral("Status."), testStatusAnswer());
    QString reply;
    QElapsedTimer clock;
    clock.start();
    // The backup-port query waits 3000 ms: the shortest real reply wait.
    QVERIFY(!link->sendData(QStringLiteral("GetBackupPort."), reply, true));
    QVERIFY(clock.elapsed() >= 2900);
    QCOMPARE(link->owedAnswers(), 1);
    // The retry first has the matrix show where it stands: nothing came
    // before the status, so the lost command owes nothing more and the
    // retry takes its own answer.
    QSignalSpy received(link, &CCHelper::clientReceived);
    clock.restart();
    QVERIFY(link->sendData(QStringLiteral("GetBackupPort."), reply, true));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(reply, QStringLiteral("Backup port: none\r\n"));
    QCOMPARE(link->owedAnswers(), 0);
    QCOMPARE(m_sim->received().mid(1), (QList<QByteArray>{"Status.", "GetBackupPort."}));
    // The status lines went on to the listeners (the parser) before the reply.
    QVERIFY(received.count() >= 2);
    QVERIFY(received.first().at(0).toString().contains(QLatin1String("V ")) ||
            received.first().at(0).toString().contains(QLatin1String("Closed.")));
    QCOMPARE(received.last().at(0).toString(), QStringLiteral("Backup port: none"));
}

void TestCCHelper::noLinkErrorWhileTheLinkWorks_data()
{
    QTest::addColumn<int>("mode"); // what the matrix does with the switch
    QTest::newRow("switch answered 300 ms late") << int(SimFailure::Delay);
    QTest::newRow("switch lost") << int(SimFailure::Drop);
}

void TestCCHelper::noLinkErrorWhileTheLinkWorks()
{
    // A scene save within 200 ms of a switch whose answer is late or lost:
    // the wait for the switch's answer runs out, which is no link error.
    QFETCH(int, mode);
    SimFailurePlan plan;
    plan.mode = SimFailure(mode);
    plan.key = QStringLiteral("SwitchIO");
    plan.delayMs = 300;
    m_sim->setFailure(plan);
    CCHelper *link = connectLink(m_sim->port());
    QVERIFY(link);
    link->setReportLineFilter(&testReportLine);
    link->setStatusRead(QStringLiteral("Status."), testStatusAnswer());
    QSignalSpy messages(link, &CCHelper::message);
    for (int round = 0; round < 5; ++round) {
        QVERIFY(link->sendData(QStringLiteral("2V1."), false));
        QTest::qWait(50);
        QString reply;
        QVERIFY(link->sendData(QStringLiteral("Save1."), reply, true));
        QCOMPARE(reply, QStringLiteral("Scene 1 saved.\r\n"));
        QTest::qWait(400);
    }
    for (const QList<QVariant> &args : qAsConst(messages))
        QVERIFY2(!args.at(0).toString().contains(QStringLiteral("通讯错误")),
                 qPrintable(args.at(0).toString()));
}

void TestCCHelper::unansweredCommandCostsOnlyItself_data()
{
    QTest::addColumn<QString>("silentKey"); // the template key (or group) the matrix never answers
    QTest::addColumn<int>("silentCount");
    QTest::addColumn<int>("delayMs"); // every answer this late (no key)
    // Steps: "W cmd" waits and must succeed, "X cmd" waits and must fail,
    // "F cmd" is sent without waiting.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("lastReply"); // what the last waited command's reply holds
    QTest::newRow("silent on the card initialisation")
        << "InitCardList" << -1 << 0
        << QStringList{"X /*Init.", "W /*InCard.", "W /*OutCard."} << "Ot:";
    QTest::newRow("picture settings never acknowledged")
        << "CONFIG" << -1 << 0
        << QStringList{"F 1BRI10.", "F 1BRI20.", "F 1BRI30.", "W Save1.", "W Save2."}
        << "Scene 2 saved";
    QTest::newRow("one scene save dropped")
        << "SceneSave" << 1 << 0 << QStringList{"X Save1.", "W Save2.", "W Save3."}
        << "Scene 3 saved";
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many << QStringLiteral("F 1BRI%1.").arg(i, 2, 10, QLatin1Char('0'));
    many << QStringLiteral("W Save4.");
    QTest::newRow("40 answers owed, each 1 s late") << "" << 0 << 1000 << many << "Scene 4 saved";
}

void TestCCHelper::unansweredCommandCostsOnlyItself()
{
    QFETCH(QString, silentKey);
    QFETCH(int, silentCount);
    QFETCH(int, delayMs);
    QFETCH(QStringList, steps);
    QFETCH(QString, lastReply);
    SimFailurePlan plan;
    if (!silentKey.isEmpty()) {
        plan.mode = SimFailure::Drop;
        plan.key = silentKey;
        plan.count = silentCount;
    } else {
        plan.mode = SimFailure::Delay;
        plan.delayMs = delayMs;
    }
    m_sim->setFailure(plan);
    CCHelper::setReplyWaitLimitMs(2500);
    CCHelper *link = connectLink(m_sim->port());
    QVERIFY(link);
    link->setReportLineFilter(&testReportLine);
    link->setStatusRead(QStringLiteral("Status."), testStatusAnswer());
    QString reply;
    for (const QString &step : qAsConst(steps)) {
        const QString command = step.mid(2);
        if (step.startsWith(QLatin1Char('F'))) {
            QVERIFY(link->sendData(command, false));
            continue;
        }
        const bool ok = link->sendData(command, reply, true);
        QVERIFY2(ok == step.startsWith(QLatin1Char('W')),
                 qPrintable(step + QStringLiteral(" -> ") + reply));
        // Every answer is the matrix's answer to this very command.
        if (ok && command.startsWith(QLatin1String("Save")))
            QCOMPARE(reply, QStringLiteral("Scene %1 saved.\r\n").arg(command.mid(4, 1)));
        if (ok && command.startsWith(QLatin1String("/*InCard")))
            QVERIFY2(reply.startsWith(QLatin1String("In:")), qPrintable(reply));
    }
    QVERIFY2(reply.contains(lastReply), qPrintable(reply));
    CCHelper::setReplyWaitLimitMs(0);
}

void TestCCHelper::typedCommandTakesTheNextLineOfAnyKind()
{
    CCHelper *link = connectLink(m_sim->port());
    QVERIFY(link);
    link->setReportLineFilter(&testReportLine);
    link->setStatusRead(QStringLiteral("Status."), testStatusAnswer());
    QSignalSpy received(link, &CCHelper::clientReceived);
    QString reply;
    QElapsedTimer clock;
    clock.start();
    // A status read typed by hand: its answer is report lines, and they are
    // what the operator sees; they reach the listeners as well.
    QVERIFY(link->sendData(QStringLiteral("Status."), reply, true, LinkAnswerForm::any()));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(testStatusAnswer().line(reply.section(QStringLiteral("\r\n"), 0, 0).toLatin1() + "\r\n"),
             qPrintable(reply));
    // The operator sees every line the matrix sent within the reply; the
    // first is its answer; every status line reached the listeners.
    QVERIFY2(reply.count(QStringLiteral("\r\n")) >= 2, qPrintable(reply));
    for (const QString &line : reply.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        QVERIFY2(testStatusAnswer().line(line.toLatin1() + "\r\n"), qPrintable(line));
    QTRY_VERIFY(received.count() >= 2);
    // Nothing is owed: the next waited command is answered at once.
    QCOMPARE(link->owedAnswers(), 0);
    clock.restart();
    QVERIFY(link->sendData(QStringLiteral("Save1."), reply, true));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_sim->received(), (QList<QByteArray>{"Status.", "Save1."}));
}

void TestCCHelper::refusalOfACommandSentWithoutWaitingIsTold()
{
    SimFailurePlan plan;
    plan.mode = SimFailure::Refuse;
    plan.key = QStringLiteral("SwitchIO");
    plan.count = 1;
    m_sim->setFailure(plan);
    CCHelper *link = connectLink(m_sim->port());
    QVERIFY(link);
    link->setReportLineFilter(&testReportLine);
    QSignalSpy refused(link, &CCHelper::commandRefused);
    QStringList order;
    connect(link, &CCHelper::clientReceived, this,
            [&](const QString &line) { order << line.trimmed(); });
    connect(link, &CCHelper::commandRefused, this,
            [&](const QString &command) { order << QStringLiteral("refused ") + command; });
    // Each switch knows the report that names it.
    auto names = [](const QByteArray &report) {
        return LinkAnswerForm::lineOf(
            [report](const QByteArray &line) { return line.trimmed() == report; });
    };
    QVERIFY(link->sendData(QStringLiteral("2V1."), false, false, names("AV:2->1")));
    QVERIFY(link->sendData(QStringLiteral("3V2."), false, false, names("AV:3->2")));
    QTRY_COMPARE(order.size(), 3);
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.at(0).at(0).toString(), QStringLiteral("2V1."));
    // Told after the line itself, and only for the command it answers: both
    // switches were written before the refusal came, so it is told once the
    // second switch's own report shows whose it was.
    QCOMPARE(order, (QStringList{"Error: command refused.", "AV:3->2", "refused 2V1."}));
}

void TestCCHelper::sendWorksAfterWriteFailure()
{
    CCHelper *link = connectLink(m_sim->port());
    QVERIFY(link);
    // The reachability check is the last step before the write: closing the
    // device from inside it makes the write itself fail.
    bool sabotage = true;
    VortanHelper::setPingFunction([&](const QString &, int) {
        if (sabotage)
            link->currentDevice()->close();
        return true;
    });
    QSignalSpy messages(link, &CCHelper::message);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*not open.*"));
    QVERIFY(!link->sendData(QStringLiteral("Status."), false));
    QCOMPARE(messages.count(), 1);
    QVERIFY(messages.at(0).at(0).toString().startsWith(QStringLiteral("发送数据失败: ")));
    sabotage = false;
    link->connectToDevice(0, QStringLiteral("127.0.0.1"), m_sim->port(), QString());
    QString reply;
    QVERIFY(link->sendData(QStringLiteral("/*InCard."), reply, true));
    VortanHelper::setPingFunction([this](const QString &, int) { return m_pingAnswers; });
}

void TestCCHelper::unsolicitedWholeThenPartialLine()
{
    CCHelper *link = connectLink(m_sim->port());
    QVERIFY(link);
    QSignalSpy received(link, &CCHelper::clientReceived);
    SimFailurePlan plan;
    plan.mode = SimFailure::Split;
    plan.splitBytes = 12; // "AV:3->1\r\nAV:" then "3->2\r\n"
    plan.splitGapMs = 400;
    m_sim->setFailure(plan);
    m_sim->run([](MatrixSimServer *s) { s->device()->frontPanelSwitch(3, {1, 2}); });
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("AV:3->1\r\n"));
    QTest::qWait(150);
    QCOMPARE(received.count(), 1); // the partial line waits for its end
    QTRY_COMPARE(received.count(), 2);
    QCOMPARE(received.at(1).at(0).toString(), QStringLiteral("AV:3->2\r\n"));
}


void TestCCHelper::runFormSends()
{
    QFETCH(QList<PeerScript>, scripts);
    QFETCH(QList<FormSend>, sends);
    QFETCH(QStringList, lines); // every line the parser gets, in any order
    QFETCH(int, waitLimitMs);
    CCHelper::setReplyWaitLimitMs(waitLimitMs);
    struct Unlimit
    {
        ~Unlimit() { CCHelper::setReplyWaitLimitMs(0); }
    } unlimit;
    ScriptedPeer peer(scripts);
    CCHelper *link = connectLink(peer.port());
    QVERIFY(link);
    link->setReportLineFilter(&testReportLine);
    QStringList got;
    connect(link, &CCHelper::clientReceived, this, [&](const QString &line) {
        if (!line.trimmed().isEmpty())
            got << line.trimmed();
    });
    for (const FormSend &send : qAsConst(sends)) {
        if (send.pauseMs)
            QTest::qWait(send.pauseMs);
        link->setReadMode(send.edid ? 1 : 0);
        QString text;
        QByteArray bytes;
        QElapsedTimer clock;
        clock.start();
        const bool result =
            link->sendData(send.command, text, bytes, send.wait, false, formNamed(send.form));
        const qint64 took = clock.elapsed();
        link->setReadMode(0);
        QVERIFY2(result == send.result, qPrintable(send.command));
        if (send.edid || send.command.contains(QLatin1String("/V")))
            QCOMPARE(bytes, send.reply);
        else
            QCOMPARE(text, QString::fromLatin1(send.reply));
        QVERIFY2(took >= send.minMs && took <= send.maxMs,
                 qPrintable(QStringLiteral("%1: %2 ms").arg(send.command).arg(took)));
    }
    QTRY_VERIFY_WITH_TIMEOUT(got.size() >= lines.size(), 10000);
    QTest::qWait(300); // nothing more follows
    std::sort(got.begin(), got.end());
    std::sort(lines.begin(), lines.end());
    QCOMPARE(got, lines);
}

void TestCCHelper::answersStayWithTheirCommand_data()
{
    QTest::addColumn<QList<PeerScript>>("scripts");
    QTest::addColumn<QList<FormSend>>("sends");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("waitLimitMs");

    const QByteArray full("Error: scene memory full\r\n");
    // Another console switches 0.4 s into the save's wait; the refusal comes
    // 2 s after the save.
    QTest::newRow("refusal 2 s late, another console's switch inside the wait")
        << QList<PeerScript>{{{400, "AV:3->4\r\n"}, {2000, full}}}
        << QList<FormSend>{{"Save1.", true, "reply", false, full, 0, 1900, 2600}}
        << QStringList{"AV:3->4", "Error: scene memory full"} << 0;
    // Every reply 3 s late: this console's own "To All" report comes while
    // the save waits.
    QTest::newRow("own report 3 s late, then the save's refusal")
        << QList<PeerScript>{{{3000, "2 To All.\r\n"}}, {{3000, full}}}
        << QList<FormSend>{{"2All.", false, "report", true, "", 0, 0, 1000},
                           {"Save1.", true, "reply", false, full, 500, 2900, 3600}}
        << QStringList{"2 To All.", "Error: scene memory full"} << 0;
    QTest::newRow("a recall ends on its own report, not on another console's switch")
        << QList<PeerScript>{{{100, "AV:3->4\r\n"}, {400, "Recall scene 1.\r\nAV:1->1\r\n"}}}
        << QList<FormSend>{{"Recall1.", true, "recall", true, "Recall scene 1.\r\n", 0, 350, 1200}}
        << QStringList{"AV:3->4", "Recall scene 1.", "AV:1->1"} << 0;
    // Every reply 2 s late, waits of 1.5 s: the name change gives up, and the
    // model change after it must not take "Name set." for its answer.
    QTest::newRow("answers after a give-up stay with their command")
        << QList<PeerScript>{{{2000, "Name set.\r\n"}},
                             {{2000, "Error: unknown model.\r\n"}},
                             {{0, "Front panel version V1\r\n"}}}
        << QList<FormSend>{{"/#ab;", true, "reply", false, "", 0, 1400, 1900},
                           {"/?NewModel!x;", true, "reply", false, "", 0, 1400, 1900},
                           {"/^FrontVer.", true, "reply", true, "Front panel version V1\r\n",
                            700, 0, 1000}}
        << QStringList{"Name set.", "Error: unknown model.", "Front panel version V1"} << 1500;
    QTest::newRow("a card select's late OK is not the address")
        << QList<PeerScript>{{{2000, "OK\r\n"}}, {{600, kAddress}}}
        << QList<FormSend>{{"USER/I/1:0861%;", true, "reply", false, "", 0, 1400, 1900},
                           {"/VIP1:1.", true, "reply", true, kAddress, 0, 0, 1500}}
        << QStringList{"OK"} << 1500;
    QTest::newRow("the answer of a command sent without waiting is its own")
        << QList<PeerScript>{{{300, "Input 1 Mode done.\r\n"}},
                             {{400, "Backup port: none\r\n"}}}
        << QList<FormSend>{{"Mode1.", false, "reply", true, "", 0, 0, 1000},
                           {"GetBackupPort.", true, "reply", true, "Backup port: none\r\n", 50,
                            350, 1000}}
        << QStringList{"Input 1 Mode done.", "Backup port: none"} << 0;
    // Waits of 0.5 s: an answer that never came is no longer expected after
    // twice that.
    QTest::newRow("an answer never given is owed no longer than twice the wait")
        << QList<PeerScript>{{}, {{0, "Backup port: none\r\n"}}}
        << QList<FormSend>{{"Lost.", false, "reply", true, "", 0, 0, 1000},
                           {"GetBackupPort.", true, "reply", true, "Backup port: none\r\n", 1100,
                            0, 1000}}
        << QStringList{"Backup port: none"} << 500;
}

void TestCCHelper::answersStayWithTheirCommand()
{
    runFormSends();
}

void TestCCHelper::rawReadsTakeOnlyTheirOwnBytes_data()
{
    QTest::addColumn<QList<PeerScript>>("scripts");
    QTest::addColumn<QList<FormSend>>("sends");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("waitLimitMs");

    // The status reply pauses 250 ms between its lines; the address read
    // begins inside one of them.
    QTest::newRow("status lines around an address read")
        << QList<PeerScript>{{{0, "7V 5\r\n8V"}, {300, " 6\r\n"}, {550, "9V 7\r\n"}},
                             {{700, kAddress}}}
        << QList<FormSend>{{"Status.", false, "report", true, "", 0, 0, 1000},
                           {"/VIP2:1.", true, "reply", true, kAddress, 100, 600, 1500}}
        << QStringList{"7V 5", "8V 6", "9V 7"} << 0;

    const QByteArray first = MatrixDevice::makeEdid(QStringLiteral("LATE"), false);
    const QByteArray second = MatrixDevice::makeEdid(QStringLiteral("NEXT"), false);
    const QByteArray done("Input 1 Mode done.\r\n");
    // Waits of 1 s: the first read gives up before its block comes.
    QTest::newRow("late EDID block inside the next read")
        << QList<PeerScript>{{{1500, first}}, {{800, second}}, {{0, done}}}
        << QList<FormSend>{{"GetOutEDID1.", true, "reply", false, "", 0, 900, 1500, true},
                           {"GetOutEDID1.", true, "reply", true, second, 0, 0, 2500, true},
                           {"Mode1.", true, "reply", true, done, 0, 0, 1000}}
        << QStringList{"Input 1 Mode done."} << 1000;
    QTest::newRow("late EDID block while no read waits")
        << QList<PeerScript>{{{1500, first}}, {{0, second}}, {{0, done}}}
        << QList<FormSend>{{"GetOutEDID1.", true, "reply", false, "", 0, 900, 1500, true},
                           {"GetOutEDID1.", true, "reply", true, second, 1000, 0, 1500, true},
                           {"Mode1.", true, "reply", true, done, 0, 0, 1000}}
        << QStringList{"Input 1 Mode done."} << 1000;

    // The base block announces one extension, which comes 4 s later: after
    // the read ended on its quiet spell.
    const QByteArray withExtension = MatrixDevice::makeEdid(QStringLiteral("EXT"), true);
    QTest::newRow("extension after its read ended")
        << QList<PeerScript>{{{0, withExtension.left(128)}, {4000, withExtension.mid(128)}},
                             {{1500, second}}}
        << QList<FormSend>{{"GetOutEDID1.", true, "reply", true, withExtension.left(128), 0,
                            2900, 4000, true},
                           {"GetOutEDID1.", true, "reply", true, second, 0, 1400, 2500, true}}
        << QStringList{} << 0;

    QTest::newRow("reports just before and after a block")
        << QList<PeerScript>{{{0, "3 To All.\r\n" + second + "3 To All.\r\n"}}}
        << QList<FormSend>{{"GetOutEDID2.", true, "reply", true, second, 0, 0, 1000, true}}
        << QStringList{"3 To All.", "3 To All."} << 0;
}

void TestCCHelper::rawReadsTakeOnlyTheirOwnBytes()
{
    runFormSends();
}

void TestCCHelper::readModeEdid_data()
{
    QTest::addColumn<QByteArray>("edid");
    QTest::addColumn<int>("splitBytes");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    QByteArray base = MatrixDevice::makeEdid(QStringLiteral("TEST"), false);
    QVERIFY(base.contains('\n'));
    QTest::newRow("128 bytes holding 0x0A stop at once") << base << 0 << 0 << 0 << 1500;
    QByteArray odd = base + QByteArray(72, '\x01');
    QTest::newRow("200 bytes take all passes") << odd << 0 << 0 << 2900 << 5000;
    QByteArray ext = MatrixDevice::makeEdid(QStringLiteral("TEST"), true);
    // Longer than one pass: the base block arrives alone.
    QTest::newRow("256 bytes in two pieces") << ext << 128 << 500 << 0 << 2500;
    QTest::newRow("256 bytes, one every 20 ms") << ext << 1 << 20 << 5000 << 7500;
    // A base block announcing two extensions, sent as 256 + 128 bytes.
    QByteArray three = ext + ext.mid(128);
    three[126] = 2;
    three[127] = char(three.at(127) - 1);
    QTest::newRow("384 bytes as 256 + 128, half a second apart")
        << three << 256 << 500 << 450 << 2500;
}

void TestCCHelper::readModeEdid()
{
    QFETCH(QByteArray, edid);
    QFETCH(int, splitBytes);
    QFETCH(int, gapMs);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    m_sim->run([&](MatrixSimServer *s) { s->device()->setOutputEdid(2, edid); });
    if (splitBytes) {
        SimFailurePlan plan;
        plan.mode = SimFailure::Split;
        plan.splitBytes = splitBytes;
        plan.splitGapMs = gapMs;
        m_sim->setFailure(plan);
    }
    CCHelper *link = connectLink(m_sim->port());
    QVERIFY(link);
    QSignalSpy received(link, &CCHelper::clientReceived);
    // Two reads in a row: each is the whole block, nothing of the first
    // joins the second.
    for (int round = 0; round < 2; ++round) {
        link->setReadMode(1);
        // Text the caller hands in stays as it is and, like the raw block
        // itself, never reaches the reply parser.
        QString text = QStringLiteral("AV:1->2\r\n");
        QByteArray bytes;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(link->sendData(QStringLiteral("GetOutEDID2."), text, bytes, true, false));
        const qint64 took = clock.elapsed();
        link->setReadMode(0);
        QCOMPARE(bytes, edid);
        QVERIFY2(took >= minMs && took <= maxMs, qPrintable(QString::number(took)));
        QCOMPARE(text, QStringLiteral("AV:1->2\r\n"));
    }
    QTest::qWait(300);
    QCOMPARE(received.count(), 0);
}

void TestCCHelper::edidTailNeverJoinsTheNextRead()
{
    // The first block comes one byte per 40 ms and outlasts the read's
    // deadline; the device answers the second read once the first block is
    // out.
    const QByteArray first = MatrixDevice::makeEdid(QStringLiteral("SLOW"), true);
    const QByteArray second = MatrixDevice::makeEdid(QStringLiteral("NEXT"), true);
    PeerScript drip;
    for (int i = 0; i < first.size(); ++i)
        drip << PeerPiece{40 * i, first.mid(i, 1)};
    ScriptedPeer peer({drip, {{1800, second}}});
    CCHelper *link = connectLink(peer.port());
    QVERIFY(link);
    QSignalSpy received(link, &CCHelper::clientReceived);
    link->setReadMode(1);
    QString text;
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    link->sendData(QStringLiteral("GetOutEDID1."), text, bytes, true, false);
    const qint64 took = clock.elapsed();
    QVERIFY2(took < 9700, qPrintable(QString::number(took)));
    QVERIFY(bytes.size() < first.size());
    QVERIFY(first.startsWith(bytes));
    bytes.clear();
    QVERIFY(link->sendData(QStringLiteral("GetOutEDID1."), text, bytes, true, false));
    link->setReadMode(0);
    QCOMPARE(bytes, second);
    QCOMPARE(received.count(), 0); // no byte of either block reached the parser
}

void TestCCHelper::refusedPortGivesOneTimeout()
{
    CCHelper *link = CCHelper::getInstance();
    QSignalSpy timeouts(link, &CCHelper::clientConnectTimeout);
    QSignalSpy connected(link, &CCHelper::clientConnected);
    link->connectToDevice(0, QStringLiteral("127.0.0.1"), closedPort(), QString());
    QCOMPARE(timeouts.count(), 1);
    QCOMPARE(connected.count(), 0);
    QVERIFY(!link->reconnectPending());
    QVERIFY(!link->isConnected());
}

void TestCCHelper::serverCloseGivesDisconnected()
{
    CCHelper *link = connectLink(m_sim->port());
    QVERIFY(link);
    QSignalSpy lost(link, &CCHelper::clientDisConnected);
    m_sim->run([](MatrixSimServer *s) { s->closeAll(); });
    QTRY_COMPARE(lost.count(), 1);
    QVERIFY(!link->isConnected());
}

void TestCCHelper::reconnectingLiveLinkRaisesNoDisconnect()
{
    CCHelper *link = connectLink(m_sim->port());
    QVERIFY(link);
    QSignalSpy lost(link, &CCHelper::clientDisConnected);
    QSignalSpy connected(link, &CCHelper::clientConnected);
    link->connectToDevice(0, QStringLiteral("127.0.0.1"), m_sim->port(), QString());
    QCOMPARE(connected.count(), 1);
    QString reply;
    QVERIFY(link->sendData(QStringLiteral("/*InCard."), reply, true));
    QTest::qWait(100);
    QCOMPARE(lost.count(), 0);
}

void TestCCHelper::otherTypeOnlyStores()
{
    CCHelper *link = CCHelper::getInstance();
    QSignalSpy timeouts(link, &CCHelper::clientConnectTimeout);
    QSignalSpy connected(link, &CCHelper::clientConnected);
    link->connectToDevice(2, QStringLiteral("127.0.0.1"), m_sim->port(), QStringLiteral("x"));
    QCOMPARE(link->connectionType(), 2);
    QCOMPARE(timeouts.count() + connected.count(), 0);
    QVERIFY(!link->isConnected());
}

void TestCCHelper::atMostOneAttemptPending()
{
    CCHelper *link = CCHelper::getInstance();
    link->setReconnectDelayMs(300);
    QSignalSpy messages(link, &CCHelper::message);
    link->setAutoReconnect(true); // idle: one attempt scheduled
    QVERIFY(link->reconnectPending());
    link->connectToDevice(0, QStringLiteral("127.0.0.1"), closedPort(), QString()); // again
    link->setAutoReconnect(true);                                                   // and again
    QTest::qWait(450);
    int attempts = 0;
    for (const QList<QVariant> &args : qAsConst(messages))
        attempts += args.at(0).toString() == QStringLiteral("正在重连...");
    QCOMPARE(attempts, 1);
    link->setAutoReconnect(false);
}

void TestCCHelper::staleAttemptLeavesWorkingLinkAlone()
{
    CCHelper *link = CCHelper::getInstance();
    link->setReconnectDelayMs(300);
    link->setAutoReconnect(true);
    QVERIFY(link->reconnectPending());
    QSignalSpy lost(link, &CCHelper::clientDisConnected);
    QSignalSpy connected(link, &CCHelper::clientConnected);
    QSignalSpy messages(link, &CCHelper::message);
    link->connectToDevice(0, QStringLiteral("127.0.0.1"), m_sim->port(), QString());
    QCOMPARE(connected.count(), 1);
    QTest::qWait(500); // the pending attempt comes due
    QCOMPARE(connected.count(), 1);
    QCOMPARE(lost.count(), 0);
    QVERIFY(messages.isEmpty());
    QString reply;
    QVERIFY(link->sendData(QStringLiteral("/*InCard."), reply, true));
    link->setAutoReconnect(false);
}

QTEST_GUILESS_MAIN(TestCCHelper)
#include "tst_cchelper.moc"
