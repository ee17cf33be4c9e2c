#include "replyrouter.h"

#include "cchelper.h"
#include "helpers.h"
#include "vortanhelper.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstring>

namespace {
constexpr int kSettleMs = 200;
// The longest line the link takes, line end included. A status list of the
// largest model is a few kilobytes.
constexpr int kMaxLineBytes = 64 * 1024;
// Owed answers kept at most; older ones are forgotten, and the next waiting
// command has the matrix show where it stands first.
constexpr int kMaxOwed = 4096;
// The longest report line looked for inside a raw answer.
constexpr int kMaxReportInside = 256;
// Where numbers are read in a line, and how many.
constexpr int kNumbersScan = 512;
constexpr int kMaxNumbers = 16;
// continueRaw: what follows decides; wait for more bytes.
constexpr int kNeedMore = -2;
// Status reads asked again in a row after one went without its status.
constexpr int kStatusRetries = 5;
// Commands given up without the matrix's word whose late answers are still
// recognised, and for how long.
constexpr int kMaxGhosts = 64;
constexpr qint64 kGhostMs = 15000;
// Commands a line that names nothing may be held for.
constexpr int kMaxHeldCandidates = 64;

// An EDID is a base block of 128 bytes and as many 128-byte extension blocks
// as its byte 126 announces.
constexpr int kEdidBlock = 128;
// No display announces more extension blocks than this.
constexpr int kMaxEdidExtensions = 3;
int announcedEdidSize(const QByteArray &bytes)
{
    if (bytes.size() < kEdidBlock)
        return kEdidBlock;
    return kEdidBlock * (1 + static_cast<uchar>(bytes.at(126)));
}

const char kEdidHeader[8] = {'\x00', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\x00'};
// How bytes at the start of a line begin: 1 an EDID base block, 0 not, -1
// not yet known.
int edidHeaderAt(const char *data, int size)
{
    const int n = qMin(size, 8);
    if (std::memcmp(data, kEdidHeader, size_t(n)) != 0)
        return 0;
    return n == 8 ? 1 : -1;
}
// Text lines begin with a printable character (or a line end); a raw block's
// extension begins with a tag byte outside that range.
bool beginsAsText(char c)
{
    const uchar u = static_cast<uchar>(c);
    return (u >= 0x20 && u < 0x7f) || u == '\r' || u == '\n' || u == '\t';
}

ReplyRouter::Clock monotonicClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}
} // namespace

ReplyRouter::ReplyRouter(Clock clock) : m_clock(clock ? std::move(clock) : monotonicClock()) {}

QString ReplyRouter::replyText(QByteArray bytes)
{
    bytes.resize(int(std::remove(bytes.begin(), bytes.end(), '\0') - bytes.begin()));
    return VortanHelper::deviceText(bytes);
}

bool ReplyRouter::replyFails(const QString &text)
{
    static const QString words[] = {QStringLiteral("error"), QStringLiteral("fail"),
                                    QStringLiteral("错误"),  QStringLiteral("錯誤"),
                                    QStringLiteral("失败"),  QStringLiteral("失敗")};
    for (const QString &word : words)
        if (text.contains(word, Qt::CaseInsensitive))
            return true;
    return false;
}

bool ReplyRouter::edidWhole(const QByteArray &bytes)
{
    return bytes.size() >= kEdidBlock && bytes.size() % kEdidBlock == 0 &&
           bytes.size() >= announcedEdidSize(bytes);
}

int ReplyRouter::addressFrame(const QByteArray &bytes)
{
    // One letter, four address bytes (any values, line ends included), then
    // "\r\n": seven bytes. A line that is shorter, or whose sixth and seventh
    // bytes are no line end, is text.
    if (bytes.isEmpty())
        return -1;
    const uchar first = static_cast<uchar>(bytes.at(0));
    const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    if (!letter)
        return 0;
    if (bytes.size() >= 7) {
        if (bytes.at(5) != '\r' || bytes.at(6) != '\n')
            return 0;
        // Five characters of text and a line end ("Done.") are a text line:
        // an address of the matrix's networks holds a byte outside printable
        // text (10, 127, 172, 192 ...).
        for (int i = 1; i < 5; ++i) {
            const uchar c = static_cast<uchar>(bytes.at(i));
            if (c < 0x20 || c >= 0x7f)
                return 7;
        }
        return 0;
    }
    // A short text line ("OK\r\n") has ended before an address could.
    const int end = bytes.indexOf("\r\n");
    if (end >= 0 && end < 5)
        return 0;
    return -1;
}

bool ReplyRouter::edidChecksumsHold(const QByteArray &bytes)
{
    for (int at = 0; at + kEdidBlock <= bytes.size(); at += kEdidBlock) {
        uchar sum = 0;
        for (int i = 0; i < kEdidBlock; ++i)
            sum = uchar(sum + static_cast<uchar>(bytes.at(at + i)));
        if (sum != 0)
            return false;
    }
    return true;
}

QList<qint64> ReplyRouter::numbersOf(const QByteArray &bytes)
{
    QList<qint64> numbers;
    const int n = qMin(bytes.size(), kNumbersScan);
    const char *data = bytes.constData();
    for (int i = 0; i < n && numbers.size() < kMaxNumbers;) {
        if (data[i] < '0' || data[i] > '9') {
            ++i;
            continue;
        }
        qint64 value = 0;
        int digits = 0;
        for (; i < n && data[i] >= '0' && data[i] <= '9'; ++i, ++digits)
            if (digits < 9)
                value = value * 10 + (data[i] - '0');
        numbers.append(value);
    }
    return numbers;
}

void ReplyRouter::setStatusRead(const QByteArray &command, const LinkAnswerForm &form)
{
    m_statusCommand = command;
    m_statusForm = form;
}

void ReplyRouter::reset()
{
    dropPartialLine();
    m_unasked.clear();
    m_pending.clear();
    m_owed.clear();
    m_owedNotReply = 0;
    m_owedRaw = 0;
    m_lostTrack = false;
    m_held.clear();
    m_answering.clear();
    m_ghosts.clear();
    m_replacedAt = -1;
    m_statusSeq = 0;
    m_statusOwnBegun = false;
    m_silent = false;
    m_wantReread = false;
    m_statusMisses = 0;
    m_raw = RawRun();
    m_cut = CutReply();
    m_intake = nullptr;
}

