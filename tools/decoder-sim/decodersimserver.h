#pragma once

#include "decoderbox.h"
#include "zemmsghead.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>

class QTcpServer;
class QTimer;
class QTcpSocket;

// Serves one DecoderBox on TCP: it reads 16-byte headers plus bodies off each
// connection, hands every request to the box and writes back its reply, as
// the failure plan lets it. Failures are scripted by name and may be chosen
// per operation.
//
// Socket work happens in the thread the server lives in; the failure plan and
// the box are guarded, so every public function other than listen() may be
// called from any thread.
class DecoderSimServer : public QObject
{
    Q_OBJECT
public:
    // What a scripted failure does to the reply of a matching request.
    enum class FailureMode {
        ResultCode,         // "result-code": reply with `result` = arg and no body; nothing done
        ResultCodeWithBody, // "result-code-with-body": reply `result` = arg, normal body attached
        Delay,              // "delay": send the normal reply arg ms late
        NoReply,            // "no-reply": take the request, never answer
        WrongId,            // "wrong-id": answer with msgId + 1
        WrongOp,            // "wrong-op": answer with a different opType
        StaleFirst,  // "stale-first": arg unrelated replies (old id, with body; one when arg is
                     // 0) first, then the real one
        SplitReply,  // "split-reply": send the reply in pieces of arg bytes, 100 ms apart
        Close,       // "close": close the connection instead of answering
        LateSplit,   // "late-split": send the reply arg ms late in 1024-byte pieces 50 ms apart
        PausedReply, // "paused-reply": first half of the reply at once, the rest arg ms later
        Unparseable, // "unparseable": result 1, a body whose field runs past its end
        GbkNames,    // "gbk-names": the reply's group and camera names in GBK (GB18030), not UTF-8
        GbkTexts,    // "gbk-texts": as gbk-names, and the cameras' addresses, user names,
                     // passwords and stream addresses as well
        LengthZero, // "length-zero": bodyLen 0, the body sent anyway (arg > 0: arg bytes of it/'x')
    };

    struct Failure
    {
        FailureMode mode = FailureMode::ResultCode;
        int arg = 0;      // code, ms or piece size depending on mode
        int opType = -1;  // -1: any operation
        int subType = -1; // -1: any sub-operation
        int count = 1;    // how many requests it hits; -1 for every one
    };

    // Rule text: mode[:arg][@op/sub|@op|@heartbeat][*count|*all], e.g.
    // "result-code:7@3/1", "no-reply@heartbeat*2", "delay:500*all".
    static bool parseFailure(const QString &text, Failure *failure, QString *error = nullptr);
    static QString failureModeName(FailureMode mode);

    explicit DecoderSimServer(QObject *parent = nullptr);
    ~DecoderSimServer() override;

    // Listens on address:port (0 = chosen by the system); call in the
    // server's own thread.
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 serverPort() const;

    void addFailure(const Failure &failure);
    void clearFailures();

    // Whether restart, factory reset and a successful upgrade close the
    // connection shortly after their reply, as a restarting box does.
    void setDropOnRestart(bool drop) { m_dropOnRestart = drop; }

    // The box behind the connections: its state and what it has seen.
    DecoderBox *box() { return &m_box; }
    const DecoderBox *box() const { return &m_box; }

signals:
    void requestReceived(quint8 opType, quint8 subType);

private:
    using Reply = DecoderBox::Reply;

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void handleRequest(QTcpSocket *socket, const _ZEM_MSG_HEAD_T &head, const QByteArray &body);
    bool takeFailure(const _ZEM_MSG_HEAD_T &head, Failure *failure);
    void sendReply(QTcpSocket *socket, const Reply &reply);
    void sendSplit(QTcpSocket *socket, const QByteArray &bytes, int pieceSize, int firstMs = 0,
                   int gapMs = 100);
    // Writes bytes after delayMs, but never before what is queued for the
    // connection already: one reply goes out whole before the next begins.
    void writeQueued(QTcpSocket *socket, const QByteArray &bytes, int delayMs);

    DecoderBox m_box;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    // Writes each connection still has to make, in order, with the time (on
    // m_clock) each is due; a timer per connection sends what is due.
    struct QueuedWrite
    {
        qint64 due = 0;
        QByteArray bytes;
    };
    void sendDue(QTcpSocket *socket);
    QHash<QTcpSocket *, QList<QueuedWrite>> m_queued;
    QHash<QTcpSocket *, QTimer *> m_queueTimers;
    QElapsedTimer m_clock;

    mutable QMutex m_failureMutex;
    QList<Failure> m_failures;
    std::atomic<bool> m_dropOnRestart{true};
};
