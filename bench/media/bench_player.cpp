// Plays one address in N preview players, the way the console's preview
// tiles do, until every player has decoded the frames asked for (or its time
// limit passes), and prints its figures. An address holding %1 gives every
// player its own, with %1 = the player's number from 0. The program starts as
// the console does: no xcb GL integration unless the caller names one.
// --codec-threads hands "threads" to the decoder (unset: the player's own
// choice). --launched gives the caller's CLOCK_MONOTONIC time (ns) just
// before it started this program, so that the first frame can be timed from
// the launch, as a whole process, like any other program.
// The time limit (--seconds) counts for each player from its first frame
// shown; a player that shows none is given up that long after play().
// "presented" counts the tiles' paints: the pictures put on the screen.
// --no-present turns the window's updates off: the tiles are on screen and
// take every picture, so the players convert each one for them as usual, but
// none is drawn, and no repaint is even asked for.
// While it plays, every 200 ms:
//   FRAMES decoded=<sum> least=<fewest decoded by one player> shown=<sum>
// (for a caller that reads the processor time between two counts), and at
// the end, also when stopped early by SIGINT or SIGTERM:
//   PLAYER <i> first_ms=<t> last_ms=<t> decoded=<n> converted=<n> shown=<n>
//          reached=<0|1> presented=<n>
//   RESULT first_frame_ms=<max play to shown> launch_first_ms=<max launch to
//          shown> decoded=<sum> converted=<sum> shown=<sum> players=<N>
//          reached=<0|1> cpu_ms=<whole process> stopped=<0|1> presented=<sum>
// Times are ms since play(); last_ms is when the player reached its frames
// (or its limit, or the stop).

#include "medialog.h"
#include "player.h"
#include "widgetrenderer.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {
qint64 clockNs(clockid_t id)
{
    timespec ts;
    clock_gettime(id, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// SIGINT and SIGTERM end the run through the event loop, so that what was
// measured up to then is still printed.
int stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char c = 's';
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &c, 1);
}

