// Preview players and the preview strip with players that never decode: the
// players the control makes for the card letters, the stream addresses,
// renderer binding, the restart back-off, and the tiles' addressing, labels,
// drags and paging (against matrix-sim where a command must reach the matrix).

#include "previewfixture.h"

#include "averror.h"
#include "cardroutemodel.h"
#include "helpers.h"
#include "matrixswitchpage.h"
#include "matrixswitchrightwidget.h"
#include "messageboxrecorder.h"
#include "minputlistwidget.h"
#include "minputtreelist.h"
#include "mpreviewlistwidget.h"
#include "player.h"
#include "portdrag.h"
#include "previewcontrolwidget.h"
#include "publicclass.h"
#include "screenwidget.h"
#include "testprogramfolder.h"
#include "widgetrenderer.h"

#include <QDropEvent>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace PreviewFixture;

namespace {

// Warnings of the preview category, recorded while a Recorder lives.
struct WarningRecorder
{
    // Function-local static so that the static handler, which cannot reach a Recorder instance,
    // and each Recorder share one list; the constructor empties it, so a test sees only warnings
    // recorded since its own recorder was made.
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    // Keeps only warnings whose category name is exactly "orvix.preview". Messages of other types
    // or categories are not passed on to the previous handler while a recorder is installed.
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtWarningMsg && qstrcmp(context.category, "orvix.preview") == 0)
            lines().append(text);
    }
    // The handler that was active before, as returned by qInstallMessageHandler; the destructor
    // puts it back.
    QtMessageHandler previous;
    WarningRecorder()
    {
        lines().clear();
        previous = qInstallMessageHandler(handler);
    }
    ~WarningRecorder() { qInstallMessageHandler(previous); }
};

QJsonObject previewCard(const QString &ip, const QVariant &stream)
{
    QJsonObject out;
    if (!ip.isNull())
        out.insert(QStringLiteral("preview-Ip"), ip);
    if (stream.isValid())
        out.insert(QStringLiteral("previewType"), QJsonValue::fromVariant(stream));
    return QJsonObject{{QStringLiteral("out-card"), out}};
}

// Sends a drop straight to the widget with no drag-enter before it, at (5, 5) as a link action.
// The caller keeps ownership of the mime data. The cast reaches QObject::event, which is public
// where QWidget's override is not.
void drop(QWidget *target, QMimeData *data)
{
    QDropEvent event(QPointF(5, 5), Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject *>(target)->event(&event);
}

// findChild searches the player's children recursively and returns the first QTimer, or null, so
// this relies on the restart timer being a QTimer child of the player.
QTimer *restartTimer(Media::Player *player)
{
    return player->findChild<QTimer *>();
}

} // namespace

// Three groups of tests: players the control builds with fake start hooks, the preview strip used
// alone, and a full start-up against a SimThread matrix.
class TstPreview : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void streamAddress_data();
    void streamAddress();
    void playersForLetterLists_data();
    void playersForLetterLists();
    void bindingTwiceAddsOnce();
    void restartBackoff();
    void tileDestructionUnbinds();

    void tilesFollowTheirPorts_data();
    void tilesFollowTheirPorts();
    void switchAllRelabelsAndRetargetsDrags();
    void tileDropsAndDrags();
    void paging_data();
    void paging();

    void dropOnTileSwitchesItsPort_data();
    void dropOnTileSwitchesItsPort();
    void tilesFollowTheMatrix_data();
    void tilesFollowTheMatrix();

private:
    // A control with players that record their starts instead of decoding.
    AvPlayerControl *fakeControl();

    // A fresh program folder for each test; the matrix's data directory is placed inside it.
    QScopedPointer<TestProgramFolder> m_folder;
    // Made only by the tests that run against the matrix; reset in cleanup after the link is
    // dropped.
    QScopedPointer<SimThread> m_sim;
    // Players that the fake start hook recorded, in call order and with repeats kept.
    QList<Media::Player *> m_started;
};

// The ping stub reports every address as reachable. The stream port is static, so it is set back
// to the default before each test; the 8554 addresses in the data rows depend on that.
void TstPreview::init()
{
    m_folder.reset(new TestProgramFolder);
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
    m_started.clear();
    AvPlayerControl::setStreamPort(AvPlayerControl::DefaultStreamPort);
}

// Order matters here. The chunk pause goes back to 2000 because the port-page row lowers it.
// tearDown deletes the singletons and drops the link while the matrix still runs. The switch page
// is deleted separately because tearDown does not touch it. The folder goes last because the
// matrix's data lives in it.
void TstPreview::cleanup()
{
    MatrixSwitchRightWidget::setChunkPauseMs(2000);
    tearDown();
    delete MatrixSwitchPage::existingInstance();
    m_sim.reset();
    m_folder.reset();
}

