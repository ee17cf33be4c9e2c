/*
 * Serves a simulated decoder box over TCP and bends its replies according to scripted failure
 * rules. Incoming bytes are buffered per socket and cut into header-plus-body requests. Each
 * request is recorded and answered by the DecoderBox, and the first matching Failure in the plan
 * decides how that answer is altered, delayed or withheld. Every outgoing write passes through
 * writeQueued, which keeps a per-socket queue ordered by due time on m_clock, so delayed pieces
 * never overtake earlier ones. A disconnect drops the socket's buffer, queue and timer entry.
 */
#include "decodersimserver.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextCodec>
#include <QTimer>

Q_LOGGING_CATEGORY(lcDecoderSim, "orvix.decodersim")

using namespace com::zem::protobuf;

namespace {

// Delay between a restart's reply and the box going away.
constexpr int kRestartDropMs = 200;

struct ModeName
{
    DecoderSimServer::FailureMode mode;
    const char *name;
};

// Lookup table in both directions: parseFailure takes the last entry whose name matches and
// failureModeName the first whose mode matches, so each name and mode should appear once.
const ModeName kModeNames[] = {
    {DecoderSimServer::FailureMode::ResultCode, "result-code"},
    {DecoderSimServer::FailureMode::ResultCodeWithBody, "result-code-with-body"},
    {DecoderSimServer::FailureMode::Delay, "delay"},
    {DecoderSimServer::FailureMode::NoReply, "no-reply"},
    {DecoderSimServer::FailureMode::WrongId, "wrong-id"},
    {DecoderSimServer::FailureMode::WrongOp, "wrong-op"},
    {DecoderSimServer::FailureMode::StaleFirst, "stale-first"},
    {DecoderSimServer::FailureMode::SplitReply, "split-reply"},
    {DecoderSimServer::FailureMode::Close, "close"},
    {DecoderSimServer::FailureMode::LateSplit, "late-split"},
    {DecoderSimServer::FailureMode::PausedReply, "paused-reply"},
    {DecoderSimServer::FailureMode::Unparseable, "unparseable"},
    {DecoderSimServer::FailureMode::GbkNames, "gbk-names"},
    {DecoderSimServer::FailureMode::GbkTexts, "gbk-texts"},
    {DecoderSimServer::FailureMode::LengthZero, "length-zero"},
};

// The same names in GBK: every group and camera name of a camera list
// (VideoSourceGroupManage, or the VideoSourceGroup of a search) re-encoded;
// with allTexts also every camera's address, user name, password and stream
// addresses.
QByteArray withGbkNames(const _ZEM_MSG_HEAD_T &head, const QByteArray &body, bool allTexts)
{
    QTextCodec *gbk = QTextCodec::codecForName("GB18030");
    // Replaces a UTF-8 string field in place with its GB18030 bytes.
    const auto recode = [gbk](std::string *name) {
        const QByteArray bytes = gbk->fromUnicode(QString::fromStdString(*name));
        name->assign(bytes.constData(), size_t(bytes.size()));
    };
    // Group and camera names are always re-encoded; allTexts adds the five other text fields of
    // every camera.
    const auto recodeGroup = [&recode, allTexts](VideoSourceGroup *group) {
        recode(group->mutable_groupname());
        for (VideoSource &source : *group->mutable_videosources()) {
            recode(source.mutable_name());
            if (!allTexts)
                continue;
            for (std::string *text :
                 {source.mutable_addr(), source.mutable_username(), source.mutable_password(),
                  source.mutable_mainstreamuri(), source.mutable_substreamuri()})
                recode(text);
        }
    };
    // Only the two camera-list sub-operations are rewritten, each parsed as its own message type;
    // any other body is returned as it is.
    if (head.subType == ZemMsg::SubVideoSourceGroups) {
        VideoSourceGroupManage groups;
        groups.ParseFromArray(body.constData(), body.size());
        for (VideoSourceGroup &group : *groups.mutable_videosourcegroups())
            recodeGroup(&group);
        const std::string out = groups.SerializeAsString();
        return QByteArray(out.data(), int(out.size()));
    }
    if (head.subType == ZemMsg::SubCameraSearch) {
        VideoSourceGroup group;
        group.ParseFromArray(body.constData(), body.size());
        recodeGroup(&group);
        const std::string out = group.SerializeAsString();
        return QByteArray(out.data(), int(out.size()));
    }
    return body;
}

} // namespace