// Counts the paints of the widget it watches.
class PaintCounter : public QObject
{
public:
    quint64 paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void catchStopSignals()
{
    if (::pipe(stopPipe) != 0)
        return;
    struct sigaction sa = {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}
} // namespace

int main(int argc, char **argv)
{
    // As the console starts (startup.cpp): its windows are painted without
    // OpenGL, so the GL driver is never loaded.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", QByteArrayLiteral("none"));
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument("url", "address to play");
    QCommandLineOption secondsOpt("seconds", "time limit from each player's first frame", "s",
                                  "60");
    QCommandLineOption framesOpt("frames", "frames each player decodes (0: play until the limit)",
                                 "n", "0");
    QCommandLineOption countOpt("players", "number of players", "n", "1");
    QCommandLineOption sizeOpt("tile", "tile size WxH", "size", "200x110");
    QCommandLineOption threadsOpt("codec-threads", "decoder threads (0 automatic)", "n");
    QCommandLineOption launchedOpt("launched", "CLOCK_MONOTONIC ns at launch", "ns");
    QCommandLineOption noPresentOpt("no-present", "pictures taken by the tiles, never drawn");
    parser.addOptions(
        {secondsOpt, framesOpt, countOpt, sizeOpt, threadsOpt, launchedOpt, noPresentOpt});
    parser.addHelpOption();
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString url = parser.positionalArguments().first();
    const qint64 limitMs = qint64(parser.value(secondsOpt).toDouble() * 1000);
    const quint64 frames = parser.value(framesOpt).toULongLong();
    const int count = qMax(1, parser.value(countOpt).toInt());
    const QStringList wh = parser.value(sizeOpt).split('x');
    const QSize tile(wh.value(0).toInt(), wh.value(1).toInt());

    Media::setFFmpegLogLevel(Media::LogLevel::Off);
    Media::setLogLevel(Media::LogLevel::Warning);

    const QVariantHash options{{"avioflags", "direct"},   {"rtsp_transport", "tcp"},
                               {"probesize", 2048},       {"analyzeduration", 40000},
                               {"packetsize", 3110400.0}, {"profile", "main"}};
    QWidget window;
    auto *grid = new QGridLayout(&window);
    QList<Media::Player *> players;
    QList<Media::WidgetRenderer *> renderers;
    QVector<qint64> firstFrame(count, -1), lastFrame(count, -1);
    QVector<PaintCounter *> painted;
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        auto *player = new Media::Player(&app);
        player->setFile(url.contains(QLatin1String("%1")) ? url.arg(i) : url);
        player->setOptionsForFormat(options);
        if (parser.isSet(threadsOpt))
            player->setOptionsForVideoCodec({{"threads", parser.value(threadsOpt).toInt()}});
        player->setInterruptTimeout(6000);
        player->setBufferMode(Media::BufferPackets);
        player->setBufferValue(1);
        player->setRepeat(-1);
        auto *renderer = new Media::WidgetRenderer;
        renderer->setOutAspectRatioMode(Media::RendererAspectRatio);
        renderer->setQuality(Media::QualityFastest);
        renderer->setFixedSize(tile);
        grid->addWidget(renderer, i / 4, i % 4);
        painted << new PaintCounter;
        painted.last()->setParent(renderer);
        renderer->installEventFilter(painted.last());
        player->addVideoRenderer(renderer);
        QObject::connect(renderer, &Media::WidgetRenderer::frameReceived, renderer,
                         [&firstFrame, &clock, i] {
                             if (firstFrame[i] < 0)
                                 firstFrame[i] = clock.elapsed();
                         });
        QObject::connect(player, &Media::Player::error, player, [](const Media::AVError &e) {
            std::fprintf(stderr, "player error: %s\n", qPrintable(e.string()));
        });
        players << player;
        renderers << renderer;
    }
    catchStopSignals();
    bool stopped = false;
    QSocketNotifier stopNotifier(stopPipe[0], QSocketNotifier::Read);
    stopNotifier.setEnabled(stopPipe[0] >= 0);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [&] {
        stopped = true;
        app.quit();
    });

    window.show();
    if (parser.isSet(noPresentOpt))
        window.setUpdatesEnabled(false);
    clock.start();
    const qint64 playNs = clockNs(CLOCK_MONOTONIC);
    for (Media::Player *p : players)
        p->play();

    // A player is done when it has its frames (reached) or its time is up;
    // the run ends when all are done.
    QVector<bool> reachedBy(count, false);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        const qint64 now = clock.elapsed();
        quint64 sum = 0, least = ~quint64(0), shownSum = 0;
        bool all = true;
        for (int i = 0; i < count; ++i) {
            const quint64 d = players[i]->decodedFrames();
            sum += d;
            least = qMin(least, d);
            shownSum += renderers[i]->framesReceived();
            if (lastFrame[i] < 0) {
                if (frames > 0 && d >= frames) {
                    lastFrame[i] = now;
                    reachedBy[i] = true;
                } else if (now - (firstFrame[i] < 0 ? 0 : firstFrame[i]) >= limitMs) {
                    lastFrame[i] = now;
                }
            }
            all = all && lastFrame[i] >= 0;
        }
        std::printf("FRAMES decoded=%llu least=%llu shown=%llu\n",
                    static_cast<unsigned long long>(sum), static_cast<unsigned long long>(least),
                    static_cast<unsigned long long>(shownSum));
        std::fflush(stdout);
        if (all)
            app.quit();
    });
    poll.start(200);
    app.exec();

    const qint64 ended = clock.elapsed();
    const qint64 cpuMs = clockNs(CLOCK_PROCESS_CPUTIME_ID) / 1000000;
    const qint64 launchOffset =
        parser.isSet(launchedOpt) ? (playNs - parser.value(launchedOpt).toLongLong()) / 1000000 : 0;
    qint64 worstFirst = 0;
    quint64 decoded = 0, converted = 0, shown = 0, presented = 0;
    bool reached = true;
    for (int i = 0; i < count; ++i) {
        worstFirst =
            firstFrame[i] < 0 ? -1 : (worstFirst < 0 ? -1 : qMax(worstFirst, firstFrame[i]));
        const quint64 d = players[i]->decodedFrames();
        const quint64 c = players[i]->convertedFrames();
        const bool mine = frames == 0 ? !stopped : reachedBy[i];
        reached = reached && mine;
        decoded += d;
        converted += c;
        shown += renderers[i]->framesReceived();
        presented += painted[i]->paints;
        std::printf("PLAYER %d first_ms=%lld last_ms=%lld decoded=%llu converted=%llu shown=%llu "
                    "reached=%d presented=%llu\n",
                    i, static_cast<long long>(firstFrame[i]),
                    static_cast<long long>(lastFrame[i] >= 0 ? lastFrame[i] : ended),
                    static_cast<unsigned long long>(d), static_cast<unsigned long long>(c),
                    static_cast<unsigned long long>(renderers[i]->framesReceived()), mine ? 1 : 0,
                    static_cast<unsigned long long>(painted[i]->paints));
    }
    std::printf("RESULT first_frame_ms=%lld launch_first_ms=%lld decoded=%llu converted=%llu "
                "shown=%llu players=%d reached=%d cpu_ms=%lld stopped=%d presented=%llu\n",
                static_cast<long long>(worstFirst),
                static_cast<long long>(worstFirst < 0 ? -1 : worstFirst + launchOffset),
                static_cast<unsigned long long>(decoded),
                static_cast<unsigned long long>(converted), static_cast<unsigned long long>(shown),
                count, reached ? 1 : 0, static_cast<long long>(cpuMs), stopped ? 1 : 0,
                static_cast<unsigned long long>(presented));
    // The figures are out before the players are torn down.
    std::fflush(stdout);
    return 0;
}
