// Preview players with the real player: a loopback RTSP source's four channels
// reach the tiles, players restart after a stop, a source that goes away is
// retried with growing pauses and picked up again, a peer that never answers
// times out, a source that stalls goes black after the players' time-out, and
// the administrator's start-up plays matrix-sim's preview card.

#include "previewfixture.h"
#include "rtspsource.h"

#include "averror.h"
#include "cardroutemodel.h"
#include "helpers.h"
#include "medialog.h"
#include "mpreviewlistwidget.h"
#include "player.h"
#include "previewcontrolwidget.h"
#include "testprogramfolder.h"
#include "widgetrenderer.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <signal.h>

using namespace PreviewFixture;

namespace {

// A TCP peer on 127.0.0.1 that accepts connections and never says a word.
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

// Starts the loopback source (startSource) or ends the test: skipped where
// GStreamer's RTSP server is not installed, failed otherwise.
#define START_SOURCE_OR_SKIP(source, ...)                                                          \
    do {                                                                                           \
        if (!startSource(source, __VA_ARGS__)) {                                                   \
            if ((source).unavailable())                                                            \
                QSKIP("GStreamer's RTSP server is not installed");                                 \
            QFAIL(qPrintable((source).errorText()));                                               \
        }                                                                                          \
    } while (false)

Media::WidgetRenderer *rendererOf(PreviewControlWidget *tile)
{
    return qobject_cast<Media::WidgetRenderer *>(tile->videoWidget());
}

} // namespace

class TstPreviewStream : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loopbackReachesEveryTile();
    void lostSourceIsRetriedAndPickedUp();
    void killedSourceBlanksTilesUntilItReturns();
    void stalledSourceBlanksTilesAtTheTimeout();
    void deadAddressTimesOut();
    void startupPlaysPreviewCards();

private:
    bool startSource(RtspSource &source, QStringList args);
    // A control for one preview card at 127.0.0.1 in slot 1, its tiles in
    // m_strip; short restart pauses unless the product's own are asked for.
    AvPlayerControl *startControl(bool productPauses = false);

    QScopedPointer<TestProgramFolder> m_folder;
    QScopedPointer<CardRouteModel> m_model;
    QScopedPointer<MPreviewListWidget> m_strip;
};

void TstPreviewStream::initTestCase()
{
    Media::setFFmpegLogLevel(Media::LogLevel::Off);
}

void TstPreviewStream::init()
{
    m_folder.reset(new TestProgramFolder);
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
}

void TstPreviewStream::cleanup()
{
    tearDown();
    m_strip.reset();
    m_model.reset();
    AvPlayerControl::setStreamPort(AvPlayerControl::DefaultStreamPort);
    m_folder.reset();
}

bool TstPreviewStream::startSource(RtspSource &source, QStringList args)
{
    args << QStringList{"--channels", "4", "--width", "320", "--height", "180"};
    if (source.start(args))
        return true;
    qWarning().noquote() << "RTSP source:" << source.errorText();
    return false;
}

AvPlayerControl *TstPreviewStream::startControl(bool productPauses)
{
    VortanHelper::strOutCardTypeList = QStringLiteral("e");
    m_model.reset(new CardRouteModel);
    m_model->load(QStringLiteral("a"), QStringLiteral("e"));
    QJsonObject out{{QStringLiteral("preview-Ip"), QStringLiteral("127.0.0.1")},
                    {QStringLiteral("previewType"), 0}};
    m_model->setCardInfo(0, QJsonObject{{QStringLiteral("out-card"), out}});
    m_strip.reset(new MPreviewListWidget);
    m_strip->resize(900, 150);
    m_strip->show();
    AvPlayerControl *control = AvPlayerControl::getInstance();
    control->setModel(m_model.data());
    control->setPreviewList(m_strip.data());
    if (!productPauses)
        control->setRestartDelays(200, 800);
    control->initPlayers();
    return control;
}

void TstPreviewStream::loopbackReachesEveryTile()
{
    RtspSource source;
    START_SOURCE_OR_SKIP(source, {"--pattern", "ball"});
    AvPlayerControl::setStreamPort(source.port());
    QElapsedTimer clock;
    clock.start();
    AvPlayerControl *control = startControl();
    QCOMPARE(m_strip->tiles().size(), 4);
    for (PreviewControlWidget *tile : m_strip->tiles()) {
        QTRY_VERIFY_WITH_TIMEOUT(rendererOf(tile)->framesReceived() > 0, 10000);
        QCOMPARE(control->playerOfPort(tile->port())->file(), source.urls().at(tile->port()));
    }
    qInfo("first frames on all four tiles after %lld ms", clock.elapsed());

    // Moving pictures: frames keep changing.
    Media::WidgetRenderer *renderer = rendererOf(m_strip->tiles().at(2));
    const quint64 seen = renderer->framesReceived();
    QTRY_VERIFY_WITH_TIMEOUT(renderer->framesReceived() >= seen + 10, 5000);

    // A player that stops is started again after the first pause, and plays.
    Media::Player *player = control->playerOfPort(2);
    QSignalSpy started(player, &Media::Player::started);
    player->stop();
    QVERIFY(control->restartPending(player));
    QCOMPARE(player->mediaStatus(), Media::NoMedia);
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 10000);
    const quint64 afterRestart = renderer->framesReceived();
    QTRY_VERIFY_WITH_TIMEOUT(renderer->framesReceived() > afterRestart + 5, 8000);
    QCOMPARE(control->nextRestartDelay(player), 200);
}