// Returns the control singleton, creating it if needed, with hooks that make plain players and
// record start calls instead of playing. It must be called before initPlayers or startCenter so
// that players are built through these hooks. The lambda captures this, and the hooks stay on the
// singleton until tearDown deletes it.
AvPlayerControl *TstPreview::fakeControl()
{
    AvPlayerControl *control = AvPlayerControl::getInstance();
    control->setPlayerHooks(
        {[] { return new Media::Player; }, [this](Media::Player *p) { m_started.append(p); }});
    return control;
}

void TstPreview::streamAddress_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("stream");
    QTest::addColumn<QString>("address");
    QTest::newRow("third port") << "192.168.1.20" << 2 << 0
                                << "rtsp://192.168.1.20:8554/live/channel=2_stream=0";
    QTest::newRow("first port, stream 1")
        << "10.0.0.5" << 0 << 1 << "rtsp://10.0.0.5:8554/live/channel=0_stream=1";
    QTest::newRow("last port, stream 1")
        << "10.0.0.5" << 3 << 1 << "rtsp://10.0.0.5:8554/live/channel=3_stream=1";
}

void TstPreview::streamAddress()
{
    QFETCH(QString, ip);
    QFETCH(int, channel);
    QFETCH(int, stream);
    QFETCH(QString, address);
    QCOMPARE(AvPlayerControl::streamAddress(ip, channel, stream), address);
}

void TstPreview::playersForLetterLists_data()
{
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QStringList>("ips");      // preview-Ip per slot (null: key missing)
    QTest::addColumn<QVariantList>("streams"); // previewType per slot
    QTest::addColumn<QList<int>>("ports");
    QTest::addColumn<QStringList>("files"); // of the players, in port order

    // Each arg call fills the lowest-numbered placeholder still open, so the chain fills ip, then
    // channel, then stream.
    const QString a = QStringLiteral("rtsp://%1:8554/live/channel=%2_stream=%3");
    QStringList twoCards;
    for (const auto &[ip, stream] :
         {std::pair<QString, int>{"10.0.0.5", 1}, std::pair<QString, int>{"10.0.0.7", 0}})
        for (int k = 0; k < 4; ++k)
            twoCards << a.arg(ip).arg(k).arg(stream);
    QTest::newRow("*e*e") << "*e*e" << QStringList{{}, "10.0.0.5", {}, "10.0.0.7"}
                          << QVariantList{{}, 1, {}, 0} << QList<int>{4, 5, 6, 7, 12, 13, 14, 15}
                          << twoCards;
    // A previewType given as the text "1" must give the same players as the number 1.
    QTest::newRow("stream as text") << "e" << QStringList{"10.0.0.5"} << QVariantList{"1"}
                                    << QList<int>{0, 1, 2, 3} << QStringList(twoCards.mid(0, 4));
    // There is no 'e' slot, so the ips and streams go unused and no players are made.
    QTest::newRow("no preview card") << "aa*" << QStringList{"10.0.0.5", "10.0.0.6", {}}
                                     << QVariantList{0, 0, 0} << QList<int>{} << QStringList{};
    // Slot 0 has a null ip, so its key is missing and ports 0-3 get nothing. Only slot 1's ports
    // 4-7 get players, with stream 0 and channels 0-3.
    QTest::newRow("address missing")
        << "ee" << QStringList{QString(), "10.0.0.7"} << QVariantList{0, 0}
        << QList<int>{4, 5, 6, 7} << QStringList(twoCards.mid(4));
    // "10.0.0" has only three parts and the third entry is not a dotted number, so both slots are
    // skipped. Only the middle slot, ports 4-7, gets players.
    QTest::newRow("address not IPv4")
        << "eee" << QStringList{"10.0.0", "10.0.0.7", "a.b;rm -rf"} << QVariantList{0, 0, 0}
        << QList<int>{4, 5, 6, 7} << QStringList(twoCards.mid(4));
    // 256 is outside the 0-255 range of an octet, so the only slot gives no players.
    QTest::newRow("octet too large")
        << "e" << QStringList{"10.0.0.256"} << QVariantList{0} << QList<int>{} << QStringList{};
}

