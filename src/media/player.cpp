#include "player.h"

#include "medialog.h"
#include "videorenderer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>

extern "C" {
#include <libswscale/swscale.h>
}

namespace Media {

namespace {

// Every live player, for stopAll(); touched on the GUI thread only.
QList<Player *> &livePlayers()
{
    static QList<Player *> players;
    return players;
}

void stopAllAtExit()
{
    Player::stopAll();
}

int qualityRank(Quality q)
{
    switch (q) {
    case QualityFastest:
        return 0;
    case QualityDefault:
        return 1;
    case QualityBest:
        return 2;
    }
    return 1;
}

int swsFlagsFor(int rank)
{
    switch (rank) {
    case 0:
        return SWS_FAST_BILINEAR;
    case 2:
        return SWS_BICUBIC;
    default:
        return SWS_BILINEAR;
    }
}

} // namespace

// Brings converted pictures to the GUI thread. One wake-up serves every
// player: a picture that gets ready while a wake-up is on its way rides along
// with it, so players whose streams come in step (the four ports of a preview
// card) cost the GUI thread one wake-up and one repaint instead of one each.
// Pictures are handed over no more often than a screen shows them: one that
// gets ready sooner after the last hand-over waits for the rest of that
// interval, and every picture that gets ready meanwhile goes with it. Streams
// out of step then share repaints (on X each costs a round trip to the
// server) instead of repainting once a picture each, and a single stream,
// whose pictures come further apart, is never held.
class FrameHandOff : public QObject, public FrameNotifier
{
public:
    // Shortest time between two hand-overs: a 60 Hz screen's refresh.
    static constexpr int kIntervalMs = 16;

    // The GUI thread's own; created by the first player.
    static FrameHandOff *instance()
    {
        static QPointer<FrameHandOff> handOff;
        if (!handOff)
            handOff = new FrameHandOff(QCoreApplication::instance());
        return handOff;
    }

    void framePending() override
    {
        if (!m_wakePending.exchange(true))
            QCoreApplication::postEvent(this, new QEvent(eventType()));
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != eventType())
            return QObject::event(e);
        if (m_hold.isActive())
            return true; // the held hand-over takes this picture along
        const qint64 since = m_lastHandOver.isValid() ? m_lastHandOver.elapsed() : kIntervalMs;
        if (since < kIntervalMs) {
            // Still flagged as pending: pictures that get ready meanwhile
            // post no wake-up of their own.
            m_hold.start(int(kIntervalMs - since));
            return true;
        }
        handOver();
        return true;
    }

private:
    explicit FrameHandOff(QObject *parent) : QObject(parent)
    {
        m_hold.setSingleShot(true);
        m_hold.setTimerType(Qt::PreciseTimer);
        connect(&m_hold, &QTimer::timeout, this, &FrameHandOff::handOver);
    }

    void handOver()
    {
        m_lastHandOver.start();
        // Cleared before looking: a picture that gets ready after its player
        // was looked at posts a wake-up of its own.
        m_wakePending.store(false);
        QList<QPointer<Player>> players;
        for (Player *p : qAsConst(livePlayers()))
            if (p->m_worker && p->m_worker->hasFrame())
                players.append(p);
        // A renderer's slot may delete players.
        for (const QPointer<Player> &p : qAsConst(players))
            if (p)
                p->deliverFrame();
    }

    static QEvent::Type eventType()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    std::atomic<bool> m_wakePending{false};
    QTimer m_hold;
    QElapsedTimer m_lastHandOver;
};

Player::Player(QObject *parent) : QObject(parent)
{
    static const bool registered = [] {
        qRegisterMetaType<Media::AVError>();
        qRegisterMetaType<Media::MediaStatus>();
        // Runs in the application object's destructor, before Qt is gone.
        qAddPostRoutine(stopAllAtExit);
        return true;
    }();
    Q_UNUSED(registered)
    livePlayers().append(this);
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            stop();
            waitForThreads();
        });
}

Player::~Player()
{
    livePlayers().removeAll(this);
    for (QObject *w : qAsConst(m_rendererWidgets))
        if (w)
            w->removeEventFilter(this);
    for (const QPointer<QWidget> &window : qAsConst(m_windows))
        if (window)
            window->removeEventFilter(this);
    if (m_worker) {
        m_worker->requestStop();
        m_retiring.append(m_worker);
        m_worker = nullptr;
    }
    for (DecodeWorker *w : qAsConst(m_retiring))
        w->requestStop();
    // Each worker's destructor joins its thread.
    qDeleteAll(m_retiring);
    m_retiring.clear();
}

