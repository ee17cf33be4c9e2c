#pragma once

#include "DecoderProto.pb.h"
#include "LogProto.pb.h"
#include "LoginRequestProto.pb.h"
#include "NetworkConfigProto.pb.h"
#include "VideoSourceProto.pb.h"
#include "zemmsghead.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A network decoder box on TCP: it reads 16-byte headers plus bodies, answers
// every operation of the box and keeps the state those operations change.
// Failures are scripted by name and may be chosen per operation.
//
// Socket work happens in the thread the server lives in; the state and the
// failure script are guarded, so every public function other than listen()
// may be called from any thread.
class DecoderSimServer : public QObject
{
    Q_OBJECT
public:
    // Failure codes the box answers on its own.
    enum BoxResult : quint8 {
        BoxOk = 1,
        BoxLoginRefused = 2,      // wrong user name or password
        BoxBadBody = 3,           // body missing, malformed or out of range
        BoxUpgradeIncomplete = 4, // upgrade end without a whole file
        BoxUnsupported = 5,       // unknown operation
    };

    // What a scripted failure does to the reply of a matching request.
    enum class FailureMode {
        ResultCode,         // "result-code": reply with `result` = arg and no body; nothing done
        ResultCodeWithBody, // "result-code-with-body": reply `result` = arg, normal body attached
        Delay,              // "delay": send the normal reply arg ms late
        NoReply,            // "no-reply": take the request, never answer
        WrongId,            // "wrong-id": answer with msgId + 1
        WrongOp,            // "wrong-op": answer with a different opType
        StaleFirst, // "stale-first": arg unrelated replies (old id, with body; one when arg is
                    // 0) first, then the real one
        SplitReply, // "split-reply": send the reply in pieces of arg bytes, 100 ms apart
        Close,      // "close": close the connection instead of answering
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

    void setCredentials(const QString &user, const QString &password);
    // Whether restart, factory reset and a successful upgrade close the
    // connection shortly after their reply, as a restarting box does.
    void setDropOnRestart(bool drop);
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
    com::zem::protobuf::DecoderApply appliedViewMode(int channel) const;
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

signals:
    void requestReceived(quint8 opType, quint8 subType);

private:
    static constexpr int Channels = 2;
    static constexpr int ViewModes = 4;

    struct Reply
    {
        _ZEM_MSG_HEAD_T head;
        QByteArray body;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void handleRequest(QTcpSocket *socket, const _ZEM_MSG_HEAD_T &head, const QByteArray &body);
    Reply answer(const _ZEM_MSG_HEAD_T &head, const QByteArray &body, bool *dropAfter);
    bool takeFailure(const _ZEM_MSG_HEAD_T &head, Failure *failure);
    void sendReply(QTcpSocket *socket, const Reply &reply);
    void sendSplit(QTcpSocket *socket, const QByteArray &bytes, int pieceSize);
    void dropSoon(QTcpSocket *socket);
    void resetLocked();

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_buffers;

    mutable QMutex m_mutex;
    QList<Failure> m_failures;
    QString m_user;
    QString m_password;
    bool m_dropOnRestart = true;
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