void TstPreview::playersForLetterLists()
{
    QFETCH(QString, letters);
    QFETCH(QStringList, ips);
    QFETCH(QVariantList, streams);
    QFETCH(QList<int>, ports);
    QFETCH(QStringList, files);

    // Set to the same letters as the model's output list.
    VortanHelper::strOutCardTypeList = letters;
    CardRouteModel model;
    // The input list is all 'a', with as many slots as the output list.
    model.load(QString(letters.size(), QLatin1Char('a')), letters);
    for (int s = 0; s < letters.size(); ++s) {
        // Card info is stored under the slot's first port, 4 * s.
        if (letters.at(s) == QLatin1Char('e'))
            model.setCardInfo(4 * s, previewCard(ips.at(s), streams.at(s)));
    }
    // Port p starts routed to input index (p + 3) % 8. For example, port 12 gives 15 % 8 = 7,
    // which is the tile index checked below.
    for (int p = 0; p < 4 * letters.size(); ++p)
        model.setRoute(p, (p + 3) % 8); // the input each preview shows at start
    MPreviewListWidget strip;

    AvPlayerControl *control = fakeControl();
    control->setModel(&model);
    control->setPreviewList(&strip);
    // Calling it twice checks that the second call adds no players, tiles or renderers; the sizes
    // are compared afterwards.
    control->initPlayers();
    control->initPlayers(); // runs once

    QCOMPARE(control->ports(), ports);
    QCOMPARE(control->players().size(), ports.size());
    QCOMPARE(strip.tiles().size(), ports.size());
    QCOMPARE(control->renderers().size(), ports.size());
    for (int i = 0; i < ports.size(); ++i) {
        Media::Player *player = control->players().at(i);
        QCOMPARE(control->playerOfPort(ports.at(i)), player); // creation order is port order
        QCOMPARE(player->file(), files.at(i));
        // Every player is set to a 6000 ms interrupt timeout, a buffer of one packet, endless
        // repeat, and RTSP over TCP.
        QCOMPARE(player->interruptTimeout(), qint64(6000));
        QVERIFY(player->isInterruptOnTimeout());
        QCOMPARE(player->bufferMode(), Media::BufferPackets);
        QCOMPARE(player->bufferValue(), qint64(1));
        QCOMPARE(player->repeat(), -1);
        QCOMPARE(player->optionsForFormat().value("rtsp_transport").toString(), QString("tcp"));

        // Tile i shows port i's renderer, bound to that port's player, with
        // the input routed there.
        PreviewControlWidget *tile = strip.tiles().at(i);
        QCOMPARE(tile->port(), ports.at(i));
        QCOMPARE(tile->index(), (ports.at(i) + 3) % 8);
        // The tile's video widget is expected to be the same object as the control's renderer for
        // that position.
        auto *renderer = dynamic_cast<Media::VideoRenderer *>(tile->videoWidget());
        QVERIFY(renderer);
        QCOMPARE(renderer, control->renderers().at(i));
        QCOMPARE(control->portOfRenderer(renderer), ports.at(i));
        QCOMPARE(player->videoOutputs(), QList<Media::VideoRenderer *>{renderer});
        // The static_cast assumes the control's renderers are WidgetRenderers.
        auto *widget = static_cast<Media::WidgetRenderer *>(renderer);
        QCOMPARE(widget->outAspectRatioMode(), Media::RendererAspectRatio);
        QCOMPARE(widget->quality(), Media::QualityFastest);
    }
    // Binding its renderer started each player once.
    QCOMPARE(m_started, control->players());
}

// The single 'e' slot gives ports 0-3, so port 2 has a player.
void TstPreview::bindingTwiceAddsOnce()
{
    VortanHelper::strOutCardTypeList = QStringLiteral("e");
    CardRouteModel model;
    model.load(QStringLiteral("a"), QStringLiteral("e"));
    model.setCardInfo(0, previewCard(QStringLiteral("10.0.0.5"), 0));
    MPreviewListWidget strip;
    AvPlayerControl *control = fakeControl();
    control->setModel(&model);
    control->setPreviewList(&strip);
    control->initPlayers();
    Media::Player *player = control->playerOfPort(2);
    QVERIFY(player);

    Media::WidgetRenderer extra;
    // Adding the same renderer to the same port twice must leave only one entry in the player's
    // outputs.
    control->addRenderer(&extra, 2);
    control->addRenderer(&extra, 2);
    QCOMPARE(player->videoOutputs().count(&extra), 1);
    QCOMPARE(control->portOfRenderer(&extra), 2);

    // A port without a player binds nothing.
    Media::WidgetRenderer stray;
    // Port 9 is outside 0-3, so no player takes the renderer and its port stays -1.
    control->addRenderer(&stray, 9);
    QCOMPARE(control->portOfRenderer(&stray), -1);
    for (Media::Player *p : control->players())
        QVERIFY(!p->videoOutputs().contains(&stray));

    // While a restart waits, a new renderer does not start the player early.
    emit player->stopped();
    // A stop arms the restart timer, so a restart is now pending.
    QVERIFY(control->restartPending(player));
    // Starts are counted here rather than assumed to be zero, because initPlayers already recorded
    // a start for this player.
    const int starts = m_started.count(player);
    Media::WidgetRenderer late;
    control->addRenderer(&late, 2);
    QCOMPARE(m_started.count(player), starts);

    // Removing twice must do no harm. Only extra is unbound; late stays on the player.
    control->removeRenderer(&extra);
    control->removeRenderer(&extra);
    QCOMPARE(control->portOfRenderer(&extra), -1);
    QVERIFY(!player->videoOutputs().contains(&extra));
    QVERIFY(player->videoOutputs().contains(&late));
}