void Player::stopAll()
{
    for (Player *p : QList<Player *>(livePlayers())) {
        p->stop();
        p->waitForThreads();
    }
}

void Player::setFile(const QString &file)
{
    if (file != m_config.url)
        m_videoSize = QSize(); // the size of the old input says nothing about the new one
    m_config.url = file;
}

void Player::setOptionsForFormat(const QVariantHash &options)
{
    m_config.formatOptions = options;
}

void Player::setOptionsForVideoCodec(const QVariantHash &options)
{
    m_config.videoCodecOptions = options;
}

void Player::setFrameRate(qreal fps)
{
    m_config.frameRate = qMax<qreal>(0.0, fps);
}

void Player::setInterruptOnTimeout(bool interrupt)
{
    m_config.interruptOnTimeout = interrupt;
}

void Player::setInterruptTimeout(qint64 ms)
{
    m_config.timeoutMs = qMax<qint64>(0, ms);
}

void Player::setBufferMode(BufferMode mode)
{
    m_config.bufferMode = mode;
}

void Player::setBufferValue(qint64 value)
{
    m_config.bufferValue = qMax<qint64>(0, value);
}

void Player::setRepeat(int max)
{
    m_config.repeat = max < 0 ? -1 : max;
}

quint64 Player::decodedFrames() const
{
    return m_worker ? m_worker->decodedFrames() : m_lastDecoded;
}

quint64 Player::convertedFrames() const
{
    return m_worker ? m_worker->convertedFrames() : m_lastConverted;
}

void Player::addVideoRenderer(VideoRenderer *renderer)
{
    if (!renderer || m_renderers.contains(renderer))
        return;
    QWidget *w = renderer->widget();
    m_renderers.append(renderer);
    m_rendererWidgets.append(w);
    if (w) {
        w->installEventFilter(this);
        connect(w, &QObject::destroyed, this, &Player::onRendererDestroyed, Qt::UniqueConnection);
    }
    updateOutput();
}

void Player::removeVideoRenderer(VideoRenderer *renderer)
{
    const int i = m_renderers.indexOf(renderer);
    if (i < 0)
        return;
    if (QObject *w = m_rendererWidgets.at(i)) {
        w->removeEventFilter(this);
        disconnect(w, &QObject::destroyed, this, &Player::onRendererDestroyed);
    }
    m_renderers.removeAt(i);
    m_rendererWidgets.removeAt(i);
    updateOutput();
}

void Player::onRendererDestroyed(QObject *object)
{
    // The renderer object is already gone: find it by its widget only.
    const int i = m_rendererWidgets.indexOf(object);
    if (i < 0)
        return;
    m_renderers.removeAt(i);
    m_rendererWidgets.removeAt(i);
    updateOutput();
}

bool Player::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        // Hiding or showing a parent reaches the renderer's widget as well.
        if (m_rendererWidgets.contains(watched))
            updateOutput();
        break;
    case QEvent::WindowStateChange:
        for (const QPointer<QWidget> &window : qAsConst(m_windows)) {
            if (window.data() == watched) {
                updateOutput();
                break;
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool Player::isOnScreen(VideoRenderer *renderer)
{
    const QWidget *w = renderer->widget();
    if (!w)
        return true; // an output without a widget always takes pictures
    return w->isVisible() && !(w->window()->windowState() & Qt::WindowMinimized);
}

void Player::watchWindows()
{
    // Minimising is told to the window only: watch the renderers' windows
    // (they change when a widget moves into another one).
    QList<QPointer<QWidget>> windows;
    for (QObject *o : qAsConst(m_rendererWidgets)) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w)
            continue;
        QWidget *window = w->window();
        if (window != w && !windows.contains(window))
            windows.append(window);
    }
    for (const QPointer<QWidget> &old : qAsConst(m_windows))
        if (old && !windows.contains(old) && !m_rendererWidgets.contains(old.data()))
            old->removeEventFilter(this);
    for (const QPointer<QWidget> &window : qAsConst(windows))
        if (!m_windows.contains(window))
            window->installEventFilter(this);
    m_windows = windows;
}

