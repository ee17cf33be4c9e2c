// Plays one address in N preview players for a fixed time, the way the
// console's preview tiles do, and prints one line of figures. An address
// holding %1 gives every player its own, with %1 = the player's number from 0.
// --codec-threads hands "threads" to the decoder (unset: the player's own
// choice).
//   RESULT first_frame_ms=<max over players> decoded=<sum> shown=<sum> players=<N> seconds=<s>
// Processor time and memory are measured from outside (run_bench.py).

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

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument("url", "address to play");
    QCommandLineOption secondsOpt("seconds", "playing time", "s", "60");
    QCommandLineOption countOpt("players", "number of players", "n", "1");
    QCommandLineOption sizeOpt("tile", "tile size WxH", "size", "200x130");
    QCommandLineOption threadsOpt("codec-threads", "decoder threads (0 automatic)", "n");
    parser.addOptions({secondsOpt, countOpt, sizeOpt, threadsOpt});
    parser.addHelpOption();
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString url = parser.positionalArguments().first();
    const int seconds = parser.value(secondsOpt).toInt();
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
    QList<qint64> firstFrame;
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
        firstFrame << -1;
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
    for (Media::Player *p : players)
        p->play();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();

    qint64 worstFirst = 0;
    quint64 decoded = 0, shown = 0;
    for (int i = 0; i < count; ++i) {
        worstFirst =
            firstFrame[i] < 0 ? -1 : (worstFirst < 0 ? -1 : qMax(worstFirst, firstFrame[i]));
        decoded += players[i]->decodedFrames();
        shown += renderers[i]->framesReceived();
    }
    std::printf("RESULT first_frame_ms=%lld decoded=%llu shown=%llu players=%d seconds=%d\n",
                static_cast<long long>(worstFirst), static_cast<unsigned long long>(decoded),
                static_cast<unsigned long long>(shown), count, seconds);
    return 0;
}
