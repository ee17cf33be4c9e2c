#include "devicetohisilicon.h"

#include "modalwait.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTimer>

Q_LOGGING_CATEGORY(lcDecoderLink, "orvix.decoderlink")

namespace {
QList<DeviceToHisilicon *> g_connectedDevices;

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(0, deadline.remainingTime()));
}
} // namespace

const QList<DeviceToHisilicon *> &connectedDeviceList()
{
    return g_connectedDevices;
}

void appendConnectedDevice(DeviceToHisilicon *link)
{
    if (link && !g_connectedDevices.contains(link))
        g_connectedDevices.append(link);
}

void removeConnectedDevice(DeviceToHisilicon *link)
{
    g_connectedDevices.removeAll(link);
}

DeviceToHisilicon *findConnectedDevice(const QString &address)
{
    for (DeviceToHisilicon *link : qAsConst(g_connectedDevices)) {
        if (link->deviceAddress() == address)
            return link;
    }
    return nullptr;
}

int DeviceToHisilicon::replyWaitMs(quint8 opType, quint8 subType)
{
    if (opType == ZemMsg::OpHeartbeat)
        return 3000;
    if (subType == 5)
        return 120000;
    return 6000;
}

DeviceToHisilicon::DeviceToHisilicon(QObject *parent)
    : QObject(parent), m_socket(new QTcpSocket(this)), m_heartbeat(new QTimer(this)),
      m_mutex(new QMutex)
{
    connect(m_heartbeat, &QTimer::timeout, this, &DeviceToHisilicon::sendHeadBeat);
    connect(m_socket, &QTcpSocket::readyRead, this, &DeviceToHisilicon::onReadReady);
    connect(m_socket, &QTcpSocket::connected, this, &DeviceToHisilicon::deviceIsConnected);
    // A box that goes away is noticed by the heartbeat, not by disconnected().
}

DeviceToHisilicon::~DeviceToHisilicon()
{
    // A destroyed link must never stay listed.
    removeConnectedDevice(this);
    delete m_mutex;
}

