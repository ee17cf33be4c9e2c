#include "helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegExp>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <cstring>

namespace VortanHelper {

namespace {
PingFunction &pingOverride()
{
    static PingFunction fn;
    return fn;
}

// A host name or address that can be handed to ping as one argument: no
// leading '-', no blanks or shell characters.
bool isSafeHostArgument(const QString &address)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.:-]{0,252}$"));
    return re.match(address).hasMatch();
}

bool systemPing(const QString &address, int timeoutMs)
{
    if (!isSafeHostArgument(address))
        return false;
    const int seconds = qMax(1, (timeoutMs + 999) / 1000);
    QProcess ping;
    ping.setProgram(QStringLiteral("ping"));
    ping.setArguments({QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                       QString::number(seconds), QStringLiteral("--"), address});
    ping.setProcessChannelMode(QProcess::MergedChannels);
    ping.start(QIODevice::ReadOnly);
    if (!ping.waitForStarted(timeoutMs))
        return false;
    // One echo at most; -W bounds ping itself, the wait bounds us.
    if (!ping.waitForFinished(timeoutMs + 500)) {
        ping.kill();
        ping.waitForFinished(1000);
        return false;
    }
    return ping.exitStatus() == QProcess::NormalExit && ping.exitCode() == 0;
}
} // namespace

PingFunction setPingFunction(PingFunction fn)
{
    PingFunction previous = pingOverride();
    pingOverride() = std::move(fn);
    return previous;
}

bool pingHost(const QString &address, int timeoutMs)
{
    if (pingOverride())
        return pingOverride()(address, timeoutMs);
    return systemPing(address, timeoutMs);
}

bool probeTcpHost(const QString &host, int port, int timeoutMs)
{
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

void sleepMs(int ms)
{
    if (ms <= 0)
        return;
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
    QList<int> numbers;
    static const QRegExp re(QStringLiteral("(\\d+)"));
    int pos = 0;
    while ((pos = re.indexIn(text, pos)) != -1) {
        numbers.append(re.cap(1).toInt()); // toInt gives 0 on overflow
        pos += re.matchedLength();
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