void ReplyRouter::beginIntake(Intake *intake)
{
    m_lineEarly = !m_line.isEmpty() || m_lineTooLong;
    const qint64 t = now();
    intake->writtenAt = t;
    intake->activity.lastAt = t;
    intake->beforeLine = intake->activity;
    intake->anyAt = t;
    intake->linePieceAt = t;
    m_intake = intake;
}

void ReplyRouter::endIntake(qint64 waitMs)
{
    if (m_raw.active && m_raw.intake && m_raw.intake == m_intake) {
        // A block still arriving when its read ends may hold a report the
        // routes never saw.
        if (m_raw.edid)
            m_wantReread = true;
        m_raw.intake = nullptr;
        m_raw.sinceAt = now();
        m_raw.forMs = waitMs;
        // A block of its whole length was only waiting to learn whether a
        // report ends after it: nobody reads it now.
        if (m_raw.edid && m_raw.seen.size() >= announcedEdidSize(m_raw.seen))
            endRaw();
    }
    if (m_intake && m_intake->blockDoubtful)
        m_wantReread = true;
    m_intake = nullptr;
    m_lineEarly = false;
    // A line held while the waiting command could have taken it stays
    // unknown: it is nobody's, rather than a guess at an older command.
    const int before = m_held.size();
    for (int i = m_held.size() - 1; i >= 0; --i)
        if (m_held.at(i).candidates.contains(kIntakeSeq))
            m_held.removeAt(i);
    if (m_held.size() != before)
        resolveHeld();
}

quint64 ReplyRouter::owe(const QByteArray &command, const LinkAnswerForm &form, bool raw,
                         bool block, qint64 forMs, bool gaveUp, qint64 writtenAt)
{
    dropExpiredOwed();
    if (m_owed.size() >= kMaxOwed) {
        // The status read, if out, is kept: it settles the rest.
        const int drop = m_statusSeq && m_owed.first().seq == m_statusSeq ? 1 : 0;
        if (drop < m_owed.size()) {
            removeOwed(drop);
        }
        m_lostTrack = true;
    }
    Owed owed;
    owed.seq = m_nextSeq++;
    owed.command = command;
    owed.form = form;
    owed.raw = raw;
    owed.block = block;
    owed.gaveUp = gaveUp;
    owed.at = writtenAt >= 0 ? writtenAt : now();
    owed.forMs = forMs;
    owed.numbers = numbersOf(command);
    countOwed(owed, 1);
    m_owed.append(owed);
    return owed.seq;
}

quint64 ReplyRouter::oweStatusRead(qint64 waitMs)
{
    // One status read is followed at a time: a newer one replaces the one
    // out, which owes nothing more (its status, if it comes, is the newer
    // one's as far as the routes go), and settles what both would have.
    const int earlier = owedIndexOf(m_statusSeq);
    if (earlier >= 0) {
        // Its status may still come first and settle the newer one early:
        // what was written between the two may answer after it.
        if (!m_owed.at(earlier).begun && m_replacedAt < 0)
            m_replacedAt = m_owed.at(earlier).at;
        removeOwed(earlier);
    }
    Owed owed;
    owed.seq = m_nextSeq++;
    owed.command = m_statusCommand;
    owed.form = m_statusForm;
    owed.status = true;
    owed.at = now();
    owed.deadlineBase = owed.at;
    owed.waitMs = waitMs;
    countOwed(owed, 1);
    m_owed.append(owed);
    m_statusSeq = owed.seq;
    m_statusOwnBegun = false;
    m_wantReread = false;
    return owed.seq;
}

void ReplyRouter::countOwed(const Owed &owed, int by)
{
    if (owed.form.kind != LinkAnswerForm::Kind::Reply)
        m_owedNotReply += by;
    if (owed.raw)
        m_owedRaw += by;
}

void ReplyRouter::removeOwed(int index)
{
    countOwed(m_owed.at(index), -1);
    m_owed.removeAt(index);
}

void ReplyRouter::addGhost(const Owed &owed)
{
    if (owed.raw)
        return;
    if (m_ghosts.size() >= kMaxGhosts)
        m_ghosts.removeFirst();
    m_ghosts.append(Ghost{owed.seq, owed.command, owed.form, owed.numbers, now(), owed.gaveUp});
}

void ReplyRouter::dropOldGhosts()
{
    const qint64 t = now();
    while (!m_ghosts.isEmpty() && t - m_ghosts.first().at > kGhostMs)
        m_ghosts.removeFirst();
}

int ReplyRouter::ghostIndexOf(quint64 seq) const
{
    for (int i = 0; i < m_ghosts.size(); ++i)
        if (m_ghosts.at(i).seq == seq)
            return i;
    return -1;
}

void ReplyRouter::answerGhost(int index, const QByteArray &line)
{
    qCInfo(lcLink) << "已放弃的命令" << m_ghosts.at(index).command << "的迟到回复:" << line;
    if (m_observer)
        m_observer(m_ghosts.at(index).seq, line);
    m_ghosts.removeAt(index);
}

QList<QByteArray> ReplyRouter::owedCommands() const
{
    QList<QByteArray> commands;
    for (const Owed &owed : m_owed)
        commands << owed.command;
    return commands;
}

int ReplyRouter::owedIndexOf(quint64 seq) const
{
    for (int i = 0; i < m_owed.size(); ++i)
        if (m_owed.at(i).seq == seq)
            return i;
    return -1;
}

void ReplyRouter::settleStatusRead(bool olderUnanswered, bool mayStillAnswer)
{
    const int index = owedIndexOf(m_statusSeq);
    m_statusSeq = 0;
    m_statusOwnBegun = false;
    if (index < 0)
        return;
    QList<QByteArray> unanswered;
    const int upTo = olderUnanswered ? index : -1;
    // Everything written before the status read had its turn to answer.
    for (int i = 0; i < upTo; ++i) {
        const Owed &owed = m_owed.at(i);
        qCInfo(lcLink) << "命令没有回复:" << owed.command;
        if (!owed.gaveUp)
            unanswered << owed.command;
    }
    const int removeTo = olderUnanswered ? index : -1;
    for (int i = removeTo; i >= 0; --i) {
        // Given up without the matrix's word (or after a status that may
        // have been a replaced read's): its answer may still come, and must
        // not be taken for another command's.
        if (i < index && (mayStillAnswer || (m_replacedAt >= 0 && m_owed.at(i).at > m_replacedAt)))
            addGhost(m_owed.at(i));
        removeOwed(i);
    }
    if (!olderUnanswered) {
        // Only the status read itself owes nothing more.
        removeOwed(index);
    } else {
        m_lostTrack = false;
        m_held.clear();
    }
    if (!unanswered.isEmpty()) {
        Unasked told;
        told.kind = Unasked::Kind::Unanswered;
        told.unanswered = unanswered;
        m_unasked.append(told);
    }
    Unasked ended;
    ended.kind = Unasked::Kind::StatusEnded;
    m_unasked.append(ended);
    m_replacedAt = -1;
}

