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

// A switch's reports name its input and outputs.
LinkAnswerForm switchForm(int input, QList<int> outputs)
{
    return LinkAnswerForm::lineOf([input, outputs](const QByteArray &line) {
        static const QRegularExpression form(QStringLiteral("^AV:(\\d+)->(\\d+)\\s*$"));
        const QRegularExpressionMatch m = form.match(QString::fromLatin1(line));
        return m.hasMatch() && m.captured(1).toInt() == input &&
               outputs.contains(m.captured(2).toInt());
    });
}

LinkAnswerForm ownedStatusForm()
{
    return statusForm().owning([](const QByteArray &line) {
        return QRegularExpression(QStringLiteral("^(\\d+V |Out\\d+ Closed)"))
            .match(QString::fromLatin1(line))
            .hasMatch();
    });
}

// An EDID of base block and extensions whose checksums hold, with text in
// its first descriptor.
QByteArray validEdid(int extensions, const QByteArray &text = QByteArray())
{
    QByteArray block(128 * (1 + extensions), '\0');
    const char header[8] = {'\x00', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\x00'};
    memcpy(block.data(), header, 8);
    for (int i = 8; i < 54; ++i)
        block[i] = char(0x11 + i);
    block.replace(54, text.size(), text);
    block[126] = char(extensions);
    for (int i = 1; i <= extensions; ++i) {
        block[128 * i] = '\x02';
        for (int j = 1; j < 100; ++j)
            block[128 * i + j] = char(0x30 + j % 40);
    }
    for (int b = 0; b <= extensions; ++b) {
        uchar sum = 0;
        for (int i = 0; i < 127; ++i)
            sum = uchar(sum + uchar(block.at(128 * b + i)));
        block[128 * b + 127] = char(uchar(0x100 - sum));
    }
    return block;
}

} // namespace

class TestReplyRouter : public QObject
{
    Q_OBJECT
private:
    qint64 m_now = 0;
    std::unique_ptr<ReplyRouter> m_router;

    QList<ReplyRouter::Unasked> events()
    {
        QList<ReplyRouter::Unasked> all;
        while (m_router->hasUnasked())
            all << m_router->takeUnasked();
        return all;
    }
    QList<QByteArray> lines(const QList<ReplyRouter::Unasked> &all)
    {
        QList<QByteArray> got;
        for (const ReplyRouter::Unasked &u : all)
            if (u.kind == ReplyRouter::Unasked::Kind::Line)
                got << u.line;
        return got;
    }
    QList<QByteArray> unaskedLines() { return lines(events()); }
    // "command: line" for each refusal told, and each command told unanswered.
    static QStringList told(const QList<ReplyRouter::Unasked> &all)
    {
        QStringList out;
        for (const ReplyRouter::Unasked &u : all) {
            if (u.kind == ReplyRouter::Unasked::Kind::Refused)
                out << QStringLiteral("refused %1").arg(QString::fromLatin1(u.refused));
            else if (u.kind == ReplyRouter::Unasked::Kind::Unanswered)
                for (const QByteArray &c : u.unanswered)
                    out << QStringLiteral("unanswered %1").arg(QString::fromLatin1(c));
        }
        return out;
    }
    void owe(const QByteArray &command, const LinkAnswerForm &form, bool gaveUp = false)
    {
        m_router->owe(command, form, false, false, 12000, gaveUp);
    }

private slots:
    void init()
    {
        m_now = 1000;
        m_router = std::make_unique<ReplyRouter>([this] { return m_now; });
        m_router->setReportFilter(&reportLine);
        m_router->setStatusRead("Status.", ownedStatusForm());
    }

