// The preview player against real media: clips made with the ffmpeg command
// line, a loopback RTSP source, and local TCP peers that never answer.

#include "rtspsource.h"

#include "averror.h"
#include "medialog.h"
#include "player.h"
#include "widgetrenderer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <limits>
#include <memory>
#include <vector>
#include <sys/types.h>

using namespace Media;

namespace {

// The options the console's preview players are set up with.
QVariantHash previewFormatOptions()
{
    return QVariantHash{{QStringLiteral("avioflags"), QStringLiteral("direct")},
                        {QStringLiteral("rtsp_transport"), QStringLiteral("tcp")},
                        {QStringLiteral("probesize"), 2048},
                        {QStringLiteral("analyzeduration"), 40000},
                        {QStringLiteral("packetsize"), 3110400.0},
                        {QStringLiteral("profile"), QStringLiteral("main")}};
}

bool colourNear(QRgb pixel, const QColor &expected, int tolerance = 24)
{
    return qAbs(qRed(pixel) - expected.red()) <= tolerance &&
           qAbs(qGreen(pixel) - expected.green()) <= tolerance &&
           qAbs(qBlue(pixel) - expected.blue()) <= tolerance;
}

QString describe(QRgb p)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(qRed(p)).arg(qGreen(p)).arg(qBlue(p));
}

// A TCP peer on 127.0.0.1 that accepts connections and never says a word,
// like a camera that hangs.
class SilentServer : public QTcpServer
{
public:
    SilentServer() { listen(QHostAddress::LocalHost, 0); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
    }
};

// Records everything a player reports.
struct PlayerProbe
{
    explicit PlayerProbe(Player *p)
        : started(p, &Player::started), stopped(p, &Player::stopped), errors(p, &Player::error),
          statuses(p, &Player::mediaStatusChanged)
    {
    }
    QList<int> statusList() const
    {
        QList<int> list;
        for (const QList<QVariant> &args : statuses)
            list << args.at(0).value<MediaStatus>();
        return list;
    }
    AVError::ErrorCode lastError() const
    {
        return errors.isEmpty() ? AVError::NoError : errors.last().at(0).value<AVError>().error();
    }
    QSignalSpy started, stopped, errors, statuses;
};

} // namespace

class TestMedia : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void rendererFit_data();
    void rendererFit();
    void rendererBinding();
    void logLevels();

    void playFile_data();
    void playFile();
    void repeat_data();
    void repeat();
    void heldFramesKeepTheirPictures();
    void shrunkPictureKeepsItsLayout_data();
    void shrunkPictureKeepsItsLayout();
    void picturesOfSeveralPlayersWakeOnce();
    void handOversKeepToTheScreenRate();
    void hiddenRendererIsNotConverted_data();
    void hiddenRendererIsNotConverted();
    void options_data();
    void options();
    void decoderThreads_data();
    void decoderThreads();
    void waitsForKeyframe();

    void rtspFirstFrameStopAndRestart();
    void rtspStallReportsAndStops();
    void rendererDestroyedBeforeItsPlayer();
    void deadAddress_data();
    void deadAddress();
    void stopAbortsBlockingOpen();

private:
    QString makeClip(const QString &name, const QStringList &ffmpegArgs);
    QString longClip();
    bool startSource(RtspSource &source, const QStringList &args);

    QTemporaryDir m_dir;
    QString m_ffmpeg;
};

void TestMedia::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QVERIFY2(!m_ffmpeg.isEmpty(), "the ffmpeg command makes the test clips");
    setFFmpegLogLevel(LogLevel::Off);
}

QString TestMedia::makeClip(const QString &name, const QStringList &ffmpegArgs)
{
    const QString path = m_dir.filePath(name);
    if (QFileInfo::exists(path))
        return path;
    QProcess ff;
    ff.start(m_ffmpeg, QStringList{"-v", "error", "-y"} + ffmpegArgs + QStringList{path});
    if (!ff.waitForFinished(30000) || ff.exitCode() != 0) {
        qWarning().noquote() << "ffmpeg failed:" << ff.readAllStandardError();
        return QString();
    }
    return path;
}

bool TestMedia::startSource(RtspSource &source, const QStringList &args)
{
    if (source.start(args))
        return true;
    if (source.unavailable())
        qWarning().noquote() << "RTSP source unavailable:" << source.errorText();
    else
        qWarning().noquote() << "RTSP source failed:" << source.errorText();
    return false;
}

// ---- renderer ---------------------------------------------------------------

void TestMedia::rendererFit_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("widgetSize");
    QTest::addColumn<QSize>("sourceSize");
    QTest::addColumn<QRect>("expectedRect");
    QTest::addColumn<QSize>("expectedConversion");

    // The console's preview tiles: the picture fills the tile, whatever its shape.
    QTest::newRow("fill wide tile")
        << int(RendererAspectRatio) << QSize(200, 100) << QSize(1920, 1080) << QRect(0, 0, 200, 100)
        << QSize(200, 100);
    QTest::newRow("keep ratio in wide tile")
        << int(VideoAspectRatio) << QSize(200, 100) << QSize(640, 480) << QRect(33, 0, 134, 100)
        << QSize(133, 100);
    QTest::newRow("keep ratio in tall tile")
        << int(VideoAspectRatio) << QSize(100, 200) << QSize(1920, 1080) << QRect(0, 71, 100, 58)
        << QSize(100, 56);
    QTest::newRow("custom 1:1") << int(CustomAspectRatio) << QSize(200, 100) << QSize(1920, 1080)
                                << QRect(50, 0, 100, 100) << QSize(100, 100);
}