bool ReplyRouter::rawHoldsTheLink() const
{
    // A raw answer still arriving: its read's, or one nobody reads that has
    // not paused (after a pause, text that comes is not its rest).
    return m_raw.active &&
           ((m_raw.intake && m_raw.intake == m_intake) || now() - m_raw.lastAt < kSettleMs);
}

bool ReplyRouter::wantsStatusRead() const
{
    if (m_statusCommand.isEmpty() || m_statusSeq || m_silent || rawHoldsTheLink() || m_intake)
        return false;
    if (m_cut.active && cutQuietLeft() > 0)
        return false;
    if (m_wantReread || m_lostTrack)
        return true;
    return !m_owed.isEmpty() && now() - m_owed.first().at >= kSettleMs;
}

ReplyRouter::BeforeWrite ReplyRouter::beforeWaitedWrite(const LinkAnswerForm &next) const
{
    BeforeWrite before;
    if (m_statusCommand.isEmpty() || m_silent)
        return before;
    if (m_statusSeq) {
        // Only the status read owed: its lines are status lines, which
        // answer neither a reply nor a form of its own.
        if (m_owed.size() == 1 && !m_lostTrack &&
            (next.kind == LinkAnswerForm::Kind::Reply || next.kind == LinkAnswerForm::Kind::Line))
            return before;
        // Commands written after it still owe: a new status read covers
        // them all, so that the command waits for one status read only.
        if (m_owed.last().seq != m_statusSeq && now() - m_owed.last().at >= kSettleMs) {
            before.step = Before::SendStatusRead;
            return before;
        }
        before.step = Before::Wait;
        before.waitMs = qMax<qint64>(1, wakeIn());
        return before;
    }
    if (!mayOwe())
        return before;
    // A command just sent without waiting is usually answered at once: its
    // answer gets the settle time after its write to come.
    if (!m_owed.isEmpty()) {
        const qint64 left = m_owed.last().at + kSettleMs - now();
        if (left > 0) {
            before.step = Before::Wait;
            before.waitMs = left;
            return before;
        }
    }
    before.step = Before::SendStatusRead;
    return before;
}

qint64 ReplyRouter::statusQuietMs(const Owed &status) const
{
    const int settle = status.form.settleMs > 0 ? status.form.settleMs : kSettleMs;
    return qMax<qint64>(settle, 2 * status.ownPace);
}

void ReplyRouter::tick()
{
    dropExpiredOwed();
    // A raw answer nobody reads any more is not expected past its time.
    if (m_raw.active && !(m_raw.intake && m_raw.intake == m_intake) &&
        now() - m_raw.sinceAt > m_raw.forMs)
        endRaw();
    const int index = owedIndexOf(m_statusSeq);
    if (index < 0)
        return;
    const Owed &status = m_owed.at(index);
    const qint64 t = now();
    if (status.begun) {
        m_statusMisses = 0;
        // Its status has come once it has been quiet for the settle time (or
        // twice the longest pause between its own lines); another console's
        // reports do not hold it open. A status that streams on past its
        // wait ends there.
        if (t - status.lastOwnAt >= statusQuietMs(status) ||
            t - status.deadlineBase >= status.waitMs + statusQuietMs(status))
            settleStatusRead(true);
        return;
    }
    if (t - status.deadlineBase < status.waitMs)
        return;
    // Its wait has ended: it owes nothing. A matrix that said nothing at all
    // meanwhile is silent: what older commands owe may still come when it
    // speaks again. One that spoke but gave no status has shown where it
    // stands as far as it will.
    qCInfo(lcLink) << "状态读取没有回复:" << status.command;
    if (!status.heardSince) {
        m_silent = true;
        settleStatusRead(false);
    } else {
        settleStatusRead(true, true);
        // The routes it was to read are still unread: asked once more.
        // (A matrix that talks but never gives its status is not asked
        // without end.)
        if (++m_statusMisses <= kStatusRetries)
            m_wantReread = true;
    }
}

qint64 ReplyRouter::wakeIn() const
{
    const qint64 t = now();
    const int index = owedIndexOf(m_statusSeq);
    if (index >= 0) {
        const Owed &status = m_owed.at(index);
        const qint64 quiet = statusQuietMs(status);
        if (status.begun)
            return qMax<qint64>(
                0, qMin(status.lastOwnAt + quiet, status.deadlineBase + status.waitMs + quiet) - t);
        return qMax<qint64>(0, status.deadlineBase + status.waitMs - t);
    }
    if (m_statusCommand.isEmpty() || m_silent)
        return -1;
    if (!m_wantReread && !m_lostTrack && m_owed.isEmpty())
        return -1;
    // A block or a cut reply still arriving goes first: asked again soon.
    if (rawHoldsTheLink() || m_intake)
        return kSettleMs / 4;
    if (m_cut.active && cutQuietLeft() > 0)
        return cutQuietLeft();
    if (m_wantReread || m_lostTrack)
        return 0;
    return qMax<qint64>(0, m_owed.first().at + kSettleMs - t);
}

void ReplyRouter::dropExpiredOwed()
{
    if (!m_statusCommand.isEmpty())
        return;
    // Oldest first: what expires first is at the front (a long wait behind
    // a short one waits its turn, which only keeps it a little longer).
    const qint64 t = now();
    while (!m_owed.isEmpty() && t - m_owed.first().at > m_owed.first().forMs) {
        qCDebug(lcLink) << "不再等待回复:" << m_owed.first().command;
        removeOwed(0);
    }
}

ReplyRouter::LineFacts ReplyRouter::factsOf(const QByteArray &line) const
{
    const QString text = replyText(line);
    return LineFacts{replyFails(text), isReport(line), numbersOf(line), text.trimmed().isEmpty()};
}