    void refusalsNameTheCommandTheMatrixRefused_data();
    void refusalsNameTheCommandTheMatrixRefused();
    void answersGoOnlyToTheCommandTheyName();
    void waitingCommandTakesOnlyWhatOwedCommandsLeave();
    void lossIsFoundOnceTheSettleHasPassed();
    void statusReadEndsWhenItsStatusHasCome();
    void statusReadWhoseWaitEndedOwesNothing();
    void silentMatrixIsNotProbedUntilHeard();
    void nothingIsForgottenSilentlyAndOwedStateIsBounded();
    void lineCostDoesNotGrowWithOwedAnswers();
    void answersGoOnInTheirPlace();
    void guessingWithoutAStatusRead();
    void lineBegunBeforeTheWriteIsNotTheAnswer();
    void edidBlockIsJudgedWhole_data();
    void edidBlockIsJudgedWhole();
};

void TestReplyRouter::refusalsNameTheCommandTheMatrixRefused_data()
{
    // Commands sent without waiting, each with the milliseconds after the
    // previous one and what the matrix answers 2 ms after it (nothing: lost);
    // what the operator is told.
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QList<int>>("gaps");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<QStringList>("expected");
    // A switch lost, seconds before the next ones: its loss is found out by
    // then, and the refusal is the one switch it can belong to.
    QTest::newRow("lost switch, then a switch answered and one refused")
        << QList<QByteArray>{"13V8.", "9V2.", "12V10."} << QList<int>{0, 3000, 1000}
        << QList<QByteArray>{"", "AV:9->2\r\n", "Error: command refused.\r\n"}
        << QStringList{"unanswered 13V8.", "refused 12V10."};
    QTest::newRow("lost save, then a refused switch")
        << QList<QByteArray>{"Save3.", "2V1."} << QList<int>{0, 1500}
        << QList<QByteArray>{"", "Error: command refused.\r\n"}
        << QStringList{"unanswered Save3.", "refused 2V1."};
    // Two in flight at once, both answered: order tells once both lines came.
    QTest::newRow("two card values at once, the second refused")
        << QList<QByteArray>{"1BRI70.", "1BRI71."} << QList<int>{0, 1}
        << QList<QByteArray>{"", "OK\r\nError: command refused.\r\n"}
        << QStringList{"refused 1BRI71."};
    // Two in flight, one line for them: order cannot tell which was lost;
    // nobody is called refused, both are told unconfirmed.
    QTest::newRow("two at once, one refusal, one lost")
        << QList<QByteArray>{"2V1.", "3V4."} << QList<int>{0, 1}
        << QList<QByteArray>{"", "Error: command refused.\r\n"}
        << QStringList{"unanswered 2V1.", "unanswered 3V4."};
    // A failure that names its command goes to it alone.
    QTest::newRow("named failure")
        << QList<QByteArray>{"Save11.", "1BRI70."} << QList<int>{0, 1}
        << QList<QByteArray>{"", "Error: scene 11 out of range.\r\nInput 1 BRI 70 done.\r\n"}
        << QStringList{"refused Save11."};
}

void TestReplyRouter::refusalsNameTheCommandTheMatrixRefused()
{
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QList<int>, gaps);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QStringList, expected);
    auto step = [&](int ms) {
        for (int i = 0; i < ms; i += 10) {
            m_now += qMin(10, ms - i);
            m_router->tick();
            if (m_router->wantsStatusRead()) {
                // The matrix answers the status read at once.
                m_router->oweStatusRead(6000);
                m_router->take("1V 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\r\n");
            }
        }
    };
    for (int i = 0; i < commands.size(); ++i) {
        step(gaps.at(i));
        const QByteArray &c = commands.at(i);
        const QList<qint64> n = ReplyRouter::numbersOf(c);
        owe(c, c.contains('V') ? switchForm(int(n.value(0)), {int(n.value(1))})
                               : LinkAnswerForm::reply());
        m_now += 2;
        m_router->take(answers.at(i));
    }
    step(7000);
    const QList<ReplyRouter::Unasked> all = events();
    QCOMPARE(told(all), expected);
    QCOMPARE(m_router->owedCount(), 0);
    QCOMPARE(m_router->heldCount(), 0);
}

