// Which bytes answer which command, driven by bytes and a clock of the
// test's own: no socket, no waiting.

#include "replyrouter.h"

#include <QRegularExpression>
#include <QtTest>

namespace {
bool reportLine(const QByteArray &line)
{
    static const QRegularExpression report(QStringLiteral(
        "^(AV:\\d+->\\d+|\\d+ To All\\.|Recall.*|\\d+V [\\d ]+|Out\\d+ Closed\\.)\\s*$"));
    return report.match(QString::fromLatin1(line)).hasMatch();
}

LinkAnswerForm statusForm()
{
    return LinkAnswerForm::lineOf([](const QByteArray &line) {
        return QString::fromLatin1(line).contains(QRegularExpression(QStringLiteral("^\\d+V ")));
    });
}

LinkAnswerForm switchForm()
{
    return LinkAnswerForm::lineOf([](const QByteArray &line) { return line.startsWith("AV:"); });
}

QByteArray edid(int extensions, char fill)
{
    QByteArray block(128 * (1 + extensions), fill);
    const char header[8] = {'\x00', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\x00'};
    memcpy(block.data(), header, 8);
    block[126] = char(extensions);
    for (int i = 1; i <= extensions; ++i)
        block[128 * i] = '\x02'; // an extension's tag
    return block;
}
} // namespace

class TestReplyRouter : public QObject
{
    Q_OBJECT
private:
    qint64 m_now = 0;
    std::unique_ptr<ReplyRouter> m_router;

    QList<ReplyRouter::Unasked> unasked()
    {
        QList<ReplyRouter::Unasked> all;
        while (m_router->hasUnasked())
            all << m_router->takeUnasked();
        return all;
    }
    QList<QByteArray> unaskedLines()
    {
        QList<QByteArray> lines;
        for (const ReplyRouter::Unasked &u : unasked())
            lines << u.line;
        return lines;
    }

private slots:
    void init()
    {
        m_now = 1000;
        m_router = std::make_unique<ReplyRouter>([this] { return m_now; });
        m_router->setReportFilter(&reportLine);
    }

