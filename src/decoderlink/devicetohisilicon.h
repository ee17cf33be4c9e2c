#pragma once

#include "zemmsghead.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <functional>

class QTcpSocket;
class QTimer;

// One TCP link to a network decoder box. A request is the 16-byte header and
// a body; sendData writes it and waits for the reply on the calling (GUI)
// thread, processing events while the reply trickles in. Everything the box
// sends is taken off the socket as it arrives and cut into whole replies
// (header and body); a reply that is not the awaited one is skipped whole.
// Only a header that echoes the identifier and operation of a request still
// owed an answer is a reply, and only such a header's length is trusted: a
// reply given up because its rest was late still owns the bytes its header
// announced, and they are skipped as they come, however late, up to the
// first bytes that begin a header echoing a request still owed: a box that
// answers again has ended the broken reply, whatever length it announced.
// Anything else (bytes a wrong length left behind, a header of an unknown
// operation or of nothing sent) is dropped up to the next header that is a
// reply.
//
// While the link is up a heartbeat goes out every 3000 ms. It never waits:
// its reply is judged when it arrives or when its deadline passes, and a
// request made meanwhile waits for that inside its own wait. Three failed
// heartbeats in a row drop the link, and so does a box that closes the
// connection, at once; either says so through disconnectSignal.
class DeviceToHisilicon : public QObject
{
    Q_OBJECT
public:
    // Result codes of sendData besides the box's own `result` byte.
    enum Result {
        ResultSuccess = 1,
        ResultNotConnected = 14,    // socket not connected, or no link at all
        ResultWriteFailed = 16,     // header or body not written whole
        ResultReadFailed = 17,      // reply header or body not read whole
        ResultTimeout = 18,         // no (matching) reply within the reply wait
        ResultBusy = 19,            // another request of this link is still waiting
        ResultBodyLenMismatch = 27, // header bodyLen differs from the body's size
    };

    static constexpr int HeartbeatIntervalMs = 3000;
    static constexpr int MaxMissedHeartbeats = 3;
    // How long the pieces of a reply header or body are collected.
    static constexpr int ReplyPieceWaitMs = 6000;

    // How long a request waits for the first byte of its reply: 3000 ms for
    // the heartbeat, 120000 ms for sub-operation 5 (upgrade end, log search),
    // 6000 ms for everything else.
    static int replyWaitMs(quint8 opType, quint8 subType);

    explicit DeviceToHisilicon(QObject *parent = nullptr);
    ~DeviceToHisilicon() override;

    static constexpr int ConnectWaitMs = 6000;

    // Aborts whatever the socket did, connects and waits up to 6000 ms with
    // events running. On success remembers ip as the device address. Refused
    // (false) while a request or another connect of this link waits.
    bool connectToHost(const QString &ip, quint16 port);

    // One request and its reply; returns a result code (1 on success, the
    // codes of Result, or the box's failure code). Either pointer may be null.
    int sendData(const _ZEM_MSG_HEAD_T &head, const QByteArray &body,
                 _ZEM_MSG_HEAD_T *replyHead = nullptr, QByteArray *replyBody = nullptr);

    // sendData on a link that may be missing: a null link gives 14.
    static int sendData(DeviceToHisilicon *link, const _ZEM_MSG_HEAD_T &head,
                        const QByteArray &body, _ZEM_MSG_HEAD_T *replyHead = nullptr,
                        QByteArray *replyBody = nullptr);

    QString deviceAddress() const { return m_deviceAddress; }
    // Connected and not dropped since.
    bool isLinkUp() const { return m_linkUp; }
    bool isSocketConnected() const;
    bool isBusy() const { return m_busy; }
    bool isConnecting() const { return m_connecting; }
    bool isHeartbeatActive() const;
    // A heartbeat is out and its reply not judged yet.
    bool isHeartbeatPending() const { return m_pending.active && m_pending.heartbeat; }
    int missedHeartbeats() const { return m_missedHeartbeats; }

    // Replaces the reply-wait choice of this link (tests shorten the waits);
    // an empty function restores replyWaitMs.
    using ReplyWaitFunction = std::function<int(quint8 opType, quint8 subType)>;
    void setReplyWaitFunction(ReplyWaitFunction fn) { m_replyWait = std::move(fn); }

public slots:
    void onReadReady();
    void onDisconnect();
    void deviceIsConnected();
    void sendHeadBeat();
    void closeConnect();

signals:
    void disconnectSignal(QString deviceAddress);
    // Something a wait of this link may be waiting for happened (a reply was
    // taken, the heartbeat judged, the socket changed state).
    void progressed(QPrivateSignal);

private:
    // The one request (or heartbeat) whose reply is awaited.
    struct Pending
    {
        bool active = false;
        bool heartbeat = false;
        bool done = false;
        quint64 msgId = 0;
        quint8 opType = 0;
        _ZEM_MSG_HEAD_T reply{};
        QByteArray body;
    };

