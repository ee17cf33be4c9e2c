#include "decodersimserver.h"

#include "zemmsgbodies.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

Q_LOGGING_CATEGORY(lcDecoderSim, "orvix.decodersim")

using namespace com::zem::protobuf;

namespace {

// The box's factory login; the console logs in with it.
const char *const kFactoryUser = "vondu";
const char *const kFactoryPassword = "vondu";

// Delay between a restart's reply and the box going away.
constexpr int kRestartDropMs = 200;

struct ModeName
{
    DecoderSimServer::FailureMode mode;
    const char *name;
};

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
};

QByteArray toBytes(const google::protobuf::MessageLite &message)
{
    return QByteArray::fromStdString(message.SerializeAsString());
}

bool fromBytes(google::protobuf::MessageLite *message, const QByteArray &bytes)
{
    return message->ParseFromArray(bytes.constData(), bytes.size());
}

VideoSource camera(const char *name, VideoSource::E_DeviceType type, const char *addr, int channel,
                   const char *mainUri, const char *subUri)
{
    VideoSource source;
    source.set_name(name);
    source.set_type(type);
    source.set_addr(addr);
    source.set_username("admin");
    source.set_password("admin123");
    source.set_mediaport(554);
    source.set_onvifport(80);
    source.set_channel(channel);
    source.set_mainstreamuri(mainUri);
    source.set_substreamuri(subUri);
    return source;
}

} // namespace

bool DecoderSimServer::parseFailure(const QString &text, Failure *failure, QString *error)
{
    static const QRegularExpression rule(QStringLiteral(
        R"(^([a-z-]+)(?::(-?\d+))?(?:@(heartbeat|(?:0x[0-9a-fA-F]+|\d+)(?:/(\d+))?))?(?:\*(all|\d+))?$)"));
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
    if (!m.captured(2).isEmpty())
        parsed.arg = m.captured(2).toInt();
    else if (parsed.mode == FailureMode::SplitReply)
        parsed.arg = 5;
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
        parsed.opType = op.toInt(&ok, 0);
        if (!ok || parsed.opType < 0 || parsed.opType > 255)
            return fail(QStringLiteral("operation out of 0..255: %1").arg(op));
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
    if (parsed.count == 0)
        return fail(QStringLiteral("a rule must hit at least once"));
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
    return QString();
}

DecoderSimServer::DecoderSimServer(QObject *parent)
    : QObject(parent), m_user(QLatin1String(kFactoryUser)),
      m_password(QLatin1String(kFactoryPassword))
{
    resetLocked();
}

DecoderSimServer::~DecoderSimServer() = default;

bool DecoderSimServer::listen(const QHostAddress &address, quint16 port)
{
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
    QMutexLocker lock(&m_mutex);
    m_failures.append(failure);
}

void DecoderSimServer::clearFailures()
{
    QMutexLocker lock(&m_mutex);
    m_failures.clear();
}

void DecoderSimServer::setCredentials(const QString &user, const QString &password)
{
    QMutexLocker lock(&m_mutex);
    m_user = user;
    m_password = password;
}

void DecoderSimServer::setDropOnRestart(bool drop)
{
    QMutexLocker lock(&m_mutex);
    m_dropOnRestart = drop;
}

void DecoderSimServer::resetToDefaults()
{
    QMutexLocker lock(&m_mutex);
    resetLocked();
}

