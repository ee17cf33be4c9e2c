#pragma once

#include "DecoderProto.pb.h"
#include "LogProto.pb.h"
#include "LoginRequestProto.pb.h"
#include "NetworkConfigProto.pb.h"
#include "VideoSourceProto.pb.h"
#include "zemmsghead.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

// The state of a network decoder box and its answers to the box's
// operations. It knows no transport: the server hands it every request taken
// off a connection and writes back the reply it returns.
//
// The state is guarded, so every function may be called from any thread.
class DecoderBox
{
public:
    // Failure codes the box answers on its own.
    enum BoxResult : quint8 {
        BoxOk = 1,
        BoxLoginRefused = 2,      // wrong user name or password
        BoxBadBody = 3,           // body missing, malformed or out of range
        BoxUpgradeIncomplete = 4, // upgrade end without a whole file
        BoxUnsupported = 5,       // unknown operation
    };

    struct Reply
    {
        _ZEM_MSG_HEAD_T head;
        QByteArray body;
    };

    DecoderBox();
    DecoderBox(const DecoderBox &) = delete;
    DecoderBox &operator=(const DecoderBox &) = delete;

    // Carries out one request and returns the box's reply. *dropAfter is set
    // when the box goes away after answering (restart, factory reset, a
    // completed upgrade).
    Reply answer(const _ZEM_MSG_HEAD_T &head, const QByteArray &body, bool *dropAfter);
    // What the transport hands on for the history below.
    void recordRequest(const _ZEM_MSG_HEAD_T &head);
    void recordConnection();

    void setCredentials(const QString &user, const QString &password);
    // Puts every setting back to the box's factory defaults.
    void resetToDefaults();

    // Box state (copies).
    com::zem::protobuf::NetworkConfig networkConfig() const;
    void setNetworkConfig(const com::zem::protobuf::NetworkConfig &config);
    com::zem::protobuf::VideoSourceGroupManage videoSourceGroups() const;
    void setVideoSourceGroups(const com::zem::protobuf::VideoSourceGroupManage &groups);
    com::zem::protobuf::VideoSourceGroup searchResult() const;
    void setSearchResult(const com::zem::protobuf::VideoSourceGroup &found);
    com::zem::protobuf::Decoder layout(int channel, int viewMode) const;
    // Stores layout as the one of its view mode on channel.
    void setLayout(int channel, const com::zem::protobuf::Decoder &layout);
    com::zem::protobuf::DecoderApply appliedViewMode(int channel) const;
    void setAppliedViewMode(int channel, const com::zem::protobuf::DecoderApply &apply);
    com::zem::protobuf::LogSearchResponse logs() const;
    void setLogs(const com::zem::protobuf::LogSearchResponse &logs);
    com::zem::protobuf::VersionInfo version() const;
    void setVersion(const com::zem::protobuf::VersionInfo &version);

    // What the box has seen (since construction or clearHistory).
    void clearHistory();
    QList<_ZEM_MSG_HEAD_T> receivedHeads() const;
    int requestCount(int opType, int subType = -1) const;
    int loginCount() const;
    int restartCount() const;
    int factoryResetCount() const;
    int connectionCount() const;
    // The last firmware received whole: name and bytes.
    QString firmwareName() const;
    QByteArray firmware() const;
    // The last pan/tilt command: sub-operation (100 to 109, 0 before any) and camera.
    int lastPanTiltCommand() const;
    com::zem::protobuf::VideoSource lastPanTiltSource() const;

private:
    static constexpr int Channels = 2;
    static constexpr int ViewModes = 4;

    void resetLocked();

    mutable QMutex m_mutex;
    QString m_user;
    QString m_password;
    com::zem::protobuf::NetworkConfig m_network;
    com::zem::protobuf::VideoSourceGroupManage m_groups;
    com::zem::protobuf::VideoSourceGroup m_searchResult;
    com::zem::protobuf::Decoder m_layouts[Channels][ViewModes];
    com::zem::protobuf::DecoderApply m_applied[Channels];
    com::zem::protobuf::LogSearchResponse m_logs;
    com::zem::protobuf::VersionInfo m_version;
    QList<_ZEM_MSG_HEAD_T> m_received;
    int m_logins = 0;
    int m_restarts = 0;
    int m_factoryResets = 0;
    int m_connections = 0;
    // Firmware upgrade in progress.
    bool m_upgradeStarted = false;
    QString m_upgradeName;
    quint32 m_upgradeSize = 0;
    int m_nextPieceIndex = -1;
    QByteArray m_upgradeBytes;
    QString m_firmwareName;
    QByteArray m_firmware;
    int m_lastPanTilt = 0;
    com::zem::protobuf::VideoSource m_lastPanTiltSource;
};
