#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// Which lines answer a command. A waiting send ends on, and gathers,
// only lines of its command's answer; every other line goes the
// unsolicited way (to clientReceived) and neither ends nor joins the
// wait. A failure line (ReplyRouter::replyFails) answers every command.
//  - Reply (the default): any line that is not one of the matrix's
//    reports (see ReplyRouter::setReportFilter); a scene save's "Scene 1 saved.".
//  - Report: a report line; for commands whose answer is a report (a
//    status read, a switch, a scene recall).
//  - Line: the lines `line` accepts (a card list of its own form).
//  - Any: any line at all (a command typed by hand: whatever the matrix
//    says next is what the operator wants to see).
//  - a raw read ("/V" address forms, read mode 1) takes only bytes of its
//    own frame, met at the start of a line: an address read one letter,
//    four address bytes and its line end (ReplyRouter::addressFrame); an
//    EDID read a block of the length it announces.
struct LinkAnswerForm
{
    enum class Kind { Reply, Report, Line, Any };
    Kind kind = Kind::Reply;
    std::function<bool(const QByteArray &line)> line;
    // How long the device must stay quiet after the answer before it is
    // over; 0: the link's settle time. A query whose answer a device may
    // follow with a line of its own after a pause waits that out here.
    int settleMs = 0;

    LinkAnswerForm settlingFor(int ms) const
    {
        LinkAnswerForm form = *this;
        form.settleMs = ms;
        return form;
    }

    static LinkAnswerForm reply() { return LinkAnswerForm(); }
    static LinkAnswerForm report()
    {
        LinkAnswerForm form;
        form.kind = Kind::Report;
        return form;
    }
    static LinkAnswerForm any()
    {
        LinkAnswerForm form;
        form.kind = Kind::Any;
        return form;
    }
    static LinkAnswerForm lineOf(std::function<bool(const QByteArray &line)> accepts)
    {
        LinkAnswerForm form;
        form.kind = Kind::Line;
        form.line = std::move(accepts);
        return form;
    }
};

// Which bytes from the matrix answer which command: the link's bookkeeping,
// apart from any socket, so that it can be driven by bytes and a clock.
//
// The matrix answers in the order it was asked. Every command written owes
// one answer of its form. A waiting command gathers the lines of its form
// into its Intake; a command sent without waiting, or one whose wait ended
// without its answer, is owed: a line that arrives is first offered to the
// owed commands, oldest first, and the first whose form takes it has its
// answer. Lines that answer nobody waiting are handed on unasked.
//
// The link keeps this honest with a step probe (setStepProbe in the link):
// before a waiting command is written while answers are still owed, a
// harmless command with lines of its own form goes first; everything before
// its answer belongs to the owed commands, and whatever is still owed when
// its answer comes was never answered and is forgotten (forgetOwed). So no
// count or age of owed answers lets one answer a later command. Without a
// probe the router guesses as before: an owed answer expires after its time.
class ReplyRouter
{
public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;
    using ReportFilter = std::function<bool(const QByteArray &line)>;

    explicit ReplyRouter(Clock clock = Clock());

    qint64 now() const { return m_clock(); }

    // Tells the matrix's own reports (a change it made, for this console or
    // another one) from everything else; it gets one whole line, line end
    // included. A report answers only a command whose answer is a report;
    // unset, every line is the device answering. Raw replies are never
    // classified.
    void setReportFilter(ReportFilter filter) { m_reportFilter = std::move(filter); }
    bool isReport(const QByteArray &line) const { return m_reportFilter && m_reportFilter(line); }
    // Whether owed answers expire (no step probe to settle them).
    void setOwedExpire(bool on) { m_owedExpire = on; }

