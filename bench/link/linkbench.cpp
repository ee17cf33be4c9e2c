// Times the matrix link against a running matrix-sim: waited commands and
// fire-and-forget commands, with the real reachability check; then the time
// from handing a command to the link to its bytes arriving at a listener
// (drop to wire), as median, 90th percentile and maximum.
//   link-bench <port> [count] [--program] [--previews N --preview-url URL]
// --program refuses ICMP sockets, so the ping program decides reachability
// (the way taken where the system grants no ICMP socket).
// --previews plays N previews in this process the way the console does (its
// player set-up, the Switch page's preview strip), URL with %1 = the preview's
// number from 0; drop to wire is then measured once every preview shows
// pictures, one command per 50 ms from the running event loop, so the
// previews' frames are handled between (and compete with) the commands.
#include "avplayercontrol.h"
#include "cchelper.h"
#include "helpers.h"
#include "medialog.h"
#include "mpreviewlistwidget.h"
#include "player.h"
#include "vortanhelper.h"
#include "widgetrenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
using SteadyClock = std::chrono::steady_clock;

// A device stand-in on 127.0.0.1 that notes when each command arrives.
class WireListener
{
public:
    // Creates a loopback TCP socket bound to port 0 so that the kernel picks a free port, reads
    // that port back with getsockname, and only then starts the serving thread. The chained ||
    // stops at the first failing call, and size serves as both input and output of getsockname. On
    // failure no thread runs and the destructor still closes any descriptor that was opened.
    bool listen()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), size) != 0
            || ::listen(m_fd, 1) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &size) != 0)
            return false;
        // sin_port was left 0 for bind, so this is the port the kernel chose, turned from network
        // byte order with ntohs.
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
        return true;
    }
    // The listening socket is shut down before the join so that a serve() still waiting in accept4
    // can return. It is closed only after the join, so the thread never works on a closed
    // descriptor.
    ~WireListener()
    {
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }
    // Arrival time of the next read; waits at most 5 s.
    bool nextArrival(SteadyClock::time_point *when)
    {
        const auto giveUp = SteadyClock::now() + std::chrono::seconds(5);
        while (m_arrivals.load() <= m_taken) {
            if (SteadyClock::now() > giveUp)
                return false;
            std::this_thread::yield();
        }
        *when = m_last.load();
        // Taking the current count, rather than m_taken + 1, folds every read since the last call
        // into one arrival. It counts recv calls, not commands, and relies on each command
        // arriving before the next one is sent.
        m_taken = m_arrivals.load();
        return true;
    }

private:
    void serve()
    {
        // Accepts exactly one connection (backlog 1). The link connects to it once, and after the
        // peer closes or recv fails the thread ends.
        const int conn = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0)
            return;
        char buf[4096];
        for (;;) {
            const ssize_t got = ::recv(conn, buf, sizeof buf, 0);
            if (got <= 0)
                break;
            // The stamp comes before the increment, for the ordering that nextArrival depends on.
            m_last.store(SteadyClock::now());
            m_arrivals.fetch_add(1);
        }
        ::close(conn);
    }

    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<SteadyClock::time_point> m_last{};
    std::atomic<int> m_arrivals{0};
    // Only the caller of nextArrival reads and writes m_taken, so it needs no atomic.
    int m_taken = 0;
};

// The previews of the Switch page: players made by the console's preview
// control, each shown by a renderer in a tile of the real preview strip.
class Previews
{
public:
    // The stretch above the strip pushes the strip to the bottom of the window. Every player is
    // set up and given its renderer first, and play() is called only after the window is shown, so
    // all previews start together with their tiles in place.
    Previews(int count, const QString &url)
    {
        auto *layout = new QVBoxLayout(&m_window);
        m_strip = new MPreviewListWidget;
        layout->addStretch();
        layout->addWidget(m_strip);
        AvPlayerControl *control = AvPlayerControl::getInstance();
        for (int k = 0; k < count; ++k) {
            Media::Player *player = control->createPlayer();
            player->setFile(url.arg(k));
            auto *renderer = new Media::WidgetRenderer;
            renderer->setOutAspectRatioMode(Media::RendererAspectRatio);
            renderer->setQuality(Media::QualityFastest);
            m_strip->addPreview(renderer, -1, k);
            player->addVideoRenderer(renderer);
            m_players.push_back(player);
            m_renderers.push_back(renderer);
        }
        m_window.resize(1600, 300);
        m_window.show();
        for (Media::Player *p : m_players)
            p->play();
    }
    // Each player is stopped and its threads are joined before it is deleted. m_window and the
    // widgets inside it are destroyed after this body runs, so the renderers outlive the players
    // that feed them.
    ~Previews()
    {
        for (Media::Player *p : m_players) {
            p->stop();
            p->waitForThreads();
            delete p;
        }
    }
    // Waits (running the event loop) until every preview has shown a frame.
    bool waitForPictures(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (std::all_of(m_renderers.begin(), m_renderers.end(),
                            [](Media::WidgetRenderer *r) { return r->framesReceived() > 0; }))
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return false;
    }
    quint64 framesShown() const
    {
        quint64 n = 0;
        for (Media::WidgetRenderer *r : m_renderers)
            n += r->framesReceived();
        return n;
    }
    // Counts are in creation order, so index k is the preview whose URL got k for %1.
    std::vector<quint64> framesPerPreview() const
    {
        std::vector<quint64> n;
        for (Media::WidgetRenderer *r : m_renderers)
            n.push_back(r->framesReceived());
        return n;
    }

private:
    QWidget m_window;
    MPreviewListWidget *m_strip = nullptr;
    std::vector<Media::Player *> m_players;
    std::vector<Media::WidgetRenderer *> m_renderers;
};