void TstPreview::restartBackoff()
{
    VortanHelper::strOutCardTypeList = QStringLiteral("e");
    CardRouteModel model;
    model.load(QStringLiteral("a"), QStringLiteral("e"));
    model.setCardInfo(0, previewCard(QStringLiteral("10.0.0.5"), 0));
    MPreviewListWidget strip;
    AvPlayerControl *control = fakeControl();
    control->setModel(&model);
    control->setPreviewList(&strip);
    control->initPlayers();
    Media::Player *player = control->playerOfPort(0);
    // The player on port 1, on the same card, is used to show that back-off is kept per player.
    Media::Player *other = control->playerOfPort(1);
    QTimer *timer = restartTimer(player);
    QVERIFY(timer);
    // The starts from initPlayers are dropped so that each pass of the loop expects exactly one
    // new start.
    m_started.clear();

    // The port's tile renderer is the player's first output; it is cast so frames can be fed in
    // and read back.
    auto *tile = static_cast<Media::WidgetRenderer *>(player->videoOutputs().value(0));
    QVERIFY(tile);
    // A small white frame stands in for decoded video so that blanking can be seen.
    QImage picture(32, 18, QImage::Format_RGB32);
    picture.fill(Qt::white);

    WarningRecorder warnings;
    // Each failure waits twice as long as the one before, up to 3 s, so that a
    // source that comes back is shown within a few seconds. A stall reports an
    // error and a stop: both together make one restart. Either one blanks the
    // tile: a frozen picture would pass for a live one.
    const QList<int> pauses{1000, 2000, 3000, 3000, 3000};
    // Trace: i=0 is a stop plus an OpenError, giving 1000. i=1 is a ReadTimedout plus a stop,
    // giving 2000. i=2 is a stop, giving 3000. i=3 and i=4 stay at 3000. The OpenError after the
    // stop at i=0 and i=3 must not push the pause further.
    for (int i = 0; i < pauses.size(); ++i) {
        if (i % 2) {
            tile->receive(picture);
            emit player->error(Media::AVError(Media::AVError::ReadTimedout));
            QVERIFY(tile->currentFrame().isNull());
        }
        tile->receive(picture);
        emit player->stopped();
        QVERIFY(tile->currentFrame().isNull());
        if (i % 3 == 0)
            emit player->error(Media::AVError(Media::AVError::OpenError));
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), pauses.at(i));
        QVERIFY(m_started.isEmpty()); // nothing restarts before the pause
        // start(0) also sets the interval to 0, so the next pass only passes if the control sets
        // the interval again on each failure. QTRY spins the event loop until the timer fires.
        timer->start(0);              // let the pause end now
        QTRY_COMPARE(m_started.size(), 1);
        QCOMPARE(m_started.takeFirst(), player);
    }
    // The failure was logged once, not on every retry.
    QCOMPARE(warnings.lines().size(), 1);
    // The warning names the failing player's stream address.
    QVERIFY(warnings.lines().first().contains(player->file()));

    // An error without a code changes nothing.
    emit player->error(Media::AVError());
    // After the last restart the timer is idle; an error with no code must not arm it.
    QVERIFY(!timer->isActive());

    // Playing again resets the pause; the next failure is logged again.
    emit player->started();
    emit player->stopped();
    QCOMPARE(timer->interval(), 1000);
    QCOMPARE(warnings.lines().size(), 2);
    // The second warning must carry the stop message shown in the string.
    QVERIFY(warnings.lines().last().contains(QStringLiteral("播放已停止，自动重新播放")));
    // Started while a restart waits: the restart is called off.
    emit player->started();
    QVERIFY(!timer->isActive());

    // Players keep their own pauses.
    QCOMPARE(control->nextRestartDelay(other), 1000);
    // An OpenTimedout error alone, with no stop, arms other's timer and logs a third warning.
    emit other->error(Media::AVError(Media::AVError::OpenTimedout));
    QCOMPARE(restartTimer(other)->interval(), 1000);
    QCOMPARE(warnings.lines().size(), 3);
}