bool ReplyRouter::acceptsLine(const LinkAnswerForm &form, bool raw, const QByteArray &line,
                              const LineFacts &facts) const
{
    if (facts.fails)
        return true;
    if (raw)
        return false; // a raw read: only its frame, or a failure line
    switch (form.kind) {
    case LinkAnswerForm::Kind::Reply:
        return !facts.report;
    case LinkAnswerForm::Kind::Report:
        return !m_reportFilter || facts.report;
    case LinkAnswerForm::Kind::Line:
        return form.line && form.line(line);
    case LinkAnswerForm::Kind::Any:
        return true;
    }
    return false;
}

bool ReplyRouter::namesFit(const Owed &owed, const LineFacts &facts)
{
    if (facts.numbers.isEmpty() || owed.numbers.isEmpty())
        return true;
    if (facts.fails) {
        // A failure that names something names a number of its command.
        for (qint64 n : facts.numbers)
            if (owed.numbers.contains(n))
                return true;
        return false;
    }
    // A reply names its command when it carries every number of it, as
    // often as the command does ("8BRI8." needs two eights); a form of its
    // own (a switch's reports) decides by itself.
    if (owed.form.kind != LinkAnswerForm::Kind::Reply)
        return true;
    QList<qint64> left = facts.numbers;
    for (qint64 n : owed.numbers)
        if (!left.removeOne(n))
            return false;
    return true;
}

bool ReplyRouter::owedMayTake(const Owed &owed, const QByteArray &line,
                              const LineFacts &facts) const
{
    // A line begun before the command was written is not its answer; nor is
    // a line after the status read's own lines began, for a command written
    // before it: the matrix answered that first.
    if (owed.at > m_lineBeganAt || (m_statusOwnBegun && owed.seq < m_statusSeq))
        return false;
    // While the status read is answering, a line of its own form is its
    // own, not the answer of a command written after it.
    if (m_statusOwnBegun && owed.seq > m_statusSeq && !facts.fails && m_statusForm.own &&
        m_statusForm.own(line))
        return false;
    if (owed.status) {
        // Its status lines, or its refusal before any of them.
        if (facts.fails)
            return !owed.begun;
        return acceptsLine(owed.form, false, line, facts);
    }
    return acceptsLine(owed.form, owed.raw, line, facts) && namesFit(owed, facts);
}

int ReplyRouter::intakeNamed(const LineFacts &facts) const
{
    if (!m_intake)
        return 0;
    return sharedNumbers(m_intake->numbers, facts);
}

int ReplyRouter::sharedNumbers(const QList<qint64> &numbers, const LineFacts &facts)
{
    // How fully a line names a command: how many of the command's numbers
    // it carries.
    int shared = 0;
    for (qint64 n : numbers)
        shared += facts.numbers.contains(n) ? 1 : 0;
    return shared;
}

bool ReplyRouter::intakeTakes(const QByteArray &line, const LineFacts &facts) const
{
    Intake *const intake = m_intake && !m_lineEarly ? m_intake : nullptr;
    if (!intake)
        return false;
    if (!intake->raw)
        // A command typed by hand takes the first line after it, of whatever
        // kind; what follows goes on unasked.
        return acceptsLine(intake->form, false, line, facts) &&
               !(intake->form.kind == LinkAnswerForm::Kind::Any && intake->lineEnded);
    // A raw read takes a failure line only before its own bytes began. An
    // address read takes the device's own line in another form (not a
    // report) as its answer too: the caller judges its shape.
    const bool rawBegun = !intake->bytes.isEmpty() || intake->lineEnded;
    if (rawBegun)
        return false;
    return acceptsLine(intake->form, true, line, facts) ||
           (!intake->block && acceptsLine(LinkAnswerForm(), false, line, facts));
}

void ReplyRouter::tellRefused(const QByteArray &command, const QByteArray &line)
{
    Unasked told;
    told.kind = Unasked::Kind::Refused;
    told.line = line;
    told.refused = command;
    m_unasked.append(told);
}

void ReplyRouter::answerOwed(int index, const QByteArray &line, const LineFacts &facts)
{
    Owed &owed = m_owed[index];
    if (m_observer)
        m_observer(owed.seq, line);
    const qint64 t = now();
    if (owed.status) {
        if (facts.fails) {
            // A refused status read ends at once: the matrix has answered
            // everything before it.
            qCInfo(lcLink) << "状态读取被拒绝:" << line;
            tellRefused(owed.command, line);
            settleStatusRead(true);
            return;
        }
        // Only its own lines begin and hold it open: other lines its form
        // takes (switch reports) may be another console's. (A matrix that
        // answered the read with switch reports alone would see it end at
        // its wait, having spoken: what is owed is then settled all the
        // same, and the reports have put the routes right.)
        const bool own = !owed.form.own || owed.form.own(line);
        if (own) {
            if (owed.begun)
                owed.ownPace = qMax(owed.ownPace, t - owed.lastOwnAt);
            owed.begun = true;
            owed.ownSeen = true;
            owed.lastOwnAt = t;
            m_statusOwnBegun = true;
        }
        return;
    }
    // The answer of a command that did not wait is no surprise; one that
    // comes after its command gave up is late.
    if (owed.gaveUp)
        qCInfo(lcLink) << "迟到的回复属于命令" << owed.command << ":" << line;
    else
        qCDebug(lcLink) << "回复属于命令" << owed.command << ":" << line;
    const QByteArray command = owed.command;
    // A command whose failure was told (its wait ended) hears of no failure
    // again: its late refusal is taken, and not told.
    const bool refused = !owed.raw && facts.fails && !owed.gaveUp;
    const quint64 seq = owed.seq;
    // An answer of its own form may run to several lines (a switch of many
    // outputs): the command goes on taking them while it answers.
    if (!facts.fails && !owed.raw && owed.form.kind != LinkAnswerForm::Kind::Reply &&
        owed.form.kind != LinkAnswerForm::Kind::Any) {
        Answering answering{seq, owed.form, t};
        m_answering.append(answering);
    }
    removeOwed(index);
    // The status read out waits on while older commands still answer.
    const int status = owedIndexOf(m_statusSeq);
    if (status >= 0 && m_owed.at(status).seq > seq)
        m_owed[status].deadlineBase = t;
    if (m_intake)
        m_intake->sawLate = true;
    if (refused)
        tellRefused(command, line);
}

void ReplyRouter::answerIntake(const QByteArray &line, const LineFacts &facts)
{
    Intake *const intake = m_intake;
    if (m_observer)
        m_observer(kIntakeSeq, line);
    if (intake->raw) {
        // A raw read refused, or answered in another form: the line is its
        // reply.
        intake->bytes = line;
        intake->failed = facts.fails;
    } else {
        intake->lines.append(line);
    }
    intake->lineEnded = true;
}