// Picks the nearest rank by rounding p*(n-1). The vector is taken by value, so sorting leaves the
// caller's order alone. For n = 200, p = 0.9 gives 179.1 + 0.5, index 179, and p = 1.0 gives index
// 199, the maximum. Callers check that wireMs is non-empty first.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Turns off debug records of the orvix.link category, so they are not written while the loops
    // are timed.
    QLoggingCategory::setFilterRules(QStringLiteral("orvix.link.debug=false"));
    QTextStream out(stdout);
    if (argc < 2) {
        out << "usage: link-bench <port> [count]" << Qt::endl;
        return 2;
    }
    const int port = QString::fromLocal8Bit(argv[1]).toInt();
    // The second argument counts only if it does not start with '-', so "link-bench 9000
    // --program" keeps the default of 200.
    const int count = argc > 2 && argv[2][0] != '-' ? QString::fromLocal8Bit(argv[2]).toInt() : 200;
    const QStringList args = app.arguments();
    const bool program = args.contains(QStringLiteral("--program"));
    // Index 0 is the program's own name, so > 0 means the option was found. A missing or
    // non-numeric count after it gives 0, which leaves previews off.
    const int previewsAt = args.indexOf(QStringLiteral("--previews"));
    const int previewCount = previewsAt > 0 ? args.value(previewsAt + 1).toInt() : 0;
    const int urlAt = args.indexOf(QStringLiteral("--preview-url"));
    const QString previewUrl = urlAt > 0 ? args.value(urlAt + 1) : QString();
    if (previewCount > 0 && !previewUrl.contains(QLatin1String("%1"))) {
        out << "--previews needs --preview-url with %1 for the preview's number" << Qt::endl;
        return 2;
    }
    // Every ICMP socket request fails with EACCES, so reachability must come from the ping
    // program.
    if (program)
        VortanHelper::setIcmpSocketOpener([](int, int) {
            errno = EACCES;
            return -1;
        });
    VortanHelper::Device_Type = 8;
    Media::setFFmpegLogLevel(Media::LogLevel::Off);
    Media::setLogLevel(Media::LogLevel::Warning);

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 20; ++i)
        VortanHelper::pingHost(QStringLiteral("127.0.0.1"), 3000);
    // Mean time of one call: for example, 60 ms for all 20 calls prints 3.000 ms per call.
    const double pingMs = clock.nsecsElapsed() / 1e6 / 20.0;

    CCHelper *link = CCHelper::getInstance();
    link->connectToDevice(0, QStringLiteral("127.0.0.1"), port, QString());
    if (!link->isConnected()) {
        out << "not connected to 127.0.0.1:" << port << Qt::endl;
        return 1;
    }

    int failures = 0;
    clock.restart();
    // Waited sends, each with the reply flag set. The report subtracts 200 ms per command as the
    // settle time: 200 commands taking 42000 ms print 210.00 ms each and 10.00 beyond.
    for (int i = 0; i < count; ++i) {
        QString reply;
        failures += !link->sendData(QStringLiteral("/*InCard."), reply, true);
    }
    const double waited = clock.elapsed();

    clock.restart();
    for (int i = 0; i < count; ++i)
        failures += !link->sendData(QStringLiteral("%1V%2.").arg(i % 8 + 1).arg(i % 8 + 1), false);
    const double fired = clock.elapsed();

    // Drop to wire: one command at a time into a listener of our own.
    WireListener wire;
    std::vector<double> wireMs;
    std::unique_ptr<Previews> previews;
    quint64 shownBefore = 0, shownAfter = 0;
    double previewSeconds = 0.0;
    std::vector<quint64> perPreviewBefore;
    if (previewCount > 0) {
        // Previews start before the listener exists, so their start-up is not part of the
        // drop-to-wire window.
        previews = std::make_unique<Previews>(previewCount, previewUrl);
        if (!previews->waitForPictures(20000)) {
            out << "previews show no pictures: " << previewUrl << Qt::endl;
            return 1;
        }
        // Let them settle into their steady pace.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        perPreviewBefore = previews->framesPerPreview();
        shownBefore = previews->framesShown();
    }
    // If the listener cannot be set up, nothing is measured, wireMs stays empty, and the size
    // check below adds a failure.
    if (wire.listen()) {
        // Reconnecting device slot 0 to the listener's port moves the link from the simulator onto
        // the listener for the rest of the run.
        link->connectToDevice(0, QStringLiteral("127.0.0.1"), wire.port(), QString());
        // t0 is taken before sendData, so each sample covers the call itself plus delivery up to
        // the serving thread's recv. An arrival missing for 5 s counts as a failure and ends the
        // measuring.
        auto measureOne = [&](int i) {
            const auto t0 = SteadyClock::now();
            failures +=
                !link->sendData(QStringLiteral("%1V%2.").arg(i % 8 + 1).arg(i % 8 + 1), false);
            SteadyClock::time_point arrived;
            if (!wire.nextArrival(&arrived)) {
                ++failures;
                return false;
            }
            wireMs.push_back(std::chrono::duration<double, std::milli>(arrived - t0).count());
            return true;
        };
        // Without previews, the commands go back to back, each one waiting for its arrival.
        if (!previews) {
            for (int i = 0; i < count && link->isConnected(); ++i)
                if (!measureOne(i))
                    break;
        } else {
            QElapsedTimer window;
            window.start();
            QEventLoop loop;
            QTimer tick;
            tick.setInterval(50);
            int i = 0;
            // With previews, one command goes out per 50 ms tick. It stops at count, on a lost
            // connection or on a missed arrival, and the previews' events run between ticks.
            QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
                if (i >= count || !link->isConnected() || !measureOne(i))
                    loop.quit();
                ++i;
            });
            tick.start();
            loop.exec();
            // The window runs from the first tick's timer start to the loop's end, so the frames
            // counted below cover the same span.
            previewSeconds = window.elapsed() / 1000.0;
            shownAfter = previews->framesShown();
            const std::vector<quint64> perPreviewAfter = previews->framesPerPreview();
            // A preview whose count did not move during the window is named and counted as a
            // failure.
            for (size_t k = 0; k < perPreviewAfter.size(); ++k)
                if (perPreviewAfter[k] == perPreviewBefore[k]) {
                    out << "preview " << k << " stopped showing pictures" << Qt::endl;
                    ++failures;
                }
        }
        link->disConnectToDevice();
    }
    // Any run short of count commands, whether it stopped early or had no listener, adds one
    // failure.
    if (wireMs.size() != size_t(count))
        ++failures;

    out << QStringLiteral("reachability by:             %1\n")
               .arg(program ? QStringLiteral("ping program (ICMP sockets refused)")
                            : QStringLiteral("first way the system grants"));
    out << QStringLiteral("ping 127.0.0.1 alone:        %1 ms per call\n").arg(pingMs, 0, 'f', 3);
    out << QStringLiteral("%1 waited commands:        %2 ms total, %3 ms each, %4 ms beyond the "
                          "200 ms settle\n")
               .arg(count)
               .arg(waited, 0, 'f', 0)
               .arg(waited / count, 0, 'f', 2)
               .arg(waited / count - 200.0, 0, 'f', 2);
    out << QStringLiteral("%1 fire-and-forget commands: %2 ms total, %3 ms each\n")
               .arg(count)
               .arg(fired, 0, 'f', 0)
               .arg(fired / count, 0, 'f', 2);
    if (previews)
        out << QStringLiteral("previews playing meanwhile:  %1, %2 frames shown in %3 s "
                              "(%4 per preview per second)\n")
                   .arg(previewCount)
                   .arg(shownAfter - shownBefore)
                   .arg(previewSeconds, 0, 'f', 1)
                   .arg(double(shownAfter - shownBefore) / previewCount / previewSeconds, 0, 'f',
                        1);
    if (!wireMs.empty())
        out << QStringLiteral("drop to wire (%1 commands%5):  median %2 ms, p90 %3 ms, max %4 ms\n")
                   .arg(wireMs.size())
                   .arg(percentile(wireMs, 0.5), 0, 'f', 3)
                   .arg(percentile(wireMs, 0.9), 0, 'f', 3)
                   .arg(percentile(wireMs, 1.0), 0, 'f', 3)
                   .arg(previews ? QStringLiteral(", %1 previews playing").arg(previewCount)
                                 : QStringLiteral(", idle"));
    if (previews && !wireMs.empty())
        out << QStringLiteral("goal with previews playing: median <= 5 ms: %1\n")
                   .arg(percentile(wireMs, 0.5) <= 5.0 ? QStringLiteral("met")
                                                       : QStringLiteral("missed"));
    out << QStringLiteral("failed sends: %1\n").arg(failures);
    out.flush();
    // Previews are torn down before the link's instance is destroyed and before QApplication
    // leaves scope. Any failure makes the exit status 1.
    previews.reset();
    CCHelper::destroyInstance();
    return failures ? 1 : 0;
}