void DecoderSimServer::resetLocked()
{
    m_network.Clear();
    m_network.set_hostaddr("192.168.1.200");
    m_network.set_submask("255.255.255.0");
    m_network.set_gateway("192.168.1.1");
    m_network.set_mac("00:1C:27:5A:10:01");
    m_network.set_dns1("192.168.1.1");
    m_network.set_dns2("8.8.8.8");
    m_network.set_httpport(80);
    m_network.set_tcpport(4002);

    m_groups.Clear();
    VideoSourceGroup *hall = m_groups.add_videosourcegroups();
    hall->set_groupname("会议室");
    *hall->add_videosources() =
        camera("前门", VideoSource::RTSP, "192.168.1.64", 1, "rtsp://192.168.1.64:554/main",
               "rtsp://192.168.1.64:554/sub");
    *hall->add_videosources() =
        camera("后门", VideoSource::DAHUA, "192.168.1.65", 1,
               "rtsp://admin:admin123@192.168.1.65:554/cam/realmonitor?channel=1&subtype=0",
               "rtsp://admin:admin123@192.168.1.65:554/cam/realmonitor?channel=1&subtype=1");
    VideoSourceGroup *lobby = m_groups.add_videosourcegroups();
    lobby->set_groupname("Lobby");
    *lobby->add_videosources() = camera("Entrance", VideoSource::ONVIF, "192.168.1.70", 1, "", "");

    m_searchResult.Clear();
    for (int i = 1; i <= 3; ++i) {
        const QByteArray addr = "192.168.1." + QByteArray::number(100 + i);
        *m_searchResult.add_videosources() =
            camera(("IPC-" + QByteArray::number(i)).constData(), VideoSource::ONVIF,
                   addr.constData(), 1, "", "");
    }

    for (int c = 0; c < Channels; ++c) {
        for (int m = 0; m < ViewModes; ++m) {
            m_layouts[c][m].Clear();
            m_layouts[c][m].set_portindex(c);
            m_layouts[c][m].set_viewmode(m);
        }
        m_applied[c].Clear();
        m_applied[c].set_index(c);
        m_applied[c].set_viewmode(0);
    }

    // 37 entries, one an hour from 2024-01-01 00:00 UTC, types cycling.
    m_logs.Clear();
    const quint64 start = 1704067200000ULL;
    static const char *const texts[] = {"", "解码异常", "用户登录", "系统启动"};
    for (int i = 0; i < 37; ++i) {
        Log *entry = m_logs.add_logs();
        const int type = 1 + i % 3;
        entry->set_type(Log::E_LogType(type));
        entry->set_datatime(start + quint64(i) * 3600000ULL);
        entry->set_content(
            QStringLiteral("%1 #%2").arg(QString::fromUtf8(texts[type])).arg(i + 1).toStdString());
    }

    m_version.Clear();
    m_version.set_version("V2.1.6");
    m_version.set_updatetime("2023-09-18 14:30:00");
}

NetworkConfig DecoderSimServer::networkConfig() const
{
    QMutexLocker lock(&m_mutex);
    return m_network;
}

void DecoderSimServer::setNetworkConfig(const NetworkConfig &config)
{
    QMutexLocker lock(&m_mutex);
    m_network = config;
}

VideoSourceGroupManage DecoderSimServer::videoSourceGroups() const
{
    QMutexLocker lock(&m_mutex);
    return m_groups;
}

void DecoderSimServer::setVideoSourceGroups(const VideoSourceGroupManage &groups)
{
    QMutexLocker lock(&m_mutex);
    m_groups = groups;
}

VideoSourceGroup DecoderSimServer::searchResult() const
{
    QMutexLocker lock(&m_mutex);
    return m_searchResult;
}

void DecoderSimServer::setSearchResult(const VideoSourceGroup &found)
{
    QMutexLocker lock(&m_mutex);
    m_searchResult = found;
}

Decoder DecoderSimServer::layout(int channel, int viewMode) const
{
    QMutexLocker lock(&m_mutex);
    if (channel < 0 || channel >= Channels || viewMode < 0 || viewMode >= ViewModes)
        return Decoder();
    return m_layouts[channel][viewMode];
}

DecoderApply DecoderSimServer::appliedViewMode(int channel) const
{
    QMutexLocker lock(&m_mutex);
    if (channel < 0 || channel >= Channels)
        return DecoderApply();
    return m_applied[channel];
}

LogSearchResponse DecoderSimServer::logs() const
{
    QMutexLocker lock(&m_mutex);
    return m_logs;
}

void DecoderSimServer::setLogs(const LogSearchResponse &logs)
{
    QMutexLocker lock(&m_mutex);
    m_logs = logs;
}

VersionInfo DecoderSimServer::version() const
{
    QMutexLocker lock(&m_mutex);
    return m_version;
}

