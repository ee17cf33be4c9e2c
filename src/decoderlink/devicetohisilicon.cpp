#include "devicetohisilicon.h"

#include "modalwait.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>
#include <cstring>

Q_LOGGING_CATEGORY(lcDecoderLink, "orvix.decoderlink")

namespace {
QList<DeviceToHisilicon *> g_connectedDevices;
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
      m_heartbeatDeadline(new QTimer(this)), m_mutex(new QMutex)
{
    m_heartbeatDeadline->setSingleShot(true);
    // The deadline is a promise to the box: never judged early.
    m_heartbeatDeadline->setTimerType(Qt::PreciseTimer);
    connect(m_heartbeat, &QTimer::timeout, this, &DeviceToHisilicon::sendHeadBeat);
    connect(m_heartbeatDeadline, &QTimer::timeout, this, &DeviceToHisilicon::onHeartbeatDeadline);
    connect(m_socket, &QTcpSocket::readyRead, this, &DeviceToHisilicon::onReadReady);
    connect(m_socket, &QTcpSocket::connected, this, &DeviceToHisilicon::deviceIsConnected);
    // A box that closes the connection is gone: the link drops at once
    // rather than after three missed heartbeats.
    connect(m_socket, &QTcpSocket::disconnected, this, &DeviceToHisilicon::onSocketDisconnected);
    connect(m_socket, &QAbstractSocket::stateChanged, this, [this] { emit progressed({}); });
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] { emit progressed({}); });
    m_pieceClock.start();
}

DeviceToHisilicon::~DeviceToHisilicon()
{
    // A destroyed link must never stay listed.
    removeConnectedDevice(this);
    // Closing the socket below must not reach a half-destroyed link.
    disconnect(m_socket, nullptr, this, nullptr);
    delete m_mutex;
}

