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

    bool sendData(const QString &command, QString &reply, QByteArray &replyBytes, bool waitReply,
                  bool latin1);
    bool sendData(const QString &command, QString &reply, bool waitReply);
    bool sendData(const QString &command, bool waitReply, bool latin1 = false);
    bool sendEdidData(const QByteArray &data, QString &reply, QByteArray &replyBytes,
                      bool waitReply, bool latin1);
    bool sendEdidData(const QByteArray &data, bool waitReply, bool latin1 = false);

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
    // included. While a waiting send lets the device finish its reply, a
    // report line is not the device answering: it stays in the reply, but
    // neither the quiet time nor the longest pause counts it, so another
    // console switching on the same matrix cannot hold a reply open. Unset,
    // every line is the device answering. Raw replies are never classified.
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
                  bool textForm);

    // What a waiting send gathers from the moment its command is written.
    struct Intake
    {
        bool raw = false;        // "/V" address forms and read mode 1: bytes as they come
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
    // The rest of an EDID block whose read ended at its deadline while the
    // block was still arriving: it is dropped as it comes, up to the length
    // the block announces, or until the device has been quiet for the settle
    // time. It never joins the next reply.
    struct BlockTail
    {
        bool active = false;
        QByteArray seen;     // the block so far (read and tail)
        qint64 dropped = 0;  // tail bytes dropped
        QElapsedTimer quiet; // since the last byte of the block
    };
    // Reads everything the device holds and hands it to the waiting send, or
    // cuts it into unsolicited lines.
    void pull(QIODevice *device);
    void take(const char *data, int size);
    // Drops what belongs to an unfinished EDID block; returns how many bytes
    // of data it took.
    int takeBlockTail(const char *data, int size);
    void endBlockTail();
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
    QByteArray m_line;          // the line being received, without its end yet
    bool m_lineTooLong = false; // the line ran over the cap
    bool m_lineEarly = false;   // it began before the waiting command was written
    QList<QByteArray> m_unsolicited; // whole lines nobody asked for, not yet handed on
    Intake *m_intake = nullptr;      // the waiting send's, while it gathers
    BlockTail m_blockTail;
    ReportLineFilter m_reportFilter;
    bool m_inSerialError = false;    // a serial error is being reported
};