    // Text of reply bytes: UTF-8 when they are valid UTF-8, else GB18030 (the
    // matrices that answer in Chinese use GBK). NUL bytes are line noise and
    // are dropped. Every piece of reply text is made here.
    static QString replyText(QByteArray bytes);
    // Whether a reply text reports a failure: it holds "error" or "fail" in
    // any case, or 错误, 錯誤, 失败 or 失敗.
    static bool replyFails(const QString &text);
    // The frame of an address reply: bytes at a line start that are its
    // answer (a letter, four address bytes, "\r\n": 7; 0: a text line, such
    // as five bytes of printable text and a line end, "Done."; -1: not yet
    // known).
    static int addressFrame(const QByteArray &bytes);
    // Whether bytes hold a whole EDID: whole blocks, at least as many as the
    // base block announces.
    static bool edidWhole(const QByteArray &bytes);

    // What a waiting send gathers from the moment its command is written.
    // Times are on the router's clock.
    struct Intake
    {
        bool raw = false;         // "/V" address forms and read mode 1: bytes of its frame
        bool block = false;       // read mode 1: an EDID block
        LinkAnswerForm form;      // the lines (or the frame) that answer it
        bool failed = false;      // a failure line answered it
        bool sawLate = false;     // an earlier command's late answer came while it gathered
        QByteArray bytes;         // raw reply bytes
        QList<QByteArray> lines;  // whole reply lines, line end kept
        bool lineEnded = false;   // a line end arrived (raw: any 0x0A byte)
        bool tooMuch = false;     // raw reply ran over the cap
        bool handOnLines = false; // its lines go on unasked at once (a probe's)
        // How the device has been answering: text replies count the pieces
        // of lines that are not reports (and of a line still arriving), raw
        // replies every piece.
        struct Activity
        {
            qint64 lastAt = 0;     // its last piece (or the write)
            bool heard = false;    // a piece came since the write
            qint64 longestGap = 0; // longest pause between two pieces so far
        };
        Activity activity;
        // The activity as it stood before the line being received began: a
        // line that ends as a report is taken back out.
        Activity beforeLine;
        // Any piece at all, reports included: while report lines keep coming
        // at the pace the device has shown inside them, it is still sending
        // (a status list asked for is all report lines).
        qint64 anyAt = 0;       // the last piece of any kind
        qint64 linePieceAt = 0; // the last piece of the line being received
        qint64 lineGap = 0;     // longest pause inside that line so far
        qint64 reportPace = 0;  // longest pause inside one report line so far
        // Owed answers that came while it gathered (a probe's progress).
        int owedSettled = 0;
        qint64 owedSettledAt = 0;
    };

    // A line handed on unasked, and the command it refused, if it is the
    // failure line of an owed command.
    struct Unasked
    {
        QByteArray line;
        QByteArray refused;
    };

    // Starts gathering for a waiting command about to be written: a line
    // already begun is not its answer.
    void beginIntake(Intake *intake);
    // Ends the gathering. A raw answer still arriving belongs to this read
    // and is dropped as it comes, for waitMs more.
    void endIntake(qint64 waitMs);
    Intake *intake() const { return m_intake; }
    // The line the intake ended in, when it began after the write.
    QByteArray lineInProgress() const { return m_lineEarly ? QByteArray() : m_line; }
    // Whether a raw answer for the current intake is still arriving.
    bool rawRunning() const { return m_raw.active && m_raw.intake && m_raw.intake == m_intake; }
    bool rawActive() const { return m_raw.active; }

    // Bytes from the matrix.
    void take(const char *data, int size);
    void take(const QByteArray &bytes) { take(bytes.constData(), bytes.size()); }

    // A command written whose answer has not come (see the class comment).
    // gaveUp: its wait ended first, so its answer, when it comes, is late.
    void owe(const QByteArray &command, const LinkAnswerForm &form, bool raw, bool block,
             qint64 forMs, bool gaveUp);
    int owedCount() const { return m_owed.size(); }
    // Whether answers may still be owed (some are, or some were forgotten
    // for room).
    bool mayOwe() const { return !m_owed.isEmpty() || m_lostTrack; }
    // Whether the only answers owed are of the given command (a probe that
    // itself went unanswered needs no probe before the next command).
    bool onlyOwes(const QByteArray &command) const;
    // The matrix has shown where it stands: whatever is still owed was never
    // answered.
    void forgetOwed();
    QList<QByteArray> owedCommands() const;
    // When the newest owed command was written (0: none owed).
    qint64 newestOwedAt() const { return m_owed.isEmpty() ? 0 : m_owed.last().at; }

