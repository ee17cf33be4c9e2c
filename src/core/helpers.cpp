#include "helpers.h"

#include "modalwait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegExp>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTextCodec>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace VortanHelper {

namespace {
PingFunction &pingOverride()
{
    static PingFunction fn;
    return fn;
}

IcmpSocketOpener &icmpOpenerOverride()
{
    static IcmpSocketOpener fn;
    return fn;
}

// ICMP sockets the system has refused to this process, by family (IPv4,
// IPv6) and type (datagram, raw). A refusal holds for the process's life:
// the sockets are not asked for again, so a command costs no failed system
// calls before the ping program. Only a new opener forgets them.
std::atomic<bool> g_icmpRefused[2][2];

std::atomic<bool> &icmpRefused(int family, int type)
{
    return g_icmpRefused[family == AF_INET6 ? 1 : 0][type == SOCK_RAW ? 1 : 0];
}

// A refusal that does not change while the process runs (permission, or no
// support in the kernel), as opposed to a shortage of descriptors or memory.
bool isLastingRefusal(int error)
{
    return error == EACCES || error == EPERM || error == EAFNOSUPPORT || error == EPROTONOSUPPORT ||
           error == ESOCKTNOSUPPORT;
}

QString &pingProgramOverride()
{
    static QString program;
    return program;
}

// A host name or address that can be handed to ping as one argument: no
// leading '-', no blanks or shell characters.
bool isSafeHostArgument(const QString &address)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.:-]{0,252}$"));
    return re.match(address).hasMatch();
}

// Runs events until done() holds or ms have passed; wake lets the loop look
// again at once. False when the time ran out.
bool waitWithEvents(const std::function<bool()> &done, int ms,
                    const std::function<void(QEventLoop *)> &wake)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0)
            return false;
        QEventLoop loop;
        QTimer slice;
        slice.setSingleShot(true);
        QObject::connect(&slice, &QTimer::timeout, &loop, &QEventLoop::quit);
        wake(&loop);
        slice.start(int(qMin<qint64>(left, 100)));
        loop.exec(QEventLoop::AllEvents);
    }
    return true;
}

// Waits until fd has something to read: > 0 readable, 0 timed out, < 0 error.
int waitReadable(int fd, int ms, Waiting waiting)
{
    if (waiting == Waiting::Block) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms);
    }
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    bool readable = false;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        readable = true;
        notifier.setEnabled(false);
    });
    return waitWithEvents([&] { return readable; }, ms,
                          [&](QEventLoop *loop) {
                              QObject::connect(&notifier, &QSocketNotifier::activated, loop,
                                               &QEventLoop::quit);
                          })
               ? 1
               : 0;
}

bool programPing(const QString &address, int timeoutMs, Waiting waiting)
{
    const int seconds = qMax(1, (timeoutMs + 999) / 1000);
    QProcess ping;
    const QString &program = pingProgramOverride();
    ping.setProgram(program.isEmpty() ? QStringLiteral("ping") : program);
    ping.setArguments({QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                       QString::number(seconds), QStringLiteral("--"), address});
    ping.setProcessChannelMode(QProcess::MergedChannels);
    ping.start(QIODevice::ReadOnly);
    const bool started =
        waiting == Waiting::Block
            ? ping.waitForStarted(timeoutMs)
            : waitWithEvents([&] { return ping.state() != QProcess::Starting; }, timeoutMs,
                             [&](QEventLoop *loop) {
                                 QObject::connect(&ping, &QProcess::stateChanged, loop,
                                                  &QEventLoop::quit);
                             }) &&
                  ping.error() != QProcess::FailedToStart; // it may be over already
    if (!started)
        return false;
    // One echo at most; -W bounds ping itself, the wait bounds us.
    const bool finished =
        waiting == Waiting::Block
            ? ping.waitForFinished(timeoutMs + 500)
            : waitWithEvents([&] { return ping.state() == QProcess::NotRunning; }, timeoutMs + 500,
                             [&](QEventLoop *loop) {
                                 QObject::connect(
                                     &ping,
                                     QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                                     loop, &QEventLoop::quit);
                             });
    if (!finished) {
        ping.kill();
        ping.waitForFinished(1000);
        return false;
    }
    return ping.exitStatus() == QProcess::NormalExit && ping.exitCode() == 0;
}