bool DecoderSimServer::parseFailure(const QString &text, Failure *failure, QString *error)
{
    // Capture 1 is the mode name, 2 an optional signed arg, 3 the whole target (heartbeat, or an
    // operation in decimal or 0x hex), 4 its sub-operation and 5 the count or all; e.g.
    // "delay:500*all" gives Delay, arg 500, any operation, count -1.
    static const QRegularExpression rule(QStringLiteral(
        R"(^([a-z-]+)(?::(-?\d+))?(?:@(heartbeat|(?:0x[0-9a-fA-F]+|\d+)(?:/(\d+))?))?(?:\*(all|\d+))?$)"));
    // Blanks around the text are dropped before matching; any other text off the pattern is
    // refused, and the message quotes it.
    const QRegularExpressionMatch m = rule.match(text.trimmed());
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m.hasMatch())
        return fail(QStringLiteral("not a failure rule: %1").arg(text));

    Failure parsed;
    bool known = false;
    for (const ModeName &entry : kModeNames) {
        if (m.captured(1) == QLatin1String(entry.name)) {
            parsed.mode = entry.mode;
            known = true;
        }
    }
    if (!known)
        return fail(QStringLiteral("unknown failure mode: %1").arg(m.captured(1)));
    // Without an arg, split-reply gets 5-byte pieces and every other mode keeps 0.
    if (!m.captured(2).isEmpty())
        parsed.arg = m.captured(2).toInt();
    else if (parsed.mode == FailureMode::SplitReply)
        parsed.arg = 5;
    // Only result codes are range-checked, because they go into the 8-bit result field; other
    // modes take arg as given.
    if ((parsed.mode == FailureMode::ResultCode ||
         parsed.mode == FailureMode::ResultCodeWithBody) &&
        (parsed.arg < 0 || parsed.arg > 255))
        return fail(QStringLiteral("result code out of 0..255: %1").arg(parsed.arg));

    const QString target = m.captured(3);
    if (target == QLatin1String("heartbeat")) {
        parsed.opType = ZemMsg::OpHeartbeat;
    } else if (!target.isEmpty()) {
        const QString op = target.section(QLatin1Char('/'), 0, 0);
        bool ok = false;
        // Base 0 reads a 0x prefix as hex and a leading 0 as octal, e.g. "0x1f" gives 31.
        parsed.opType = op.toInt(&ok, 0);
        if (!ok || parsed.opType < 0 || parsed.opType > 255)
            return fail(QStringLiteral("operation out of 0..255: %1").arg(op));
        // The pattern admits only digits here, so the sub-operation cannot be negative and just
        // the upper bound is checked.
        if (!m.captured(4).isEmpty()) {
            parsed.subType = m.captured(4).toInt();
            if (parsed.subType > 255)
                return fail(QStringLiteral("sub-operation out of 0..255: %1").arg(parsed.subType));
        }
    }
    if (m.captured(5) == QLatin1String("all"))
        parsed.count = -1;
    else if (!m.captured(5).isEmpty())
        parsed.count = m.captured(5).toInt();
    // The pattern accepts "*0", which would never fire, so it is refused; with no count the rule
    // hits once.
    if (parsed.count == 0)
        return fail(QStringLiteral("a rule must hit at least once"));
    // failure is written only on success, so a refused rule leaves the caller's value as it was.
    if (failure)
        *failure = parsed;
    return true;
}

QString DecoderSimServer::failureModeName(FailureMode mode)
{
    for (const ModeName &entry : kModeNames) {
        if (entry.mode == mode)
            return QLatin1String(entry.name);
    }
    // A mode missing from kModeNames gives an empty name.
    return QString();
}