void TestMedia::rendererFit()
{
    QFETCH(int, mode);
    QFETCH(QSize, widgetSize);
    QFETCH(QSize, sourceSize);
    QFETCH(QRect, expectedRect);
    QFETCH(QSize, expectedConversion);

    WidgetRenderer renderer;
    renderer.setOutAspectRatioMode(OutAspectRatioMode(mode));
    renderer.setOutAspectRatio(1.0);
    renderer.setQuality(QualityFastest);
    renderer.resize(widgetSize);
    QCOMPARE(renderer.preferredFrameSize(sourceSize), expectedConversion);

    QImage frame(sourceSize, QImage::Format_RGB32);
    frame.fill(QColor(Qt::red));
    QSignalSpy received(&renderer, &WidgetRenderer::frameReceived);
    renderer.receive(frame);
    QCOMPARE(received.count(), 1);
    QCOMPARE(renderer.videoRect(), expectedRect);

    // Painted: the picture inside its rectangle, black outside it.
    const QImage shot = renderer.grab().toImage();
    const QPoint centre = expectedRect.center();
    QVERIFY2(colourNear(shot.pixel(centre), Qt::red), qPrintable(describe(shot.pixel(centre))));
    if (expectedRect.left() > 1)
        QVERIFY(colourNear(shot.pixel(0, centre.y()), Qt::black, 0));
    if (expectedRect.top() > 1)
        QVERIFY(colourNear(shot.pixel(centre.x(), 0), Qt::black, 0));
    if (expectedRect == renderer.rect()) {
        QVERIFY(colourNear(shot.pixel(0, 0), Qt::red));
        QVERIFY(colourNear(shot.pixel(widgetSize.width() - 1, widgetSize.height() - 1), Qt::red));
    }
}

void TestMedia::rendererBinding()
{
    Player player;
    auto *a = new WidgetRenderer;
    WidgetRenderer b;
    player.addVideoRenderer(a);
    player.addVideoRenderer(a);
    player.addVideoRenderer(&b);
    QCOMPARE(player.videoOutputs().size(), 2);

    // A destroyed renderer leaves the player on its own.
    delete a;
    QCOMPARE(player.videoOutputs(), QList<VideoRenderer *>{&b});
    player.removeVideoRenderer(&b);
    player.removeVideoRenderer(&b);
    QVERIFY(player.videoOutputs().isEmpty());
}

void TestMedia::logLevels()
{
    setLogLevel(LogLevel::Warning);
    QVERIFY(!lcMedia().isDebugEnabled());
    QVERIFY(lcMedia().isWarningEnabled());
    setLogLevel(LogLevel::Off);
    QVERIFY(!lcMedia().isWarningEnabled());
    // Other categories keep their own rules.
    QVERIFY(QLoggingCategory::defaultCategory()->isWarningEnabled());
    setLogLevel(LogLevel::Debug);
    QVERIFY(lcMedia().isDebugEnabled());
}

// ---- files --------------------------------------------------------------------

void TestMedia::playFile_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QStringList>("encode");
    QTest::addColumn<QColor>("colour");

    // 10 frames of one colour at 25 frames/s, through different codecs and
    // pixel formats (the MJPEG clip is full-range YUV).
    const auto source = [](const char *colour) {
        return QStringList{"-f", "lavfi", "-i",
                           QStringLiteral("color=c=%1:s=96x64:r=25:d=0.4").arg(colour)};
    };
    QTest::newRow("h264 in mp4") << "red.mp4"
                                 << source("red") +
                                        QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p"}
                                 << QColor(Qt::red);
    QTest::newRow("mjpeg in avi") << "blue.avi"
                                  << source("blue") +
                                         QStringList{"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}
                                  << QColor(Qt::blue);
    QTest::newRow("mpeg4 in mkv") << "green.mkv"
                                  << source("0x00FF00") + QStringList{"-c:v", "mpeg4", "-q:v", "2"}
                                  << QColor(0, 255, 0);
}

void TestMedia::playFile()
{
    QFETCH(QString, clip);
    QFETCH(QStringList, encode);
    QFETCH(QColor, colour);
    const QString path = makeClip(clip, encode);
    QVERIFY(!path.isEmpty());

    Player player;
    PlayerProbe probe(&player);
    WidgetRenderer renderer;
    renderer.resize(96, 64);
    renderer.show();
    player.addVideoRenderer(&renderer);
    player.setFile(path);
    QCOMPARE(player.mediaStatus(), NoMedia);

    QElapsedTimer clock;
    clock.start();
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(probe.stopped.count(), 1, 10000);
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(probe.errors.count(), 0);
    QCOMPARE(probe.started.count(), 1);
    QCOMPARE(player.mediaStatus(), EndOfMedia);
    QCOMPARE(probe.statusList(),
             (QList<int>{LoadingMedia, LoadedMedia, BufferingMedia, BufferedMedia, EndOfMedia}));
    QCOMPARE(player.decodedFrames(), quint64(10));
    QCOMPARE(player.videoSize(), QSize(96, 64));
    QVERIFY(player.waitForThreads(5000));

    // Shown at the pace of the time stamps: nine frame intervals of 40 ms.
    QVERIFY2(elapsed >= 340, qPrintable(QString::number(elapsed)));
    QVERIFY(renderer.framesReceived() >= 1);
    const QImage frame = renderer.currentFrame();
    QCOMPARE(frame.size(), QSize(96, 64));
    QVERIFY2(colourNear(frame.pixel(48, 32), colour), qPrintable(describe(frame.pixel(48, 32))));
}