void TestReplyRouter::answersGoOnlyToTheCommandTheyName()
{
    QList<QPair<quint64, QByteArray>> given;
    m_router->setObserver(
        [&](quint64 seq, const QByteArray &line) { given << qMakePair(seq, line); });
    // A lost save and a slider never acknowledged, within one settle: the
    // answers that came name their commands.
    const quint64 save = m_router->owe("Save3.", LinkAnswerForm::reply(), false, false, 0, false);
    const quint64 slider =
        m_router->owe("1BRI70.", LinkAnswerForm::reply(), false, false, 0, false);
    const quint64 sw = m_router->owe("2V1,3.", switchForm(2, {1, 3}), false, false, 0, false);
    m_router->take("AV:5->6\r\nInput 1 BRI 70 done.\r\nAV:2->3\r\n");
    QCOMPARE(given, (QList<QPair<quint64, QByteArray>>{{slider, "Input 1 BRI 70 done.\r\n"},
                                                       {sw, "AV:2->3\r\n"}}));
    QCOMPARE(m_router->owedCommands(), QList<QByteArray>{"Save3."});
    // The next waiting save takes its own answer, not the lost one's.
    ReplyRouter::Intake intake;
    m_router->beginIntake(&intake);
    m_router->take("Scene 4 saved.\r\n");
    QCOMPARE(intake.lines, QList<QByteArray>{"Scene 4 saved.\r\n"});
    m_router->endIntake(6000);
    // A number the command carries twice must be named twice: a save's
    // answer on scene 8 is not the answer of a card value of 8 on port 8.
    const quint64 card = m_router->owe("8BRI8.", LinkAnswerForm::reply(), false, false, 0, false);
    given.clear();
    m_router->take("Scene 8 saved.\r\nInput 8 BRI 8 done.\r\n");
    QCOMPARE(given.size(), 1);
    QCOMPARE(given.at(0).first, card);
    QCOMPARE(given.at(0).second, QByteArray("Input 8 BRI 8 done.\r\n"));
    Q_UNUSED(save)
}

void TestReplyRouter::waitingCommandTakesOnlyWhatOwedCommandsLeave()
{
    owe("1BRI50.", LinkAnswerForm::reply());
    ReplyRouter::Intake intake;
    m_router->beginIntake(&intake);
    // The card value's late answer first, then a report, then the answer.
    m_router->take("OK\r\nAV:2->3\r\nScene 0 saved.\r\n");
    QCOMPARE(intake.lines, QList<QByteArray>{"Scene 0 saved.\r\n"});
    QVERIFY(intake.sawLate);
    m_router->endIntake(6000);
    QCOMPARE(unaskedLines(), (QList<QByteArray>{"OK\r\n", "AV:2->3\r\n", "Scene 0 saved.\r\n"}));
}

void TestReplyRouter::lossIsFoundOnceTheSettleHasPassed()
{
    owe("2V1.", switchForm(2, {1}));
    QCOMPARE(m_router->wakeIn(), qint64(200));
    m_now += 199;
    QVERIFY(!m_router->wantsStatusRead());
    m_now += 1;
    // Its settle has passed: the status read is wanted now, without any
    // command of the operator's.
    QVERIFY(m_router->wantsStatusRead());
    m_router->oweStatusRead(6000);
    QVERIFY(!m_router->wantsStatusRead()); // one at a time
    m_now += 5;
    m_router->take("1V 1 2\r\nOut3 Closed.\r\n");
    m_router->tick();
    QVERIFY(m_router->statusReadOut()); // its quiet spell has not passed
    m_now += 200;
    m_router->tick();
    QVERIFY(!m_router->statusReadOut());
    const QList<ReplyRouter::Unasked> all = events();
    QCOMPARE(told(all), QStringList{"unanswered 2V1."});
    QCOMPARE(lines(all), (QList<QByteArray>{"1V 1 2\r\n", "Out3 Closed.\r\n"}));
    QCOMPARE(all.last().kind, ReplyRouter::Unasked::Kind::StatusEnded);
    QVERIFY(!m_router->mayOwe());
}