bool ReplyRouter::takenByAnswering(const QByteArray &line, const LineFacts &facts)
{
    // What has answered for a settle time is over.
    const qint64 t = now();
    while (!m_answering.isEmpty() && t - m_answering.first().lastAt >= kSettleMs)
        m_answering.removeFirst();
    if (facts.fails || facts.numbers.isEmpty())
        return false;
    for (Answering &answering : m_answering) {
        if (answering.form.line && answering.form.line(line)) {
            answering.lastAt = t;
            if (m_observer)
                m_observer(answering.seq, line);
            return true;
        }
    }
    return false;
}

bool ReplyRouter::attribute(const QByteArray &line, const LineFacts &facts)
{
    // A blank line is line noise: it answers nothing, and a waiting
    // command's reply holds it only once its answer has begun.
    if (facts.blank) {
        Intake *const intake = m_intake && !m_lineEarly ? m_intake : nullptr;
        if (!intake || intake->raw || !intake->lineEnded)
            return false;
        intake->lines.append(line);
        return true;
    }
    const bool intakeMay = intakeTakes(line, facts);
    // Only a failure line, or a line of a form of its own, can answer an
    // owed command when the line is a report.
    const bool scanOwed = !facts.report || facts.fails || m_owedNotReply > 0;
    if (!m_answering.isEmpty() && takenByAnswering(line, facts))
        return false;
    if (!facts.numbers.isEmpty()) {
        // The status read takes lines of its form only when no command
        // names them: a close's report is the close's answer, though a
        // status may hold the same line.
        // Of the commands it may answer, the one it names most fully (a card
        // value's answer names its card and its value; a save on the same
        // port only the port), the oldest of those.
        int statusFallback = -1;
        int best = -1;
        int bestShared = -1;
        if (scanOwed) {
            for (int i = 0; i < m_owed.size(); ++i) {
                const Owed &owed = m_owed.at(i);
                if (!owedMayTake(owed, line, facts))
                    continue;
                if (owed.status && !facts.fails) {
                    if (statusFallback < 0)
                        statusFallback = i;
                    continue;
                }
                const int shared = sharedNumbers(owed.numbers, facts);
                if (shared > bestShared) {
                    best = i;
                    bestShared = shared;
                }
            }
        }
        // A command given up without the matrix's word may still be
        // answered: a line that names it more fully than any owed command is
        // its late answer.
        dropOldGhosts();
        int ghost = -1;
        for (int i = 0; i < m_ghosts.size(); ++i) {
            const Ghost &g = m_ghosts.at(i);
            Owed probe;
            probe.form = g.form;
            probe.numbers = g.numbers;
            if (g.numbers.isEmpty() || !acceptsLine(g.form, false, line, facts) ||
                !namesFit(probe, facts))
                continue;
            const int shared = sharedNumbers(g.numbers, facts);
            if (shared > bestShared) {
                ghost = i;
                bestShared = shared;
            }
        }
        if (ghost >= 0 && !(intakeMay && intakeNamed(facts) >= bestShared)) {
            answerGhost(ghost, line);
            return false;
        }
        if (best >= 0) {
            const quint64 seq = m_owed.at(best).seq;
            // A later command answers: the earlier answers are over.
            m_answering.clear();
            answerOwed(best, line, facts);
            answeredByName(seq);
            return false;
        }
        if (intakeMay) {
            m_answering.clear();
            answerIntake(line, facts);
            // A command typed by hand takes whatever comes first: that names
            // nothing about order.
            if (m_intake->form.kind != LinkAnswerForm::Kind::Any && !facts.report)
                answeredByName(kIntakeSeq);
            return true;
        }
        if (statusFallback >= 0) {
            const Owed &status = m_owed.at(statusFallback);
            const bool own = !status.form.own || status.form.own(line);
            const quint64 seq = status.seq;
            answerOwed(statusFallback, line, facts);
            // Its own lines: everything held before them was answered earlier.
            if (own)
                answeredByName(seq);
        }
        return false;
    }
    // A line that names nothing: whoever could still take it, in order.
    QList<quint64> candidates;
    bool tooMany = false;
    if (scanOwed) {
        for (int i = 0; i < m_owed.size(); ++i) {
            const Owed &owed = m_owed.at(i);
            if ((owed.status && owed.begun) || !owedMayTake(owed, line, facts))
                continue;
            if (candidates.size() >= kMaxHeldCandidates) {
                tooMany = true;
                break;
            }
            candidates << owed.seq;
        }
    }
    // Where order cannot tell a late refusal of a command whose failure was
    // told from a refusal of the status read, the status read takes it: it
    // ends at once, and nothing is told twice.
    if (facts.fails && m_statusSeq && candidates.contains(m_statusSeq)) {
        for (int i = candidates.size() - 1; i >= 0; --i) {
            const int index = owedIndexOf(candidates.at(i));
            if (index >= 0 && m_owed.at(index).gaveUp)
                candidates.removeAt(i);
        }
    }
    if (intakeMay || !candidates.isEmpty()) {
        dropOldGhosts();
        QList<quint64> ghosts;
        for (const Ghost &g : qAsConst(m_ghosts))
            if (acceptsLine(g.form, false, line, facts) && !(facts.fails && g.told))
                ghosts << g.seq;
        candidates = ghosts + candidates;
    }
    if (intakeMay)
        candidates << kIntakeSeq;
    if (candidates.isEmpty())
        return false;
    if (candidates.size() == 1 && m_held.isEmpty()) {
        if (candidates.first() == kIntakeSeq) {
            answerIntake(line, facts);
            return true;
        }
        if (ghostIndexOf(candidates.first()) >= 0)
            answerGhost(ghostIndexOf(candidates.first()), line);
        else
            answerOwed(owedIndexOf(candidates.first()), line, facts);
        return false;
    }
    if (tooMany || m_held.size() >= kMaxHeldCandidates) {
        // Beyond telling: the status read settles who answered.
        m_held.clear();
        return false;
    }
    qCInfo(lcLink) << "回复无法确定属于哪条命令, 暂不归属:" << line;
    m_held.append(Held{line, facts.fails, candidates});
    const int heldIntake = m_intake ? m_intake->lines.size() : 0;
    resolveHeld();
    return m_intake && m_intake->lines.size() > heldIntake;
}

