#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <functional>

#include "replyrouter.h"

class QIODevice;
class QTcpSocket;
class QTimer;

Q_DECLARE_LOGGING_CATEGORY(lcLink)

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

    // How many commands still owe their answer (see ReplyRouter).
    int owedAnswers() const { return m_router.owedCount(); }
    // The status read: a harmless command whose answer is the routing, in
    // lines of its form (form.own: the lines that are the status proper).
    // Once a command sent without waiting has had its settle time without
    // its answer, or before a waiting command is written while answers are
    // owed, the status read goes out; once its status has come, whatever was
    // written before it and is still unanswered never will be: it is told
    // through commandsUnanswered. Sending the status read without waiting
    // goes the same way (one is out at most). Unset, owed answers are given
    // up after a time (see ReplyRouter).
    void setStatusRead(const QString &command, const AnswerForm &form);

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
    void setReportLineFilter(ReportLineFilter filter)
    {
        m_router.setReportFilter(std::move(filter));
    }

    // Text of reply bytes: UTF-8 when they are valid UTF-8, else GB18030 (the
    // matrices that answer in Chinese use GBK). NUL bytes are line noise and
    // are dropped. Every piece of reply text is made here.
    static QString replyText(QByteArray bytes) { return ReplyRouter::replyText(std::move(bytes)); }
    // Whether a reply text reports a failure: it holds "error" or "fail" in
    // any case, or 错误, 錯誤, 失败 or 失敗.
    static bool replyFails(const QString &text) { return ReplyRouter::replyFails(text); }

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
    // A status read found that the matrix never answered these commands
    // (sent without waiting; a waiting command's own failure is told by its
    // caller).
    void commandsUnanswered(QStringList commands);
    // A status read has ended: its status has come, it was refused, or its
    // wait ran out.
    void statusReadEnded();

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
    // Reads what came, settles what is owed on the matrix's word, and sends
    // the status read when it is wanted and the link is free.
    void serviceLink();

private:
    explicit CCHelper(QObject *parent = nullptr);
    void scheduleReconnect();
    void attachDisconnected();
    void detachDisconnected();
    // Steps shared by sendData and sendEdidData from the write on; the send
    // lock is held by the caller and released here on every path.
    bool transfer(const QByteArray &bytes, QString &reply, QByteArray &replyBytes, bool waitReply,
                  bool textForm, const AnswerForm &answer);
    using Intake = ReplyRouter::Intake;
    enum class Gathered { NotWritten, NoAnswer, Answered };
    // Writes bytes and gathers their answer into intake until it has ended
    // or the wait has run out. given: what a block read already holds. A
    // probe's wait starts again with each owed answer that comes.
    Gathered exchange(const QByteArray &bytes, Intake &intake, int wait, bool textForm,
                      const QByteArray &given, QString *writeError);
    // Before a waiting command (whose answer has the form next) is written:
    // lets the answers of commands just sent come, and has the matrix show
    // where it stands when earlier commands still owe their answers.
    void settleBeforeWrite(int wait, const AnswerForm &next);
    bool writeStatusRead();
    int statusReadWaitMs() const;
    void scheduleService();
    // While one lives, a wait for the matrix that runs out is not told as a
    // link error.
    struct QuietTimeouts
    {
        explicit QuietTimeouts(int &depth) : m_depth(depth) { ++m_depth; }
        ~QuietTimeouts() { --m_depth; }
        QuietTimeouts(const QuietTimeouts &) = delete;
        QuietTimeouts &operator=(const QuietTimeouts &) = delete;
        int &m_depth;
    };
    // Before a command is written: lets a reply cut by its deadline finish.
    void letCutReplyEnd(int limitMs);
    // Reads everything the device holds into the router.
    void pull(QIODevice *device);
    // Hands the lines nobody asked for on; the send lock must be free.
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

    ReplyRouter m_router;
    QTimer *m_serviceTimer = nullptr;
    int m_quietTimeouts = 0;
    bool m_inSerialError = false; // a serial error is being reported
};