void TstPreview::tileDestructionUnbinds()
{
    // A tile destroyed while its player lives unbinds the renderer.
    {
        VortanHelper::strOutCardTypeList = QStringLiteral("e");
        CardRouteModel model;
        model.load(QStringLiteral("a"), QStringLiteral("e"));
        model.setCardInfo(0, previewCard(QStringLiteral("10.0.0.5"), 0));
        MPreviewListWidget strip;
        AvPlayerControl *control = fakeControl();
        control->setModel(&model);
        control->setPreviewList(&strip);
        control->initPlayers();
        // Tile position 1 is port 1, as the single card covers ports 0-3.
        PreviewControlWidget *tile = strip.tiles().at(1);
        auto *renderer = dynamic_cast<Media::VideoRenderer *>(tile->videoWidget());
        Media::Player *player = control->playerOfPort(1);
        QVERIFY(player->videoOutputs().contains(renderer));
        // Deleting the tile must remove its renderer from both the control's records and the
        // player's outputs.
        delete tile;
        QCOMPARE(control->portOfRenderer(renderer), -1);
        QVERIFY(!control->renderers().contains(renderer));
        QVERIFY(player->videoOutputs().isEmpty());

        // The control goes first (application quit): the players are gone and
        // the remaining tiles' destruction brings no control back.
        QPointer<Media::Player> survivor = control->playerOfPort(2);
        delete control;
        QVERIFY(survivor.isNull());
        // existingInstance only reads the singleton and never creates it.
        QVERIFY(!AvPlayerControl::existingInstance());
    }
    // At the end of the scope the strip and its remaining tiles are destroyed after the control,
    // and none of them may have recreated it.
    QVERIFY(!AvPlayerControl::existingInstance());
}

// ---- the strip on its own -------------------------------------------------------

void TstPreview::tilesFollowTheirPorts_data()
{
    // Ports are 0-based, while input and output are 1-based. relabelled is the position of the
    // tile whose port is output - 1. For "two cards, output 15", port 14 sits at position 6, and
    // input 9 becomes index 8.
    QTest::addColumn<QList<int>>("ports"); // tiles, in strip order
    QTest::addColumn<int>("input");        // 1-based, as the report gives it
    QTest::addColumn<int>("output");       // 1-based
    QTest::addColumn<int>("relabelled");   // tile position, -1 none
    QTest::newRow("ports 1-4, output 2") << QList<int>{0, 1, 2, 3} << 2 << 2 << 1;
    QTest::newRow("single tile, output 2") << QList<int>{0} << 2 << 2 << -1;
    // Output 2 is port 1, which is not in this strip, so no tile changes.
    QTest::newRow("ports 5-8, output 2") << QList<int>{4, 5, 6, 7} << 2 << 2 << -1;
    QTest::newRow("ports 5-8, output 6") << QList<int>{4, 5, 6, 7} << 2 << 6 << 1;
    QTest::newRow("two cards, output 15") << QList<int>{4, 5, 6, 7, 12, 13, 14, 15} << 9 << 15 << 6;
    // Output 0 would be port -1, which no tile has.
    QTest::newRow("output 0") << QList<int>{0, 1, 2, 3} << 2 << 0 << -1;
}

void TstPreview::tilesFollowTheirPorts()
{
    QFETCH(QList<int>, ports);
    QFETCH(int, input);
    QFETCH(int, output);
    QFETCH(int, relabelled);

    MPreviewListWidget strip;
    for (int port : ports)
        strip.addPreview(new QWidget, -1, port);
    // The second tile for port 0 is ignored. The first tile also keeps index -1, as the loop below
    // checks, so index 3 is not applied to it.
    strip.addPreview(new QWidget, 3, ports.first()); // a port gets one tile only
    QCOMPARE(strip.tiles().size(), ports.size());
    for (PreviewControlWidget *tile : strip.tiles()) {
        // Every tile starts with the no-input label and index -1.
        QCOMPARE(tile->labelText(), QStringLiteral("无"));
        QCOMPARE(tile->index(), -1);
    }

    // Both arguments are 1-based, as the matrix report gives them.
    strip.setPreviewSource(input, output);
    for (int i = 0; i < ports.size(); ++i) {
        PreviewControlWidget *tile = strip.tiles().at(i);
        if (i == relabelled) {
            // Label and drag index move together.
            QCOMPARE(tile->index(), input - 1);
            // inputLabelText takes the 0-based index, but the label ends in "-" plus the 1-based
            // input. For example, input 9 gives index 8 and a label ending in "-9".
            QCOMPARE(tile->labelText(), MPreviewListWidget::inputLabelText(input - 1));
            QVERIFY(tile->labelText().endsWith(QStringLiteral("-%1").arg(input)));
        } else {
            QCOMPARE(tile->index(), -1);
            QCOMPARE(tile->labelText(), QStringLiteral("无"));
        }
    }
}