bool DeviceToHisilicon::connectToHost(const QString &ip, quint16 port)
{
    if (m_busy || m_connecting) {
        // Its wait runs events: a second connect would abort the first one's
        // socket under it.
        qCWarning(lcDecoderLink) << "connect to" << ip << port
                                 << "refused: the link is waiting already";
        return false;
    }
    // A connection this link still holds is given up first, and said so.
    if (m_linkUp)
        dropLink();
    // The operator is held back for as long as the box is sought.
    const VortanHelper::ModalWait modal;
    m_socket->abort();
    resetStream();
    m_connecting = true;
    m_socket->connectToHost(ip, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    // Events keep running while the box is sought: the window paints, and a
    // box that never answers costs the wait, not a frozen console.
    const QDeadlineTimer deadline(ConnectWaitMs);
    const bool connected = waitUntil(
                               [this] {
                                   return m_socket->state() != QAbstractSocket::HostLookupState &&
                                          m_socket->state() != QAbstractSocket::ConnectingState;
                               },
                               deadline) &&
                           m_socket->state() == QAbstractSocket::ConnectedState;
    m_connecting = false;
    if (!connected) {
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

int DeviceToHisilicon::waitMsFor(quint8 opType, quint8 subType) const
{
    return m_replyWait ? m_replyWait(opType, subType) : replyWaitMs(opType, subType);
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
    // A request holds the operator back for as long as it waits.
    const VortanHelper::ModalWait modal;
    m_heartbeat->stop();
    int code;
    if (isHeartbeatPending()) {
        // The heartbeat out now is judged first (by its reply or its
        // deadline), inside this request's wait.
        const int heartbeatWait = waitMsFor(ZemMsg::OpHeartbeat, 0);
        if (!waitUntil([this] { return !isHeartbeatPending(); },
                       QDeadlineTimer(qMax(0, heartbeatWait) + 1000)))
            onHeartbeatDeadline();
    }
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        code = ResultNotConnected; // the heartbeat found the box gone
    else
        code = exchange(head, body, replyHead, replyBody);
    m_busy = false;
    // A link dropped while the request waited stays quiet.
    if (m_linkUp)
        m_heartbeat->start(HeartbeatIntervalMs);
    return code;
}

int DeviceToHisilicon::writeRequest(const _ZEM_MSG_HEAD_T &head, const QByteArray &body,
                                    quint64 *msgId)
{
    _ZEM_MSG_HEAD_T request = head;
    // Identifiers are the time in ms, kept strictly rising so that two
    // requests within one millisecond cannot take each other's reply.
    m_lastMsgId = qMax<quint64>(quint64(QDateTime::currentMSecsSinceEpoch()), m_lastMsgId + 1);
    request.msgId = m_lastMsgId;
    *msgId = request.msgId;

    if (m_socket->write(ZemMsg::encodeHead(request)) != ZemMsg::HeadSize) {
        qCWarning(lcDecoderLink) << "send data-head fail:" << m_socket->errorString();
        return ResultWriteFailed;
    }
    if (request.bodyLen > 0 && m_socket->write(body) != qint64(request.bodyLen)) {
        qCWarning(lcDecoderLink) << "send data-body fail:" << m_socket->errorString();
        return ResultWriteFailed;
    }
    m_socket->flush();
    m_owed.append({request.msgId, request.opType});
    if (m_owed.size() > MaxOwed)
        m_owed.removeFirst();
    return 0;
}

int DeviceToHisilicon::exchange(const _ZEM_MSG_HEAD_T &head, const QByteArray &body,
                                _ZEM_MSG_HEAD_T *replyHead, QByteArray *replyBody)
{
    // Whatever the box sent before this request is its answer to an earlier
    // one: it has been (or is being) skipped reply by reply, never by a
    // count of bytes that could cut one in half.
    onReadReady();
    giveUpStalledReply();
    logSkippedReplies("before request");

    Pending pending;
    if (const int failed = writeRequest(head, body, &pending.msgId))
        return failed;
    pending.active = true;
    pending.opType = head.opType;
    m_pending = pending;

    const QDeadlineTimer firstByte(waitMsFor(head.opType, head.subType));
    int code = ResultTimeout;
    for (;;) {
        if (m_pending.done) {
            code = m_pending.reply.result;
            if (replyHead)
                *replyHead = m_pending.reply;
            if (code == ZemMsg::ResultOk && m_pending.reply.bodyLen > 0 && replyBody)
                *replyBody = m_pending.body;
            break;
        }
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            qCWarning(lcDecoderLink) << "recv data-return timeout: the box went away";
            break;
        }
        // A reply under way has each of its pieces (header, body) within the
        // piece wait. Ours failing that fails the request; another one's
        // (an earlier request's late answer) is given up and the wait goes on.
        if (!m_rx.isEmpty() && !m_frontGivenUp && m_pieceClock.hasExpired(ReplyPieceWaitMs)) {
            const bool ours = frontMayBeOurs();
            if (ours)
                qCWarning(lcDecoderLink)
                    << (m_rx.size() < ZemMsg::HeadSize ? "recv data-return-head fail"
                                                       : "recv data-return-body fail");
            giveUpStalledReply();
            if (ours) {
                code = ResultReadFailed;
                break;
            }
        }
        // No reply has begun, or the one coming is not ours: once the reply
        // wait is over, nothing more is awaited.
        const bool oursUnderWay = !m_rx.isEmpty() && frontMayBeOurs();
        if (!oursUnderWay && firstByte.hasExpired()) {
            qCWarning(lcDecoderLink) << "recv data-return timeout";
            break;
        }
        QDeadlineTimer slice(100);
        if (!oursUnderWay && firstByte.remainingTime() < slice.remainingTime())
            slice = firstByte;
        waitUntil([this] { return m_pending.done; }, slice);
    }
    m_pending = Pending();
    logSkippedReplies("waiting for the reply");
    return code;
}

bool DeviceToHisilicon::waitUntil(const std::function<bool()> &done, const QDeadlineTimer &deadline)
{
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Keep the interface alive while the box is awaited: run every event,
        // at most 100 ms at a time, and look again as soon as the link moves.
        QEventLoop loop;
        QTimer slice;
        slice.setSingleShot(true);
        connect(&slice, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &DeviceToHisilicon::progressed, &loop, &QEventLoop::quit);
        const qint64 left = deadline.isForever() ? 100 : deadline.remainingTime();
        slice.start(int(qBound<qint64>(0, left, 100)));
        loop.exec(QEventLoop::AllEvents);
    }
    return true;
}

void DeviceToHisilicon::onReadReady()
{
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    if (m_rx.isEmpty())
        m_pieceClock.start(); // a new reply begins
    const bool hadHeader = m_rx.size() >= ZemMsg::HeadSize;
    m_rx.append(bytes);
    if (!hadHeader && m_rx.size() >= ZemMsg::HeadSize)
        m_pieceClock.start(); // its body begins
    takeReplies();
}

void DeviceToHisilicon::takeReplies()
{
    bool took = false;
    for (;;) {
        // The rest of a reply given up earlier is its own, up to its announced
        // length or the next reply, whichever comes first.
        if (m_frontGivenUp && !skipGivenUpReply())
            break;
        dropUntilReply();
        if (m_rx.size() < ZemMsg::HeadSize)
            break;
        _ZEM_MSG_HEAD_T head;
        ZemMsg::decodeHead(m_rx, &head);
        const int size = ZemMsg::HeadSize + int(head.bodyLen);
        if (m_rx.size() < size)
            break;
        const QByteArray body = m_rx.mid(ZemMsg::HeadSize, head.bodyLen);
        m_rx.remove(0, size);
        // What follows is the next reply, begun now.
        m_pieceClock.start();
        settleOwed(head);
        onReply(head, body);
        took = true;
    }
    if (took)
        emit progressed({});
}

void DeviceToHisilicon::onReply(const _ZEM_MSG_HEAD_T &head, const QByteArray &body)
{
    if (m_pending.active && !m_pending.done && head.opType == m_pending.opType &&
        head.msgId == m_pending.msgId) {
        if (m_pending.heartbeat) {
            m_pending = Pending();
            m_heartbeatDeadline->stop();
            judgeHeartbeat(head.result);
            return;
        }
        m_pending.done = true;
        m_pending.reply = head;
        // The body is taken only from a successful reply.
        if (head.result == ZemMsg::ResultOk)
            m_pending.body = body;
        return;
    }
    // A late answer to an earlier request, or one that is nobody's.
    ++m_skipped;
    m_lastSkipped = head;
}

void DeviceToHisilicon::giveUpStalledReply()
{
    // A piece (header or body) gets the piece wait to arrive whole, as the
    // reply a request awaits does; one that took longer is given up. Its
    // bytes stay its own: the header announced how many, and they are
    // dropped whenever they come, unless the box begins another reply first.
    if (m_rx.isEmpty() || m_frontGivenUp || !m_pieceClock.hasExpired(ReplyPieceWaitMs))
        return;
    m_frontGivenUp = true;
    m_givenUpDropped = 0;
    if (m_rx.size() < ZemMsg::HeadSize) {
        qCWarning(lcDecoderLink) << "gave up a reply whose header stopped after" << m_rx.size()
                                 << "bytes; its rest is skipped when it comes";
    } else {
        // Its header is whole: the request it answers has had its answer,
        // and what follows is body up to the announced length.
        ZemMsg::decodeHead(m_rx, &m_givenUpHead);
        qCWarning(lcDecoderLink) << "gave up a reply (op" << m_givenUpHead.opType << "sub"
                                 << m_givenUpHead.subType << ") after"
                                 << m_rx.size() - ZemMsg::HeadSize << "of" << m_givenUpHead.bodyLen
                                 << "body bytes; its rest is skipped when it comes";
        settleOwed(m_givenUpHead);
        m_givenUpHeadTaken = true;
        m_givenUpLeft = m_givenUpHead.bodyLen;
        m_givenUpDropped = ZemMsg::HeadSize;
        m_rx.remove(0, ZemMsg::HeadSize);
    }
    // What came behind it may already be the next reply.
    takeReplies();
}

bool DeviceToHisilicon::skipGivenUpReply()
{
    // The identifier and the operation: the bytes a reply echoes. Only a
    // whole echo of a request still owed ends the given-up reply early; the
    // start of one at the end of what has come is waited for.
    constexpr int EchoSize = 9;
    if (!m_givenUpHeadTaken) {
        // Its header stopped part-way: the next reply may begin inside it.
        const int span = qMin(m_rx.size(), ZemMsg::HeadSize);
        for (int at = 1; at < span; ++at) {
            if (!mayStartReply(m_rx.constData() + at, m_rx.size() - at))
                continue;
            if (m_rx.size() - at < EchoSize)
                return false;
            m_givenUpDropped += at;
            m_rx.remove(0, at);
            endGivenUpReply(true);
            return true;
        }
        if (m_rx.size() < ZemMsg::HeadSize)
            return false;
        ZemMsg::decodeHead(m_rx, &m_givenUpHead);
        settleOwed(m_givenUpHead);
        m_givenUpHeadTaken = true;
        m_givenUpLeft = m_givenUpHead.bodyLen;
        m_givenUpDropped += ZemMsg::HeadSize;
        m_rx.remove(0, ZemMsg::HeadSize);
    }
    const int span = qMin(m_rx.size(), m_givenUpLeft);
    int at = 0;
    while (at < span && !mayStartReply(m_rx.constData() + at, m_rx.size() - at))
        ++at;
    m_rx.remove(0, at);
    m_givenUpLeft -= at;
    m_givenUpDropped += at;
    if (at < span) {
        if (m_rx.size() < EchoSize)
            return false;
        endGivenUpReply(true);
        return true;
    }
    if (m_givenUpLeft > 0)
        return false;
    endGivenUpReply(false);
    return true;
}

void DeviceToHisilicon::endGivenUpReply(bool cutShort)
{
    if (!cutShort) {
        qCWarning(lcDecoderLink) << "dropped a reply given up earlier, now whole (op"
                                 << m_givenUpHead.opType << "sub" << m_givenUpHead.subType << "id"
                                 << m_givenUpHead.msgId << "," << m_givenUpHead.bodyLen
                                 << "body bytes)";
    } else if (m_givenUpHeadTaken) {
        qCWarning(lcDecoderLink) << "a reply given up earlier (op" << m_givenUpHead.opType << "sub"
                                 << m_givenUpHead.subType << "id" << m_givenUpHead.msgId << ","
                                 << m_givenUpHead.bodyLen
                                 << "body bytes announced) was cut short after" << m_givenUpDropped
                                 << "bytes: the box answered again before the rest came";
    } else {
        qCWarning(lcDecoderLink) << "a reply given up earlier was cut short after"
                                 << m_givenUpDropped
                                 << "bytes, inside its header: the box answered again";
    }
    clearGivenUpReply();
    // What is left begins the next reply, begun now.
    m_pieceClock.start();
}

void DeviceToHisilicon::clearGivenUpReply()
{
    m_frontGivenUp = false;
    m_givenUpHeadTaken = false;
    m_givenUpHead = _ZEM_MSG_HEAD_T();
    m_givenUpLeft = 0;
    m_givenUpDropped = 0;
}

bool DeviceToHisilicon::mayStartReply(const char *data, int size) const
{
    // The identifier (8 bytes, little-endian) and the operation are what a
    // reply echoes; the rest of a header may hold anything.
    uchar echo[9];
    const size_t compared = size_t(qMin(size, int(sizeof echo)));
    for (const Owed &owed : m_owed) {
        qToLittleEndian<quint64>(owed.msgId, echo);
        echo[8] = owed.opType;
        if (memcmp(data, echo, compared) == 0)
            return true;
    }
    return false;
}

void DeviceToHisilicon::dropUntilReply()
{
    int start = 0;
    while (start < m_rx.size() && !mayStartReply(m_rx.constData() + start, m_rx.size() - start))
        ++start;
    if (start == 0)
        return;
    if (m_dropped == 0)
        m_firstDropped = m_rx.left(ZemMsg::HeadSize);
    m_dropped += start;
    m_rx.remove(0, start);
    // What is left, if anything, is a reply begun now.
    m_pieceClock.start();
}

void DeviceToHisilicon::settleOwed(const _ZEM_MSG_HEAD_T &head)
{
    for (int i = 0; i < m_owed.size(); ++i) {
        if (m_owed.at(i).msgId == head.msgId && m_owed.at(i).opType == head.opType) {
            m_owed.removeAt(i);
            return;
        }
    }
}

bool DeviceToHisilicon::frontMayBeOurs() const
{
    if (m_rx.isEmpty() || m_frontGivenUp)
        return false;
    if (m_rx.size() < ZemMsg::HeadSize) {
        // Ours only once it echoes our identifier and operation whole: a few
        // bytes left at the end of a stray reply may look like their start.
        constexpr int echoBytes = 9;
        if (m_rx.size() < echoBytes)
            return false;
        uchar echo[echoBytes];
        qToLittleEndian<quint64>(m_pending.msgId, echo);
        echo[8] = m_pending.opType;
        return memcmp(m_rx.constData(), echo, echoBytes) == 0;
    }
    _ZEM_MSG_HEAD_T coming;
    ZemMsg::decodeHead(m_rx, &coming);
    return coming.opType == m_pending.opType && coming.msgId == m_pending.msgId;
}

void DeviceToHisilicon::resetStream()
{
    m_rx.clear();
    clearGivenUpReply();
    m_pending = Pending();
    m_heartbeatDeadline->stop();
    m_owed.clear();
    m_skipped = 0;
    m_dropped = 0;
}

void DeviceToHisilicon::logSkippedReplies(const char *when)
{
    // A box that floods them is told once per request, not once per reply.
    if (m_skipped > 0) {
        qCWarning(lcDecoderLink) << "ignored" << m_skipped << "replies" << when << "(last: op"
                                 << m_lastSkipped.opType << "sub" << m_lastSkipped.subType << "id"
                                 << m_lastSkipped.msgId << ")";
        m_skipped = 0;
    }
    if (m_dropped > 0) {
        qCWarning(lcDecoderLink).nospace()
            << "dropped " << m_dropped << " bytes " << when
            << " that are not a reply to any request (left by a wrong body length, or a "
               "header of an unknown operation or identifier); they began with "
            << m_firstDropped.toHex(' ').constData();
        m_dropped = 0;
        m_firstDropped.clear();
    }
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

void DeviceToHisilicon::onSocketDisconnected()
{
    if (m_pending.active && m_pending.heartbeat) {
        m_pending = Pending();
        m_heartbeatDeadline->stop();
    }
    emit progressed({});
    if (m_linkUp) {
        qCWarning(lcDecoderLink) << "decoder box" << m_deviceAddress << "closed the connection";
        dropLink();
    }
}

void DeviceToHisilicon::deviceIsConnected()
{
    m_heartbeat->start(HeartbeatIntervalMs);
}

void DeviceToHisilicon::sendHeadBeat()
{
    if (m_busy || m_pending.active) {
        // The running request (or heartbeat) restarts the timer when it ends.
        return;
    }
    m_heartbeat->stop();
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        judgeHeartbeat(ResultNotConnected);
        return;
    }
    giveUpStalledReply();
    Pending pending;
    if (writeRequest(ZemMsg::makeRequestHead(ZemMsg::OpHeartbeat, 0), QByteArray(),
                     &pending.msgId) != 0) {
        judgeHeartbeat(ResultWriteFailed);
        return;
    }
    // No wait here: the reply is judged when it comes, or at the deadline.
    pending.active = true;
    pending.heartbeat = true;
    pending.opType = ZemMsg::OpHeartbeat;
    m_pending = pending;
    m_heartbeatDeadline->start(waitMsFor(ZemMsg::OpHeartbeat, 0));
}

void DeviceToHisilicon::onHeartbeatDeadline()
{
    if (!isHeartbeatPending())
        return;
    m_pending = Pending();
    qCWarning(lcDecoderLink) << "recv data-return timeout";
    judgeHeartbeat(ResultTimeout);
}

void DeviceToHisilicon::judgeHeartbeat(int code)
{
    emit progressed({});
    if (!m_busy)
        logSkippedReplies("around a heartbeat");
    // A request waiting for this judgement restarts the timer when it ends.
    const bool resume = !m_busy;
    if (code == ResultSuccess) {
        // Only misses in a row count: a box that answers again is healthy.
        m_missedHeartbeats = 0;
        if (resume && m_linkUp)
            m_heartbeat->start(HeartbeatIntervalMs);
        return;
    }
    ++m_missedHeartbeats;
    qCWarning(lcDecoderLink) << "heartbeat to" << m_deviceAddress << "failed with" << code << "("
                             << m_missedHeartbeats << "missed)";
    if (m_missedHeartbeats < MaxMissedHeartbeats) {
        if (resume && m_linkUp)
            m_heartbeat->start(HeartbeatIntervalMs);
        return;
    }
    // The drop follows the link's own state: a link dropped already stays
    // as it is.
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
    m_heartbeat->stop();
    m_heartbeatDeadline->stop();
    if (m_pending.heartbeat)
        m_pending = Pending();
    m_socket->close();
    m_rx.clear();
    clearGivenUpReply();
    m_owed.clear();
    removeConnectedDevice(this);
    emit disconnectSignal(m_deviceAddress);
}