DecoderSimServer::DecoderSimServer(QObject *parent) : QObject(parent)
{
    // m_clock is the time base of every due time in the write queues.
    m_clock.start();
}

DecoderSimServer::~DecoderSimServer() = default;

bool DecoderSimServer::listen(const QHostAddress &address, quint16 port)
{
    // The QTcpServer is made once as a child of this object, so it lives in this object's thread;
    // a later listen call reuses it.
    if (!m_server) {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &DecoderSimServer::onNewConnection);
    }
    if (!m_server->listen(address, port)) {
        qCWarning(lcDecoderSim) << "cannot listen:" << m_server->errorString();
        return false;
    }
    return true;
}

quint16 DecoderSimServer::serverPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

void DecoderSimServer::addFailure(const Failure &failure)
{
    QMutexLocker lock(&m_failureMutex);
    m_failures.append(failure);
}

void DecoderSimServer::clearFailures()
{
    QMutexLocker lock(&m_failureMutex);
    m_failures.clear();
}

void DecoderSimServer::onNewConnection()
{
    // One newConnection may stand for several sockets, so all pending ones are taken; each gets an
    // empty buffer before its readyRead is connected.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_box.recordConnection();
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Removing the queue and timer entries discards any writes still waiting for this socket.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            m_queued.remove(socket);
            m_queueTimers.remove(socket); // the timer dies with the socket
            socket->deleteLater();
        });
    }
}

void DecoderSimServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_buffers.find(socket);
    // A socket without a buffer has already disconnected and is ignored.
    if (it == m_buffers.end())
        return;
    it->append(socket->readAll());
    // One readyRead is not one request: take whole requests off the front.
    for (;;) {
        // The buffer is looked up again each round because handleRequest may close the socket, and
        // the disconnected handler can remove the entry.
        it = m_buffers.find(socket);
        if (it == m_buffers.end() || it->size() < ZemMsg::HeadSize)
            return;
        _ZEM_MSG_HEAD_T head;
        ZemMsg::decodeHead(*it, &head);
        // A request is taken only when its whole body is buffered, e.g. a 16-byte head with
        // bodyLen 40 waits for 56 bytes.
        if (it->size() < ZemMsg::HeadSize + head.bodyLen)
            return;
        const QByteArray body = it->mid(ZemMsg::HeadSize, head.bodyLen);
        it->remove(0, ZemMsg::HeadSize + head.bodyLen);
        handleRequest(socket, head, body);
        // After a scripted close, the rest of the buffer is left unhandled.
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

bool DecoderSimServer::takeFailure(const _ZEM_MSG_HEAD_T &head, Failure *failure)
{
    QMutexLocker lock(&m_failureMutex);
    // Rules are tried in the order added, and the first whose operation and sub-operation match
    // (or are -1) wins.
    for (int i = 0; i < m_failures.size(); ++i) {
        Failure &f = m_failures[i];
        if ((f.opType >= 0 && f.opType != head.opType) ||
            (f.subType >= 0 && f.subType != head.subType))
            continue;
        *failure = f;
        // A counted rule is removed on its last hit while count -1 never runs down; the copy
        // handed out keeps the count it had before this hit.
        if (f.count > 0 && --f.count == 0)
            m_failures.removeAt(i);
        return true;
    }
    return false;
}

void DecoderSimServer::handleRequest(QTcpSocket *socket, const _ZEM_MSG_HEAD_T &head,
                                     const QByteArray &body)
{
    // The request enters the box's history before any failure applies, so unanswered requests are
    // counted too.
    m_box.recordRequest(head);
    Failure failure;
    const bool failing = takeFailure(head, &failure);
    emit requestReceived(head.opType, head.subType);
    if (failing) {
        qCInfo(lcDecoderSim) << "scripted failure" << failureModeName(failure.mode) << failure.arg
                             << "on" << head.opType << head.subType;
    }

    // result-code answers from the request head without calling answer, so the request leaves the
    // box's state unchanged.
    if (failing && failure.mode == FailureMode::ResultCode) {
        Reply reply;
        reply.head = head;
        reply.head.result = quint8(failure.arg);
        reply.head.bodyLen = 0;
        sendReply(socket, reply);
        return;
    }

    bool dropAfter = false;
    Reply reply = m_box.answer(head, body, &dropAfter);
    // dropDelay starts at kRestartDropMs and grows by each mode's own delays, so the close comes
    // after the reply's last byte.
    int dropDelay = kRestartDropMs;
    if (!failing) {
        sendReply(socket, reply);
    } else {
        switch (failure.mode) {
        case FailureMode::ResultCode:
            break;
        case FailureMode::ResultCodeWithBody:
            reply.head.result = quint8(failure.arg);
            sendReply(socket, reply);
            break;
        case FailureMode::Delay: {
            // QPointer skips a socket deleted before the timer fires; the reply is captured by
            // value.
            QPointer<QTcpSocket> target(socket);
            QTimer::singleShot(failure.arg, this, [this, target, reply] {
                if (target)
                    sendReply(target, reply);
            });
            dropDelay += failure.arg;
            break;
        }
        case FailureMode::NoReply:
            break;
        case FailureMode::WrongId:
            reply.head.msgId += 1;
            sendReply(socket, reply);
            break;
        case FailureMode::WrongOp:
            // Flipping the top bit always gives an opType other than the request's, e.g. 3 becomes
            // 131.
            reply.head.opType = quint8(reply.head.opType ^ 0x80);
            sendReply(socket, reply);
            break;
        case FailureMode::StaleFirst: {
            Reply stale = reply;
            // Each stale copy keeps the real head except msgId, which is 1000 lower; an empty body
            // gets five bytes so that every stale reply carries one.
            stale.head.msgId -= 1000;
            if (stale.body.isEmpty()) {
                stale.body = QByteArray("stale", 5);
                stale.head.bodyLen = quint16(stale.body.size());
            }
            // arg stale replies (one when not given), e.g. a flood of them.
            QByteArray burst;
            // All stale copies go out in one write ahead of the real reply, which follows through
            // the same queue and so cannot arrive first.
            const QByteArray one = ZemMsg::encodeHead(stale.head) + stale.body;
            for (int i = 0; i < qMax(1, failure.arg); ++i)
                burst += one;
            writeQueued(socket, burst, 0);
            sendReply(socket, reply);
            break;
        }
        case FailureMode::SplitReply: {
            QByteArray bytes = ZemMsg::encodeHead(reply.head) + reply.body;
            const int pieceSize = qMax(1, failure.arg);
            sendSplit(socket, bytes, pieceSize);
            // 100 ms per piece plus one, e.g. 40 bytes in 5-byte pieces makes 8 pieces, the last
            // at 700 ms, and adds 9 × 100 = 900 ms.
            dropDelay += 100 * int(bytes.size() / pieceSize + 1);
            break;
        }
        case FailureMode::LateSplit: {
            const QByteArray bytes = ZemMsg::encodeHead(reply.head) + reply.body;
            // The first 1024-byte piece waits arg ms (negative taken as 0) and each later piece
            // waits 50 ms after the one before.
            sendSplit(socket, bytes, 1024, qMax(0, failure.arg), 50);
            dropDelay += failure.arg + 50 * int(bytes.size() / 1024 + 1);
            break;
        }
        case FailureMode::PausedReply: {
            const QByteArray bytes = ZemMsg::encodeHead(reply.head) + reply.body;
            // half is at least 1; the second part waits arg ms after the first.
            const int half = qMax(1, bytes.size() / 2);
            writeQueued(socket, bytes.left(half), 0);
            writeQueued(socket, bytes.mid(half), qMax(0, failure.arg));
            dropDelay += failure.arg;
            break;
        }
        case FailureMode::Unparseable: {
            // A length-delimited field 1 announcing more bytes than follow.
            reply.head.result = DecoderBox::BoxOk;
            reply.body = QByteArray("\x0a\x7f", 2) + QByteArray(8, 'x');
            // bodyLen matches the new 10-byte body, so framing stays intact and only the protobuf
            // content is broken.
            reply.head.bodyLen = quint16(reply.body.size());
            sendReply(socket, reply);
            break;
        }
        case FailureMode::GbkNames:
        case FailureMode::GbkTexts:
            reply.body =
                withGbkNames(reply.head, reply.body, failure.mode == FailureMode::GbkTexts);
            // Re-encoding changes the body's length, so bodyLen is recomputed.
            reply.head.bodyLen = quint16(reply.body.size());
            sendReply(socket, reply);
            break;
        case FailureMode::LengthZero: {
            // The head claims no body but stray bytes follow it on the wire: with arg > 0, exactly
            // arg bytes of the body padded with 'x', e.g. arg 4 on a 2-byte body sends it plus
            // "xx".
            QByteArray stray = reply.body;
            if (failure.arg > 0)
                stray = (stray + QByteArray(failure.arg, 'x')).left(failure.arg);
            reply.head.bodyLen = 0;
            writeQueued(socket, ZemMsg::encodeHead(reply.head) + stray, 0);
            break;
        }
        case FailureMode::Close:
            // Returns before the drop timer is set, since the connection is already closed.
            socket->close();
            return;
        }
    }
    // Only when drops are enabled; the QPointer skips a socket that is deleted by then.
    if (dropAfter && m_dropOnRestart) {
        QPointer<QTcpSocket> target(socket);
        QTimer::singleShot(dropDelay, this, [target] {
            if (target)
                target->close();
        });
    }
}

void DecoderSimServer::sendReply(QTcpSocket *socket, const Reply &reply)
{
    // Every plain reply goes through the queue, so it waits behind anything delayed earlier on the
    // same socket.
    writeQueued(socket, ZemMsg::encodeHead(reply.head) + reply.body, 0);
}

void DecoderSimServer::sendSplit(QTcpSocket *socket, const QByteArray &bytes, int pieceSize,
                                 int firstMs, int gapMs)
{
    // Piece 0 waits firstMs and each later piece waits gapMs, since every delay counts from the
    // previous queued due time.
    for (int offset = 0, k = 0; offset < bytes.size(); offset += pieceSize, ++k)
        writeQueued(socket, bytes.mid(offset, pieceSize), k == 0 ? firstMs : gapMs);
}

void DecoderSimServer::writeQueued(QTcpSocket *socket, const QByteArray &bytes, int delayMs)
{
    // operator[] creates an empty queue for a socket seen for the first time.
    QList<QueuedWrite> &queue = m_queued[socket];
    const qint64 now = m_clock.elapsed();
    // due is delayMs past the later of now and the last queued due time, e.g. last due at 300, now
    // 100 and delay 50 give 350.
    const qint64 due = qMax(now, queue.isEmpty() ? now : queue.last().due) + delayMs;
    // With nothing queued and no delay, the bytes go out at once without the timer.
    if (queue.isEmpty() && due <= now) {
        socket->write(bytes);
        socket->flush();
        return;
    }
    queue.append({due, bytes});
    QTimer *&timer = m_queueTimers[socket];
    if (!timer) {
        // The timer is a child of the socket, so it is deleted with it; it is single-shot and
        // restarted for each next due time.
        timer = new QTimer(socket);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, socket] { sendDue(socket); });
    }
    // An active timer already aims at the queue head, which is due no later than the new entry.
    if (!timer->isActive())
        timer->start(int(qMax<qint64>(0, queue.first().due - now)));
}

void DecoderSimServer::sendDue(QTcpSocket *socket)
{
    QList<QueuedWrite> &queue = m_queued[socket];
    const qint64 now = m_clock.elapsed();
    // In order: nothing goes out before what was queued ahead of it.
    while (!queue.isEmpty() && queue.first().due <= now) {
        socket->write(queue.takeFirst().bytes);
        socket->flush();
    }
    // When entries remain, the timer is re-armed for the new head's due time.
    if (!queue.isEmpty())
        m_queueTimers.value(socket)->start(int(queue.first().due - now));
}