void TestMedia::repeat_data()
{
    QTest::addColumn<int>("repeat");
    QTest::addColumn<int>("frames");
    QTest::newRow("once") << 0 << 10;
    QTest::newRow("two more runs") << 2 << 30;
}

void TestMedia::repeat()
{
    QFETCH(int, repeat);
    QFETCH(int, frames);
    const QString path = makeClip("red.mp4", {"-f", "lavfi", "-i", "color=c=red:s=96x64:r=25:d=0.4",
                                              "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    QVERIFY(!path.isEmpty());

    Player player;
    PlayerProbe probe(&player);
    player.setRepeat(repeat);
    player.setFrameRate(500); // a fixed fast rate keeps the runs short
    player.play(path);
    QTRY_COMPARE_WITH_TIMEOUT(probe.stopped.count(), 1, 10000);
    QCOMPARE(probe.started.count(), 1);
    QCOMPARE(player.decodedFrames(), quint64(frames));
    QCOMPARE(player.mediaStatus(), EndOfMedia);
}

void TestMedia::heldFramesKeepTheirPictures()
{
    // Red, then blue. Every third picture the renderer receives is kept
    // beyond the next frame: later frames must never be converted into a
    // picture someone still holds, while the pictures let go of are reused.
    const QString path = makeClip(
        "red-blue.mp4", {"-f", "lavfi", "-i", "color=c=red:s=96x64:r=25:d=0.4", "-f", "lavfi", "-i",
                         "color=c=blue:s=96x64:r=25:d=0.4", "-filter_complex",
                         "[0:v][1:v]concat=n=2:v=1:a=0", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    QVERIFY(!path.isEmpty());

    Player player;
    PlayerProbe probe(&player);
    WidgetRenderer renderer;
    renderer.resize(96, 64);
    renderer.show();
    player.addVideoRenderer(&renderer);
    QList<QImage> held, snapshots;
    int received = 0;
    connect(&renderer, &WidgetRenderer::frameReceived, this, [&] {
        if (received++ % 3 != 0)
            return;
        held << renderer.currentFrame();
        snapshots << renderer.currentFrame().copy();
    });
    player.setFrameRate(100);
    player.play(path);
    QTRY_COMPARE_WITH_TIMEOUT(probe.stopped.count(), 1, 10000);
    QVERIFY(player.waitForThreads(5000));

    QVERIFY2(received >= 10, qPrintable(QString::number(received)));
    for (int i = 0; i < held.size(); ++i)
        QVERIFY2(held.at(i) == snapshots.at(i), qPrintable(QStringLiteral("frame %1").arg(i * 3)));
    QVERIFY2(colourNear(held.first().pixel(48, 32), Qt::red),
             qPrintable(describe(held.first().pixel(48, 32))));
    QVERIFY2(colourNear(renderer.currentFrame().pixel(48, 32), Qt::blue),
             qPrintable(describe(renderer.currentFrame().pixel(48, 32))));
}

void TestMedia::shrunkPictureKeepsItsLayout_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QStringList>("encode");
    QTest::addColumn<QSize>("tile");
    QTest::addColumn<int>("quality");

    // Four quadrants of their own colour (red, green / blue, white): a picture
    // shrunk into a tile must keep each where it was, whatever rows of the
    // source the scaling reads, on every plane of the picture.
    const auto quadrants = [](const QString &size, const QString &format) {
        return QStringList{
            "-filter_complex",
            QStringLiteral("color=c=red:s=320x240:r=25[a];color=c=0x00FF00:s=320x240:r=25[b];"
                           "color=c=blue:s=320x240:r=25[c];color=c=white:s=320x240:r=25[d];"
                           "[a][b]hstack[t];[c][d]hstack[u];[t][u]vstack,"
                           "scale=%1:flags=neighbor,format=%2,trim=end_frame=3")
                .arg(size, format),
            "-c:v", "rawvideo", "-f", "nut"};
    };
    QTest::newRow("4:2:0, fastest, far smaller")
        << "quad420.nut" << quadrants("640:480", "yuv420p") << QSize(96, 54) << int(QualityFastest);
    QTest::newRow("4:2:0 of odd height, fastest")
        << "quad420odd.nut" << quadrants("640:481", "yuv420p") << QSize(96, 54)
        << int(QualityFastest);
    QTest::newRow("semi-planar, fastest")
        << "quadnv12.nut" << quadrants("640:480", "nv12") << QSize(96, 54) << int(QualityFastest);
    QTest::newRow("packed 4:2:2, fastest")
        << "quadyuyv.nut" << quadrants("640:480", "yuyv422") << QSize(96, 54)
        << int(QualityFastest);
    QTest::newRow("4:2:0, fastest, a little smaller")
        << "quad420small.nut" << quadrants("160:120", "yuv420p") << QSize(96, 54)
        << int(QualityFastest);
    QTest::newRow("4:2:0, best")
        << "quad420.nut" << quadrants("640:480", "yuv420p") << QSize(96, 54) << int(QualityBest);
}

void TestMedia::shrunkPictureKeepsItsLayout()
{
    QFETCH(QString, clip);
    QFETCH(QStringList, encode);
    QFETCH(QSize, tile);
    QFETCH(int, quality);
    const QString path = makeClip(clip, encode);
    QVERIFY(!path.isEmpty());

    Player player;
    PlayerProbe probe(&player);
    WidgetRenderer renderer;
    renderer.setOutAspectRatioMode(RendererAspectRatio);
    renderer.setQuality(Quality(quality));
    renderer.resize(tile);
    renderer.show();
    player.addVideoRenderer(&renderer);
    player.setFrameRate(100);
    player.play(path);
    QTRY_COMPARE_WITH_TIMEOUT(probe.stopped.count(), 1, 10000);
    QCOMPARE(probe.errors.count(), 0);
    QVERIFY(player.waitForThreads(5000));

    const QImage frame = renderer.currentFrame();
    QCOMPARE(frame.size(), tile);
    const int w = tile.width(), h = tile.height();
    const struct
    {
        QPoint at;
        QColor colour;
    } expected[] = {{{w / 4, h / 4}, Qt::red},         {{3 * w / 4, h / 4}, QColor(0, 255, 0)},
                    {{w / 4, 3 * h / 4}, Qt::blue},    {{3 * w / 4, 3 * h / 4}, Qt::white},
                    {{w / 4, h - 2}, Qt::blue},        {{3 * w / 4, 1}, QColor(0, 255, 0)},
                    {{3 * w / 4, h - 2}, Qt::white}};
    for (const auto &e : expected) {
        const QRgb p = frame.pixel(e.at);
        QVERIFY2(colourNear(p, e.colour, 40),
                 qPrintable(QStringLiteral("at %1,%2: %3, expected %4")
                                .arg(e.at.x())
                                .arg(e.at.y())
                                .arg(describe(p), e.colour.name())));
    }
}

namespace {
// Counts the events other threads hand to the GUI thread (queued calls and
// events of the program's own types), as they are delivered.
class HandOffCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MetaCall || e->type() >= QEvent::User)
            ++count;
        return false;
    }
};
} // namespace

