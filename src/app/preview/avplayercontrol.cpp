/*
 * Builds and supervises the preview players. initPlayers reads each preview card's address from
 * the injected model or the central window and creates four players per card, keyed by port.
 * createRenderers then gives every port a widget renderer and a tile in the preview strip, and
 * adding the renderer starts the player. Player signals drive a per-player RestartState: a stop or
 * error blanks the pictures and arms a single-shot timer whose pause doubles up to the maximum,
 * while a start resets it. The application's aboutToQuit deletes the control, whose destructor
 * stops, joins and deletes all players.
 */
#include "avplayercontrol.h"

#include "averror.h"
#include "cardroutemodel.h"
#include "centerwindow.h"
#include "helpers.h"
#include "mcentermainwindow.h"
#include "mpreviewlistwidget.h"
#include "player.h"
#include "vortanhelper.h"
#include "widgetrenderer.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTimer>
#include <QVariant>

Q_LOGGING_CATEGORY(lcPreview, "orvix.preview")
Q_LOGGING_CATEGORY(lcPreviewStats, "orvix.preview.stats", QtInfoMsg)

AvPlayerControl *AvPlayerControl::s_instance = nullptr;
// Addresses read this when they are built, so changing it affects only players created afterwards.
int AvPlayerControl::s_streamPort = AvPlayerControl::DefaultStreamPort;

AvPlayerControl *AvPlayerControl::getInstance()
{
    // Only the GUI thread asks for the control.
    if (!s_instance)
        s_instance = new AvPlayerControl;
    return s_instance;
}

AvPlayerControl *AvPlayerControl::existingInstance()
{
    return s_instance;
}

AvPlayerControl::AvPlayerControl(QObject *parent) : QObject(parent)
{
    // No decoding thread may outlive the application object: the players go
    // (and the control with them) as soon as the event loop ends.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { delete this; });
}

AvPlayerControl::~AvPlayerControl()
{
    shutdown();
    if (s_instance == this)
        s_instance = nullptr;
}

QString AvPlayerControl::streamAddress(const QString &ip, int channel, int stream)
{
    // channel is the port's offset 0 to 3 within its card, as initPlayers passes it. For example,
    // channel 2 with stream 1 ends in "channel=2_stream=1".
    return QStringLiteral("rtsp://%1:%2/live/channel=%3_stream=%4")
        .arg(ip)
        .arg(s_streamPort)
        .arg(channel)
        .arg(stream);
}

void AvPlayerControl::setStreamPort(int port)
{
    // Ports outside 1 to 65535 fall back to the default: both 0 and 70000 give 8554.
    s_streamPort = port > 0 && port < 65536 ? port : DefaultStreamPort;
}

int AvPlayerControl::streamPort()
{
    return s_streamPort;
}

void AvPlayerControl::setRestartDelays(int firstMs, int maxMs)
{
    // A first delay below 1 ms becomes 1, and the maximum never drops below the first:
    // setRestartDelays(0, 0) gives 1 and 1.
    m_firstDelayMs = qMax(1, firstMs);
    m_maxDelayMs = qMax(m_firstDelayMs, maxMs);
    // Every existing player's next pause restarts at the new first delay, even one that is
    // mid-backoff. A timer already running keeps its interval.
    for (RestartState &state : m_restart)
        state.delayMs = m_firstDelayMs;
}

QJsonObject AvPlayerControl::cardInfo(int id) const
{
    // An injected model wins. Otherwise CenterWindow::getInstance() answers.
    if (m_model)
        return m_model->cardInfo(id);
    return CenterWindow::getInstance()->cardInfo(id);
}

int AvPlayerControl::routeOf(int port) const
{
    const int input = m_model ? m_model->routeOf(port) : CenterWindow::getInstance()->routeOf(port);
    // Any negative route folds to -1, the strip's "no input".
    return input < 0 ? -1 : input;
}

MPreviewListWidget *AvPlayerControl::previewList() const
{
    if (m_previewList)
        return m_previewList;
    return MCenterMainWindow::getInstance()->previewList();
}

