#include "decoderbox.h"

#include "zemmsgbodies.h"

#include <QMutexLocker>

using namespace com::zem::protobuf;

namespace {

// The box's factory login; the console logs in with it.
const char *const kFactoryUser = "vondu";
const char *const kFactoryPassword = "vondu";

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

DecoderBox::DecoderBox()
    : m_user(QLatin1String(kFactoryUser)), m_password(QLatin1String(kFactoryPassword))
{
    resetLocked();
}

void DecoderBox::recordRequest(const _ZEM_MSG_HEAD_T &head)
{
    QMutexLocker lock(&m_mutex);
    m_received.append(head);
}

void DecoderBox::recordConnection()
{
    QMutexLocker lock(&m_mutex);
    ++m_connections;
}

void DecoderBox::setCredentials(const QString &user, const QString &password)
{
    QMutexLocker lock(&m_mutex);
    m_user = user;
    m_password = password;
}

void DecoderBox::resetToDefaults()
{
    QMutexLocker lock(&m_mutex);
    resetLocked();
}

void DecoderBox::resetLocked()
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

NetworkConfig DecoderBox::networkConfig() const
{
    QMutexLocker lock(&m_mutex);
    return m_network;
}

void DecoderBox::setNetworkConfig(const NetworkConfig &config)
{
    QMutexLocker lock(&m_mutex);
    m_network = config;
}

VideoSourceGroupManage DecoderBox::videoSourceGroups() const
{
    QMutexLocker lock(&m_mutex);
    return m_groups;
}

void DecoderBox::setVideoSourceGroups(const VideoSourceGroupManage &groups)
{
    QMutexLocker lock(&m_mutex);
    m_groups = groups;
}

VideoSourceGroup DecoderBox::searchResult() const
{
    QMutexLocker lock(&m_mutex);
    return m_searchResult;
}

void DecoderBox::setSearchResult(const VideoSourceGroup &found)
{
    QMutexLocker lock(&m_mutex);
    m_searchResult = found;
}

Decoder DecoderBox::layout(int channel, int viewMode) const
{
    QMutexLocker lock(&m_mutex);
    if (channel < 0 || channel >= Channels || viewMode < 0 || viewMode >= ViewModes)
        return Decoder();
    return m_layouts[channel][viewMode];
}

void DecoderBox::setLayout(int channel, const Decoder &layout)
{
    QMutexLocker lock(&m_mutex);
    if (channel >= 0 && channel < Channels && layout.viewmode() >= 0 &&
        layout.viewmode() < ViewModes)
        m_layouts[channel][layout.viewmode()] = layout;
}

DecoderApply DecoderBox::appliedViewMode(int channel) const
{
    QMutexLocker lock(&m_mutex);
    if (channel < 0 || channel >= Channels)
        return DecoderApply();
    return m_applied[channel];
}

void DecoderBox::setAppliedViewMode(int channel, const DecoderApply &apply)
{
    QMutexLocker lock(&m_mutex);
    if (channel >= 0 && channel < Channels)
        m_applied[channel] = apply;
}

LogSearchResponse DecoderBox::logs() const
{
    QMutexLocker lock(&m_mutex);
    return m_logs;
}

void DecoderBox::setLogs(const LogSearchResponse &logs)
{
    QMutexLocker lock(&m_mutex);
    m_logs = logs;
}

VersionInfo DecoderBox::version() const
{
    QMutexLocker lock(&m_mutex);
    return m_version;
}

void DecoderBox::setVersion(const VersionInfo &version)
{
    QMutexLocker lock(&m_mutex);
    m_version = version;
}

void DecoderBox::clearHistory()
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

QList<_ZEM_MSG_HEAD_T> DecoderBox::receivedHeads() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

int DecoderBox::requestCount(int opType, int subType) const
{
    QMutexLocker lock(&m_mutex);
    int count = 0;
    for (const _ZEM_MSG_HEAD_T &head : m_received) {
        if (head.opType == opType && (subType < 0 || head.subType == subType))
            ++count;
    }
    return count;
}

int DecoderBox::loginCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_logins;
}

int DecoderBox::restartCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_restarts;
}

int DecoderBox::factoryResetCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_factoryResets;
}

int DecoderBox::connectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

QString DecoderBox::firmwareName() const
{
    QMutexLocker lock(&m_mutex);
    return m_firmwareName;
}

QByteArray DecoderBox::firmware() const
{
    QMutexLocker lock(&m_mutex);
    return m_firmware;
}

int DecoderBox::lastPanTiltCommand() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastPanTilt;
}

VideoSource DecoderBox::lastPanTiltSource() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastPanTiltSource;
}

DecoderBox::Reply DecoderBox::answer(const _ZEM_MSG_HEAD_T &head, const QByteArray &body,
                                     bool *dropAfter)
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