void TestReplyRouter::statusReadEndsWhenItsStatusHasCome()
{
    // A slow status (its lines 180 ms apart) while another console switches
    // every 200 ms: it ends once its own lines have stopped for twice their
    // pace, whatever the other console goes on reporting.
    m_router->oweStatusRead(6000);
    qint64 lastOwn = 0;
    for (int t = 0; t < 3000; t += 10) {
        m_now += 10;
        if (t % 180 == 0 && t <= 720) {
            m_router->take(QByteArray::number(t / 180 + 1) + "V " +
                           QByteArray::number(t / 180 + 1) + "\r\n");
            lastOwn = m_now;
        }
        if (t % 200 == 100)
            m_router->take("AV:5->6\r\n");
        m_router->tick();
        if (!m_router->statusReadOut())
            break;
    }
    QVERIFY(!m_router->statusReadOut());
    QVERIFY2(m_now - lastOwn <= 2 * 180 + 10, qPrintable(QString::number(m_now - lastOwn)));
}

void TestReplyRouter::statusReadWhoseWaitEndedOwesNothing()
{
    // A refused status read ends at once; a lost save before it was told by
    // its own wait and hears of no refusal.
    owe("Save3.", LinkAnswerForm::reply(), true);
    m_router->oweStatusRead(6000);
    m_router->take("Error: command refused.\r\n");
    QVERIFY(!m_router->statusReadOut());
    QCOMPARE(told(events()), QStringList{"refused Status."});
    QVERIFY(!m_router->mayOwe());

    // A status read the matrix stays silent on (a one-line status that comes
    // after its wait): it owes nothing, and takes neither the next status
    // read's answer nor a refusal of a switch.
    m_router->oweStatusRead(6000);
    m_now += 6000;
    m_router->tick();
    QVERIFY(!m_router->statusReadOut());
    QVERIFY(m_router->silent());
    owe("2V1.", switchForm(2, {1}));
    m_router->take("Error: command refused.\r\n");
    QCOMPARE(told(events()), QStringList{"refused 2V1."});
    // Heard again: the routes are read anew.
    QVERIFY(!m_router->silent());
    QVERIFY(m_router->wantsStatusRead());
}

void TestReplyRouter::silentMatrixIsNotProbedUntilHeard()
{
    owe("2V1.", switchForm(2, {1}));
    m_now += 200;
    m_router->oweStatusRead(6000);
    m_now += 6000;
    m_router->tick();
    QVERIFY(m_router->silent());
    // What the switch owes may come when the matrix speaks again.
    QCOMPARE(m_router->owedCommands(), QList<QByteArray>{"2V1."});
    // Commands during the silence are written at once, each its own wait.
    owe("1All.", LinkAnswerForm::lineOf([](const QByteArray &l) { return l == "1 To All.\r\n"; }));
    m_now += 1000;
    QVERIFY(!m_router->wantsStatusRead());
    QCOMPARE(m_router->beforeWaitedWrite(LinkAnswerForm::reply()).step, ReplyRouter::Before::Write);
    // A report from the matrix: the status is read again at once.
    m_router->take("AV:3->4\r\n");
    QVERIFY(m_router->wantsStatusRead());
    QCOMPARE(m_router->wakeIn(), qint64(0));
}