    int exchange(const _ZEM_MSG_HEAD_T &head, const QByteArray &body, _ZEM_MSG_HEAD_T *replyHead,
                 QByteArray *replyBody);
    // Stamps and writes a request; 0 when written whole, else 16.
    int writeRequest(const _ZEM_MSG_HEAD_T &head, const QByteArray &body, quint64 *msgId);
    int waitMsFor(quint8 opType, quint8 subType) const;
    // Runs events until done() holds or the deadline passes; false then.
    bool waitUntil(const std::function<bool()> &done, const QDeadlineTimer &deadline);
    // Takes whole replies off the front of the receive buffer.
    void takeReplies();
    void onReply(const _ZEM_MSG_HEAD_T &head, const QByteArray &body);
    // A reply whose piece has been under way longer than the piece wait is
    // given up: nobody waits for it any more, but its announced bytes are
    // still its own, and the reply is dropped once they are all in, or as
    // soon as the box begins a reply to a request still owed.
    void giveUpStalledReply();
    // Drops what has come of a reply given up; true once it is over (all its
    // announced bytes in, or the next reply begun), false while more of it
    // may come.
    bool skipGivenUpReply();
    // Says how a given-up reply ended (cut short by the next reply, or
    // whole) and forgets it.
    void endGivenUpReply(bool cutShort);
    void clearGivenUpReply();
    // Whether the reply at the front of the buffer may be the pending
    // request's own: one given up is nobody's, one whose header names
    // another request is not ours, one whose header is still coming may be.
    bool frontMayBeOurs() const;
    // Drops what cannot begin a reply from the front of the receive buffer,
    // up to the first bytes that are (the start of) a header echoing a
    // request still owed an answer.
    void dropUntilReply();
    bool mayStartReply(const char *data, int size) const;
    // Forgets the request a reply answers.
    void settleOwed(const _ZEM_MSG_HEAD_T &head);
    void resetStream();
    void logSkippedReplies(const char *when);
    void onHeartbeatDeadline();
    void judgeHeartbeat(int code);
    void onSocketDisconnected();
    void dropLink();

    QTcpSocket *m_socket = nullptr;
    QString m_deviceAddress;
    QTimer *m_heartbeat = nullptr;
    QTimer *m_heartbeatDeadline = nullptr;
    QMutex *m_mutex = nullptr;
    int m_missedHeartbeats = 0;
    bool m_linkUp = false;
    bool m_busy = false;
    bool m_connecting = false;
    quint64 m_lastMsgId = 0;
    ReplyWaitFunction m_replyWait;

    // Received bytes not yet taken as a whole reply: the start of the next
    // one. The clock runs since its current piece (header, then body) began.
    QByteArray m_rx;
    QElapsedTimer m_pieceClock;
    // The reply at the front of m_rx was given up (see giveUpStalledReply).
    // Once its header is whole it is taken off m_rx and kept here, and
    // m_givenUpLeft counts the body bytes it announced that are still to be
    // dropped; m_givenUpDropped counts its bytes dropped so far.
    bool m_frontGivenUp = false;
    bool m_givenUpHeadTaken = false;
    _ZEM_MSG_HEAD_T m_givenUpHead{};
    int m_givenUpLeft = 0;
    qint64 m_givenUpDropped = 0;
    Pending m_pending;
    // Requests written and not answered yet (identifier and operation),
    // oldest first, at most MaxOwed: the replies the box may still send.
    struct Owed
    {
        quint64 msgId = 0;
        quint8 opType = 0;
    };
    static constexpr int MaxOwed = 64;
    QList<Owed> m_owed;
    // Replies skipped since the last report, and the last of them.
    int m_skipped = 0;
    _ZEM_MSG_HEAD_T m_lastSkipped{};
    // Bytes dropped as no reply since the last report, and the first 16 of
    // them (what the box sent in a header's place).
    qint64 m_dropped = 0;
    QByteArray m_firstDropped;
};

// The links that are logged in, process-wide; the list does not own them.
const QList<DeviceToHisilicon *> &connectedDeviceList();
// Appends link unless it is listed already.
void appendConnectedDevice(DeviceToHisilicon *link);
// Removes every occurrence of link.
void removeConnectedDevice(DeviceToHisilicon *link);
// The listed link whose device address is address, or null.
DeviceToHisilicon *findConnectedDevice(const QString &address);
