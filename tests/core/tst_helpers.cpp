#include "helpers.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The longest a 10 ms timer may stall while a wait runs events: a slice of
// the wait plus scheduling on a loaded machine. A wait that holds the loop
// shows a stall of the whole wait (seconds).
constexpr qint64 kHeldLimitMs = 200;
} // namespace

class TstHelpers : public QObject
{
    Q_OBJECT
private slots:
    void ipAddress_data();
    void ipAddress();
    void integers_data();
    void integers();
    void sleepLetsTimersFire();
    void sleepZeroReturnsAtOnce();
    void sleepDoesNotSpin();
    void textFile();
    void charBuffer_data();
    void charBuffer();
    void pingRefusesOptionLikeAddress();
    void pingLoopback();
    void pingFake();
    void pingIcmpSocket_data();
    void pingIcmpSocket();
    void pingProgramFallback_data();
    void pingRemembersRefusedSocket_data();
    void pingRemembersRefusedSocket();
    void pingProgramFallback();
    void pingWithEvents_data();
    void pingWithEvents();
    void pingDroppedInNamespace();
    void probeTcp();
};

void TstHelpers::ipAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "192.168.0.178" << true;
    QTest::newRow("leading zero, three digits") << "192.168.000.017" << true;
    QTest::newRow("255") << "255.255.255.255" << true;
    QTest::newRow("part 256") << "192.168.0.256" << false;
    QTest::newRow("three parts") << "192.168.0" << false;
    QTest::newRow("trailing blank") << "192.168.0.1 " << false;
    QTest::newRow("leading blank") << " 192.168.0.1" << false;
    QTest::newRow("four digits") << "192.168.0.0001" << false;
    QTest::newRow("empty") << "" << false;
}

void TstHelpers::ipAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(VortanHelper::isIpAddress(text), valid);
}

void TstHelpers::integers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("numbers");
    QTest::newRow("number letter arrow number") << "12V->3" << QList<int>{12, 3};
    QTest::newRow("no digits") << "Closed." << QList<int>{};
    QTest::newRow("separated runs") << "1V 3 4 5" << QList<int>{1, 3, 4, 5};
    QTest::newRow("too long for int") << "99999999999 7" << QList<int>{0, 7};
    QTest::newRow("largest int, one past it")
        << "2147483647,2147483648" << QList<int>{2147483647, 0};
    QTest::newRow("leading zeros, at both ends") << "007 scene 10" << QList<int>{7, 10};
    // Other scripts' digits make a run too, one that is no number.
    QTest::newRow("Arabic-Indic digits")
        << QString::fromUtf8("\u0663 5 1\u0663") << QList<int>{0, 5, 0};
}

void TstHelpers::integers()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, numbers);
    QCOMPARE(VortanHelper::extractIntegers(text), numbers);
}

void TstHelpers::sleepLetsTimersFire()
{
    int fired = 0;
    QTimer timer;
    timer.setInterval(100);
    connect(&timer, &QTimer::timeout, [&fired] { ++fired; });
    timer.start();
    QElapsedTimer clock;
    clock.start();
    VortanHelper::sleepMs(200);
    const qint64 elapsed = clock.elapsed();
    // Returns once the time is up (a loaded machine may add some delay), and
    // the timer ran inside the wait as often as the wait allowed.
    QVERIFY2(elapsed >= 200 && elapsed < 1000, qPrintable(QString::number(elapsed)));
    QVERIFY2(fired >= 1 && fired <= elapsed / 100, qPrintable(QString::number(fired)));
}

void TstHelpers::sleepZeroReturnsAtOnce()
{
    QElapsedTimer clock;
    clock.start();
    VortanHelper::sleepMs(0);
    QVERIFY(clock.elapsed() < 20);
}

void TstHelpers::sleepDoesNotSpin()
{
    // CPU time spent during a 300 ms wait stays far below the wall time.
    const clock_t before = std::clock();
    VortanHelper::sleepMs(300);
    const double cpuMs = double(std::clock() - before) * 1000.0 / CLOCKS_PER_SEC;
    QVERIFY2(cpuMs < 100, qPrintable(QString::number(cpuMs)));
}

void TstHelpers::textFile()
{
    QTemporaryDir dir;
    QFile f(dir.filePath("a.qss"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("abc\xe9", 4) + QByteArray(1, '\0') + "tail");
    f.close();
    QCOMPARE(VortanHelper::readTextFile(dir.filePath("a.qss")), QString::fromLatin1("abc\xe9"));
    QCOMPARE(VortanHelper::readTextFile(dir.filePath("missing.qss")), QString());
    QVERIFY(VortanHelper::dirExists(dir.path()));
    QVERIFY(!VortanHelper::dirExists(dir.filePath("nope")));
}

void TstHelpers::charBuffer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    QTest::newRow("short") << "Admin" << true;
    QTest::newRow("exactly size-1 bytes") << QString(7, 'a') << true;
    QTest::newRow("size bytes") << QString(8, 'a') << false;
    // "中文" is 6 bytes; a third CJK character would need 9 with the NUL 10.
    QTest::newRow("multibyte fits") << QString::fromUtf8("中文") << true;
    QTest::newRow("multibyte would be split") << QString::fromUtf8("中文字") << false;
}