void TestReplyRouter::nothingIsForgottenSilentlyAndOwedStateIsBounded()
{
    for (int i = 0; i < 5000; ++i)
        owe(QByteArray("1BRI") + QByteArray::number(i % 100) + '.', LinkAnswerForm::reply());
    QVERIFY(m_router->owedCount() <= 4096);
    for (int i = 0; i < 100; ++i)
        m_router->take("OK\r\n"); // none of these can be told apart
    QVERIFY(m_router->heldCount() <= 64);
    m_now += 200;
    QVERIFY(m_router->wantsStatusRead());
    QCOMPARE(m_router->beforeWaitedWrite(LinkAnswerForm::reply()).step,
             ReplyRouter::Before::SendStatusRead);
    m_router->oweStatusRead(6000);
    m_router->take("1V 1\r\n");
    m_now += 200;
    m_router->tick();
    QVERIFY(!m_router->mayOwe());
    QCOMPARE(m_router->heldCount(), 0);
}

void TestReplyRouter::lineCostDoesNotGrowWithOwedAnswers()
{
    // A slider held on a matrix that never acknowledges it, then a burst of
    // reports: a line costs about the same however much is owed.
    QByteArray burst;
    for (int i = 0; i < 20000; ++i)
        burst +=
            "AV:" + QByteArray::number(i % 16 + 1) + "->" + QByteArray::number(i % 7 + 1) + "\r\n";
    auto cost = [&](int owed) {
        init();
        m_router->setStatusRead(QByteArray(), LinkAnswerForm());
        for (int i = 0; i < owed; ++i)
            owe(QByteArray("1BRI") + QByteArray::number(i % 100) + '.', LinkAnswerForm::reply());
        QElapsedTimer timer;
        timer.start();
        m_router->take(burst);
        const qint64 ns = timer.nsecsElapsed();
        events();
        return ns;
    };
    qint64 none = std::numeric_limits<qint64>::max();
    qint64 many = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 3; ++round) {
        none = qMin(none, cost(0));
        many = qMin(many, cost(4096));
    }
    QVERIFY2(
        many < 2 * none + 20 * 1000 * 1000,
        qPrintable(QStringLiteral("%1 ns with none owed, %2 ns with 4096").arg(none).arg(many)));
    QVERIFY2(none / 20000 < 20 * 1000, qPrintable(QString::number(none / 20000)));
}

void TestReplyRouter::answersGoOnInTheirPlace()
{
    // A command typed by hand, answered by two switches in one read: the
    // first line is its answer, the operator sees both, and the parser gets
    // them in the order the matrix sent them.
    ReplyRouter::Intake typed;
    typed.form = LinkAnswerForm::any();
    m_router->beginIntake(&typed);
    m_router->take("AV:2->1\r\nAV:5->1\r\n");
    QCOMPARE(typed.lines, QList<QByteArray>{"AV:2->1\r\n"});
    QCOMPARE(typed.after, QList<QByteArray>{"AV:5->1\r\n"});
    m_router->endIntake(6000);
    const QList<ReplyRouter::Unasked> all = events();
    QCOMPARE(lines(all), (QList<QByteArray>{"AV:2->1\r\n", "AV:5->1\r\n"}));
    QVERIFY(all.at(0).answer);
    QVERIFY(!all.at(1).answer);
}

void TestReplyRouter::guessingWithoutAStatusRead()
{
    // No status read taught: an owed answer is given up after its time.
    m_router->setStatusRead(QByteArray(), LinkAnswerForm());
    m_router->owe("Save1.", LinkAnswerForm::reply(), false, false, 12000, true);
    m_now += 11000;
    ReplyRouter::Intake first;
    m_router->beginIntake(&first);
    m_router->take("Scene 1 saved.\r\n");
    QVERIFY(first.lines.isEmpty());
    m_router->endIntake(6000);
    m_router->owe("Save2.", LinkAnswerForm::reply(), false, false, 12000, true);
    m_now += 13000;
    ReplyRouter::Intake next;
    m_router->beginIntake(&next);
    m_router->take("Scene 2 saved.\r\n");
    QCOMPARE(next.lines, QList<QByteArray>{"Scene 2 saved.\r\n"});
    QVERIFY(!m_router->wantsStatusRead());
}