void TstPreviewStream::lostSourceIsRetriedAndPickedUp()
{
    QScopedPointer<RtspSource> source(new RtspSource);
    START_SOURCE_OR_SKIP(*source, {});
    const int port = source->port();
    AvPlayerControl::setStreamPort(port);
    AvPlayerControl *control = startControl();
    Media::Player *player = control->playerOfPort(0);
    Media::WidgetRenderer *renderer = rendererOf(m_strip->tiles().at(0));
    QTRY_VERIFY_WITH_TIMEOUT(renderer->framesReceived() > 0, 10000);
    QSignalSpy errors(player, &Media::Player::error);
    QSignalSpy started(player, &Media::Player::started);

    // The source goes away: each attempt is refused, the pauses grow to the
    // longest and stay there.
    source.reset();
    QTRY_VERIFY_WITH_TIMEOUT(errors.count() >= 3, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(control->nextRestartDelay(player), 800, 10000);
    QCOMPARE(started.count(), 0);

    // Back again on the same address: the next attempt plays, the pause
    // falls back to the first.
    source.reset(new RtspSource);
    if (!startSource(*source, {"--port", QString::number(port)}))
        QSKIP("the source's port was taken meanwhile");
    QTRY_VERIFY_WITH_TIMEOUT(started.count() >= 1, 15000);
    const quint64 seen = renderer->framesReceived();
    QTRY_VERIFY_WITH_TIMEOUT(renderer->framesReceived() > seen, 8000);
    QCOMPARE(control->nextRestartDelay(player), 200);
}

// The source dies while four previews play: no tile goes on showing its last
// picture as if it were live, and when the source comes back every tile plays
// again within 5 s, however long the outage lasted.
void TstPreviewStream::killedSourceBlanksTilesUntilItReturns()
{
    QScopedPointer<RtspSource> source(new RtspSource);
    START_SOURCE_OR_SKIP(*source, {"--pattern", "ball"});
    const int port = source->port();
    AvPlayerControl::setStreamPort(port);
    AvPlayerControl *control = startControl(true);
    const QList<PreviewControlWidget *> tiles = m_strip->tiles();
    QCOMPARE(tiles.size(), 4);
    for (PreviewControlWidget *tile : tiles)
        QTRY_VERIFY_WITH_TIMEOUT(rendererOf(tile)->framesReceived() > 0, 10000);
    QList<QSharedPointer<QSignalSpy>> errors;
    for (PreviewControlWidget *tile : tiles)
        errors << QSharedPointer<QSignalSpy>(
            new QSignalSpy(control->playerOfPort(tile->port()), &Media::Player::error));

    // Killed outright: the connections just end.
    QVERIFY(::kill(pid_t(source->pid()), SIGKILL) == 0);
    source.reset();
    for (PreviewControlWidget *tile : tiles)
        QTRY_VERIFY_WITH_TIMEOUT(rendererOf(tile)->currentFrame().isNull(), 8000);

    // A long outage: every player has failed again and again.
    for (const auto &spy : errors)
        QTRY_VERIFY_WITH_TIMEOUT(spy->count() >= 5, 30000);
    for (PreviewControlWidget *tile : tiles)
        QVERIFY2(rendererOf(tile)->currentFrame().isNull(), "a picture during the outage");

    source.reset(new RtspSource);
    if (!startSource(*source, {"--pattern", "ball", "--port", QString::number(port)}))
        QSKIP("the source's port was taken meanwhile");
    QElapsedTimer back;
    back.start();
    for (PreviewControlWidget *tile : tiles)
        QTRY_VERIFY_WITH_TIMEOUT(!rendererOf(tile)->currentFrame().isNull(), 10000);
    qInfo("every tile plays again %lld ms after the source returned", back.elapsed());
    QVERIFY2(back.elapsed() < 5000, qPrintable(QString::number(back.elapsed())));
}

// The source stops sending with its connections open (its process frozen):
// every tile keeps its last picture until the players' time-out and goes
// black then, not a time-out later; once the source goes on, they play again.
void TstPreviewStream::stalledSourceBlanksTilesAtTheTimeout()
{
    RtspSource source;
    START_SOURCE_OR_SKIP(source, {"--pattern", "ball"});
    AvPlayerControl::setStreamPort(source.port());
    startControl(true);
    const QList<PreviewControlWidget *> tiles = m_strip->tiles();
    QCOMPARE(tiles.size(), 4);
    for (PreviewControlWidget *tile : tiles)
        QTRY_VERIFY_WITH_TIMEOUT(rendererOf(tile)->framesReceived() > 0, 10000);

    const pid_t pid = pid_t(source.pid());
    const int timeout = AvPlayerControl::InterruptTimeoutMs;
    QVERIFY(::kill(pid, SIGSTOP) == 0);
    QElapsedTimer stall;
    stall.start();
    QVector<qint64> blackAt(tiles.size(), -1);
    while (blackAt.contains(-1) && stall.elapsed() < 2 * timeout + 2000) {
        QTest::qWait(10);
        for (int i = 0; i < tiles.size(); ++i)
            if (blackAt[i] < 0 && rendererOf(tiles[i])->currentFrame().isNull())
                blackAt[i] = stall.elapsed();
    }
    ::kill(pid, SIGCONT);
    for (int i = 0; i < tiles.size(); ++i) {
        // The read that hangs may have begun up to a frame before the freeze.
        const QString text =
            QStringLiteral("tile %1 black %2 ms into the stall").arg(i).arg(blackAt[i]);
        qInfo("%s", qPrintable(text));
        QVERIFY2(blackAt[i] >= timeout - 100 && blackAt[i] <= timeout + 1000, qPrintable(text));
    }

    for (PreviewControlWidget *tile : tiles) {
        const quint64 seen = rendererOf(tile)->framesReceived();
        QTRY_VERIFY_WITH_TIMEOUT(rendererOf(tile)->framesReceived() > seen, 10000);
    }
}

void TstPreviewStream::deadAddressTimesOut()
{
    SilentServer server;
    QVERIFY(server.isListening());
    AvPlayerControl::setStreamPort(server.serverPort());
    QElapsedTimer clock;
    clock.start();
    AvPlayerControl *control = startControl();
    Media::Player *player = control->playerOfPort(3);
    QSignalSpy errors(player, &Media::Player::error);

    // The preview players give a silent peer 6 s before they give up.
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 12000);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= 5900, qPrintable(QString::number(elapsed)));
    QCOMPARE(int(errors.first().at(0).value<Media::AVError>().error()),
             int(Media::AVError::OpenTimedout));
    QVERIFY(control->restartPending(player));
    QCOMPARE(rendererOf(m_strip->tiles().at(3))->framesReceived(), quint64(0));

    // Quitting in the middle of the next attempt joins every thread promptly.
    QTRY_VERIFY_WITH_TIMEOUT(!control->restartPending(player), 3000);
    QVERIFY(player->isPlaying());
    clock.restart();
    delete control;
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
}