    void owedAnswersInOrderAndRefusals();
    void waitingCommandTakesOnlyWhatOwedCommandsLeave();
    void owedAnswersLastUntilForgotten_data();
    void owedAnswersLastUntilForgotten();
    void noCountOfOwedAnswersIsForgottenSilently();
    void probeHandsItsLinesOnAndCountsOwedProgress();
    void anyFormTakesTheFirstLineOfAnyKind();
    void lineBegunBeforeTheWriteIsNotTheAnswer();
    void reportsInsideAnEdidBlockAreReports_data();
    void reportsInsideAnEdidBlockAreReports();
};

void TestReplyRouter::owedAnswersInOrderAndRefusals()
{
    // A card value and a switch sent without waiting; the matrix answers
    // both in order, the switch with a refusal.
    m_router->owe("1BRI50.", LinkAnswerForm::reply(), false, false, 12000, false);
    m_router->owe("2V1.", switchForm(), false, false, 12000, false);
    m_router->owe("Close6.", switchForm(), false, false, 12000, false);
    m_router->take("3 To All.\r\nOK\r\nError: command refused.\r\nAV:1->6\r\n");
    const QList<ReplyRouter::Unasked> got = unasked();
    QCOMPARE(got.size(), 4);
    // Another console's report answers nobody here.
    QCOMPARE(got.at(0).line, QByteArray("3 To All.\r\n"));
    QVERIFY(got.at(0).refused.isEmpty());
    QVERIFY(got.at(1).refused.isEmpty());
    // A failure line answers the oldest owed command: the switch (the card
    // value already had its answer).
    QCOMPARE(got.at(2).refused, QByteArray("2V1."));
    QVERIFY(got.at(3).refused.isEmpty());
    QCOMPARE(m_router->owedCount(), 0);
}

void TestReplyRouter::waitingCommandTakesOnlyWhatOwedCommandsLeave()
{
    m_router->owe("1BRI50.", LinkAnswerForm::reply(), false, false, 12000, false);
    ReplyRouter::Intake intake;
    m_router->beginIntake(&intake);
    // The card value's late answer first, then a report, then the answer.
    m_router->take("OK\r\nAV:2->3\r\nScene 0 saved.\r\n");
    QCOMPARE(intake.lines, QList<QByteArray>{"Scene 0 saved.\r\n"});
    QVERIFY(intake.sawLate);
    m_router->endIntake(6000);
    QCOMPARE(unaskedLines(), (QList<QByteArray>{"OK\r\n", "AV:2->3\r\n"}));
}

void TestReplyRouter::owedAnswersLastUntilForgotten_data()
{
    QTest::addColumn<bool>("expire");
    QTest::addColumn<qint64>("afterMs");
    QTest::addColumn<bool>("stillOwed");
    // Guessing (no probe): an owed answer is given up after its time.
    QTest::newRow("guessing, inside its time") << true << qint64(11000) << true;
    QTest::newRow("guessing, after its time") << true << qint64(13000) << false;
    // With a probe nothing is given up by time: only the matrix's own word
    // (the probe's answer) ends what is owed.
    QTest::newRow("probing, an hour later") << false << qint64(3600 * 1000) << true;
}

void TestReplyRouter::owedAnswersLastUntilForgotten()
{
    QFETCH(bool, expire);
    QFETCH(qint64, afterMs);
    QFETCH(bool, stillOwed);
    m_router->setOwedExpire(expire);
    m_router->owe("Save1.", LinkAnswerForm::reply(), false, false, 12000, true);
    m_now += afterMs;
    ReplyRouter::Intake intake;
    m_router->beginIntake(&intake);
    m_router->take("Scene 1 saved.\r\n");
    // Owed, the line is the earlier command's; given up, it answers this one.
    QCOMPARE(intake.lines.isEmpty(), stillOwed);
    m_router->endIntake(6000);
    unasked();

    // Once the matrix has shown where it stands, nothing is owed.
    m_router->owe("Save2.", LinkAnswerForm::reply(), false, false, 12000, true);
    m_router->forgetOwed();
    QVERIFY(!m_router->mayOwe());
    ReplyRouter::Intake next;
    m_router->beginIntake(&next);
    m_router->take("Scene 2 saved.\r\n");
    QCOMPARE(next.lines, QList<QByteArray>{"Scene 2 saved.\r\n"});
}

void TestReplyRouter::noCountOfOwedAnswersIsForgottenSilently()
{
    m_router->setOwedExpire(false);
    for (int i = 0; i < 5000; ++i)
        m_router->owe(QByteArray("1BRI") + QByteArray::number(i % 100) + '.',
                      LinkAnswerForm::reply(), false, false, 12000, false);
    // Entries were dropped for room: the link knows it has lost count and
    // probes before the next waiting command, even once the kept ones are
    // answered.
    QVERIFY(m_router->owedCount() < 5000);
    for (int i = m_router->owedCount(); i > 0; --i)
        m_router->take("OK\r\n");
    QCOMPARE(m_router->owedCount(), 0);
    QVERIFY(m_router->mayOwe());
    QVERIFY(!m_router->onlyOwes("Status."));
    m_router->forgetOwed();
    QVERIFY(!m_router->mayOwe());
}

void TestReplyRouter::probeHandsItsLinesOnAndCountsOwedProgress()
{
    m_router->setOwedExpire(false);
    m_router->owe("/*Init.", LinkAnswerForm::reply(), false, false, 6000, true);
    m_router->owe("2V1.", switchForm(), false, false, 12000, false);
    ReplyRouter::Intake probe;
    probe.form = statusForm();
    probe.handOnLines = true;
    m_router->beginIntake(&probe);
    m_now += 500;
    m_router->take("Init done.\r\n");
    QCOMPARE(probe.owedSettled, 1);
    QCOMPARE(probe.owedSettledAt, m_now);
    QVERIFY(!probe.lineEnded);
    m_router->take("1V 1 2\r\n2V 3 4\r\n");
    QVERIFY(probe.lineEnded);
    QVERIFY(probe.lines.isEmpty());
    m_router->endIntake(6000);
    // The status reaches the parser as any report does, in order.
    QCOMPARE(unaskedLines(), (QList<QByteArray>{"Init done.\r\n", "1V 1 2\r\n", "2V 3 4\r\n"}));
    // The switch never answered: it is what the probe leaves owed.
    QCOMPARE(m_router->owedCommands(), QList<QByteArray>{"2V1."});
}

void TestReplyRouter::anyFormTakesTheFirstLineOfAnyKind()
{
    ReplyRouter::Intake typed;
    typed.form = LinkAnswerForm::any();
    m_router->beginIntake(&typed);
    m_router->take("1V 1 2\r\n2V 3\r\n");
    // The first line is what the operator sees; the rest reaches the parser.
    QCOMPARE(typed.lines, QList<QByteArray>{"1V 1 2\r\n"});
    QCOMPARE(unaskedLines(), QList<QByteArray>{"2V 3\r\n"});
    ReplyRouter::Intake reply;
    m_router->endIntake(6000);
    m_router->beginIntake(&reply);
    m_router->take("1V 1 2\r\n");
    QVERIFY(reply.lines.isEmpty());
}

void TestReplyRouter::lineBegunBeforeTheWriteIsNotTheAnswer()
{
    m_router->take("Scene 4 sa");
    ReplyRouter::Intake intake;
    m_router->beginIntake(&intake);
    m_router->take("ved.\r\nScene 5 saved.\r\n");
    QCOMPARE(intake.lines, QList<QByteArray>{"Scene 5 saved.\r\n"});
    m_router->endIntake(6000);
    QCOMPARE(unaskedLines(), QList<QByteArray>{"Scene 4 saved.\r\n"});
}

void TestReplyRouter::reportsInsideAnEdidBlockAreReports_data()
{
    QTest::addColumn<int>("extensions");
    QTest::addColumn<int>("piece");               // bytes per write of the block
    QTest::addColumn<QList<int>>("reportsAfter"); // block bytes before each report
    QTest::newRow("base and extension in two writes, a report between")
        << 1 << 128 << QList<int>{128};
    QTest::newRow("dripped 16 bytes at a time, reports between pieces")
        << 1 << 16 << QList<int>{16, 64, 200};
    QTest::newRow("dripped 7 bytes at a time, a report inside the base block")
        << 0 << 7 << QList<int>{35};
    QTest::newRow("three extensions, reports at block ends") << 3 << 128 << QList<int>{256, 384};
}

void TestReplyRouter::reportsInsideAnEdidBlockAreReports()
{
    QFETCH(int, extensions);
    QFETCH(int, piece);
    QFETCH(QList<int>, reportsAfter);
    const QByteArray block = edid(extensions, 'E');
    ReplyRouter::Intake intake;
    intake.raw = true;
    intake.block = true;
    m_router->beginIntake(&intake);
    QList<QByteArray> reports;
    for (int at = 0; at < block.size();) {
        int n = qMin(piece, block.size() - at);
        for (int r : reportsAfter)
            if (r > at && r < at + n)
                n = r - at; // a report comes exactly there
        m_router->take(block.mid(at, n));
        at += n;
        if (reportsAfter.contains(at)) {
            const QByteArray report = "AV:" + QByteArray::number(at % 16 + 1) + "->3\r\n";
            reports << report;
            m_router->take(report);
        }
        m_now += 20;
    }
    QCOMPARE(intake.bytes, block);
    QVERIFY(ReplyRouter::edidWhole(intake.bytes));
    m_router->endIntake(6000);
    QCOMPARE(unaskedLines(), reports);
}

QTEST_GUILESS_MAIN(TestReplyRouter)
#include "tst_replyrouter.moc"
