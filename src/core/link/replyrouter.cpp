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

// An EDID is a base block of 128 bytes and as many 128-byte extension blocks
// as its byte 126 announces.
constexpr int kEdidBlock = 128;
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

void ReplyRouter::reset()
{
    dropPartialLine();
    m_unasked.clear();
    m_pending.clear();
    m_owed.clear();
    m_lostTrack = false;
    m_raw = RawRun();
    m_cut = CutReply();
    m_intake = nullptr;
}

void ReplyRouter::beginIntake(Intake *intake)
{
    m_lineEarly = !m_line.isEmpty() || m_lineTooLong;
    const qint64 t = now();
    intake->activity.lastAt = t;
    intake->beforeLine = intake->activity;
    intake->anyAt = t;
    intake->linePieceAt = t;
    m_intake = intake;
}

void ReplyRouter::endIntake(qint64 waitMs)
{
    if (m_raw.active && m_raw.intake && m_raw.intake == m_intake) {
        m_raw.intake = nullptr;
        m_raw.sinceAt = now();
        m_raw.forMs = waitMs;
    }
    m_intake = nullptr;
    m_lineEarly = false;
}

void ReplyRouter::owe(const QByteArray &command, const LinkAnswerForm &form, bool raw, bool block,
                      qint64 forMs, bool gaveUp)
{
    dropExpiredOwed();
    if (m_owed.size() >= kMaxOwed) {
        m_owed.removeFirst();
        m_lostTrack = true;
    }
    m_owed.append(Owed{command, form, raw, block, gaveUp, now(), forMs});
}

bool ReplyRouter::onlyOwes(const QByteArray &command) const
{
    if (m_lostTrack)
        return false;
    for (const Owed &owed : m_owed)
        if (owed.command != command)
            return false;
    return true;
}

QList<QByteArray> ReplyRouter::owedCommands() const
{
    QList<QByteArray> commands;
    for (const Owed &owed : m_owed)
        commands << owed.command;
    return commands;
}

void ReplyRouter::forgetOwed()
{
    for (const Owed &owed : qAsConst(m_owed))
        qCInfo(lcLink) << "命令没有回复:" << owed.command;
    m_owed.clear();
    m_lostTrack = false;
}

void ReplyRouter::dropExpiredOwed()
{
    if (!m_owedExpire)
        return;
    const qint64 t = now();
    for (int i = 0; i < m_owed.size();) {
        if (t - m_owed.at(i).at > m_owed.at(i).forMs) {
            qCDebug(lcLink) << "不再等待回复:" << m_owed.at(i).command;
            m_owed.removeAt(i);
        } else {
            ++i;
        }
    }
}

