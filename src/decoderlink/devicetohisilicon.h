#pragma once

#include "zemmsghead.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <functional>

class QTcpSocket;
class QTimer;

// One TCP link to a network decoder box. A request is the 16-byte header and
// a body; sendData writes it and waits for the reply on the calling (GUI)
// thread, processing events while the reply trickles in. While the link is up
// a heartbeat goes out every 3000 ms; three failed heartbeats in a row drop
// the link, which then says so through disconnectSignal.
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

    // Aborts whatever the socket did, connects and waits up to 6000 ms. On
    // success remembers ip as the device address.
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
    bool isHeartbeatActive() const;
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

private:
    int exchange(const _ZEM_MSG_HEAD_T &head, const QByteArray &body, _ZEM_MSG_HEAD_T *replyHead,
                 QByteArray *replyBody);
    bool waitForBytes(qint64 count, int timeoutMs);
    void dropLink();

    QTcpSocket *m_socket = nullptr;
    QString m_deviceAddress;
    QTimer *m_heartbeat = nullptr;
    QMutex *m_mutex = nullptr;
    int m_missedHeartbeats = 0;
    bool m_linkUp = false;
    bool m_busy = false;
    bool m_heartbeatWaiting = false;
    quint64 m_lastMsgId = 0;
    ReplyWaitFunction m_replyWait;
};

// The links that are logged in, process-wide; the list does not own them.
const QList<DeviceToHisilicon *> &connectedDeviceList();
// Appends link unless it is listed already.
void appendConnectedDevice(DeviceToHisilicon *link);
// Removes every occurrence of link.
void removeConnectedDevice(DeviceToHisilicon *link);
// The listed link whose device address is address, or null.
DeviceToHisilicon *findConnectedDevice(const QString &address);