void Player::updateOutput()
{
    watchWindows();
    if (!m_worker)
        return;
    // One conversion serves every renderer on screen: the largest wish, the
    // others scale it.
    QSize best;
    int rank = 0;
    bool shown = false;
    for (VideoRenderer *r : qAsConst(m_renderers)) {
        if (!isOnScreen(r))
            continue;
        shown = true;
        const QSize wanted = m_videoSize.isEmpty() ? QSize() : r->preferredFrameSize(m_videoSize);
        if (qint64(wanted.width()) * wanted.height() > qint64(best.width()) * best.height())
            best = wanted;
        rank = qMax(rank, qualityRank(r->quality()));
    }
    if (!shown) {
        m_worker->setOutput(false, QSize(), QSize(), 0);
        m_outputShown = false;
        return;
    }
    m_worker->setOutput(true, best, m_videoSize, swsFlagsFor(rank));
    if (m_outputShown)
        return;
    m_outputShown = true;
    // Back on screen: the newest picture now, never the one from before.
    const QImage frame = m_worker->convertHeldFrame();
    if (!frame.isNull())
        for (VideoRenderer *r : QList<VideoRenderer *>(m_renderers))
            if (isOnScreen(r))
                r->receive(frame);
}

void Player::play(const QString &file)
{
    setFile(file);
    play();
}

void Player::play()
{
    if (m_worker)
        retireWorker();
    if (m_config.url.isEmpty()) {
        qCWarning(lcMedia) << "play() without a file";
        setStatus(NoMedia);
        return;
    }
    m_worker = new DecodeWorker(m_config, this);
    connect(m_worker, &DecodeWorker::statusChanged, this, &Player::onWorkerStatus);
    connect(m_worker, &DecodeWorker::opened, this, &Player::onWorkerOpened);
    connect(m_worker, &DecodeWorker::sourceSizeChanged, this, &Player::onWorkerSourceSize);
    connect(m_worker, &DecodeWorker::failed, this, &Player::onWorkerFailed);
    m_worker->setFrameNotifier(FrameHandOff::instance());
    connect(m_worker, &QThread::finished, this, &Player::onWorkerFinished);
    m_outputShown = false;
    updateOutput();
    setStatus(LoadingMedia);
    m_worker->start();
}

void Player::stop()
{
    if (!m_worker)
        return;
    const bool wasStarted = m_worker->hasOpened();
    retireWorker();
    setStatus(NoMedia);
    if (wasStarted)
        emit stopped();
}

void Player::retireWorker()
{
    DecodeWorker *w = m_worker;
    m_worker = nullptr;
    m_lastDecoded = w->decodedFrames();
    m_lastConverted = w->convertedFrames();
    w->requestStop();
    // Signals of an ended session no longer concern the player, except the
    // end of its thread, after which it is deleted.
    disconnect(w, nullptr, this, nullptr);
    m_retiring.append(w);
    connect(w, &QThread::finished, this, [this, w] {
        if (m_retiring.removeOne(w))
            w->deleteLater();
    });
    if (w->isFinished() && m_retiring.removeOne(w))
        w->deleteLater();
}

bool Player::waitForThreads(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                          : QDeadlineTimer(timeoutMs));
    QList<DecodeWorker *> all = m_retiring;
    if (m_worker)
        all.append(m_worker);
    for (DecodeWorker *w : qAsConst(all))
        if (!w->wait(deadline))
            return false;
    // Joined threads need no further event to be released.
    for (DecodeWorker *w : QList<DecodeWorker *>(m_retiring)) {
        m_retiring.removeOne(w);
        delete w;
    }
    return true;
}

void Player::setStatus(MediaStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit mediaStatusChanged(status);
}

void Player::onWorkerStatus(MediaStatus status)
{
    if (sender() == m_worker)
        setStatus(status);
}

void Player::onWorkerOpened(const QSize &videoSize)
{
    if (sender() != m_worker)
        return;
    if (!videoSize.isEmpty()) {
        m_videoSize = videoSize;
        updateOutput();
    }
    qCDebug(lcMedia).noquote() << m_config.url << "started";
    emit started();
}

void Player::onWorkerSourceSize(const QSize &videoSize)
{
    if (sender() != m_worker)
        return;
    m_videoSize = videoSize;
    updateOutput();
}

void Player::onWorkerFailed(const AVError &e)
{
    if (sender() == m_worker)
        emit error(e);
}

void Player::deliverFrame()
{
    if (!m_worker)
        return;
    const QImage frame = m_worker->takeFrame();
    if (frame.isNull())
        return;
    for (VideoRenderer *r : QList<VideoRenderer *>(m_renderers))
        r->receive(frame);
}

void Player::onWorkerFinished()
{
    auto *w = qobject_cast<DecodeWorker *>(sender());
    if (!w || w != m_worker)
        return;
    // The session's last picture may still wait for its hand-over.
    deliverFrame();
    m_worker = nullptr;
    m_lastDecoded = w->decodedFrames();
    m_lastConverted = w->convertedFrames();
    const bool wasStarted = w->hasOpened();
    w->deleteLater();
    setStatus(w->finalStatus());
    if (wasStarted)
        emit stopped();
}

} // namespace Media