namespace {
// Players side by side in one window, each with a tile of its own.
struct PlayerRow
{
    explicit PlayerRow(int count)
    {
        window.resize(count * 80, 46);
        for (int i = 0; i < count; ++i) {
            auto *renderer = new WidgetRenderer(&window);
            renderer->setGeometry(i * 80, 0, 80, 46);
            renderers << renderer;
            players.emplace_back(new Player);
            players.back()->addVideoRenderer(renderer);
        }
    }

    void play(const QString &path)
    {
        window.show();
        for (auto &p : players)
            p->play(path);
    }

    QWidget window;
    std::vector<std::unique_ptr<Player>> players;
    QList<WidgetRenderer *> renderers;
};
} // namespace

// A clip long enough that no player reaches its end however slowly the
// machine lets them start.
QString TestMedia::longClip()
{
    return makeClip("moving-long.mp4", {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=25:d=30", "-c:v",
                                        "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// Pictures of several players that are ready while the GUI thread is busy
// reach it with one wake-up, and every player's newest picture is shown.
void TestMedia::picturesOfSeveralPlayersWakeOnce()
{
    const QString path = longClip();
    QVERIFY(!path.isEmpty());

    constexpr int kPlayers = 6;
    PlayerRow row(kPlayers);
    auto &players = row.players;
    const QList<WidgetRenderer *> &renderers = row.renderers;
    row.play(path);
    for (WidgetRenderer *r : qAsConst(renderers))
        QTRY_VERIFY_WITH_TIMEOUT(r->framesReceived() >= 2, 8000);

    // Busy: no event is handled until every player has converted a newer
    // picture (the count is kept by the decoding threads).
    QVector<quint64> converted, received;
    for (int i = 0; i < kPlayers; ++i) {
        converted << players[i]->convertedFrames();
        received << renderers[i]->framesReceived();
    }
    QDeadlineTimer deadline(5000);
    for (int i = 0; i < kPlayers && !deadline.hasExpired(); ++i)
        while (players[i]->convertedFrames() <= converted[i] && !deadline.hasExpired())
            QThread::msleep(2);
    QVERIFY(!deadline.hasExpired());

    HandOffCounter counter;
    qApp->installEventFilter(&counter);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&counter);
    for (int i = 0; i < kPlayers; ++i)
        QVERIFY2(renderers[i]->framesReceived() > received[i], qPrintable(QString::number(i)));
    // One for the pictures that waited; at most one more for a picture that
    // got ready while they were handed over.
    QVERIFY2(counter.count <= 2, qPrintable(QStringLiteral("%1 wake-ups").arg(counter.count)));
    for (auto &p : players)
        p->stop();
    for (auto &p : players)
        QVERIFY(p->waitForThreads(3000));
}

// Pictures that come faster than a screen shows them (six players at 100
// frames a second, out of step) are handed over at most every 16 ms, each
// hand-over taking every player's newest picture along, so no player falls
// behind; a hand-over that had to wait still comes within one interval.
void TestMedia::handOversKeepToTheScreenRate()
{
    const QString path = longClip();
    QVERIFY(!path.isEmpty());

    constexpr int kPlayers = 6;
    PlayerRow row(kPlayers);
    auto &players = row.players;
    const QList<WidgetRenderer *> &renderers = row.renderers;
    QElapsedTimer clock;
    clock.start();
    QVector<qint64> stamps; // ms of every picture received, all players
    bool recording = false;
    for (WidgetRenderer *renderer : renderers)
        QObject::connect(renderer, &WidgetRenderer::frameReceived, renderer, [&] {
            if (recording)
                stamps << clock.elapsed();
        });
    for (auto &p : players)
        p->setFrameRate(100);
    row.play(path);
    for (WidgetRenderer *r : qAsConst(renderers))
        QTRY_VERIFY_WITH_TIMEOUT(r->framesReceived() >= 2, 8000);

    QVector<quint64> before;
    for (WidgetRenderer *r : qAsConst(renderers))
        before << r->framesReceived();
    recording = true;
    const qint64 start = clock.elapsed();
    QTest::qWait(1500);
    recording = false;
    const qint64 spent = clock.elapsed() - start;
    for (auto &p : players)
        p->stop();
    for (auto &p : players)
        QVERIFY(p->waitForThreads(3000));

    // Pictures given in one hand-over arrive together; hand-overs are apart.
    QVector<qint64> handOvers;
    for (qint64 t : qAsConst(stamps))
        if (handOvers.isEmpty() || t - handOvers.last() > 2)
            handOvers << t;
    QVERIFY2(handOvers.size() >= 20, qPrintable(QString::number(handOvers.size())));
    qint64 shortest = std::numeric_limits<qint64>::max();
    for (int i = 1; i < handOvers.size(); ++i)
        shortest = qMin(shortest, handOvers[i] - handOvers[i - 1]);
    // A timer may fire up to a millisecond early on its millisecond clock.
    QVERIFY2(shortest >= 15, qPrintable(QStringLiteral("hand-overs %1 ms apart").arg(shortest)));
    QVERIFY2(handOvers.size() <= spent / 15 + 2,
             qPrintable(QStringLiteral("%1 hand-overs in %2 ms").arg(handOvers.size()).arg(spent)));
    // Every player had a new picture at nearly every hand-over.
    for (int i = 0; i < kPlayers; ++i) {
        const quint64 got = renderers[i]->framesReceived() - before[i];
        QVERIFY2(got * 10 >= quint64(handOvers.size()) * 7,
                 qPrintable(QStringLiteral("player %1: %2 pictures in %3 hand-overs")
                                .arg(i)
                                .arg(got)
                                .arg(handOvers.size())));
    }
}

void TestMedia::hiddenRendererIsNotConverted_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("another page shown") << "page";
    QTest::newRow("strip folded") << "fold";
    QTest::newRow("window minimised") << "minimise";
}

// No renderer on screen: pictures are decoded and dropped, never converted.
// Back on screen, the renderer gets the newest picture at once (before it is
// painted), not the one it showed when it went away.
void TestMedia::hiddenRendererIsNotConverted()
{
    QFETCH(QString, how);
    const QString path = makeClip("moving.mp4", {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=25:d=4",
                                                 "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    QVERIFY(!path.isEmpty());

    // A window with two pages; the first holds a strip with the renderer.
    QWidget window;
    auto *pages = new QStackedWidget(&window);
    auto *page = new QWidget;
    auto *strip = new QWidget(page);
    auto *renderer = new WidgetRenderer(strip);
    renderer->setOutAspectRatioMode(RendererAspectRatio);
    renderer->setQuality(QualityFastest);
    strip->setGeometry(0, 0, 200, 100);
    renderer->setGeometry(0, 0, 80, 46);
    pages->addWidget(page);
    pages->addWidget(new QWidget);
    pages->resize(200, 100);
    window.resize(200, 100);
    window.show();

    Player player;
    player.setRepeat(-1);
    player.addVideoRenderer(renderer);
    player.play(path);
    QTRY_VERIFY_WITH_TIMEOUT(renderer->framesReceived() >= 3, 8000);

    const auto setShown = [&](bool shown) {
        if (how == "page")
            pages->setCurrentIndex(shown ? 0 : 1);
        else if (how == "fold")
            strip->setVisible(shown);
        else if (shown)
            window.showNormal();
        else
            window.showMinimized();
    };
    setShown(false);
    const QImage before = renderer->currentFrame().copy();
    const quint64 converted = player.convertedFrames();
    const quint64 received = renderer->framesReceived();
    const quint64 decoded = player.decodedFrames();
    QTRY_VERIFY_WITH_TIMEOUT(player.decodedFrames() >= decoded + 10, 5000);
    // At most the one picture already being converted when it went away.
    QVERIFY2(player.convertedFrames() <= converted + 1,
             qPrintable(QStringLiteral("%1 conversions while hidden")
                            .arg(player.convertedFrames() - converted)));
    QVERIFY(renderer->framesReceived() <= received + 1);

    const quint64 hiddenConversions = player.convertedFrames();
    const quint64 hiddenReceived = renderer->framesReceived();
    setShown(true);
    // Right away, without waiting for the next decoded picture.
    QCOMPARE(player.convertedFrames(), hiddenConversions + 1);
    QCOMPARE(renderer->framesReceived(), hiddenReceived + 1);
    QCOMPARE(renderer->currentFrame().size(), QSize(80, 46));
    QVERIFY2(renderer->currentFrame() != before, "the picture from before was shown again");
    QTRY_VERIFY_WITH_TIMEOUT(player.convertedFrames() >= hiddenConversions + 5, 5000);
    player.stop();
    QVERIFY(player.waitForThreads(3000));
}

void TestMedia::options_data()
{
    QTest::addColumn<QVariantHash>("formatOptions");
    QTest::addColumn<QVariantHash>("codecOptions");
    QTest::addColumn<int>("expectedError");

    QTest::newRow("preview options")
        << previewFormatOptions() << QVariantHash() << int(AVError::NoError);
    QTest::newRow("codec threads")
        << QVariantHash() << QVariantHash{{"threads", 2}} << int(AVError::NoError);
    // Values FFmpeg refuses prove that the options reach it.
    QTest::newRow("bad format option")
        << QVariantHash{{"probesize", "plenty"}} << QVariantHash() << int(AVError::OpenError);
    QTest::newRow("bad codec option")
        << QVariantHash() << QVariantHash{{"threads", "many"}} << int(AVError::OpenCodecError);
}

void TestMedia::options()
{
    QFETCH(QVariantHash, formatOptions);
    QFETCH(QVariantHash, codecOptions);
    QFETCH(int, expectedError);
    const QString path = makeClip("red.mp4", {"-f", "lavfi", "-i", "color=c=red:s=96x64:r=25:d=0.4",
                                              "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    QVERIFY(!path.isEmpty());

    Player player;
    PlayerProbe probe(&player);
    player.setOptionsForFormat(formatOptions);
    player.setOptionsForVideoCodec(codecOptions);
    player.setFrameRate(500);
    player.play(path);
    if (expectedError == AVError::NoError) {
        QTRY_COMPARE_WITH_TIMEOUT(probe.stopped.count(), 1, 10000);
        QCOMPARE(probe.errors.count(), 0);
        QCOMPARE(player.decodedFrames(), quint64(10));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(probe.errors.count(), 1, 10000);
        QCOMPARE(int(probe.lastError()), expectedError);
        QTRY_COMPARE(player.mediaStatus(), InvalidMedia);
        QVERIFY(player.waitForThreads(5000));
        // It never started, so it never stops.
        QCOMPARE(probe.started.count(), 0);
        QCOMPARE(probe.stopped.count(), 0);
    }
}

// Threads of this process started by decoding sessions: the session's own
// thread is named after its class, and threads it starts (FFmpeg's workers)
// inherit that name.
static int decodingThreadCount()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    int count = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().contains("DecodeWo"))
            ++count;
    }
    return count;
}

void TestMedia::decoderThreads_data()
{
    QTest::addColumn<QVariantHash>("codecOptions");
    QTest::addColumn<int>("minExtra");
    QTest::addColumn<int>("maxExtra");

    // The session's own thread decodes: no worker threads by default.
    QTest::newRow("default") << QVariantHash() << 1 << 1;
    QTest::newRow("preview options") << QVariantHash() << 1 << 1;
    // The codec options still choose more threads.
    QTest::newRow("threads 4") << QVariantHash{{"threads", 4}} << 4 << 6;
    QTest::newRow("threads auto") << QVariantHash{{"threads", "auto"}} << 2 << 1000;
}

void TestMedia::decoderThreads()
{
    QFETCH(QVariantHash, codecOptions);
    QFETCH(int, minExtra);
    QFETCH(int, maxExtra);
    if (QByteArray(QTest::currentDataTag()) == "threads auto" && QThread::idealThreadCount() < 2)
        QSKIP("one CPU: FFmpeg's automatic count is one thread");
    const QString path = makeClip("moving.mp4",
                                  {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=4", "-c:v",
                                   "libx264", "-pix_fmt", "yuv420p", "-g", "25"});
    QVERIFY(!path.isEmpty());

    Player player;
    PlayerProbe probe(&player);
    if (QByteArray(QTest::currentDataTag()) == "preview options")
        player.setOptionsForFormat(previewFormatOptions());
    player.setOptionsForVideoCodec(codecOptions);
    player.setFrameRate(25);
    QTRY_COMPARE_WITH_TIMEOUT(decodingThreadCount(), 0, 5000);
    player.play(path);
    QTRY_VERIFY_WITH_TIMEOUT(player.decodedFrames() >= 5, 10000);
    const int extra = decodingThreadCount();
    player.stop();
    QVERIFY(player.waitForThreads(5000));
    QCOMPARE(probe.errors.count(), 0);
    QVERIFY2(extra >= minExtra && extra <= maxExtra,
             qPrintable(QStringLiteral("%1 threads while playing").arg(extra)));
    QTRY_COMPARE_WITH_TIMEOUT(decodingThreadCount(), 0, 5000);
}

// A raw H.264 stream whose first picture is lost: ten pictures that refer to
// it, then a keyframe and ten pictures of another colour. The decoder is told
// to show even damaged pictures, so only the player's wait for the keyframe
// keeps the broken ones off the screen.
void TestMedia::waitsForKeyframe()
{
    const QString full = makeClip(
        "gop.h264",
        {"-f", "lavfi", "-i",
         "color=c=red:s=64x64:r=25:d=0.4[r];color=c=blue:s=64x64:r=25:d=0.4[b];"
         "[r][b]concat=n=2:v=1:a=0[out0]",
         "-c:v", "libx264", "-pix_fmt", "yuv420p", "-x264-params",
         "keyint=10:min-keyint=10:scenecut=0:bframes=0:repeat-headers=1:aud=1", "-f", "h264"});
    QVERIFY(!full.isEmpty());
    QFile in(full);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray data = in.readAll();

    // NAL units by start code; an access unit begins at each delimiter (type 9).
    QList<int> starts;
    for (int i = data.indexOf(QByteArray("\0\0\1", 3)); i >= 0;
         i = data.indexOf(QByteArray("\0\0\1", 3), i + 3))
        starts << ((i > 0 && data.at(i - 1) == 0) ? i - 1 : i);
    auto nalType = [&](int n) {
        const int sc = data.indexOf(QByteArray("\0\0\1", 3), starts.at(n));
        return data.at(sc + 3) & 0x1f;
    };
    auto nalBytes = [&](int n) {
        const int end = n + 1 < starts.size() ? starts.at(n + 1) : data.size();
        return data.mid(starts.at(n), end - starts.at(n));
    };
    int secondUnit = -1;
    for (int n = 1; n < starts.size() && secondUnit < 0; ++n)
        if (nalType(n) == 9)
            secondUnit = n;
    QVERIFY(secondUnit > 0);
    QByteArray cut;
    for (int n = 0; n < secondUnit; ++n)
        if (nalType(n) == 9 || nalType(n) == 7 || nalType(n) == 8)
            cut += nalBytes(n); // keep the parameter sets, drop the keyframe
    for (int n = secondUnit; n < starts.size(); ++n)
        cut += nalBytes(n);
    const QString path = m_dir.filePath("cut.h264");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(cut);
    out.close();

    Player player;
    PlayerProbe probe(&player);
    WidgetRenderer renderer;
    renderer.resize(64, 64);
    renderer.show();
    QList<QImage> shown;
    connect(&renderer, &WidgetRenderer::frameReceived, this,
            [&] { shown << renderer.currentFrame(); });
    player.addVideoRenderer(&renderer);
    player.setOptionsForVideoCodec({{"flags2", "+showall"}});
    player.setFrameRate(100);
    player.play(path);
    QTRY_COMPARE_WITH_TIMEOUT(probe.stopped.count(), 1, 10000);
    QCOMPARE(probe.errors.count(), 0);
    QCOMPARE(player.decodedFrames(), quint64(10));
    QVERIFY(!shown.isEmpty());
    QVERIFY2(colourNear(shown.first().pixel(32, 32), Qt::blue),
             qPrintable(describe(shown.first().pixel(32, 32))));
}

// ---- network ------------------------------------------------------------------

void TestMedia::rtspFirstFrameStopAndRestart()
{
    RtspSource source;
    if (!startSource(source, {"--width", "320", "--height", "240", "--pattern", "red"})) {
        if (source.unavailable())
            QSKIP("GStreamer's RTSP server is not installed");
        QFAIL(qPrintable(source.errorText()));
    }
    const QString url = source.urls().first();
    QVERIFY(url.endsWith("/live/channel=0_stream=0"));

    Player player;
    PlayerProbe probe(&player);
    player.setOptionsForFormat(previewFormatOptions());
    player.setBufferMode(BufferPackets);
    player.setBufferValue(1);
    player.setRepeat(-1);
    WidgetRenderer renderer;
    renderer.setOutAspectRatioMode(RendererAspectRatio);
    renderer.setQuality(QualityFastest);
    renderer.resize(160, 100);
    renderer.show();
    player.addVideoRenderer(&renderer);
    player.setFile(url);

    for (int round = 1; round <= 2; ++round) {
        QElapsedTimer clock;
        clock.start();
        const quint64 before = renderer.framesReceived();
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(renderer.framesReceived() > before, 8000);
        qInfo("round %d: first frame after %lld ms", round, clock.elapsed());
        QCOMPARE(probe.started.count(), round);
        QCOMPARE(probe.errors.count(), 0);
        QCOMPARE(player.videoSize(), QSize(320, 240));
        QTRY_COMPARE(player.mediaStatus(), BufferedMedia);

        // Live pictures keep coming, converted straight to the tile's size
        // (once the stream's size is known), in the stream's colours.
        const quint64 seen = renderer.framesReceived();
        QTRY_VERIFY_WITH_TIMEOUT(renderer.framesReceived() >= seen + 5, 5000);
        const QImage frame = renderer.currentFrame();
        QCOMPARE(frame.size(), QSize(160, 100));
        QVERIFY2(colourNear(frame.pixel(80, 50), Qt::red, 40),
                 qPrintable(describe(frame.pixel(80, 50))));

        player.stop();
        QCOMPARE(probe.stopped.count(), round);
        QCOMPARE(player.mediaStatus(), NoMedia);
        QVERIFY(player.waitForThreads(3000));
        QVERIFY(!player.isPlaying());
    }
}

void TestMedia::rtspStallReportsAndStops()
{
    RtspSource source;
    if (!startSource(source, {"--width", "160", "--height", "120"})) {
        if (source.unavailable())
            QSKIP("GStreamer's RTSP server is not installed");
        QFAIL(qPrintable(source.errorText()));
    }
    Player player;
    PlayerProbe probe(&player);
    player.setOptionsForFormat(previewFormatOptions());
    player.setInterruptTimeout(800);
    WidgetRenderer renderer;
    renderer.show();
    player.addVideoRenderer(&renderer);
    player.play(source.urls().first());
    QTRY_VERIFY_WITH_TIMEOUT(renderer.framesReceived() > 0, 8000);

    // The source freezes with its connection open: reads hang until the time-out.
    const pid_t pid = pid_t(source.pid());
    QElapsedTimer stall;
    qint64 errorAt = -1;
    QObject::connect(&player, &Player::error, &player, [&] {
        if (errorAt < 0)
            errorAt = stall.elapsed();
    });
    QVERIFY(::kill(pid, SIGSTOP) == 0);
    stall.start();
    QTRY_COMPARE_WITH_TIMEOUT(probe.stopped.count(), 1, 8000);
    ::kill(pid, SIGCONT);
    // Told after one time-out of the read that hangs (it may have begun up
    // to a frame before the freeze), not after two.
    QVERIFY2(errorAt >= 800 - 100 && errorAt < 800 + 500, qPrintable(QString::number(errorAt)));
    QCOMPARE(probe.errors.count(), 1);
    QCOMPARE(int(probe.lastError()), int(AVError::ReadTimedout));
    QCOMPARE(player.mediaStatus(), StalledMedia);
    // Stalled is one of the states the preview restarts from: a new play works.
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(probe.started.count(), 2, 8000);
}

// A renderer window closed and deleted while its player goes on: the player
// lets go of it before the renderer is half destroyed (a debug or sanitizer
// build stops on a pure virtual call otherwise), and the next renderer works.
void TestMedia::rendererDestroyedBeforeItsPlayer()
{
    const QString path = makeClip("moving.mp4", {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=25:d=4",
                                                 "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    QVERIFY(!path.isEmpty());
    Player player;
    player.setRepeat(-1);
    auto *first = new WidgetRenderer;
    first->resize(80, 46);
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first));
    player.addVideoRenderer(first);
    player.play(path);
    QTRY_VERIFY_WITH_TIMEOUT(first->framesReceived() >= 2, 8000);
    delete first;

    WidgetRenderer second;
    second.resize(80, 46);
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    player.addVideoRenderer(&second);
    QTRY_VERIFY_WITH_TIMEOUT(second.framesReceived() >= 2, 8000);
}

void TestMedia::deadAddress_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("expectedError");
    QTest::newRow("peer never answers") << true << int(AVError::OpenTimedout);
    QTest::newRow("connection refused") << false << int(AVError::OpenError);
}

void TestMedia::deadAddress()
{
    QFETCH(bool, silent);
    QFETCH(int, expectedError);
    SilentServer server;
    QVERIFY(server.isListening());
    const quint16 port = server.serverPort();
    if (!silent)
        server.close(); // nobody listens there any more

    Player player;
    PlayerProbe probe(&player);
    player.setOptionsForFormat(previewFormatOptions());
    player.setInterruptTimeout(600);
    QElapsedTimer clock;
    clock.start();
    player.play(QStringLiteral("rtsp://127.0.0.1:%1/live/channel=0_stream=0").arg(port));
    QTRY_COMPARE_WITH_TIMEOUT(probe.errors.count(), 1, 8000);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(int(probe.lastError()), expectedError);
    QTRY_COMPARE(player.mediaStatus(), InvalidMedia);
    QVERIFY(player.waitForThreads(3000));
    QCOMPARE(probe.started.count(), 0);
    QCOMPARE(probe.stopped.count(), 0);
    if (silent)
        QVERIFY2(elapsed >= 600, qPrintable(QString::number(elapsed)));
}

void TestMedia::stopAbortsBlockingOpen()
{
    SilentServer server;
    QVERIFY(server.isListening());
    QPointer<Player> player = new Player;
    PlayerProbe probe(player);
    player->setInterruptTimeout(6000);
    player->play(
        QStringLiteral("rtsp://127.0.0.1:%1/live/channel=0_stream=0").arg(server.serverPort()));
    QTRY_VERIFY(server.findChild<QTcpSocket *>() != nullptr); // it is waiting for a reply

    QElapsedTimer clock;
    clock.start();
    player->stop();
    QCOMPARE(player->mediaStatus(), NoMedia);
    QVERIFY(player->waitForThreads(2000));
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(probe.errors.count(), 0); // a stop is not a failure
    QCOMPARE(probe.stopped.count(), 0);

    // Destroying a player in the middle of opening joins its thread promptly too.
    player->play();
    QTest::qWait(100);
    clock.restart();
    delete player;
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
}

QTEST_MAIN(TestMedia)
#include "tst_media.moc"
