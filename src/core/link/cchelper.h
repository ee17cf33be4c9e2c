#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <functional>

class QIODevice;
class QTcpSocket;
class QTimer;

Q_DECLARE_LOGGING_CATEGORY(lcLink)

// Which lines answer a command. A waiting send ends on, and gathers,
// only lines of its command's answer; every other line goes the
// unsolicited way (to clientReceived) and neither ends nor joins the
// wait. A failure line (CCHelper::replyFails) answers every command.
//  - Reply (the default): any line that is not one of the matrix's
//    reports (see CCHelper::setReportLineFilter); a scene save's "Scene 1 saved.".
//  - Report: a report line; for commands whose answer is a report (a
//    status read, a switch, a scene recall).
//  - Line: the lines `line` accepts (a card list of its own form).
//  - a raw read ("/V" address forms, read mode 1) takes only bytes of its
//    own frame, met at the start of a line: an address read one letter,
//    four address bytes and its line end (CCHelper::addressFrame); an EDID
//    read a block of the length it announces.
struct LinkAnswerForm
{
    enum class Kind { Reply, Report, Line };
    Kind kind = Kind::Reply;
    std::function<bool(const QByteArray &line)> line;

    static LinkAnswerForm reply() { return LinkAnswerForm(); }
    static LinkAnswerForm report()
    {
        LinkAnswerForm form;
        form.kind = Kind::Report;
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

// The one link between the console and the matrix switcher: a TCP socket or a
// serial port, one of them at a time. Commands are written unchanged; a
// waiting send collects the reply lines, hands every line on through
// clientReceived and judges the reply. Lines that arrive while nobody waits
// are handed on the same way. Everything runs on the GUI thread.
class CCHelper : public QObject
{
    Q_OBJECT
public:
    static CCHelper *getInstance();
    // Deletes the link if it exists (done at process exit).
    static void destroyInstance();
    ~CCHelper() override;

    // 0 TCP (address, port), 1 serial port (serialName); other types only
    // store the parameters. The outcome arrives through the signals.
    void connectToDevice(int type, const QString &address, int port, const QString &serialName);
    // TCP: socket connected and the device answers a ping within 3000 ms.
    // Serial: the port is open.
    bool isConnected();
    void setAutoReconnect(bool on);
    bool autoReconnect() const { return m_autoReconnect; }
    // 0 text replies, 1 raw EDID block of 128 or 256 bytes.
    void setReadMode(int mode) { m_readMode = mode; }
    int readMode() const { return m_readMode; }

    using AnswerForm = LinkAnswerForm;

    bool sendData(const QString &command, QString &reply, QByteArray &replyBytes, bool waitReply,
                  bool latin1, const AnswerForm &answer = AnswerForm());
    bool sendData(const QString &command, QString &reply, bool waitReply,
                  const AnswerForm &answer = AnswerForm());
    bool sendData(const QString &command, bool waitReply, bool latin1 = false,
                  const AnswerForm &answer = AnswerForm());
    bool sendEdidData(const QByteArray &data, QString &reply, QByteArray &replyBytes,
                      bool waitReply, bool latin1);
    bool sendEdidData(const QByteArray &data, bool waitReply, bool latin1 = false);

    // How many commands still owe their answer (see the comment at owe()).
    int owedAnswers() const { return m_owed.size(); }

    // How long a send waits for each piece of its reply: 6000 ms, 10000 ms for
    // an EDID upgrade, 15000 ms on the 144 and 160 port models, 3000 ms for the
    // backup-port query (text form only). Each later rule replaces an earlier
    // one; changes receives every value a rule changed the wait to.
    static int replyWaitMs(const QByteArray &command, int deviceType, bool textForm,
                           QList<int> *changes = nullptr);
    // An upper limit on every reply wait, for suites that wait out a silent
    // simulator many times; 0 (the default) leaves the waits above alone.
    static void setReplyWaitLimitMs(int ms);

    // Tells the matrix's own reports (a change it made, for this console or
    // another one) from everything else; it gets one whole line, line end
    // included. A report answers only a command whose answer is a report
    // (LinkAnswerForm): for any other it is handed on unasked and neither
    // ends, joins nor holds open the wait, so another console switching on
    // the same matrix cannot answer this console's commands. Unset, every
    // line is the device answering. Raw replies are never classified.
    using ReportLineFilter = std::function<bool(const QByteArray &line)>;
    void setReportLineFilter(ReportLineFilter filter) { m_reportFilter = std::move(filter); }

    // Text of reply bytes: UTF-8 when they are valid UTF-8, else GB18030 (the
    // matrices that answer in Chinese use GBK). NUL bytes are line noise and
    // are dropped. Every piece of reply text is made here.
    static QString replyText(QByteArray bytes);
    // Whether a reply text reports a failure: it holds "error" or "fail" in
    // any case, or 错误, 錯誤, 失败 or 失敗.
    static bool replyFails(const QString &text);

    // Reconnection: at most one attempt is pending; it comes due after
    // reconnectDelayMs() and does nothing while the link is up.
    bool reconnectPending() const;
    int reconnectDelayMs() const { return m_reconnectDelayMs; }
    void setReconnectDelayMs(int ms) { m_reconnectDelayMs = ms; }

    int connectionType() const { return m_connectType; }
    QIODevice *currentDevice() const { return m_device; }
    // Whether the link is open, from its own state: no probe, no message.
    bool linkIsUp() const;

signals:
    void message(QString text);
    void clientConnectTimeout();
    void clientConnected();
    void clientDisConnected();
    void clientReceived(QString line);
    // The matrix refused a command that no longer waits for its answer (one
    // sent without waiting, or one whose wait ended): line is its failure
    // line, already handed on through clientReceived.
    void commandRefused(QString command, QString line);

public slots:
    void on_client_connected();
    void on_client_timeout();
    void on_client_disconnected();
    void new_data_received();
    void on_client_trasferred(qlonglong bytes);
    void displayError(QAbstractSocket::SocketError error);
    void displayError(QSerialPort::SerialPortError error);
    void disConnectToDevice();
    void reConnect();

private slots:
    void onReconnectDue();

private:
    explicit CCHelper(QObject *parent = nullptr);
    void scheduleReconnect();
    void attachDisconnected();
    void detachDisconnected();
    // Steps shared by sendData and sendEdidData from the write on; the send
    // lock is held by the caller and released here on every path.
    bool transfer(const QByteArray &bytes, QString &reply, QByteArray &replyBytes, bool waitReply,
                  bool textForm, const AnswerForm &answer);

    // What a waiting send gathers from the moment its command is written.
    struct Intake
    {
        bool raw = false;        // "/V" address forms and read mode 1: bytes of its frame
        bool block = false;      // read mode 1: an EDID block
        AnswerForm form;         // the lines (or the frame) that answer it
        bool failed = false;     // a failure line answered it
        bool sawLate = false;    // an earlier command's late answer came while it gathered
        QByteArray bytes;        // raw reply bytes
        QList<QByteArray> lines; // whole reply lines, line end kept
        bool lineEnded = false;  // a line end arrived (raw: any 0x0A byte)
        bool tooMuch = false;    // raw reply ran over the cap
        // How the device has been answering: text replies count the pieces
        // of lines that are not reports (and of a line still arriving), raw
        // replies every piece.
        struct Activity
        {
            QElapsedTimer sinceByte; // since its last piece
            bool heard = false;      // a piece came since the write
            qint64 longestGap = 0;   // longest pause between two pieces so far
        };
        Activity activity;
        // The activity as it stood before the line being received began: a
        // line that ends as a report is taken back out.
        Activity beforeLine;
        // Any piece at all, reports included: while report lines keep coming
        // at the pace the device has shown inside them, it is still sending
        // (a status list asked for is all report lines).
        QElapsedTimer sinceAny;  // since the last piece of any kind
        QElapsedTimer linePiece; // since the last piece of the line being received
        qint64 lineGap = 0;      // longest pause inside that line so far
        qint64 reportPace = 0;   // longest pause inside one report line so far
    };
    // A command written whose answer has not come yet (see owe()).
    struct Owed
    {
        QByteArray command;
        AnswerForm form;
        bool raw = false;
        bool block = false;  // raw: an EDID block, else an address
        QElapsedTimer since; // since its write
        qint64 forMs = 0;    // how long it is owed from its write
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
        QElapsedTimer last;  // since its last byte
        QElapsedTimer since; // since its owner gave up on it
        qint64 forMs = 0;    // how long it is still expected after that
    };
    // A text reply cut by its deadline while the device was still sending.
    struct CutReply
    {
        bool active = false;
        qint64 gapMs = 0;   // the longest pause the device made inside it
        AnswerForm form;    // the lines of its answer: its rest
        QElapsedTimer last; // since the last piece of its rest
    };
    void owe(const QByteArray &command, const AnswerForm &form, bool raw, bool block, qint64 forMs);
    // Whether a line is the late answer of a command that owes one; it is
    // then logged and taken off the list.
    bool settleOwed(const QByteArray &line);
    void dropExpiredOwed();
    bool acceptsLine(const AnswerForm &form, bool raw, const QByteArray &line) const;
    // Before a command is written: lets a reply cut by its deadline finish.
    void letCutReplyEnd(int limitMs);
    // Works through m_pending: raw answers, then whole lines.
    void digest();
    // At the start of a line: whether a raw answer begins here (1), not
    // (0), or not yet known (-1).
    int startRaw(const char *data, int size);
    // Feeds the raw answer under way; returns bytes used, -1 when the run
    // ended without taking these bytes.
    int continueRaw(const char *data, int size);
    void beginRaw(bool edid, qint64 length, Intake *intake, const QByteArray &command);
    // Starts the raw answer of the owed read at owedIndex, which no longer
    // owes it.
    void beginOwedRaw(int owedIndex, bool edid, qint64 length);
    // The frame of an address reply: bytes at a line start that are its
    // answer (a letter, four address bytes, "\r\n"; 0: a text line, such
    // as five bytes of printable text and a line end, "Done."; -1: not yet
    // known).
    static int addressFrame(const QByteArray &bytes);
    void endRaw();
    void appendRaw(const char *data, int n);
    // Reads everything the device holds and hands it to the waiting send, or
    // cuts it into unsolicited lines.
    void pull(QIODevice *device);
    void take(const char *data, int size);
    // Cuts bytes into lines; with firstOnly it stops after the first line
    // end. Returns how many bytes it used.
    int cutLines(const char *data, int size, bool firstOnly);
    void lineDone();
    // A piece of the waiting send's reply came now.
    void noteActivity();
    void dropPartialLine();
    // Hands the gathered unsolicited lines on; the send lock must be free.
    void emitUnsolicited();

    static CCHelper *s_instance;
    static int s_replyWaitLimitMs;

    QMutex m_sendLock;
    int m_connectType = 0;
    QString m_address;
    int m_port = 0;
    int m_readMode = 0;
    QString m_serialName;
    QTcpSocket *m_socket = nullptr;
    QSerialPort *m_serial = nullptr;
    QIODevice *m_device = nullptr;
    bool m_autoReconnect = false;
    QTimer *m_reconnectTimer = nullptr;
    int m_reconnectDelayMs = 6000;

    // Line assembly. A line may be at most kMaxLineBytes long, line end
    // included; the bytes of a longer one are dropped up to its end.
    QByteArray m_line;               // the line being received, without its end yet
    bool m_lineTooLong = false;      // the line ran over the cap
    bool m_lineEarly = false;        // it began before the waiting command was written
    QList<QByteArray> m_unsolicited; // whole lines nobody asked for, not yet handed on
    // Refusals of owed commands, each told after the line at its index in
    // m_unsolicited has been handed on.
    struct Refusal
    {
        int after = 0;
        QByteArray command;
        QByteArray line;
    };
    QList<Refusal> m_refusals;
    Intake *m_intake = nullptr; // the waiting send's, while it gathers
    QByteArray m_pending;       // bytes received and not yet worked through
    QList<Owed> m_owed;         // oldest first
    RawRun m_raw;
    CutReply m_cut;
    ReportLineFilter m_reportFilter;
    bool m_inSerialError = false; // a serial error is being reported
};