void ReplyRouter::answeredByName(quint64 seq)
{
    // Its answer has come, a line that names it: a line held before it,
    // which names nothing, was not its answer, nor that of any command
    // written after it: the matrix answers in order. (Another console making
    // the very same switch at that moment would mislead this; a command typed
    // by hand, which takes any line, never counts.)
    // A command given up before it, still unanswered, will not answer now.
    for (int i = m_ghosts.size() - 1; i >= 0; --i)
        if (m_ghosts.at(i).seq < seq)
            m_ghosts.removeAt(i);
    if (m_held.isEmpty())
        return;
    bool changed = false;
    for (Held &held : m_held) {
        for (int i = held.candidates.size() - 1; i >= 0; --i) {
            if (held.candidates.at(i) >= seq) {
                held.candidates.removeAt(i);
                changed = true;
            }
        }
    }
    if (changed)
        resolveHeld();
}

void ReplyRouter::resolveHeld()
{
    if (m_held.isEmpty())
        return;
    dropOldGhosts();
    auto stillWaits = [this](quint64 seq) {
        return seq == kIntakeSeq ? m_intake && !m_intake->lineEnded
                                 : owedIndexOf(seq) >= 0 || ghostIndexOf(seq) >= 0;
    };
    // The commands that could take a held line and still wait for one.
    QList<quint64> waiting;
    for (int h = m_held.size() - 1; h >= 0; --h) {
        QList<quint64> &candidates = m_held[h].candidates;
        for (int i = candidates.size() - 1; i >= 0; --i)
            if (!stillWaits(candidates.at(i)))
                candidates.removeAt(i);
        if (candidates.isEmpty()) {
            m_held.removeAt(h); // nobody's answer
            continue;
        }
        for (quint64 seq : qAsConst(candidates))
            if (!waiting.contains(seq))
                waiting << seq;
    }
    if (m_held.isEmpty())
        return;
    std::sort(waiting.begin(), waiting.end());
    if (m_held.size() > waiting.size()) {
        m_held.clear(); // more lines than commands: order cannot tell
        return;
    }
    if (m_held.size() < waiting.size())
        return; // a later line may tell
    // As many lines as commands that could take them, none lost: each
    // answered in order.
    for (int i = 0; i < m_held.size(); ++i) {
        if (!m_held.at(i).candidates.contains(waiting.at(i))) {
            m_held.clear();
            return;
        }
    }
    const QList<Held> held = std::exchange(m_held, QList<Held>());
    for (int i = 0; i < held.size(); ++i) {
        const LineFacts facts{held.at(i).fails, false, {}, false};
        if (waiting.at(i) == kIntakeSeq) {
            answerIntake(held.at(i).line, facts);
        } else if (ghostIndexOf(waiting.at(i)) >= 0) {
            answerGhost(ghostIndexOf(waiting.at(i)), held.at(i).line);
        } else {
            const int index = owedIndexOf(waiting.at(i));
            if (index >= 0)
                answerOwed(index, held.at(i).line, facts);
        }
    }
}

qint64 ReplyRouter::cutQuietLeft() const
{
    // Quiet means: no line of the cut command's answer, and no line
    // arriving, for the settle time or twice the longest pause the device
    // made inside the reply. Another console's reports do not hold it.
    if (!m_cut.active)
        return 0;
    const qint64 quietMs = qMax<qint64>(kSettleMs, 2 * m_cut.gapMs);
    return quietMs - (now() - m_cut.lastAt);
}

void ReplyRouter::markCut(const Intake &intake)
{
    m_cut.active = true;
    m_cut.gapMs = qMax(intake.activity.longestGap, intake.lineGap);
    m_cut.form = intake.form;
    m_cut.lastAt = intake.activity.lastAt;
}

void ReplyRouter::noteActivity()
{
    Intake::Activity &a = m_intake->activity;
    const qint64 t = now();
    if (a.heard)
        a.longestGap = qMax(a.longestGap, t - a.lastAt);
    a.heard = true;
    a.lastAt = t;
}

void ReplyRouter::take(const char *data, int size)
{
    if (size <= 0)
        return;
    if (m_intake) {
        m_intake->anyAt = now();
        m_intake->heard = true;
    }
    if (m_statusSeq) {
        const int index = owedIndexOf(m_statusSeq);
        if (index >= 0)
            m_owed[index].heardSince = true;
    }
    if (m_silent) {
        // Heard again: what changed meanwhile went unreported.
        qCInfo(lcLink) << "设备恢复回复, 重新读取状态";
        m_silent = false;
        m_wantReread = true;
    }
    m_pending.append(data, size);
    digest();
}

void ReplyRouter::digest()
{
    int pos = 0;
    while (pos < m_pending.size()) {
        const char *data = m_pending.constData() + pos;
        const int size = m_pending.size() - pos;
        if (m_raw.active) {
            const int used = continueRaw(data, size);
            if (used == kNeedMore)
                break; // not yet known: wait for more bytes
            if (used >= 0) {
                pos += used;
                continue;
            }
        }
        if (m_line.isEmpty() && !m_lineTooLong) {
            const int raw = startRaw(data, size);
            if (raw < 0)
                break; // not yet known: wait for more bytes
            if (raw > 0)
                continue;
        }
        pos += cutLines(data, size);
    }
    m_pending.remove(0, pos);
}

int ReplyRouter::startRaw(const char *data, int size)
{
    Intake *const intake = m_intake && m_intake->raw && !m_lineEarly ? m_intake : nullptr;
    // An EDID base block: the waiting EDID read's, or one nobody waits for
    // (a read that gave up on it owes it): dropped whole.
    const int header = edidHeaderAt(data, size);
    if (header < 0)
        return -1;
    dropExpiredOwed();
    if (header > 0) {
        for (int i = 0; m_owedRaw > 0 && i < m_owed.size(); ++i) {
            if (m_owed.at(i).raw && m_owed.at(i).block) {
                beginOwedRaw(i, true, 0);
                return 1;
            }
        }
        if (intake && intake->block && intake->bytes.isEmpty()) {
            beginRaw(true, 0, intake, QByteArray());
            return 1;
        }
        beginRaw(true, 0, nullptr, QByteArray());
        return 1;
    }
    // The late answer of an address read that gave up.
    for (int i = 0; m_owedRaw > 0 && i < m_owed.size(); ++i) {
        if (!m_owed.at(i).raw || m_owed.at(i).block)
            continue;
        const int n = addressFrame(QByteArray::fromRawData(data, qMin(size, 64)));
        if (n < 0)
            return -1;
        if (n > 0) {
            beginOwedRaw(i, false, n);
            return 1;
        }
        break; // a text line: no address read's answer
    }
    if (!intake || intake->lineEnded)
        return 0;
    if (!intake->block) {
        const int n = addressFrame(QByteArray::fromRawData(data, size));
        if (n < 0)
            return -1;
        if (n > 0) {
            beginRaw(false, n, intake, QByteArray());
            return 1;
        }
        return 0;
    }
    // An EDID read whose block lacks the usual header: raw bytes that do not
    // begin as text.
    if (!beginsAsText(data[0])) {
        // A NUL before a line end is line noise, not a block.
        if (data[0] == '\0') {
            if (size < 2)
                return -1;
            if (data[1] == '\r' || data[1] == '\n' || data[1] == '\0')
                return 0;
        }
        beginRaw(true, 0, intake, QByteArray());
        return 1;
    }
    return 0;
}