    // A text reply cut by its deadline while the device was still sending:
    // until it has been quiet, its lines are its rest.
    void markCut(const Intake &intake);
    bool cutActive() const { return m_cut.active; }
    // How long the cut reply must still stay quiet (<= 0: it has ended).
    qint64 cutQuietLeft() const;
    void clearCut() { m_cut = CutReply(); }

    bool hasUnasked() const { return !m_unasked.isEmpty(); }
    Unasked takeUnasked() { return m_unasked.takeFirst(); }

    // A new connection: nothing of the old one is owed or pending.
    void reset();

private:
    // A command written whose answer has not come yet.
    struct Owed
    {
        QByteArray command;
        LinkAnswerForm form;
        bool raw = false;
        bool block = false; // raw: an EDID block, else an address
        bool gaveUp = false;
        qint64 at = 0;    // its write
        qint64 forMs = 0; // how long it is owed from its write (when answers expire)
    };
    // A raw answer under way: its bytes go to the waiting read they answer,
    // or, once that read has ended (a late or cut answer), are dropped.
    struct RawRun
    {
        bool active = false;
        bool edid = false;        // an EDID block: its length grows with what it announces
        qint64 left = 0;          // fixed frame: bytes still to come
        QByteArray seen;          // EDID: the block so far
        Intake *intake = nullptr; // the read it goes to, while that read gathers
        QByteArray command;       // whose answer it is, for the log
        qint64 dropped = 0;
        qint64 lastAt = 0;  // its last byte
        qint64 sinceAt = 0; // since its owner gave up on it
        qint64 forMs = 0;   // how long it is still expected after that
    };
    struct CutReply
    {
        bool active = false;
        qint64 gapMs = 0;    // the longest pause the device made inside it
        LinkAnswerForm form; // the lines of its answer: its rest
        qint64 lastAt = 0;   // the last piece of its rest
    };

    // What a whole line is, for every form it is offered to.
    struct LineFacts
    {
        bool fails = false;  // a failure line (answers every command)
        bool report = false; // one of the matrix's reports
    };
    LineFacts factsOf(const QByteArray &line) const;
    bool settleOwed(const QByteArray &line, const LineFacts &facts);
    void dropExpiredOwed();
    bool acceptsLine(const LinkAnswerForm &form, bool raw, const QByteArray &line,
                     const LineFacts &facts) const;
    void digest();
    int startRaw(const char *data, int size);
    int continueRaw(const char *data, int size);
    // A whole report line at data, inside a raw answer: its length, or 0.
    int reportInside(const char *data, int size) const;
    void beginRaw(bool edid, qint64 length, Intake *intake, const QByteArray &command);
    void beginOwedRaw(int owedIndex, bool edid, qint64 length);
    void endRaw();
    void appendRaw(const char *data, int n);
    int cutLines(const char *data, int size);
    void lineDone();
    void noteActivity();
    void dropPartialLine();
    void handOn(const QByteArray &line, const QByteArray &refused = QByteArray());

    Clock m_clock;
    ReportFilter m_reportFilter;
    bool m_owedExpire = true;

    // Line assembly. A line may be at most kMaxLineBytes long, line end
    // included; the bytes of a longer one are dropped up to its end.
    QByteArray m_line;          // the line being received, without its end yet
    bool m_lineTooLong = false; // the line ran over the cap
    bool m_lineEarly = false;   // it began before the waiting command was written
    QList<Unasked> m_unasked;   // whole lines nobody asked for, not yet handed on
    Intake *m_intake = nullptr; // the waiting send's, while it gathers
    QByteArray m_pending;       // bytes received and not yet worked through
    QList<Owed> m_owed;         // oldest first
    bool m_lostTrack = false;   // owed entries were forgotten for room
    QByteArray m_refusedBy;     // the owed command the line being finished refuses
    RawRun m_raw;
    CutReply m_cut;
};