int openIcmpSocket(int family, int type)
{
    std::atomic<bool> &refused = icmpRefused(family, type);
    if (refused.load(std::memory_order_relaxed)) {
        errno = EACCES;
        return -1;
    }
    const int fd = icmpOpenerOverride()
                       ? icmpOpenerOverride()(family, type)
                       : ::socket(family, type | SOCK_CLOEXEC,
                                  family == AF_INET6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
    if (fd < 0 && isLastingRefusal(errno))
        refused.store(true, std::memory_order_relaxed);
    return fd;
}

quint16 internetChecksum(const unsigned char *data, size_t size)
{
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += quint32(data[i]) << 8 | data[i + 1];
    if (size % 2)
        sum += quint32(data[size - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

enum class Echo { Reply, NoReply, NoSocket };

constexpr size_t kIcmpHeader = 8;
constexpr size_t kEchoPayload = 56; // what ping sends by default

// One echo request to address over an ICMP socket of the given type, and
// the wait for its reply: same sequence number, same payload and, on raw
// sockets (which see every echo of the host), same identifier. Anything else
// that arrives is passed over.
Echo icmpEcho(const QHostAddress &address, int type, int timeoutMs, Waiting waiting)
{
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    const int family = v6 ? AF_INET6 : AF_INET;
    const int fd = openIcmpSocket(family, type);
    if (fd < 0)
        return Echo::NoSocket;

    sockaddr_storage peer;
    std::memset(&peer, 0, sizeof peer);
    socklen_t peerSize;
    if (v6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&peer);
        a->sin6_family = AF_INET6;
        const Q_IPV6ADDR ip = address.toIPv6Address();
        std::memcpy(&a->sin6_addr, ip.c, 16);
        a->sin6_scope_id = address.scopeId().toUInt();
        peerSize = sizeof *a;
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&peer);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(address.toIPv4Address());
        peerSize = sizeof *a;
    }

    static std::atomic<quint16> nextSequence{quint16(QRandomGenerator::global()->generate())};
    const quint16 sequence = nextSequence.fetch_add(1);
    // The kernel chooses the identifier of a datagram socket; a raw one
    // carries ours.
    const quint16 identifier = quint16(QRandomGenerator::global()->generate());
    unsigned char request[kIcmpHeader + kEchoPayload];
    std::memset(request, 0, sizeof request);
    request[0] = v6 ? 128 : 8; // echo request
    request[4] = identifier >> 8;
    request[5] = identifier & 0xff;
    request[6] = sequence >> 8;
    request[7] = sequence & 0xff;
    quint32 token[kEchoPayload / sizeof(quint32)];
    QRandomGenerator::global()->fillRange(token);
    std::memcpy(request + kIcmpHeader, token, sizeof token);
    if (!v6 && type == SOCK_RAW) {
        const quint16 sum = internetChecksum(request, sizeof request);
        request[2] = sum >> 8;
        request[3] = sum & 0xff;
    }
    // Datagram sockets and IPv6 raw sockets fill in the checksum themselves.

    QElapsedTimer clock;
    clock.start();
    Echo result = Echo::NoReply;
    // Connected, the socket only sees what the host sends back.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&peer), peerSize) == 0
        && ::send(fd, request, sizeof request, MSG_NOSIGNAL) == ssize_t(sizeof request)) {
        unsigned char reply[1500];
        for (;;) {
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0)
                break;
            const int ready = waitReadable(fd, int(left), waiting);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            const ssize_t got = ::recv(fd, reply, sizeof reply, MSG_DONTWAIT);
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                    continue;
                break; // an ICMP error for the host (unreachable): no reply
            }
            const unsigned char *icmp = reply;
            size_t size = size_t(got);
            if (!v6 && type == SOCK_RAW) {
                // IPv4 raw sockets receive the IP header too.
                const size_t ipHeader = size ? size_t(reply[0] & 0x0f) * 4 : 0;
                if (ipHeader < 20 || size < ipHeader)
                    continue;
                icmp += ipHeader;
                size -= ipHeader;
            }
            if (size != sizeof request || icmp[0] != (v6 ? 129 : 0) || icmp[1] != 0)
                continue;
            if (icmp[6] != request[6] || icmp[7] != request[7])
                continue;
            if (type == SOCK_RAW && (icmp[4] != request[4] || icmp[5] != request[5]))
                continue;
            if (std::memcmp(icmp + kIcmpHeader, request + kIcmpHeader, kEchoPayload) != 0)
                continue;
            result = Echo::Reply;
            break;
        }
    }
    ::close(fd);
    return result;
}

