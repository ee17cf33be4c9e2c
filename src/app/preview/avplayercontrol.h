#pragma once

#include "mpreviewlistwidget.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace Media {
class AVError;
class Player;
class VideoRenderer;
} // namespace Media

class CardRouteModel;
class QTimer;

Q_DECLARE_LOGGING_CATEGORY(lcPreview)
// Once a second, per preview: pictures decoded, converted and shown so far
// (off unless enabled, e.g. QT_LOGGING_RULES="orvix.preview.stats.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcPreviewStats)

// The preview players: one player per port of every preview output card, each
// playing that port's RTSP stream at the card's address, each shown by one
// widget renderer in a tile of the Switch page's preview strip. A player that
// stops or fails shows no picture until it plays again, and is started again
// after a pause that grows from 1 s to 3 s (a source that comes back is shown
// within a few seconds) and falls back to 1 s once it plays. Process-wide,
// created on first use; players stop and their threads are joined when the
// application quits.
class AvPlayerControl : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultStreamPort = 8554;
    static constexpr int InterruptTimeoutMs = 6000;
    static constexpr int FirstRestartDelayMs = 1000;
    static constexpr int MaxRestartDelayMs = 3000;

    static AvPlayerControl *getInstance();
    // The instance if it exists, without creating it.
    static AvPlayerControl *existingInstance();
    ~AvPlayerControl() override;

    // "rtsp://<ip>:8554/live/channel=<channel>_stream=<stream>".
    static QString streamAddress(const QString &ip, int channel, int stream);
    // The RTSP port of the addresses (8554); loopback tests serve elsewhere.
    static void setStreamPort(int port);
    static int streamPort();

    // Creates a player for each port of every preview card with a valid IPv4
    // address, wires them and hands their renderers to the preview strip.
    // Runs once; later calls do nothing.
    void initPlayers();
    // A player with the preview settings (owned by this control).
    Media::Player *createPlayer();
    // One renderer per player, in ascending port order, each added to the
    // preview strip with the input now routed to its port, then bound.
    void createRenderers();
    // Binds renderer to the player of port (once) and starts that player when
    // it is idle, ended or failed. Nothing when port has no player.
    void addRenderer(Media::VideoRenderer *renderer, int port);
    void removeRenderer(Media::VideoRenderer *renderer);

    // Stops every player and joins its threads; the players are deleted.
    void shutdown();

    const QList<Media::Player *> &players() const { return m_players; }
    Media::Player *playerOfPort(int port) const { return m_playerByPort.value(port); }
    QList<int> ports() const { return m_playerByPort.keys(); }
    // The port a renderer is bound to, -1 when unbound.
    int portOfRenderer(Media::VideoRenderer *renderer) const
    {
        return m_portByRenderer.value(renderer, -1);
    }
    const QList<Media::VideoRenderer *> &renderers() const { return m_renderers; }
    // The pause before the next restart of a player, and whether one waits.
    int nextRestartDelay(Media::Player *player) const;
    bool restartPending(Media::Player *player) const;

    // Seams for tests: how a player object is made and how it is started
    // (empty functions: a real Media::Player and Player::play()).
    struct PlayerHooks
    {
        std::function<Media::Player *()> create;
        std::function<void(Media::Player *)> play;
    };
    void setPlayerHooks(const PlayerHooks &hooks) { m_hooks = hooks; }
    // Where card addresses and routes come from (default: the central window's
    // model) and which strip gets the tiles (default: the Switch page's).
    void setModel(const CardRouteModel *model) { m_model = model; }
    void setPreviewList(MPreviewListWidget *list) { m_previewList = list; }
    void setRestartDelays(int firstMs, int maxMs);

public slots:
    void onStartPlay();
    void onStopPlay();
    void playerError(const Media::AVError &error);

private:
    explicit AvPlayerControl(QObject *parent = nullptr);

    struct RestartState
    {
        QTimer *timer = nullptr;
        int delayMs = 0;
        bool failing = false; // the last state change logged was a failure
    };
    void scheduleRestart(Media::Player *player, const QString &reason);
    // Blanks the tiles of a player that no longer plays: a frozen last frame
    // would pass for a live picture.
    static void clearPictures(Media::Player *player);
    void logStatistics() const;
    void playNow(Media::Player *player);
    QJsonObject cardInfo(int id) const;
    int routeOf(int port) const;
    MPreviewListWidget *previewList() const;

    static AvPlayerControl *s_instance;
    static int s_streamPort;

    QList<Media::Player *> m_players;
    QMap<int, Media::Player *> m_playerByPort;
    QMap<Media::VideoRenderer *, int> m_portByRenderer;
    QList<Media::VideoRenderer *> m_renderers;
    QHash<Media::Player *, RestartState> m_restart;

    PlayerHooks m_hooks;
    const CardRouteModel *m_model = nullptr;
    QPointer<MPreviewListWidget> m_previewList;
    int m_firstDelayMs = FirstRestartDelayMs;
    int m_maxDelayMs = MaxRestartDelayMs;
    bool m_initialised = false;
};