void TestReplyRouter::lineBegunBeforeTheWriteIsNotTheAnswer()
{
    m_router->take("Scene 4 sa");
    ReplyRouter::Intake intake;
    m_router->beginIntake(&intake);
    m_router->take("ved.\r\nScene 5 saved.\r\n");
    QCOMPARE(intake.lines, QList<QByteArray>{"Scene 5 saved.\r\n"});
    m_router->endIntake(6000);
    QCOMPARE(unaskedLines(), (QList<QByteArray>{"Scene 4 saved.\r\n", "Scene 5 saved.\r\n"}));
}

void TestReplyRouter::edidBlockIsJudgedWhole_data()
{
    QTest::addColumn<int>("extensions");
    QTest::addColumn<QByteArray>("text");      // in the first descriptor
    QTest::addColumn<int>("piece");            // bytes per write of the block
    QTest::addColumn<QList<int>>("reportsAt"); // block offsets a report comes at
    QTest::addColumn<bool>("whole");           // the block holds its checks
    QTest::newRow("a report between base and extension")
        << 1 << QByteArray() << 128 << QList<int>{128} << true;
    QTest::newRow("dripped 16 bytes at a time, reports between pieces")
        << 1 << QByteArray() << 16 << QList<int>{16, 64, 200} << true;
    QTest::newRow("inside one read, in the base block")
        << 0 << QByteArray() << 128 << QList<int>{35} << true;
    QTest::newRow("inside one read, at every kind of offset")
        << 1 << QByteArray() << 256 << QList<int>{1, 77, 127, 129, 250} << true;

    QTest::newRow("three extensions, reports at block ends")
        << 3 << QByteArray() << 128 << QList<int>{256, 384} << true;
    // A descriptor that happens to hold a switch report and a line end at a
    // piece start: the block is whole with it, so it stays.
    QTest::newRow("report-like text in a valid descriptor")
        << 0 << QByteArray("5V2.\r\n") << 54 << QList<int>{} << true;
    QTest::newRow("report-like text, dripped")
        << 1 << QByteArray("AV:5->2\r\n") << 7 << QList<int>{} << true;
}

void TestReplyRouter::edidBlockIsJudgedWhole()
{
    QFETCH(int, extensions);
    QFETCH(QByteArray, text);
    QFETCH(int, piece);
    QFETCH(QList<int>, reportsAt);
    QFETCH(bool, whole);
    const QByteArray block = validEdid(extensions, text);
    ReplyRouter::Intake intake;
    intake.raw = true;
    intake.block = true;
    m_router->beginIntake(&intake);
    QList<QByteArray> reports;
    QByteArray stream;
    for (int at = 0; at < block.size(); ++at) {
        if (reportsAt.contains(at)) {
            const QByteArray report = "AV:" + QByteArray::number(at % 16 + 1) + "->3\r\n";
            reports << report;
            stream += report;
        }
        stream += block.at(at);
    }
    for (int at = 0; at < stream.size(); at += piece) {
        m_router->take(stream.mid(at, piece));
        m_now += 20;
    }
    QCOMPARE(intake.bytes, block);
    QCOMPARE(ReplyRouter::edidChecksumsHold(intake.bytes), whole);
    QVERIFY(!intake.blockDoubtful);
    m_router->endIntake(6000);
    QCOMPARE(unaskedLines(), reports);
    QVERIFY(!m_router->wantsStatusRead());

    // A block that fails its checks is returned as it came, and the routes
    // are read again (a report may be in it).
    QByteArray broken = block;
    broken[60] = char(broken.at(60) ^ 0x40);
    ReplyRouter::Intake second;
    second.raw = true;
    second.block = true;
    m_router->beginIntake(&second);
    m_router->take(broken);
    m_now += 200;
    m_router->take(QByteArray());
    QCOMPARE(second.bytes, broken);
    m_router->endIntake(6000);
    QVERIFY(m_router->wantsStatusRead());
}

QTEST_GUILESS_MAIN(TestReplyRouter)
#include "tst_replyrouter.moc"