bool systemPing(const QString &address, int timeoutMs, Waiting waiting)
{
    if (!isSafeHostArgument(address))
        return false;
    QHostAddress ip;
    if (ip.setAddress(address)
        && (ip.protocol() == QAbstractSocket::IPv4Protocol
            || ip.protocol() == QAbstractSocket::IPv6Protocol)) {
        for (const int type : {SOCK_DGRAM, SOCK_RAW}) {
            const Echo echo = icmpEcho(ip, type, timeoutMs, waiting);
            if (echo != Echo::NoSocket)
                return echo == Echo::Reply;
        }
    }
    return programPing(address, timeoutMs, waiting);
}
} // namespace

PingFunction setPingFunction(PingFunction fn)
{
    PingFunction previous = pingOverride();
    pingOverride() = std::move(fn);
    return previous;
}

IcmpSocketOpener setIcmpSocketOpener(IcmpSocketOpener opener)
{
    IcmpSocketOpener previous = icmpOpenerOverride();
    icmpOpenerOverride() = std::move(opener);
    for (auto &family : g_icmpRefused)
        for (std::atomic<bool> &refused : family)
            refused.store(false, std::memory_order_relaxed);
    return previous;
}

QString setPingProgram(const QString &program)
{
    const QString previous = pingProgramOverride();
    pingProgramOverride() = program;
    return previous;
}

bool pingHost(const QString &address, int timeoutMs, Waiting waiting)
{
    const ModalWait modal;
    if (pingOverride())
        return pingOverride()(address, timeoutMs);
    return systemPing(address, timeoutMs, waiting);
}

bool probeTcpHost(const QString &host, int port, int timeoutMs)
{
    const ModalWait modal;
    QTcpSocket socket;
    socket.abort();
    socket.connectToHost(host, static_cast<quint16>(port), QIODevice::ReadWrite,
                         QAbstractSocket::AnyIPProtocol);
    return socket.waitForConnected(timeoutMs);
}

bool isIpAddress(const QString &text)
{
    static const QRegExp re(QStringLiteral(
        "((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)"));
    return re.exactMatch(text);
}

void sleepMs(int ms, OperatorInput input)
{
    if (ms <= 0)
        return;
    const ModalWait modal(input == OperatorInput::Held);
    QElapsedTimer clock; // monotonic: does not wrap at midnight
    clock.start();
    // Events are processed in slices of at most 100 ms; the wake-up timer lets
    // the dispatcher sleep until the next event instead of spinning.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    for (;;) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0)
            break;
        wake.start(int(qMin<qint64>(left, 100)));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

QList<int> extractIntegers(const QString &text)
{
    // Read by hand: every report line passes here. A run is what QChar
    // calls digits (other scripts' too); only one of ASCII digits that fits
    // an int is a number, any other run gives 0.
    QList<int> numbers;
    const int n = text.size();
    for (int i = 0; i < n;) {
        if (!text.at(i).isDigit()) {
            ++i;
            continue;
        }
        qint64 value = 0;
        bool number = true;
        for (; i < n && text.at(i).isDigit(); ++i) {
            const ushort c = text.at(i).unicode();
            if (c < '0' || c > '9')
                number = false;
            else if (number && (value = value * 10 + (c - '0')) > std::numeric_limits<int>::max())
                number = false;
        }
        numbers.append(number ? int(value) : 0);
    }
    return numbers;
}

QString readTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}

bool dirExists(const QString &path)
{
    return QDir(path).exists();
}

QString deviceText(const QByteArray &bytes)
{
    static QTextCodec *const utf8 = QTextCodec::codecForName("UTF-8");
    static QTextCodec *const gb = QTextCodec::codecForName("GB18030");
    QTextCodec::ConverterState state;
    const QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    if ((state.invalidChars == 0 && state.remainingChars == 0) || !gb)
        return text;
    return gb->toUnicode(bytes);
}

bool copyToCharBuffer(char *dest, const QString &text, int size)
{
    if (!dest || size <= 0)
        return false;
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() >= size) {
        dest[0] = '\0';
        return false;
    }
    std::memcpy(dest, utf8.constData(), size_t(utf8.size()));
    dest[utf8.size()] = '\0';
    return true;
}

} // namespace VortanHelper