ReplyRouter::LineFacts ReplyRouter::factsOf(const QByteArray &line) const
{
    return LineFacts{replyFails(replyText(line)), isReport(line)};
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

bool ReplyRouter::settleOwed(const QByteArray &line, const LineFacts &facts)
{
    dropExpiredOwed();
    for (int i = 0; i < m_owed.size(); ++i) {
        const Owed &owed = m_owed.at(i);
        if (!acceptsLine(owed.form, owed.raw, line, facts))
            continue;
        // The answer of a command that did not wait is no surprise; one that
        // comes after its command gave up is late.
        if (owed.gaveUp)
            qCInfo(lcLink) << "迟到的回复属于命令" << owed.command << ":" << line;
        else
            qCDebug(lcLink) << "回复属于命令" << owed.command << ":" << line;
        if (!owed.raw && facts.fails)
            m_refusedBy = owed.command;
        m_owed.removeAt(i);
        if (m_intake) {
            ++m_intake->owedSettled;
            m_intake->owedSettledAt = now();
        }
        return true;
    }
    return false;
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
    if (m_intake)
        m_intake->anyAt = now();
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
        for (int i = 0; i < m_owed.size(); ++i) {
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
    for (int i = 0; i < m_owed.size(); ++i) {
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
        beginRaw(true, 0, intake, QByteArray());
        return 1;
    }
    return 0;
}

void ReplyRouter::beginOwedRaw(int owedIndex, bool edid, qint64 length)
{
    const QByteArray command = m_owed.at(owedIndex).command;
    m_owed.removeAt(owedIndex);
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

int ReplyRouter::reportInside(const char *data, int size) const
{
    // A whole line of printable text that the report filter takes: another
    // console's switch told between two writes of a block, or between two
    // pieces of a block a slow port drips. The bytes of an EDID never form
    // such a line (its text descriptors end in 0x0A without 0x0D and hold no
    // report's form).
    if (!m_reportFilter)
        return 0;
    const int limit = qMin(size, kMaxReportInside);
    for (int i = 0; i < limit; ++i) {
        const char c = data[i];
        if (c == '\r') {
            if (i + 1 >= size || data[i + 1] != '\n' || i == 0)
                return 0;
            const QByteArray line(data, i + 2);
            return isReport(line) ? i + 2 : 0;
        }
        if (!beginsAsText(c) || c == '\n')
            return 0;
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
    // A report line met where a new piece of the block begins is the
    // matrix's report, not block bytes.
    if (m_raw.edid) {
        if (const int n = reportInside(data, size)) {
            handOn(QByteArray(data, n));
            return n;
        }
    }
    int used = 0;
    if (m_raw.edid) {
        // The announced length grows once the base block is whole; at each
        // whole block a report may come between it and the next.
        int want = announcedEdidSize(m_raw.seen) - m_raw.seen.size();
        if (want > 0) {
            const int blockLeft = kEdidBlock - m_raw.seen.size() % kEdidBlock;
            const int n = qMin(qMin(want, blockLeft), size);
            m_raw.seen.append(data, n);
            appendRaw(data, n);
            used = n;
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
        // An earlier command's answer first: the matrix answers in order.
        // What the line is, worked out once: it is offered to every owed
        // command, and many may be owed.
        const LineFacts facts = factsOf(m_line);
        if (m_cut.active && acceptsLine(m_cut.form, false, m_line, facts))
            m_cut.lastAt = now(); // the rest of a cut reply
        m_refusedBy.clear();
        const bool late = settleOwed(m_line, facts);
        if (late && m_intake)
            m_intake->sawLate = true;
        Intake *const intake = m_intake && !m_lineEarly ? m_intake : nullptr;
        bool answer = false;
        if (!late && intake) {
            // A raw read takes a failure line only before its own bytes began.
            // An address read takes the device's own line in another form
            // (not a report) as its answer too: the caller judges its shape.
            const bool rawBegun = !intake->bytes.isEmpty() || intake->lineEnded;
            // A command typed by hand takes the first line after it, of
            // whatever kind; what follows goes on unasked.
            if (!intake->raw)
                answer = acceptsLine(intake->form, false, m_line, facts) &&
                         !(intake->form.kind == LinkAnswerForm::Kind::Any && intake->lineEnded);
            else if (!rawBegun)
                answer = acceptsLine(intake->form, true, m_line, facts) ||
                         (!intake->block && acceptsLine(LinkAnswerForm(), false, m_line, facts));
        }
        if (m_intake && !m_intake->raw) {
            if (facts.report)
                m_intake->reportPace = qMax(m_intake->reportPace, m_intake->lineGap);
            if (!answer)
                m_intake->activity = m_intake->beforeLine;
        }
        if (answer && intake->raw) {
            // A raw read refused, or answered in another form: the line is
            // its reply.
            intake->bytes = m_line;
            intake->failed = facts.fails;
            intake->lineEnded = true;
        } else if (answer) {
            if (intake->handOnLines)
                handOn(m_line);
            else
                intake->lines.append(m_line);
            intake->lineEnded = true;
        } else {
            handOn(m_line, m_refusedBy);
        }
        m_refusedBy.clear();
    }
    dropPartialLine();
}

void ReplyRouter::handOn(const QByteArray &line, const QByteArray &refused)
{
    m_unasked.append({line, refused});
}

void ReplyRouter::dropPartialLine()
{
    m_line.clear();
    m_lineTooLong = false;
    m_lineEarly = false;
}