void AvPlayerControl::initPlayers()
{
    if (m_initialised)
        return;
    m_initialised = true;

    // Each position s of the type list is one card slot, and only slots holding 'e' get players.
    // Slot s reads card 4*s and owns ports 4*s to 4*s+3; for example, slot 2 reads card 8 and owns
    // ports 8 to 11.
    const QString letters = VortanHelper::strOutCardTypeList;
    for (int s = 0; s < letters.size(); ++s) {
        if (letters.at(s) != QLatin1Char('e'))
            continue;
        const QJsonObject out = cardInfo(4 * s).value(QStringLiteral("out-card")).toObject();
        const QString ip = out.value(QStringLiteral("preview-Ip")).toString();
        // Going through QVariant converts a JSON number or a numeric string alike. A missing key
        // gives stream 0.
        const int stream = out.value(QStringLiteral("previewType")).toVariant().toInt();
        // An address that is not plain IPv4 would only be retried forever
        // (and could name something that is not a preview card at all).
        if (!VortanHelper::isIpAddress(ip)) {
            qCWarning(lcPreview).noquote()
                << QStringLiteral("预览卡%1的地址\"%2\"无效，不播放其预览").arg(s + 1).arg(ip);
            continue;
        }
        // Channel k of the card feeds port 4*s+k.
        for (int k = 0; k < 4; ++k) {
            Media::Player *player = createPlayer();
            player->setFile(streamAddress(ip, k, stream));
            m_players.append(player);
            m_playerByPort.insert(4 * s + k, player);
        }
    }

    // Signals are connected after all players exist but before any is started, which happens only
    // in createRenderers, so no start or stop is missed.
    for (Media::Player *player : qAsConst(m_players)) {
        connect(player, &Media::Player::error, this, &AvPlayerControl::playerError);
        connect(player, &Media::Player::started, this, &AvPlayerControl::onStartPlay);
        connect(player, &Media::Player::stopped, this, &AvPlayerControl::onStopPlay);
    }

    // This must follow the connections, because binding renderers plays the idle players.
    createRenderers();
    qCInfo(lcPreview).noquote() << QStringLiteral("预览播放器已就绪: %1 个").arg(m_players.size());

    // The statistics timer exists only if the category is enabled when this runs; enabling it
    // later starts no timer.
    if (lcPreviewStats().isDebugEnabled() && !m_players.isEmpty()) {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &AvPlayerControl::logStatistics);
        timer->start(1000);
    }
}

void AvPlayerControl::logStatistics() const
{
    // QMap iteration logs the ports in ascending order.
    for (auto it = m_playerByPort.cbegin(); it != m_playerByPort.cend(); ++it) {
        quint64 shown = 0;
        // Only widget renderers contribute shown frames; other renderer kinds add nothing to the
        // sum.
        for (Media::VideoRenderer *r : it.value()->videoOutputs())
            if (auto *w = dynamic_cast<Media::WidgetRenderer *>(r))
                shown += w->framesReceived();
        qCDebug(lcPreviewStats, "preview port=%d decoded=%llu converted=%llu shown=%llu", it.key(),
                static_cast<unsigned long long>(it.value()->decodedFrames()),
                static_cast<unsigned long long>(it.value()->convertedFrames()),
                static_cast<unsigned long long>(shown));
    }
}

Media::Player *AvPlayerControl::createPlayer()
{
    // A test hook may supply the object. All settings and the restart state below still apply to
    // it.
    Media::Player *player = m_hooks.create ? m_hooks.create() : new Media::Player;
    // The live picture as it arrives, without sound, with as little buffering
    // and probing as the stream allows. Hardware decoders are not used: the
    // player decodes with FFmpeg's own decoders, and shows live frames as they
    // are decoded (the video is its own clock).
    player->setFrameRate(0.0);
    player->setInterruptOnTimeout(true);
    player->setInterruptTimeout(InterruptTimeoutMs);
    player->setBufferMode(Media::BufferPackets);
    player->setBufferValue(1);
    player->setRepeat(-1);
    // These go to the FFmpeg demuxer: RTSP over TCP, with a 2048-byte probe and a 40000 µs
    // analysis window, to keep start-up short.
    player->setOptionsForFormat(QVariantHash{
        {QStringLiteral("avioflags"), QStringLiteral("direct")},
        {QStringLiteral("rtsp_transport"), QStringLiteral("tcp")},
        {QStringLiteral("probesize"), 2048},
        {QStringLiteral("analyzeduration"), 40000},
        {QStringLiteral("packetsize"), 3110400.0},
        {QStringLiteral("profile"), QStringLiteral("main")},
    });

    // Each player gets its own single-shot timer parented to the player, so the timer goes with
    // it. When the pause ends, the lambda plays that player.
    RestartState state;
    state.timer = new QTimer(player);
    state.timer->setSingleShot(true);
    state.delayMs = m_firstDelayMs;
    connect(state.timer, &QTimer::timeout, this, [this, player] { playNow(player); });
    m_restart.insert(player, state);
    return player;
}

void AvPlayerControl::createRenderers()
{
    // The strip is resolved once per call. With no strip, renderers are still bound and players
    // still started.
    MPreviewListWidget *list = previewList();
    for (auto it = m_playerByPort.cbegin(); it != m_playerByPort.cend(); ++it) {
        const int port = it.key();
        auto *renderer = new Media::WidgetRenderer;
        renderer->setOutAspectRatioMode(Media::RendererAspectRatio);
        renderer->setQuality(Media::QualityFastest);
        m_renderers.append(renderer);
        // The tile is made first with the input currently routed to the port, so the video widget
        // sits in its tile before addRenderer starts the player.
        if (list)
            list->addPreview(renderer, routeOf(port), port);
        addRenderer(renderer, port);
    }
}