void DecoderSimServer::setVersion(const VersionInfo &version)
{
    QMutexLocker lock(&m_mutex);
    m_version = version;
}

void DecoderSimServer::clearHistory()
{
    QMutexLocker lock(&m_mutex);
    m_received.clear();
    m_logins = 0;
    m_restarts = 0;
    m_factoryResets = 0;
    m_connections = 0;
    m_lastPanTilt = 0;
    m_lastPanTiltSource.Clear();
    m_firmwareName.clear();
    m_firmware.clear();
}

QList<_ZEM_MSG_HEAD_T> DecoderSimServer::receivedHeads() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

int DecoderSimServer::requestCount(int opType, int subType) const
{
    QMutexLocker lock(&m_mutex);
    int count = 0;
    for (const _ZEM_MSG_HEAD_T &head : m_received) {
        if (head.opType == opType && (subType < 0 || head.subType == subType))
            ++count;
    }
    return count;
}

int DecoderSimServer::loginCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_logins;
}

int DecoderSimServer::restartCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_restarts;
}

int DecoderSimServer::factoryResetCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_factoryResets;
}

int DecoderSimServer::connectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

QString DecoderSimServer::firmwareName() const
{
    QMutexLocker lock(&m_mutex);
    return m_firmwareName;
}

QByteArray DecoderSimServer::firmware() const
{
    QMutexLocker lock(&m_mutex);
    return m_firmware;
}

int DecoderSimServer::lastPanTiltCommand() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastPanTilt;
}

VideoSource DecoderSimServer::lastPanTiltSource() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastPanTiltSource;
}

void DecoderSimServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        {
            QMutexLocker lock(&m_mutex);
            ++m_connections;
        }
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void DecoderSimServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    it->append(socket->readAll());
    // One readyRead is not one request: take whole requests off the front.
    for (;;) {
        it = m_buffers.find(socket);
        if (it == m_buffers.end() || it->size() < ZemMsg::HeadSize)
            return;
        _ZEM_MSG_HEAD_T head;
        ZemMsg::decodeHead(*it, &head);
        if (it->size() < ZemMsg::HeadSize + head.bodyLen)
            return;
        const QByteArray body = it->mid(ZemMsg::HeadSize, head.bodyLen);
        it->remove(0, ZemMsg::HeadSize + head.bodyLen);
        handleRequest(socket, head, body);
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

bool DecoderSimServer::takeFailure(const _ZEM_MSG_HEAD_T &head, Failure *failure)
{
    for (int i = 0; i < m_failures.size(); ++i) {
        Failure &f = m_failures[i];
        if ((f.opType >= 0 && f.opType != head.opType) ||
            (f.subType >= 0 && f.subType != head.subType))
            continue;
        *failure = f;
        if (f.count > 0 && --f.count == 0)
            m_failures.removeAt(i);
        return true;
    }
    return false;
}

void DecoderSimServer::handleRequest(QTcpSocket *socket, const _ZEM_MSG_HEAD_T &head,
                                     const QByteArray &body)
{
    Failure failure;
    bool failing = false;
    {
        QMutexLocker lock(&m_mutex);
        m_received.append(head);
        failing = takeFailure(head, &failure);
    }
    emit requestReceived(head.opType, head.subType);
    if (failing) {
        qCInfo(lcDecoderSim) << "scripted failure" << failureModeName(failure.mode) << failure.arg
                             << "on" << head.opType << head.subType;
    }

    if (failing && failure.mode == FailureMode::ResultCode) {
        Reply reply;
        reply.head = head;
        reply.head.result = quint8(failure.arg);
        reply.head.bodyLen = 0;
        sendReply(socket, reply);
        return;
    }

    bool dropAfter = false;
    Reply reply = answer(head, body, &dropAfter);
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
            reply.head.opType = quint8(reply.head.opType ^ 0x80);
            sendReply(socket, reply);
            break;
        case FailureMode::StaleFirst: {
            Reply stale = reply;
            stale.head.msgId -= 1000;
            if (stale.body.isEmpty()) {
                stale.body = QByteArray("stale", 5);
                stale.head.bodyLen = quint16(stale.body.size());
            }
            // arg stale replies (one when not given), e.g. a flood of them.
            QByteArray burst;
            const QByteArray one = ZemMsg::encodeHead(stale.head) + stale.body;
            for (int i = 0; i < qMax(1, failure.arg); ++i)
                burst += one;
            socket->write(burst);
            sendReply(socket, reply);
            break;
        }
        case FailureMode::SplitReply: {
            QByteArray bytes = ZemMsg::encodeHead(reply.head) + reply.body;
            const int pieceSize = qMax(1, failure.arg);
            sendSplit(socket, bytes, pieceSize);
            dropDelay += 100 * int(bytes.size() / pieceSize + 1);
            break;
        }
        case FailureMode::Close:
            socket->close();
            return;
        }
    }
    bool drop = false;
    {
        QMutexLocker lock(&m_mutex);
        drop = dropAfter && m_dropOnRestart;
    }
    if (drop) {
        QPointer<QTcpSocket> target(socket);
        QTimer::singleShot(dropDelay, this, [target] {
            if (target)
                target->close();
        });
    }
}

