// Plays one address in N preview players, the way the console's preview
// tiles do, until every player has decoded the frames asked for (or the time
// limit passes), and prints its figures. An address holding %1 gives every
// player its own, with %1 = the player's number from 0. The program starts as
// the console does: no xcb GL integration unless the caller names one.
// --codec-threads hands "threads" to the decoder (unset: the player's own
// choice). --launched gives the caller's CLOCK_MONOTONIC time (ns) just
// before it started this program, so that the first frame can be timed from
// the launch, as a whole process, like any other program.
//   PLAYER <i> first_ms=<t> last_ms=<t> decoded=<n> shown=<n>
//   RESULT first_frame_ms=<max play to shown> launch_first_ms=<max launch to
//          shown> decoded=<sum> shown=<sum> players=<N> reached=<0|1>
// Times are ms since play(); last_ms is when the player reached its frames
// (or the limit). Processor time and memory are measured from outside.

#include "medialog.h"
#include "player.h"
#include "widgetrenderer.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace {
qint64 monotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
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
    QCommandLineOption secondsOpt("seconds", "time limit", "s", "60");
    QCommandLineOption framesOpt("frames", "frames each player decodes (0: play until the limit)",
                                 "n", "0");
    QCommandLineOption countOpt("players", "number of players", "n", "1");
    QCommandLineOption sizeOpt("tile", "tile size WxH", "size", "200x110");
    QCommandLineOption threadsOpt("codec-threads", "decoder threads (0 automatic)", "n");
    QCommandLineOption launchedOpt("launched", "CLOCK_MONOTONIC ns at launch", "ns");
    parser.addOptions({secondsOpt, framesOpt, countOpt, sizeOpt, threadsOpt, launchedOpt});
    parser.addHelpOption();
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString url = parser.positionalArguments().first();
    const int seconds = parser.value(secondsOpt).toInt();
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
    window.show();
    clock.start();
    const qint64 playNs = monotonicNs();
    for (Media::Player *p : players)
        p->play();

    // Each player stops counting at its frames; the run ends when all have.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (frames == 0)
            return;
        bool all = true;
        for (int i = 0; i < count; ++i) {
            if (lastFrame[i] < 0 && players[i]->decodedFrames() >= frames)
                lastFrame[i] = clock.elapsed();
            all = all && lastFrame[i] >= 0;
        }
        if (all)
            app.quit();
    });
    poll.start(5);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();

    const qint64 ended = clock.elapsed();
    const qint64 launchOffset =
        parser.isSet(launchedOpt) ? (playNs - parser.value(launchedOpt).toLongLong()) / 1000000 : 0;
    qint64 worstFirst = 0;
    quint64 decoded = 0, shown = 0;
    bool reached = true;
    for (int i = 0; i < count; ++i) {
        worstFirst =
            firstFrame[i] < 0 ? -1 : (worstFirst < 0 ? -1 : qMax(worstFirst, firstFrame[i]));
        const quint64 d = players[i]->decodedFrames();
        reached = reached && (frames == 0 || lastFrame[i] >= 0);
        decoded += d;
        shown += renderers[i]->framesReceived();
        std::printf("PLAYER %d first_ms=%lld last_ms=%lld decoded=%llu shown=%llu\n", i,
                    static_cast<long long>(firstFrame[i]),
                    static_cast<long long>(lastFrame[i] >= 0 ? lastFrame[i] : ended),
                    static_cast<unsigned long long>(d),
                    static_cast<unsigned long long>(renderers[i]->framesReceived()));
    }
    std::printf("RESULT first_frame_ms=%lld launch_first_ms=%lld decoded=%llu shown=%llu "
                "players=%d reached=%d\n",
                static_cast<long long>(worstFirst),
                static_cast<long long>(worstFirst < 0 ? -1 : worstFirst + launchOffset),
                static_cast<unsigned long long>(decoded), static_cast<unsigned long long>(shown),
                count, reached ? 1 : 0);
    return 0;
}