bool DeviceToHisilicon::connectToHost(const QString &ip, quint16 port)
{
    const VortanHelper::ModalWait modal;
    m_socket->abort();
    m_socket->connectToHost(ip, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (!m_socket->waitForConnected(6000)) {
        qCWarning(lcDecoderLink) << "connect to" << ip << port
                                 << "failed:" << m_socket->errorString();
        m_socket->abort();
        return false;
    }
    m_deviceAddress = ip;
    m_linkUp = true;
    // A new connection starts with a clean record.
    m_missedHeartbeats = 0;
    return true;
}

bool DeviceToHisilicon::isSocketConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool DeviceToHisilicon::isHeartbeatActive() const
{
    return m_heartbeat->isActive();
}

int DeviceToHisilicon::sendData(DeviceToHisilicon *link, const _ZEM_MSG_HEAD_T &head,
                                const QByteArray &body, _ZEM_MSG_HEAD_T *replyHead,
                                QByteArray *replyBody)
{
    if (!link) {
        qCWarning(lcDecoderLink) << "request" << head.opType << head.subType
                                 << "without a decoder link";
        return ResultNotConnected;
    }
    return link->sendData(head, body, replyHead, replyBody);
}

int DeviceToHisilicon::sendData(const _ZEM_MSG_HEAD_T &head, const QByteArray &body,
                                _ZEM_MSG_HEAD_T *replyHead, QByteArray *replyBody)
{
    if (body.size() != int(head.bodyLen))
        return ResultBodyLenMismatch;
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return ResultNotConnected;
    if (m_busy) {
        // Waits process events, so a slot may try to send while a request of
        // this link waits; its reply would be taken by the wrong caller.
        qCWarning(lcDecoderLink) << "request" << head.opType << head.subType
                                 << "refused: another request is waiting, code" << ResultBusy;
        return ResultBusy;
    }

    m_busy = true;
    m_heartbeatWaiting = head.opType == ZemMsg::OpHeartbeat;
    // A request holds the operator back for as long as it waits.
    const VortanHelper::ModalWait modal(!m_heartbeatWaiting);
    m_heartbeat->stop();
    const int code = exchange(head, body, replyHead, replyBody);
    m_busy = false;
    m_heartbeatWaiting = false;
    // A link dropped while the request waited stays quiet.
    if (m_linkUp)
        m_heartbeat->start(HeartbeatIntervalMs);
    return code;
}

int DeviceToHisilicon::exchange(const _ZEM_MSG_HEAD_T &head, const QByteArray &body,
                                _ZEM_MSG_HEAD_T *replyHead, QByteArray *replyBody)
{
    // Whatever is left from an earlier request (a late reply, the rest of a
    // broken one) must not be read as this request's reply.
    m_socket->waitForReadyRead(0);
    if (m_socket->bytesAvailable() > 0) {
        qCDebug(lcDecoderLink) << "discarding" << m_socket->bytesAvailable() << "stale bytes";
        m_socket->readAll();
    }

    _ZEM_MSG_HEAD_T request = head;
    // Identifiers are the time in ms, kept strictly rising so that two
    // requests within one millisecond cannot take each other's reply.
    m_lastMsgId = qMax<quint64>(quint64(QDateTime::currentMSecsSinceEpoch()), m_lastMsgId + 1);
    request.msgId = m_lastMsgId;

    if (m_socket->write(ZemMsg::encodeHead(request)) != ZemMsg::HeadSize) {
        qCWarning(lcDecoderLink) << "send data-head fail:" << m_socket->errorString();
        return ResultWriteFailed;
    }
    if (request.bodyLen > 0 && m_socket->write(body) != qint64(request.bodyLen)) {
        qCWarning(lcDecoderLink) << "send data-body fail:" << m_socket->errorString();
        return ResultWriteFailed;
    }
    m_socket->flush();

    const int waitMs = m_replyWait ? m_replyWait(request.opType, request.subType)
                                   : replyWaitMs(request.opType, request.subType);
    const QDeadlineTimer deadline(waitMs);
    // Replies that are not this request's answer (late ones, foreign ones)
    // are skipped; a box that floods them is told once, when the request ends.
    struct SkippedReplies
    {
        const _ZEM_MSG_HEAD_T &request;
        int count = 0;
        _ZEM_MSG_HEAD_T last{};
        ~SkippedReplies()
        {
            if (count > 0)
                qCWarning(lcDecoderLink)
                    << "ignored" << count << "replies to request" << request.opType
                    << request.subType << "id" << request.msgId << "(last: op" << last.opType
                    << "sub" << last.subType << "id" << last.msgId << ")";
        }
    } skipped{request};
    for (;;) {
        // The first byte is awaited like the rest: events keep running (the
        // window stays alive, timers fire), while the busy flag keeps every
        // other request of this link out.
        if (m_socket->bytesAvailable() == 0 && !waitForBytes(1, remainingMs(deadline))) {
            qCWarning(lcDecoderLink) << "recv data-return timeout";
            return ResultTimeout;
        }
        if (!waitForBytes(ZemMsg::HeadSize, ReplyPieceWaitMs)) {
            qCWarning(lcDecoderLink) << "recv data-return-head fail";
            return ResultReadFailed;
        }
        _ZEM_MSG_HEAD_T reply;
        ZemMsg::decodeHead(m_socket->read(ZemMsg::HeadSize), &reply);

        const bool matches = reply.opType == request.opType && reply.msgId == request.msgId;
        const bool withBody = matches && reply.result == ZemMsg::ResultOk;
        if (reply.bodyLen > 0 && !withBody) {
            // Consume the body of a reply we do not take, so the next header
            // is read where it starts.
            if (!waitForBytes(reply.bodyLen, ReplyPieceWaitMs)) {
                qCWarning(lcDecoderLink) << "recv data-return-body fail";
                return ResultReadFailed;
            }
            m_socket->read(reply.bodyLen);
        }
        if (!matches) {
            ++skipped.count;
            skipped.last = reply;
            if (remainingMs(deadline) == 0) {
                qCWarning(lcDecoderLink) << "recv data-return timeout";
                return ResultTimeout;
            }
            continue;
        }

        if (replyHead)
            *replyHead = reply;
        if (!withBody || reply.bodyLen == 0)
            return reply.result;

        if (!waitForBytes(reply.bodyLen, ReplyPieceWaitMs)) {
            qCWarning(lcDecoderLink) << "recv data-return-body fail";
            return ResultReadFailed;
        }
        const QByteArray replyBytes = m_socket->read(reply.bodyLen);
        if (replyBody)
            *replyBody = replyBytes;
        return ResultSuccess;
    }
}

bool DeviceToHisilicon::waitForBytes(qint64 count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_socket->bytesAvailable() < count) {
        const int left = remainingMs(deadline);
        if (left == 0 || m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
        // Keep the interface alive while the rest arrives: run every event,
        // at most 100 ms at a time.
        QEventLoop loop;
        QTimer slice;
        slice.setSingleShot(true);
        connect(&slice, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(m_socket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
        connect(m_socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        slice.start(qMin(left, 100));
        // A heartbeat runs without the busy mask: the operator's clicks wait
        // until it ends rather than start a request this link would refuse.
        loop.exec(m_heartbeatWaiting ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    }
    return true;
}

void DeviceToHisilicon::onReadReady()
{
    // Every reply is read inside sendData.
}

void DeviceToHisilicon::onDisconnect()
{
    m_heartbeat->stop();
    if (!m_linkUp)
        return;
    m_linkUp = false;
    removeConnectedDevice(this);
    emit disconnectSignal(m_deviceAddress);
}

void DeviceToHisilicon::deviceIsConnected()
{
    m_heartbeat->start(HeartbeatIntervalMs);
}

void DeviceToHisilicon::sendHeadBeat()
{
    if (m_busy) {
        // The running request restarts the timer when it ends.
        return;
    }
    m_heartbeat->stop();
    const int code = sendData(ZemMsg::makeRequestHead(ZemMsg::OpHeartbeat, 0), QByteArray());
    if (code == ResultSuccess) {
        // Only misses in a row count: a box that answers again is healthy.
        m_missedHeartbeats = 0;
        m_heartbeat->start(HeartbeatIntervalMs);
        return;
    }
    ++m_missedHeartbeats;
    qCWarning(lcDecoderLink) << "heartbeat to" << m_deviceAddress << "failed with" << code << "("
                             << m_missedHeartbeats << "missed)";
    if (m_missedHeartbeats < MaxMissedHeartbeats) {
        m_heartbeat->start(HeartbeatIntervalMs);
        return;
    }
    // The drop follows the link's own state: a box that closed the
    // connection is dropped (and unlisted) as well.
    if (m_linkUp)
        dropLink();
    m_heartbeat->stop();
    m_missedHeartbeats = 0;
}

void DeviceToHisilicon::closeConnect()
{
    if (m_linkUp)
        dropLink();
}

void DeviceToHisilicon::dropLink()
{
    m_linkUp = false;
    m_socket->close();
    m_heartbeat->stop();
    removeConnectedDevice(this);
    emit disconnectSignal(m_deviceAddress);
}