void DecoderSimServer::sendReply(QTcpSocket *socket, const Reply &reply)
{
    socket->write(ZemMsg::encodeHead(reply.head));
    socket->write(reply.body);
    socket->flush();
}

void DecoderSimServer::sendSplit(QTcpSocket *socket, const QByteArray &bytes, int pieceSize)
{
    QPointer<QTcpSocket> target(socket);
    for (int offset = 0, k = 0; offset < bytes.size(); offset += pieceSize, ++k) {
        const QByteArray piece = bytes.mid(offset, pieceSize);
        QTimer::singleShot(100 * k, this, [target, piece] {
            if (target) {
                target->write(piece);
                target->flush();
            }
        });
    }
}

DecoderSimServer::Reply DecoderSimServer::answer(const _ZEM_MSG_HEAD_T &head,
                                                 const QByteArray &body, bool *dropAfter)
{
    QMutexLocker lock(&m_mutex);
    Reply reply;
    reply.head = head;
    reply.head.result = BoxOk;
    reply.head.flag = 0;
    reply.head.bodyLen = 0;
    auto fail = [&reply](BoxResult code) {
        reply.head.result = code;
        return reply;
    };
    auto withBody = [&reply](const google::protobuf::MessageLite &message) {
        reply.body = toBytes(message);
        if (reply.body.size() > 0xFFFF) {
            reply.body.clear();
            reply.head.result = BoxUnsupported;
        }
        reply.head.bodyLen = quint16(reply.body.size());
        return reply;
    };

    switch (head.opType) {
    case ZemMsg::OpHeartbeat:
        return reply;

    case ZemMsg::OpLogin: {
        LoginRequest login;
        if (head.subType != 0 || !fromBytes(&login, body))
            return fail(BoxBadBody);
        if (QString::fromStdString(login.username()) != m_user ||
            QString::fromStdString(login.password()) != m_password)
            return fail(BoxLoginRefused);
        ++m_logins;
        return reply;
    }

    case ZemMsg::OpControl:
        switch (head.subType) {
        case ZemMsg::SubRestart:
            ++m_restarts;
            *dropAfter = true;
            return reply;
        case ZemMsg::SubFactoryReset:
            ++m_factoryResets;
            resetLocked();
            *dropAfter = true;
            return reply;
        case ZemMsg::SubUpgradeStart: {
            QString name;
            quint32 size = 0;
            if (!ZemMsg::parseUpgradeStartBody(body, &name, &size))
                return fail(BoxBadBody);
            m_upgradeStarted = true;
            m_upgradeName = name;
            m_upgradeSize = size;
            m_upgradeBytes.clear();
            m_nextPieceIndex = int(ZemMsg::upgradePieceCount(size)) - 1;
            return reply;
        }
        case ZemMsg::SubUpgradePiece: {
            quint16 index = 0;
            QByteArray bytes;
            if (!m_upgradeStarted || !ZemMsg::parseUpgradePieceBody(body, &index, &bytes) ||
                int(index) != m_nextPieceIndex)
                return fail(BoxBadBody);
            m_upgradeBytes.append(bytes);
            --m_nextPieceIndex;
            return reply;
        }
        case ZemMsg::SubUpgradeEnd: {
            const bool whole = m_upgradeStarted && m_nextPieceIndex == -1 &&
                               quint32(m_upgradeBytes.size()) == m_upgradeSize;
            m_upgradeStarted = false;
            if (!whole)
                return fail(BoxUpgradeIncomplete);
            m_firmwareName = m_upgradeName;
            m_firmware = m_upgradeBytes;
            m_upgradeBytes.clear();
            *dropAfter = true;
            return reply;
        }
        default:
            if (head.subType >= ZemMsg::SubPanTiltFirst && head.subType <= ZemMsg::SubPanTiltLast) {
                VideoSource source;
                if (!fromBytes(&source, body))
                    return fail(BoxBadBody);
                m_lastPanTilt = head.subType;
                m_lastPanTiltSource = source;
                return reply;
            }
            return fail(BoxUnsupported);
        }

    case ZemMsg::OpGet:
        switch (head.subType) {
        case ZemMsg::SubNetwork:
            return withBody(m_network);
        case ZemMsg::SubCameraSearch:
            return withBody(m_searchResult);
        case ZemMsg::SubVideoSourceGroups:
            return withBody(m_groups);
        case ZemMsg::SubLayout: {
            if (body.size() != 2)
                return fail(BoxBadBody);
            const int channel = quint8(body[0]);
            const int mode = quint8(body[1]);
            if (channel >= Channels || mode >= ViewModes)
                return fail(BoxBadBody);
            return withBody(m_layouts[channel][mode]);
        }
        case ZemMsg::SubLog: {
            LogSearchRequest request;
            if (!fromBytes(&request, body))
                return fail(BoxBadBody);
            LogSearchResponse found;
            for (const Log &entry : m_logs.logs()) {
                if (request.type() != Log::All && entry.type() != request.type())
                    continue;
                if (entry.datatime() < request.starttime() ||
                    (request.endtime() != 0 && entry.datatime() > request.endtime()))
                    continue;
                *found.add_logs() = entry;
            }
            return withBody(found);
        }
        case ZemMsg::SubVersion:
            return withBody(m_version);
        case ZemMsg::SubViewMode: {
            if (body.size() != 1 || quint8(body[0]) >= Channels)
                return fail(BoxBadBody);
            return withBody(m_applied[quint8(body[0])]);
        }
        default:
            return fail(BoxUnsupported);
        }

    case ZemMsg::OpSet:
        switch (head.subType) {
        case ZemMsg::SubNetwork: {
            NetworkConfig config;
            if (!fromBytes(&config, body))
                return fail(BoxBadBody);
            m_network = config;
            return reply;
        }
        case ZemMsg::SubVideoSourceGroups: {
            VideoSourceGroupManage groups;
            if (!fromBytes(&groups, body))
                return fail(BoxBadBody);
            m_groups = groups;
            return reply;
        }
        case ZemMsg::SubLayout: {
            Decoder layout;
            if (!fromBytes(&layout, body) || layout.portindex() < 0 ||
                layout.portindex() >= Channels || layout.viewmode() < 0 ||
                layout.viewmode() >= ViewModes)
                return fail(BoxBadBody);
            m_layouts[layout.portindex()][layout.viewmode()] = layout;
            return reply;
        }
        case ZemMsg::SubViewMode: {
            DecoderApply apply;
            if (!fromBytes(&apply, body) || apply.index() < 0 || apply.index() >= Channels ||
                apply.viewmode() < 0 || apply.viewmode() >= ViewModes)
                return fail(BoxBadBody);
            m_applied[apply.index()] = apply;
            return reply;
        }
        default:
            return fail(BoxUnsupported);
        }

    default:
        return fail(BoxUnsupported);
    }
}