void ReplyRouter::beginOwedRaw(int owedIndex, bool edid, qint64 length)
{
    const QByteArray command = m_owed.at(owedIndex).command;
    removeOwed(owedIndex);
    if (m_intake)
        m_intake->sawLate = true;
    beginRaw(edid, length, nullptr, command);
}

void ReplyRouter::beginRaw(bool edid, qint64 length, Intake *intake, const QByteArray &command)
{
    m_raw = RawRun();
    m_raw.active = true;
    m_raw.edid = edid;
    m_raw.left = length;
    m_raw.intake = intake;
    m_raw.command = command;
    m_raw.lastAt = now();
    m_raw.sinceAt = m_raw.lastAt;
    m_raw.forMs =
        intake ? 0 : qint64(CCHelper::replyWaitMs(command, VortanHelper::Device_Type, true));
}

void ReplyRouter::takeReportFromBlock(const QByteArray &rest, const QByteArray &line)
{
    qCInfo(lcLink) << "EDID 数据中的报告已取出:" << line;
    m_raw.seen = rest;
    if (m_raw.intake && m_raw.intake == m_intake)
        m_intake->bytes = rest.left(kMaxLineBytes);
    // The report is a line like any other, in its place.
    const QByteArray keep = std::exchange(m_line, line);
    const bool keepTooLong = std::exchange(m_lineTooLong, false);
    const bool keepEarly = std::exchange(m_lineEarly, false);
    Intake *const keepIntake = std::exchange(m_intake, nullptr);
    lineDone();
    m_intake = keepIntake;
    m_line = keep;
    m_lineTooLong = keepTooLong;
    m_lineEarly = keepEarly;
}

bool ReplyRouter::takeReportOutOfBlock()
{
    // A whole block whose checksum fails may hold a report the matrix wrote
    // into it (another console's switch, told between two writes of the
    // block, or inside one). A report line is taken out only where the
    // blocks before its end hold their checksums without it; the bytes after
    // it are the block's rest.
    if (!m_reportFilter)
        return false;
    const QByteArray &seen = m_raw.seen;
    for (int end = seen.indexOf("\r\n"); end >= 0; end = seen.indexOf("\r\n", end + 1)) {
        const int lineEnd = end + 2;
        for (int start = qMax(0, lineEnd - kMaxReportInside); start < end; ++start) {
            if (!beginsAsText(seen.at(start)) || seen.at(start) == '\n' || seen.at(start) == '\r')
                continue;
            bool text = true;
            for (int i = start; i < end && text; ++i)
                text = beginsAsText(seen.at(i)) && seen.at(i) != '\n' && seen.at(i) != '\r';
            if (!text)
                continue;
            const QByteArray line = seen.mid(start, lineEnd - start);
            if (!isReport(line))
                continue;
            QByteArray rest = seen;
            rest.remove(start, lineEnd - start);
            // The whole blocks up to where the report ended must hold.
            const int wholeUpTo = (lineEnd / kEdidBlock) * kEdidBlock;
            if (!edidChecksumsHold(
                    rest.left(qMin(rest.size(), wholeUpTo) / kEdidBlock * kEdidBlock)))
                continue;
            takeReportFromBlock(rest, line);
            return true;
        }
    }
    return false;
}

int ReplyRouter::takeReportAcrossEnd(const char *data, int size)
{
    if (!m_reportFilter)
        return 0;
    QByteArray &seen = m_raw.seen;
    auto textByte = [](char c) { return beginsAsText(c) && c != '\r' && c != '\n'; };
    // The block's last bytes that may begin a report: text, and perhaps the
    // first half of its line end.
    int from = seen.size();
    if (from > 0 && seen.at(from - 1) == '\r')
        --from;
    while (from > 0 && seen.size() - from < kMaxReportInside && textByte(seen.at(from - 1)))
        --from;
    if (from == seen.size() || (from == seen.size() - 1 && seen.at(from) == '\r'))
        return 0; // it ends in no text: no report begun there
    const QByteArray tail = seen.mid(from);
    const int room = kMaxReportInside - tail.size();
    const QByteArray combined = tail + QByteArray(data, qMin(size, qMax(0, room)));
    // Its end: the first line end, which ends after the block's bytes.
    int end = -1;
    for (int i = 0; i + 1 < combined.size(); ++i) {
        if (combined.at(i) == '\r' && combined.at(i + 1) == '\n') {
            end = i + 2;
            break;
        }
        if (i >= tail.size() && !textByte(combined.at(i)))
            return 0;
    }
    if (end < 0)
        return size < room ? -1 : 0; // not yet known, or too long for a report
    for (int start = 0; start < tail.size(); ++start) {
        const QByteArray line = combined.mid(start, end - start);
        if (!isReport(line))
            continue;
        const QByteArray rest = seen.left(from + start);
        if (!edidChecksumsHold(rest))
            continue;
        takeReportFromBlock(rest, line);
        return end - tail.size();
    }
    return 0;
}