void TstPreviewStream::startupPlaysPreviewCards()
{
    RtspSource source;
    START_SOURCE_OR_SKIP(source, {"--pattern", "snow"});
    AvPlayerControl::setStreamPort(source.port());

    SimThread sim;
    MatrixOptions options;
    options.dataDir = m_folder->filePath(QStringLiteral("data"));
    options.model = 8;
    options.outCards = QStringLiteral("ae");
    options.previewAddress = QStringLiteral("127.0.0.1");
    QVERIFY(sim.start(options));
    QVERIFY(connectLink(sim.port()));
    loginAdmin(QStringLiteral("aa"), QStringLiteral("ae"));

    CenterWindow *center = startCenter();
    QVERIFY(center);
    QCOMPARE(center->cardInfo(4)
                 .value(QStringLiteral("out-card"))
                 .toObject()
                 .value(QStringLiteral("preview-Ip"))
                 .toString(),
             QStringLiteral("127.0.0.1"));
    MPreviewListWidget *strip = MCenterMainWindow::getInstance()->previewList();
    QCOMPARE(strip->tiles().size(), 4);
    // The console's window, on its Switch page: the tiles are on screen.
    center->resize(1200, 800);
    center->show();
    QVERIFY(strip->isVisible());
    for (PreviewControlWidget *tile : strip->tiles()) {
        QCOMPARE(tile->port(), 4 + strip->tiles().indexOf(tile));
        QTRY_VERIFY_WITH_TIMEOUT(rendererOf(tile)->framesReceived() > 0, 10000);
    }
    tearDown(); // players first, while the tiles still stand
    QVERIFY(!AvPlayerControl::existingInstance());
}

QTEST_MAIN(TstPreviewStream)
#include "tst_preview_stream.moc"