void TstHelpers::charBuffer()
{
    QFETCH(QString, text);
    QFETCH(bool, fits);
    char buffer[10];
    std::memset(buffer, 0x7f, sizeof buffer);
    QCOMPARE(VortanHelper::copyToCharBuffer(buffer, text, 8), fits);
    QCOMPARE(buffer[8], char(0x7f)); // never beyond the field
    QCOMPARE(buffer[9], char(0x7f));
    if (fits)
        QCOMPARE(QString::fromUtf8(buffer), text);
    else
        QCOMPARE(buffer[0], '\0');
}

void TstHelpers::pingRefusesOptionLikeAddress()
{
    QTemporaryDir dir;
    const QString marker = dir.filePath("touched");
    QVERIFY(!VortanHelper::pingHost("-c 1 127.0.0.1", 500));
    QVERIFY(!VortanHelper::pingHost("127.0.0.1; touch " + marker, 500));
    QVERIFY(!VortanHelper::pingHost("", 500));
    QVERIFY(!QFile::exists(marker));
}

void TstHelpers::pingLoopback()
{
    if (QStandardPaths::findExecutable("ping").isEmpty())
        QSKIP("ping is not installed");
    // A machine may forbid ICMP to this user altogether; then there is
    // nothing to compare with.
    if (QProcess::execute("ping", {"-c", "1", "-W", "2", "--", "127.0.0.1"}) != 0)
        QSKIP("this machine does not let ping reach the loopback address");
    // The loopback address answers; a name that cannot resolve does not.
    QVERIFY(VortanHelper::pingHost("127.0.0.1", 3000));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!VortanHelper::pingHost("no-such-host.invalid", 1000));
    QVERIFY(clock.elapsed() < 3000);
}

void TstHelpers::pingFake()
{
    QStringList asked;
    auto previous = VortanHelper::setPingFunction([&asked](const QString &a, int) {
        asked << a;
        return a == "10.0.0.1";
    });
    QVERIFY(VortanHelper::pingHost("10.0.0.1", 3000));
    QVERIFY(!VortanHelper::pingHost("10.0.0.2", 3000));
    VortanHelper::setPingFunction(previous);
    QCOMPARE(asked, QStringList({"10.0.0.1", "10.0.0.2"}));
}

namespace {
// A stand-in for the ping program: records its arguments, exits with code.
QString writeFakePing(const QTemporaryDir &dir, int code)
{
    const QString path = dir.filePath("fake-ping");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return QString();
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n")
                     .arg(dir.filePath("args"))
                     .arg(code)
                     .toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

// Restores the real reachability test when a test ends.
struct RealPingGuard
{
    RealPingGuard()
    {
        VortanHelper::setPingFunction({});
    }
    ~RealPingGuard()
    {
        VortanHelper::setIcmpSocketOpener({});
        VortanHelper::setPingProgram(QString());
    }
};
} // namespace

void TstHelpers::pingIcmpSocket_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("type");
    QTest::newRow("IPv4 datagram") << "127.0.0.1" << int(SOCK_DGRAM);
    QTest::newRow("IPv4 raw") << "127.0.0.1" << int(SOCK_RAW);
    QTest::newRow("IPv6 datagram") << "0:0:0:0:0:0:0:1" << int(SOCK_DGRAM);
    QTest::newRow("IPv6 raw") << "0:0:0:0:0:0:0:1" << int(SOCK_RAW);
}