int ReplyRouter::continueRaw(const char *data, int size)
{
    const bool owned = m_raw.intake && m_raw.intake == m_intake;
    const qint64 t = now();
    if (!owned) {
        // Nobody reads it any more. After a pause, bytes that begin as text
        // or a new block are not its rest; nor is anything once it is no
        // longer expected.
        const bool paused = t - m_raw.lastAt >= kSettleMs;
        const bool expired = t - m_raw.sinceAt > m_raw.forMs;
        if (expired || (paused && (beginsAsText(data[0]) || edidHeaderAt(data, size) != 0))) {
            endRaw();
            return -1;
        }
    }
    int used = 0;
    if (m_raw.edid) {
        // The announced length grows once the base block is whole; each
        // whole block is checked before the next is taken.
        const int want = announcedEdidSize(m_raw.seen) - m_raw.seen.size();
        if (want > 0) {
            const int blockLeft = kEdidBlock - m_raw.seen.size() % kEdidBlock;
            const int n = qMin(qMin(want, blockLeft), size);
            m_raw.seen.append(data, n);
            appendRaw(data, n);
            used = n;
        }
        // A whole block that fails its checksum, or a base block that holds
        // it by chance while announcing more extensions than any display
        // has, is not whole with what it holds.
        auto doubtful = [this] {
            return m_raw.seen.size() % kEdidBlock == 0 &&
                   (!edidChecksumsHold(m_raw.seen) ||
                    (m_raw.seen.size() == kEdidBlock &&
                     static_cast<uchar>(m_raw.seen.at(126)) > kMaxEdidExtensions));
        };
        if (doubtful()) {
            while (takeReportOutOfBlock()) {
                if (!doubtful())
                    break;
            }
            // A report begun inside the last bytes and ended after them.
            if (doubtful()) {
                const int across = takeReportAcrossEnd(data + used, size - used);
                if (across < 0)
                    return used > 0 ? used : kNeedMore;
                used += across;
                if (across > 0) {
                    m_raw.lastAt = t;
                    return used; // the block's rest follows
                }
            }
        }
    } else {
        used = int(qMin<qint64>(m_raw.left, size));
        m_raw.left -= used;
        appendRaw(data, used);
    }
    m_raw.lastAt = t;
    const bool done =
        m_raw.edid ? announcedEdidSize(m_raw.seen) <= m_raw.seen.size() : m_raw.left <= 0;
    if (done) {
        if (m_raw.edid && !edidChecksumsHold(m_raw.seen)) {
            // It fails its checks: a report may be in it that the routes
            // never saw.
            qCWarning(lcLink) << "EDID 数据校验失败, 重新读取状态";
            m_wantReread = true;
            if (owned)
                m_intake->blockDoubtful = true;
        }
        if (owned && !m_raw.edid)
            m_intake->lineEnded = true;
        endRaw();
    }
    return used;
}

void ReplyRouter::appendRaw(const char *data, int n)
{
    if (n <= 0)
        return;
    if (!m_raw.intake || m_raw.intake != m_intake) {
        m_raw.dropped += n;
        return;
    }
    Intake *intake = m_intake;
    noteActivity();
    const int room = qMax(0, kMaxLineBytes - intake->bytes.size());
    if (n > room && !intake->tooMuch) {
        intake->tooMuch = true;
        qCWarning(lcLink)
            << QStringLiteral("接收的回复过长(超过 %1 字节)，多余部分已丢弃").arg(kMaxLineBytes);
    }
    intake->bytes.append(data, qMin(n, room));
}

void ReplyRouter::endRaw()
{
    if (m_raw.active && m_raw.dropped > 0) {
        if (m_raw.command.isEmpty())
            qCWarning(lcLink)
                << QStringLiteral("未请求的原始数据 %1 字节已丢弃").arg(m_raw.dropped);
        else
            qCWarning(lcLink) << QStringLiteral("命令 %1 的迟到回复 %2 字节已丢弃")
                                     .arg(QString::fromLatin1(m_raw.command))
                                     .arg(m_raw.dropped);
    }
    m_raw = RawRun();
}

int ReplyRouter::cutLines(const char *data, int size)
{
    // One line at most: what follows its end may be raw.
    const bool lineWise = m_intake && !m_intake->raw;
    const void *found = std::memchr(data, '\n', size_t(size));
    const int n = found ? int(static_cast<const char *>(found) - data) + 1 : size;
    const qint64 t = now();
    // Every piece of a line counts while the line arrives; lineDone takes a
    // line that is not the answer back out.
    if (m_line.isEmpty() && !m_lineTooLong)
        m_lineBeganAt = t;
    if (lineWise) {
        if (m_line.isEmpty() && !m_lineTooLong) {
            m_intake->beforeLine = m_intake->activity;
            m_intake->lineGap = 0;
        } else {
            m_intake->lineGap = qMax(m_intake->lineGap, t - m_intake->linePieceAt);
        }
        m_intake->linePieceAt = t;
        noteActivity();
    }
    if (!m_lineTooLong) {
        if (m_line.size() + n > kMaxLineBytes) {
            m_lineTooLong = true;
            m_line.clear();
            qCWarning(lcLink)
                << QStringLiteral("接收的一行过长(超过 %1 字节)，已丢弃到行尾").arg(kMaxLineBytes);
        } else {
            m_line.append(data, n);
        }
    }
    if (found)
        lineDone();
    else if (m_cut.active)
        m_cut.lastAt = t; // a line is arriving
    return n;
}

void ReplyRouter::lineDone()
{
    if (!m_lineTooLong) {
        // What the line is, worked out once: it may be offered to many owed
        // commands.
        const LineFacts facts = factsOf(m_line);
        if (m_cut.active && acceptsLine(m_cut.form, false, m_line, facts))
            m_cut.lastAt = now(); // the rest of a cut reply
        Intake *const intake = m_intake && !m_lineEarly ? m_intake : nullptr;
        const bool typedAnswered = intake && !intake->raw &&
                                   intake->form.kind == LinkAnswerForm::Kind::Any &&
                                   intake->lineEnded;
        // Every line goes on in the order it came, the answers included, so
        // that the routes follow the matrix step by step; a raw read's
        // answer is its bytes, not a line.
        const int at = m_unasked.size();
        handOn(m_line);
        const bool answer = attribute(m_line, facts);
        if (answer && intake->raw)
            m_unasked.removeAt(at);
        else if (answer || (facts.blank && intake && !intake->raw))
            m_unasked[at].answer = true; // handed on trimmed: a blank one not at all
        if (typedAnswered)
            intake->after.append(m_line);
        if (m_intake && !m_intake->raw) {
            if (facts.report)
                m_intake->reportPace = qMax(m_intake->reportPace, m_intake->lineGap);
            if (!answer)
                m_intake->activity = m_intake->beforeLine;
        }
    }
    dropPartialLine();
}

void ReplyRouter::handOn(const QByteArray &line)
{
    Unasked unasked;
    unasked.line = line;
    m_unasked.append(unasked);
}

void ReplyRouter::dropPartialLine()
{
    m_line.clear();
    m_lineTooLong = false;
    m_lineEarly = false;
}