void AvPlayerControl::addRenderer(Media::VideoRenderer *renderer, int port)
{
    Media::Player *player = m_playerByPort.value(port);
    if (!renderer || !player)
        return;
    // A renderer already in the map is not added again, but the call still reaches the status
    // check below.
    if (!m_portByRenderer.contains(renderer)) {
        player->addVideoRenderer(renderer);
        m_portByRenderer.insert(renderer, port);
        // A renderer whose widget goes without being removed is forgotten.
        if (QWidget *widget = renderer->widget()) {
            connect(widget, &QObject::destroyed, this, [this, renderer] {
                m_portByRenderer.remove(renderer);
                m_renderers.removeAll(renderer);
            });
        }
    }
    // Playing, loading or buffering players are left alone; only these four statuses trigger a
    // play.
    switch (player->mediaStatus()) {
    case Media::NoMedia:
    case Media::StalledMedia:
    case Media::EndOfMedia:
    case Media::InvalidMedia:
        // A restart already waiting keeps its pause.
        if (!restartPending(player))
            playNow(player);
        break;
    default:
        break;
    }
}

void AvPlayerControl::removeRenderer(Media::VideoRenderer *renderer)
{
    const auto it = m_portByRenderer.find(renderer);
    if (it == m_portByRenderer.end())
        return;
    // The player is found through the bound port. It keeps running after losing the renderer.
    if (Media::Player *player = m_playerByPort.value(it.value()))
        player->removeVideoRenderer(renderer);
    m_portByRenderer.erase(it);
    m_renderers.removeAll(renderer);
}

int AvPlayerControl::nextRestartDelay(Media::Player *player) const
{
    // An unknown player yields a default RestartState, so 0.
    return m_restart.value(player).delayMs;
}

bool AvPlayerControl::restartPending(Media::Player *player) const
{
    const QTimer *timer = m_restart.value(player).timer;
    // This is false for an unknown player, whose default state has no timer.
    return timer && timer->isActive();
}

void AvPlayerControl::playNow(Media::Player *player)
{
    if (m_hooks.play)
        m_hooks.play(player);
    else
        player->play();
}

void AvPlayerControl::clearPictures(Media::Player *player)
{
    // Every output of the player is blanked, whether or not it is a widget renderer.
    for (Media::VideoRenderer *renderer : player->videoOutputs())
        renderer->clearFrame();
}

void AvPlayerControl::scheduleRestart(Media::Player *player, const QString &reason)
{
    // Players not made by createPlayer have no state and are ignored.
    auto it = m_restart.find(player);
    if (it == m_restart.end())
        return;
    RestartState &state = it.value();
    // A stall reports both an error and a stop: one restart covers both.
    if (state.timer->isActive())
        return;
    // Only the first failure of a run is logged; later ones stay quiet until a start clears
    // failing.
    if (!state.failing) {
        state.failing = true;
        qCWarning(lcPreview).noquote() << player->file() << reason;
    }
    // The current pause is used, then the next one doubles up to the maximum. With 1000 and 3000
    // the pauses run 1000, 2000, 3000, 3000 ms.
    state.timer->start(state.delayMs);
    state.delayMs = qMin(state.delayMs * 2, m_maxDelayMs);
}

void AvPlayerControl::onStartPlay()
{
    // A direct call has no sender, so nothing is found and nothing changes.
    auto *player = qobject_cast<Media::Player *>(sender());
    auto it = m_restart.find(player);
    if (it == m_restart.end())
        return;
    // This cancels any pending restart and resets the backoff, so the next failure waits the first
    // delay again.
    it->timer->stop();
    it->delayMs = m_firstDelayMs;
    it->failing = false;
    qCDebug(lcPreview).noquote() << player->file() << QStringLiteral("开始播放");
}

void AvPlayerControl::onStopPlay()
{
    auto *player = qobject_cast<Media::Player *>(sender());
    if (!player)
        return;
    // The picture is blanked before the restart is armed, so a stalled stream never leaves a
    // frozen frame.
    clearPictures(player);
    scheduleRestart(player, QStringLiteral("播放已停止，自动重新播放"));
}

void AvPlayerControl::playerError(const Media::AVError &error)
{
    auto *player = qobject_cast<Media::Player *>(sender());
    // An error report carrying NoError is not treated as a failure.
    if (!player || error.error() == Media::AVError::NoError)
        return;
    clearPictures(player);
    scheduleRestart(player, QStringLiteral("播放失败（%1），自动重新播放").arg(error.string()));
}

void AvPlayerControl::shutdown()
{
    // Timers stop first so that no restart fires while the players are being stopped.
    for (RestartState &state : m_restart)
        state.timer->stop();
    for (Media::Player *player : qAsConst(m_players)) {
        // Ending now is no failure to recover from.
        disconnect(player, nullptr, this, nullptr);
        // Every player is told to stop before the first wait begins.
        player->stop();
    }
    for (Media::Player *player : qAsConst(m_players)) {
        // Each wait is bounded to 5000 ms. A player still busy after that is logged, and the
        // deletion below goes ahead.
        if (!player->waitForThreads(5000))
            qCWarning(lcPreview).noquote() << player->file() << "decoding thread did not end";
    }
    // Renderers stay with their tiles; the players let go of them as they go.
    qDeleteAll(m_players);
    m_players.clear();
    m_playerByPort.clear();
    m_portByRenderer.clear();
    m_renderers.clear();
    // m_initialised stays true, so a later initPlayers call will not rebuild the players.
    m_restart.clear();
}