// The tiles start on indices 2-5. setAllPreviewSource takes a 0-based index, so 0 means input 1.
void TstPreview::switchAllRelabelsAndRetargetsDrags()
{
    MPreviewListWidget strip;
    for (int port = 0; port < 4; ++port)
        strip.addPreview(new QWidget, port + 2, port);
    strip.setAllPreviewSource(0);
    for (PreviewControlWidget *tile : strip.tiles()) {
        QVERIFY(tile->labelText().endsWith(QStringLiteral("-1")));
        QCOMPARE(tile->index(), 0);
        // The drag payload must carry the new index, not the one the tile was added with.
        QScopedPointer<QMimeData> data(tile->createDragData());
        QCOMPARE(PortDrag::acceptedIndex(data.data()), 0);
    }
}

void TstPreview::tileDropsAndDrags()
{
    PreviewControlWidget tile;
    QSignalSpy dropped(&tile, &PreviewControlWidget::dropped);
    // A new tile has no input, so createDragData returns null.
    QVERIFY(!tile.createDragData()); // no input shown: nothing to drag

    // Three drops must all be refused without a dropped signal: raw bytes under the PortDrag type
    // that createMimeData did not build, index 256, and plain text. The largest index accepted is
    // 255.
    auto *foreign = new QMimeData;
    foreign->setData(PortDrag::mimeType(), "5"); // another program's drop
    drop(&tile, foreign);
    delete foreign;
    QScopedPointer<QMimeData> tooLarge(PortDrag::createMimeData(256));
    drop(&tile, tooLarge.data());
    QScopedPointer<QMimeData> text(new QMimeData);
    text->setText(QStringLiteral("7"));
    drop(&tile, text.data());
    QCOMPARE(dropped.count(), 0);

    QScopedPointer<QMimeData> ok(PortDrag::createMimeData(255));
    // The event is built here rather than through drop() so that its acceptance can be read
    // afterwards.
    QDropEvent event(QPointF(5, 5), Qt::LinkAction, ok.data(), Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject *>(&tile)->event(&event);
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(dropped.first().at(0).toInt(), 255);
    QVERIFY(event.isAccepted());

    // A tile showing input index 5 dragged onto an output screen asks that
    // screen to switch input index 5 (input 6) there.
    tile.setSource(5, QStringLiteral("HDMI-6"));
    ScreenWidget screen;
    screen.setOutputText(QStringLiteral("OUT-1"));
    QSignalSpy screenDropped(&screen, &ScreenWidget::dropped);
    QScopedPointer<QMimeData> payload(tile.createDragData());
    drop(&screen, payload.data());
    QCOMPARE(screenDropped.count(), 1);
    // The screen emits the 0-based index 5 carried in the tile's drag payload.
    QCOMPARE(screenDropped.first().at(0).toInt(), 5);
}

void TstPreview::paging_data()
{
    // The hidden string has one character per tile. Pages hold four tiles. With 8 tiles, page 0
    // shows tiles 0-3 and page 1 shows tiles 4-7. For 12 tiles, two ups go from page 0 to 2 and
    // then to 1, leaving only tiles 4-7 visible. Four tiles fit on one page, so the page stays 0.
    QTest::addColumn<int>("tiles");
    QTest::addColumn<QString>("clicks"); // d: page down, u: page up
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("hidden"); // per tile: 1 hidden
    QTest::newRow("4 tiles ignore paging") << 4 << "dd" << 0 << "0000";
    QTest::newRow("8 tiles, down") << 8 << "d" << 1 << "11110000";
    QTest::newRow("8 tiles, down wraps") << 8 << "dd" << 0 << "00001111";
    QTest::newRow("8 tiles, up wraps") << 8 << "u" << 1 << "11110000";
    QTest::newRow("12 tiles, up twice") << 12 << "uu" << 1 << "111100001111";
}

void TstPreview::paging()
{
    QFETCH(int, tiles);
    QFETCH(QString, clicks);
    QFETCH(int, page);
    QFETCH(QString, hidden);

    MPreviewListWidget strip;
    for (int port = 0; port < tiles; ++port)
        strip.addPreview(new QWidget, port, port);
    // The page buttons are checked to be hidden in every row, even with 12 tiles, so the paging
    // slots are called directly.
    QVERIFY(strip.pageDownButton()->isHidden());
    QVERIFY(strip.pageUpButton()->isHidden());
    QCOMPARE(strip.pageDownButton()->objectName(), QStringLiteral("PreviewDownBtn"));
    for (QChar c : clicks) {
        if (c == QLatin1Char('d'))
            strip.onPageDownClick();
        else
            strip.onPageUpClick();
    }
    QCOMPARE(strip.currentPage(), page);
    QString seen;
    for (PreviewControlWidget *tile : strip.tiles())
        seen += tile->isHidden() ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(seen, hidden);
}

// ---- against the matrix ---------------------------------------------------------

void TstPreview::dropOnTileSwitchesItsPort_data()
{
    // The command is input+1, "V", output, ".". "ea" gives tiles on ports 0-3, so the third tile
    // is output 3 and index 6 gives "7V3.". "ae" gives ports 4-7, so output 7. "aeae" gives ports
    // 4-7 and 12-15, so the fifth tile is output 13.
    QTest::addColumn<QString>("outLetters");
    QTest::addColumn<int>("tile");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("preview card in slot 1, third tile") << "ea" << 2 << QByteArray("7V3.");
    QTest::newRow("preview card in slot 2, third tile") << "ae" << 2 << QByteArray("7V7.");
    QTest::newRow("slots 2 and 4, fifth tile") << "aeae" << 4 << QByteArray("7V13.");
}

void TstPreview::dropOnTileSwitchesItsPort()
{
    QFETCH(QString, outLetters);
    QFETCH(int, tile);
    QFETCH(QByteArray, command);

    // The inputs have the same number of slots as the outputs, all of type 'a'.
    const QString inLetters(outLetters.size(), QLatin1Char('a'));
    m_sim.reset(new SimThread);
    MatrixOptions options;
    options.dataDir = m_folder->filePath(QStringLiteral("data"));
    // The model is four ports for each output slot.
    options.model = 4 * outLetters.size();
    options.inCards = inLetters;
    options.outCards = outLetters;
    // Order: start the matrix, connect the link, log in, install the fake hooks, and only then
    // start the centre, so that start-up builds players through the hooks.
    QVERIFY(m_sim->start(options));
    QVERIFY(connectLink(m_sim->port()));
    loginAdmin(inLetters, outLetters);

    fakeControl();
    CenterWindow *center = startCenter();
    QVERIFY(center);
    MPreviewListWidget *strip = MCenterMainWindow::getInstance()->previewList();
    // The start-up made the players from the addresses the matrix reported.
    AvPlayerControl *control = AvPlayerControl::existingInstance();
    const int cards = outLetters.count(QLatin1Char('e'));
    QCOMPARE(control->players().size(), 4 * cards);
    QCOMPARE(strip->tiles().size(), 4 * cards);
    // The first player's address uses 192.168.0.(200 + slot of the first preview card); for "ae"
    // that is 192.168.0.201.
    const int firstSlot = outLetters.indexOf(QLatin1Char('e'));
    QCOMPARE(
        control->players().first()->file(),
        QStringLiteral("rtsp://192.168.0.%1:8554/live/channel=0_stream=0").arg(200 + firstSlot));
    // Each tile starts with the input the matrix routes to its port.
    for (PreviewControlWidget *t : strip->tiles())
        QCOMPARE(t->index(), t->port());

    // Naming input port 6 in its card info lets the test check that a tile takes its label from
    // that name after the drop.
    QJsonObject card = center->cardInfo(6);
    QJsonObject in = card.value(QStringLiteral("in-card")).toObject();
    in.insert(QStringLiteral("name"), QStringLiteral("摄像机七"));
    card.insert(QStringLiteral("in-card"), in);
    center->setCardInfo(6, card);

    // Clearing here makes the wire hold only the commands that the drop causes.
    m_sim->clearReceived();
    PreviewControlWidget *target = strip->tiles().at(tile);
    QScopedPointer<QMimeData> data(PortDrag::createMimeData(6));
    drop(target, data.data());
    QTRY_COMPARE(wire(*m_sim), QList<QByteArray>{command});
    // The label and index are checked right after the drop, while routeOf is awaited separately
    // below.
    QCOMPARE(target->labelText(), QStringLiteral("摄像机七"));
    QCOMPARE(target->index(), 6);
    // The route waits for the matrix's report.
    QTRY_COMPARE(center->routeOf(target->port()), 6);

    // With the link down the operator sees the link's message; nothing was
    // written, so the tile keeps showing (and dragging) what the matrix shows.
    CCHelper::getInstance()->disConnectToDevice();
    // Records message boxes instead of showing them; exactly one is expected.
    MessageBoxRecorder boxes;
    QScopedPointer<QMimeData> second(PortDrag::createMimeData(1));
    drop(target, second.data());
    QCOMPARE(boxes.entries.size(), 1);
    QCOMPARE(boxes.entries.first().text, QStringLiteral("未连接"));
    QCOMPARE(target->index(), 6);
    QCOMPARE(target->labelText(), QStringLiteral("摄像机七"));
    QCOMPARE(center->routeOf(target->port()), 6);
}

void TstPreview::tilesFollowTheMatrix_data()
{
    QTest::addColumn<QString>("change");
    // For "front", input 4 goes to outputs 2 and 6, giving index 3. "through" gives output 2 input
    // 2, so index 1. "toAll" switches input port 4, giving index 4 and the command "5All.".
    // "portPage" expects index 2.
    QTest::addColumn<int>("input"); // 0-based input the tile then shows, -1 none
    QTest::newRow("front-panel switch") << "front" << 3;
    QTest::newRow("all through") << "through" << 1;
    QTest::newRow("close all") << "closeAll" << -1;
    QTest::newRow("to all") << "toAll" << 4;
    QTest::newRow("port-switching page") << "portPage" << 2;
}

void TstPreview::tilesFollowTheMatrix()
{
    QFETCH(QString, change);
    QFETCH(int, input);

    // A preview card in slot 1 (outputs 1-4), HDMI outputs 5-8.
    m_sim.reset(new SimThread);
    MatrixOptions options;
    options.dataDir = m_folder->filePath(QStringLiteral("data"));
    // Eight outputs: two slots of four.
    options.model = 8;
    options.inCards = QStringLiteral("aa");
    options.outCards = QStringLiteral("ea");
    QVERIFY(m_sim->start(options));
    QVERIFY(connectLink(m_sim->port()));
    loginAdmin(options.inCards, options.outCards);
    fakeControl();
    CenterWindow *center = startCenter();
    QVERIFY(center);
    MCenterMainWindow *page = MCenterMainWindow::getInstance();
    // Position 1 in the strip is port 1, which is output 2.
    PreviewControlWidget *tile = page->previewList()->tiles().at(1); // output 2
    QCOMPARE(tile->port(), 1);
    // First away from the matrix's start-up routing (input 2 on output 2).
    m_sim->run([](MatrixSimServer *s) { s->device()->frontPanelSwitch(7, {2}); });
    QTRY_COMPARE(tile->index(), 6);

    if (change == QLatin1String("front")) {
        m_sim->run([](MatrixSimServer *s) { s->device()->frontPanelSwitch(4, {2, 6}); });
    } else if (change == QLatin1String("through")) {
        m_sim->run([](MatrixSimServer *s) { s->device()->allThrough(); });
    } else if (change == QLatin1String("closeAll")) {
        page->closeAllButton()->click();
    } else if (change == QLatin1String("toAll")) {
        MInputTreeList *inputs = page->inputList()->treeList();
        // Selects the input item of port 4 before the switch-all button is clicked.
        inputs->setCurrentItem(inputs->itemOfPort(4));
        page->switchAllButton()->click();
        // The tile may follow before the matrix took the command.
        QTRY_VERIFY(wire(*m_sim).contains("5All."));
    } else if (change == QLatin1String("portPage")) {
        // A short chunk pause lets the page's commands go out quickly; cleanup also restores 2000
        // in case the test stops early.
        MatrixSwitchRightWidget::setChunkPauseMs(50);
        MatrixSwitchRightWidget *right = MatrixSwitchPage::getInstance()->rightWidget();
        right->inputButton(2)->click();
        right->on_pushButtonUnchecked_clicked();
        right->outputButton(1)->setChecked(true);
        right->on_pushButtonOk_clicked();
        MatrixSwitchRightWidget::setChunkPauseMs(2000);
    }

    // The tile names the input the route map gives its port...
    QTRY_COMPARE(center->routeOf(1) < 0 ? -1 : center->routeOf(1), input);
    QTRY_COMPARE(tile->index() < 0 ? -1 : tile->index(), input);
    // With input -1 the expected label comes from inputLabelText(-1).
    QCOMPARE(tile->labelText(), MPreviewListWidget::inputLabelText(input));
    // ... and drags that input: dropped on output 6 it switches that input there.
    QScopedPointer<QMimeData> payload(tile->createDragData());
    // A tile with no input yields no drag data, so there is nothing more to check.
    if (input < 0) {
        QVERIFY(!payload);
        return;
    }
    m_sim->clearReceived();
    // Screen position 5 is output 6.
    drop(page->screens().at(5), payload.data());
    // For example, index 3 expects "4V6.".
    const QByteArray expected = QByteArray::number(input + 1) + "V6.";
    QTRY_COMPARE(wire(*m_sim), QList<QByteArray>{expected});
}

QTEST_MAIN(TstPreview)
#include "tst_preview.moc"