// The loopback address answers over the ICMP socket the system grants,
// without running any program.
void TstHelpers::pingIcmpSocket()
{
    QFETCH(QString, address);
    QFETCH(int, type);
    const bool v6 = address.contains(':');
    const int family = v6 ? AF_INET6 : AF_INET;
    const int probe = ::socket(family, type, v6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
    if (probe < 0)
        QSKIP(qPrintable(QStringLiteral("this system refuses the socket: %1")
                             .arg(QString::fromLocal8Bit(strerror(errno)))));
    ::close(probe);
    if (v6 && !QUdpSocket().bind(QHostAddress(QHostAddress::LocalHostIPv6), 0))
        QSKIP("no IPv6 loopback here");

    RealPingGuard guard;
    QTemporaryDir dir;
    const QString fake = writeFakePing(dir, 0);
    QVERIFY(!fake.isEmpty());
    VortanHelper::setPingProgram(fake);
    QList<int> asked;
    VortanHelper::setIcmpSocketOpener([&](int f, int t) {
        asked << t;
        if (f != family || t != type) {
            errno = EACCES;
            return -1;
        }
        return ::socket(f, t | SOCK_CLOEXEC, v6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
    });
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        QVERIFY(VortanHelper::pingHost(address, 3000));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }
    QVERIFY2(!QFile::exists(dir.filePath("args")), "the ping program ran");
    QCOMPARE(asked.last(), type);
}

void TstHelpers::pingProgramFallback_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QList<int>>("socketsAsked");

    const QList<int> both{SOCK_DGRAM, SOCK_RAW};
    QTest::newRow("no ICMP socket, host answers") << "127.0.0.1" << 0 << true << both;
    QTest::newRow("no ICMP socket, host silent") << "127.0.0.1" << 1 << false << both;
    QTest::newRow("no ICMP socket, IPv6") << "0:0:0:0:0:0:0:1" << 0 << true << both;
    // A name is resolved by the program; no socket is tried for it.
    QTest::newRow("host name") << "localhost" << 0 << true << QList<int>();
    QTest::newRow("host name, silent") << "localhost" << 2 << false << QList<int>();
}

// Where the system refuses ICMP sockets, the ping program decides, asked
// exactly as before.
void TstHelpers::pingProgramFallback()
{
    QFETCH(QString, address);
    QFETCH(int, exitCode);
    QFETCH(bool, reachable);
    QFETCH(QList<int>, socketsAsked);

    RealPingGuard guard;
    QTemporaryDir dir;
    const QString fake = writeFakePing(dir, exitCode);
    QVERIFY(!fake.isEmpty());
    VortanHelper::setPingProgram(fake);
    QList<int> asked;
    VortanHelper::setIcmpSocketOpener([&](int, int type) {
        asked << type;
        errno = EACCES;
        return -1;
    });
    QCOMPARE(VortanHelper::pingHost(address, 3000), reachable);
    QCOMPARE(asked, socketsAsked);
    QFile args(dir.filePath("args"));
    QVERIFY2(args.open(QIODevice::ReadOnly), "the ping program did not run");
    QCOMPARE(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts),
             QStringList({"-c", "1", "-W", "3", "--", address}));
}

void TstHelpers::pingWithEvents_data()
{
    QTest::addColumn<QString>("delay"); // seconds the program takes
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("reachable");
    QTest::newRow("host answers late") << "1.5" << 0 << true;
    QTest::newRow("host silent") << "1.5" << 1 << false;
    QTest::newRow("host answers at once") << "0" << 0 << true;
}

