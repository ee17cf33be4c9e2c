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
//    For a command no longer waiting, a line that holds numbers must also
//    carry every number of the command ("Input 1 BRI 70 done." for 1BRI70.).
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
    // The lines that are its answer proper, for an answer of many lines (a
    // status list): they keep it open; other lines its form takes (another
    // console's reports) do not. Unset: every line it takes.
    std::function<bool(const QByteArray &line)> own;

    LinkAnswerForm owning(std::function<bool(const QByteArray &line)> lines) const
    {
        LinkAnswerForm form = *this;
        form.own = std::move(lines);
        return form;
    }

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
// one answer of its form. A waiting command gathers its answer into its
// Intake; a command sent without waiting, or one whose wait ended without its
// answer, is owed. A line that arrives goes to one command at most:
//  - A line that names something (it holds numbers: a switch report its
//    input and output, a scene answer its scene, a card value its card and
//    value) answers only a command it names: the oldest owed one whose form
//    takes it and whose numbers it carries (a failure line: one whose numbers
//    it shares), else the waiting command if its form takes it.
//  - A line that names nothing ("OK", "Error: command refused.") can only
//    go by order. It answers the one command that could still take it; when
//    several could (an earlier one may have been lost), it is held, and given
//    in order only once as many such lines have come as commands could take
//    them. Otherwise it answers nobody, and the commands it might have
//    answered are settled by the next status read.
//  - A failure line never answers a command whose failure was already told
//    (a waiting command whose wait ended).
// Every line, answer or not, is handed on in the order it came.
//
// The status read (setStatusRead) settles what is owed: when a command's
// settle time has passed without its answer, or before a waiting command is
// written while answers are owed, the status read goes out; once its status
// has come (its own lines, then a quiet spell), everything older that is
// still owed was never answered: it is told (takeUnanswered) and forgotten.
// At most one status read is out. A status read whose wait ends owes nothing;
// if the matrix said nothing at all meanwhile, it is silent: no status read
// goes out until it is heard again, and then one re-reads the routes.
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
    // The status read: a harmless command whose answer is the routing, in
    // lines of its form. Unset, nothing is settled by the matrix's word and
    // owed answers are given up after their time instead.
    void setStatusRead(const QByteArray &command, const LinkAnswerForm &form);
    QByteArray statusCommand() const { return m_statusCommand; }

    // Text of reply bytes: UTF-8 when they are valid UTF-8, else GB18030 (the
    // matrices that answer in Chinese use GBK). NUL bytes are line noise and
    // are dropped. Every piece of reply text is made here.
    static QString replyText(QByteArray bytes);
    // Whether a reply text reports a failure: it holds "error" or "fail" in
    // any case, or 错误, 錯誤, 失败 or 失敗.
    static bool replyFails(const QString &text);
    // The numbers a command or a line carries: its runs of decimal digits, in
    // order (at most the first 16, each read from at most 9 digits, within
    // the first 512 bytes).
    static QList<qint64> numbersOf(const QByteArray &bytes);
    // The frame of an address reply: bytes at a line start that are its
    // answer (a letter, four address bytes, "\r\n": 7; 0: a text line, such
    // as five bytes of printable text and a line end, "Done."; -1: not yet
    // known).
    static int addressFrame(const QByteArray &bytes);
    // Whether bytes hold a whole EDID: whole blocks, at least as many as the
    // base block announces.
    static bool edidWhole(const QByteArray &bytes);
    // Whether every whole 128-byte block of bytes sums to 0 (the EDID
    // checksum).
    static bool edidChecksumsHold(const QByteArray &bytes);

    // What a waiting send gathers from the moment its command is written.
    // Times are on the router's clock.
    struct Intake
    {
        bool raw = false;           // "/V" address forms and read mode 1: bytes of its frame
        bool block = false;         // read mode 1: an EDID block
        LinkAnswerForm form;        // the lines (or the frame) that answer it
        QList<qint64> numbers;      // the numbers its command carries
        bool failed = false;        // a failure line answered it
        bool sawLate = false;       // an earlier command's late answer came while it gathered
        bool heard = false;         // the matrix sent anything since the write
        QByteArray bytes;           // raw reply bytes
        QList<QByteArray> lines;    // whole reply lines, line end kept
        QList<QByteArray> after;    // lines of any kind that came after its answer began
        bool lineEnded = false;     // a line end arrived (raw: any 0x0A byte)
        qint64 writtenAt = 0;       // its command's write
        bool tooMuch = false;       // raw reply ran over the cap
        bool blockDoubtful = false; // an EDID block that fails its checks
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
        // line that ends as no answer is taken back out.
        Activity beforeLine;
        // Any piece at all, reports included: while report lines keep coming
        // at the pace the device has shown inside them, it is still sending
        // (a status list asked for is all report lines).
        qint64 anyAt = 0;       // the last piece of any kind
        qint64 linePieceAt = 0; // the last piece of the line being received
        qint64 lineGap = 0;     // longest pause inside that line so far
        qint64 reportPace = 0;  // longest pause inside one report line so far
    };

    // What the link hands on, in the order it happened.
    struct Unasked
    {
        enum class Kind { Line, Refused, Unanswered, StatusEnded };
        Kind kind = Kind::Line;
        QByteArray line;              // Line: a whole line; Refused: the failure line
        QByteArray refused;           // Refused: the command it refused
        QList<QByteArray> unanswered; // Unanswered: the commands the matrix never answered
        bool answer = false;          // Line: the waiting command's answer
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
    // gaveUp: it waited and its wait ended first: its failure was told, and
    // its answer, when it comes, is late. forMs: how long it is owed when
    // answers expire (no status read).
    // Returns the command's number in the order of writes.
    // writtenAt: when it was written (-1: now).
    quint64 owe(const QByteArray &command, const LinkAnswerForm &form, bool raw, bool block,
                qint64 forMs, bool gaveUp, qint64 writtenAt = -1);
    // The status read was written (waitMs: its reply wait). The matrix will
    // show where it stands: see the class comment.
    quint64 oweStatusRead(qint64 waitMs);
    int owedCount() const { return m_owed.size(); }
    // Whether answers may still be owed (some are, or some were forgotten
    // for room).
    bool mayOwe() const { return !m_owed.isEmpty() || m_lostTrack; }
    QList<QByteArray> owedCommands() const;

    // The status read. Out: written, its status not yet come and settled.
    bool statusReadOut() const { return m_statusSeq != 0; }
    // A status read is wanted now: an owed answer's settle time has passed
    // (or the matrix was heard again after a silence, or a status read went
    // without its status), none is out, and the matrix is not silent.
    bool wantsStatusRead() const;
    // A status read went unanswered while the matrix said nothing at all: no
    // status read goes out until it is heard again.
    bool silent() const { return m_silent; }

    // What a waiting command must let happen before it is written.
    enum class Before { Write, Wait, SendStatusRead };
    struct BeforeWrite
    {
        Before step = Before::Write;
        qint64 waitMs = 0; // Wait: how long at most before asking again
    };
    BeforeWrite beforeWaitedWrite(const LinkAnswerForm &next) const;

    // Time-driven changes: a status read whose status has settled, or whose
    // wait has ended. Call whenever time has passed.
    void tick();
    // How long until tick() may change something (-1: nothing pending).
    qint64 wakeIn() const;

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

    // Test seam: told of every line given to a command as its answer, with
    // the command's number from owe() (intakeSeq: the waiting command).
    using Observer = std::function<void(quint64 seq, const QByteArray &line)>;
    void setObserver(Observer observer) { m_observer = std::move(observer); }
    static constexpr quint64 intakeSeq() { return kIntakeSeq; }
    int heldCount() const { return m_held.size(); }

private:
    // A command written whose answer has not come yet.
    struct Owed
    {
        quint64 seq = 0;
        QByteArray command;
        LinkAnswerForm form;
        bool raw = false;
        bool block = false; // raw: an EDID block, else an address
        bool gaveUp = false;
        bool status = false;   // the status read
        qint64 at = 0;         // its write
        qint64 forMs = 0;      // how long it is owed from its write (when answers expire)
        QList<qint64> numbers; // the numbers it carries
        // The status read: its answer so far.
        bool begun = false;      // one of its lines came
        bool ownSeen = false;    // one of its own lines (form.own) came
        qint64 lastOwnAt = 0;    // its last own line
        qint64 ownPace = 0;      // longest pause between two of its own lines
        qint64 deadlineBase = 0; // its wait runs from here (the write, or an owed answer)
        qint64 waitMs = 0;
        bool heardSince = false; // the matrix sent anything since its write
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
    // A line that names nothing, come while several commands could take it.
    struct Held
    {
        QByteArray line;
        bool fails = false;
        QList<quint64> candidates; // oldest first; kIntakeSeq: the waiting command
    };
    static constexpr quint64 kIntakeSeq = ~quint64(0);
    // A command given up without the matrix's word (its status read went
    // unanswered): its late answer is still its own.
    struct Ghost
    {
        quint64 seq = 0;
        QByteArray command;
        LinkAnswerForm form;
        QList<qint64> numbers;
        qint64 at = 0; // given up
        bool told = false;
    };
    // A command whose answer has begun and may run to more lines.
    struct Answering
    {
        quint64 seq = 0;
        LinkAnswerForm form;
        qint64 lastAt = 0; // its last line
    };

    // What a whole line is, worked out once for every command it is offered to.
    struct LineFacts
    {
        bool fails = false;  // a failure line (answers every command)
        bool report = false; // one of the matrix's reports
        QList<qint64> numbers;
        bool blank = false; // nothing but blanks
    };
    LineFacts factsOf(const QByteArray &line) const;
    bool acceptsLine(const LinkAnswerForm &form, bool raw, const QByteArray &line,
                     const LineFacts &facts) const;
    bool intakeTakes(const QByteArray &line, const LineFacts &facts) const;
    bool owedMayTake(const Owed &owed, const QByteArray &line, const LineFacts &facts) const;
    static bool namesFit(const Owed &owed, const LineFacts &facts);
    // Gives the line to its command (see the class comment). Returns whether
    // the waiting command took it.
    bool attribute(const QByteArray &line, const LineFacts &facts);
    void answerOwed(int index, const QByteArray &line, const LineFacts &facts);
    void answerIntake(const QByteArray &line, const LineFacts &facts);
    void resolveHeld();
    void answeredByName(quint64 seq);
    bool takenByAnswering(const QByteArray &line, const LineFacts &facts);
    void addGhost(const Owed &owed);
    void dropOldGhosts();
    int ghostIndexOf(quint64 seq) const;
    void answerGhost(int index, const QByteArray &line);
    int intakeNamed(const LineFacts &facts) const;
    static int sharedNumbers(const QList<qint64> &numbers, const LineFacts &facts);
    bool rawHoldsTheLink() const;
    int owedIndexOf(quint64 seq) const;
    void countOwed(const Owed &owed, int by);
    void removeOwed(int index);
    void settleStatusRead(bool olderUnanswered, bool mayStillAnswer = false);
    qint64 statusQuietMs(const Owed &status) const;
    void dropExpiredOwed();
    void digest();
    int startRaw(const char *data, int size);
    int continueRaw(const char *data, int size);
    void beginRaw(bool edid, qint64 length, Intake *intake, const QByteArray &command);
    void beginOwedRaw(int owedIndex, bool edid, qint64 length);
    void endRaw();
    void appendRaw(const char *data, int n);
    bool takeReportOutOfBlock();
    // Takes line, a report met inside the block, out: rest is the block
    // without it; the line goes on as any other, in its place.
    void takeReportFromBlock(const QByteArray &rest, const QByteArray &line);
    // A report that begins in the last bytes of a whole block and ends in
    // data: the bytes of data it takes (0: none, -1: not yet known).
    int takeReportAcrossEnd(const char *data, int size);
    int cutLines(const char *data, int size);
    void lineDone();
    void noteActivity();
    void dropPartialLine();
    void handOn(const QByteArray &line);
    void tellRefused(const QByteArray &command, const QByteArray &line);

    Clock m_clock;
    ReportFilter m_reportFilter;
    QByteArray m_statusCommand;
    LinkAnswerForm m_statusForm;

    // Line assembly. A line may be at most kMaxLineBytes long, line end
    // included; the bytes of a longer one are dropped up to its end.
    QByteArray m_line;          // the line being received, without its end yet
    bool m_lineTooLong = false; // the line ran over the cap
    bool m_lineEarly = false;   // it began before the waiting command was written
    qint64 m_lineBeganAt = 0;   // when its first byte came
    QList<Unasked> m_unasked;   // what is to be handed on, in order
    Intake *m_intake = nullptr; // the waiting send's, while it gathers
    QByteArray m_pending;       // bytes received and not yet worked through
    QList<Owed> m_owed;         // oldest first
    quint64 m_nextSeq = 1;
    int m_owedNotReply = 0;   // owed entries whose form is not Reply (reports may answer them)
    int m_owedRaw = 0;        // owed raw reads
    bool m_lostTrack = false; // owed entries were forgotten for room
    QList<Held> m_held;
    QList<Answering> m_answering;  // oldest first
    QList<Ghost> m_ghosts;         // oldest first
    quint64 m_statusSeq = 0;       // the status read out, if any
    bool m_statusOwnBegun = false; // its own lines have begun
    qint64 m_replacedAt = -1;      // a replaced status read's write, while its status may come
    bool m_silent = false;
    bool m_wantReread = false;
    int m_statusMisses = 0; // status reads in a row that went without their status
    Observer m_observer;
    RawRun m_raw;
    CutReply m_cut;
};