// Asked to run events, the check keeps the loop alive for its whole wait: a
// ping program that takes 1.5 s to decide never holds a 10 ms timer longer
// than a slice.
void TstHelpers::pingWithEvents()
{
    QFETCH(QString, delay);
    QFETCH(int, exitCode);
    QFETCH(bool, reachable);
    RealPingGuard guard;
    QTemporaryDir dir;
    const QString path = dir.filePath("slow-ping");
    QFile script(path);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(
        QStringLiteral("#!/bin/sh\nsleep %1\nexit %2\n").arg(delay).arg(exitCode).toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    VortanHelper::setPingProgram(path);
    VortanHelper::setIcmpSocketOpener([](int, int) {
        errno = EACCES;
        return -1;
    });

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestGap = qMax(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    probe.start(10);
    QCOMPARE(VortanHelper::pingHost("127.0.0.1", 3000, VortanHelper::Waiting::ProcessEvents),
             reachable);
    const qint64 waited = clock.elapsed();
    probe.stop();
    longestGap = qMax(longestGap, waited - last);
    QVERIFY2(waited >= delay.toDouble() * 1000 - 100, qPrintable(QString::number(waited)));
    QVERIFY2(longestGap < kHeldLimitMs, qPrintable(QString::number(longestGap)));
}

namespace {
// Run by pingDroppedInNamespace inside a network namespace of its own: asks
// the real check (ICMP socket) for an address whose packets are dropped and
// prints the answer, the time waited and the longest stall of a 10 ms timer.
int pingProbeMain(const QString &address, bool withEvents)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestGap = qMax(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    probe.start(10);
    const bool answered = VortanHelper::pingHost(address, 1500,
                                                 withEvents ? VortanHelper::Waiting::ProcessEvents
                                                            : VortanHelper::Waiting::Block);
    const qint64 waited = clock.elapsed();
    longestGap = qMax(longestGap, waited - last);
    printf("%d %lld %lld\n", answered ? 1 : 0, qlonglong(waited), qlonglong(longestGap));
    return 0;
}
} // namespace

// The way the fault shows on a real network: a box whose address drops every
// packet. In a namespace of our own, 10.255.255.0/24 is routed into the
// loopback device, which drops it (nothing is forwarded); no packet leaves.
void TstHelpers::pingDroppedInNamespace()
{
    if (QStandardPaths::findExecutable("unshare").isEmpty() ||
        QStandardPaths::findExecutable("ip", {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}).isEmpty())
        QSKIP("unshare or ip is not installed");
    if (QProcess::execute("unshare", {"-rn", "true"}) != 0)
        QSKIP("this system refuses unprivileged network namespaces");
    auto run = [](bool withEvents) {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORVIX_PING_PROBE", withEvents ? "events" : "block");
        env.insert("PATH", env.value("PATH") + ":/usr/sbin:/sbin");
        probe.setProcessEnvironment(env);
        probe.start("unshare",
                    {"-rn", "sh", "-c",
                     "ip link set lo up && ip route add 10.255.255.0/24 dev lo && exec \"$0\"",
                     QCoreApplication::applicationFilePath()});
        probe.waitForFinished(15000);
        return QString::fromLatin1(probe.readAllStandardOutput()).trimmed().split(' ');
    };
    const QStringList events = run(true);
    QCOMPARE(events.size(), 3);
    QCOMPARE(events.at(0), QStringLiteral("0")); // no answer
    QVERIFY2(events.at(1).toInt() >= 1400, qPrintable(events.join(' ')));
    QVERIFY2(events.at(2).toInt() < kHeldLimitMs, qPrintable(events.join(' ')));
    // The same wait without events holds the loop throughout: what the
    // probe catches.
    const QStringList blocking = run(false);
    QCOMPARE(blocking.size(), 3);
    QVERIFY2(blocking.at(2).toInt() >= 1400, qPrintable(blocking.join(' ')));
}

void TstHelpers::pingRemembersRefusedSocket_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("asksPerPing");

    // A lasting refusal is asked once for the process (both socket types).
    QTest::newRow("permission") << int(EACCES) << 0;
    QTest::newRow("not permitted") << int(EPERM) << 0;
    QTest::newRow("no IPv4 ICMP in the kernel") << int(EPROTONOSUPPORT) << 0;
    // A shortage passes: every ping asks again.
    QTest::newRow("out of descriptors") << int(EMFILE) << 2;
    QTest::newRow("out of memory") << int(ENOBUFS) << 2;
}

// Where the system refuses ICMP sockets, each command goes straight to the
// ping program instead of trying two sockets it cannot have.
void TstHelpers::pingRemembersRefusedSocket()
{
    QFETCH(int, error);
    QFETCH(int, asksPerPing);

    RealPingGuard guard;
    QTemporaryDir dir;
    const QString fake = writeFakePing(dir, 0);
    QVERIFY(!fake.isEmpty());
    VortanHelper::setPingProgram(fake);
    QList<int> asked;
    VortanHelper::setIcmpSocketOpener([&](int family, int type) {
        asked << type;
        errno = family == AF_INET ? error : EACCES;
        return -1;
    });
    QVERIFY(VortanHelper::pingHost("127.0.0.1", 3000));
    QCOMPARE(asked, QList<int>({SOCK_DGRAM, SOCK_RAW}));
    asked.clear();
    for (int i = 0; i < 3; ++i)
        QVERIFY(VortanHelper::pingHost("127.0.0.1", 3000));
    QCOMPARE(asked.size(), 3 * asksPerPing);
    // The memory is per family: IPv6 is asked for on its own.
    asked.clear();
    QVERIFY(VortanHelper::pingHost("0:0:0:0:0:0:0:1", 3000));
    QCOMPARE(asked, QList<int>({SOCK_DGRAM, SOCK_RAW}));
    asked.clear();
    QVERIFY(VortanHelper::pingHost("127.0.0.1", 3000));
    QCOMPARE(asked.size(), asksPerPing);

    // A new opener is asked again.
    QList<int> askedNew;
    VortanHelper::setIcmpSocketOpener([&](int, int type) {
        askedNew << type;
        errno = EACCES;
        return -1;
    });
    QVERIFY(VortanHelper::pingHost("127.0.0.1", 3000));
    QCOMPARE(askedNew, QList<int>({SOCK_DGRAM, SOCK_RAW}));
}

void TstHelpers::probeTcp()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const int port = server.serverPort();
    QVERIFY(VortanHelper::probeTcpHost("127.0.0.1", port, 2000));
    server.close();
    QVERIFY(!VortanHelper::probeTcpHost("127.0.0.1", port, 2000));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray probe = qgetenv("ORVIX_PING_PROBE");
    if (!probe.isEmpty())
        return pingProbeMain(QStringLiteral("10.255.255.1"), probe == "events");
    TstHelpers tests;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tests, argc, argv);
}
#include "tst_helpers.moc"
