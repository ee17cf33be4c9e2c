// The floor of the report benchmark (run_reports.py): the least a program
// can do with a burst of report lines. It connects to 127.0.0.1:<port>, reads
// lines on a Qt event loop as the console's link does, and writes each line
// as one debug record in the console's record format, twice as the console
// does: the message line to standard error (one write) and the record to
// <log file> (one write), with nothing else per line (no parsing, no lock, no
// text conversion beyond the time stamp). It ends when the peer closes.
//   report-floor <port> <log file>
//
// The console's two texts for a message are
//   stderr: "<stamp> [<file>]->[<function>](<line>)\t<label><text>"
//   log:    "<stamp>\t<label>\t<the stderr text>\n" + 11 tabs +
//           "From    :\t<line>:<signature>\n"
// with <stamp> "yyyy-MM-dd HH:mm:ss.zzz" in local time.

#include <QByteArray>
#include <QCoreApplication>
#include <QTcpSocket>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Local time as "yyyy-MM-dd HH:mm:ss.zzz"; the calendar part is worked out
// once a second.
class Stamp
{
public:
    const char *now()
    {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        if (ts.tv_sec != m_second) {
            m_second = ts.tv_sec;
            tm local;
            localtime_r(&ts.tv_sec, &local);
            strftime(m_text, sizeof m_text, "%Y-%m-%d %H:%M:%S", &local);
        }
        const int ms = int(ts.tv_nsec / 1000000);
        m_text[19] = '.';
        m_text[20] = char('0' + ms / 100);
        m_text[21] = char('0' + ms / 10 % 10);
        m_text[22] = char('0' + ms % 10);
        m_text[23] = '\0';
        return m_text;
    }
    static constexpr int Size = 23;

private:
    time_t m_second = -1;
    char m_text[32] = {};
};

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

class Floor
{
public:
    Floor(int logFd) : m_logFd(logFd)
    {
        const char *file = __FILE__;
        if (const char *slash = std::strrchr(file, '/'))
            file = slash + 1;
        m_where =
            QByteArray(" [") + file + "]->[logLine](" + QByteArray::number(kLine) + ")\tDebug   : ";
        m_from = QByteArray("\n\t\t\t\t\t\t\t\t\t\t\tFrom    :\t") + QByteArray::number(kLine) +
                 ':' + kSignature + '\n';
    }

    // Takes what came, writes a record for every whole line; false when a
    // write failed.
    bool take(const QByteArray &bytes)
    {
        m_rest += bytes;
        int start = 0;
        for (;;) {
            const int end = m_rest.indexOf('\n', start);
            if (end < 0)
                break;
            int size = end - start;
            if (size > 0 && m_rest.at(end - 1) == '\r')
                --size;
            if (size > 0 && !logLine(m_rest.constData() + start, size))
                return false;
            start = end + 1;
        }
        m_rest.remove(0, start);
        return true;
    }

private:
    // Where the records say they come from.
    static constexpr int kLine = __LINE__;
    static constexpr const char *kSignature = "bool Floor::logLine(const char*, int)";

    bool logLine(const char *text, int size)
    {
        const char *stamp = m_stamp.now();
        m_line.resize(0);
        m_line.append(stamp, Stamp::Size).append(m_where).append(text, size);
        m_out.resize(0);
        m_out.append(m_line).append('\n');
        if (!writeAll(STDERR_FILENO, m_out))
            return false;
        m_out.resize(0);
        m_out.append(stamp, Stamp::Size).append("\tDebug   :\t").append(m_line).append(m_from);
        return writeAll(m_logFd, m_out);
    }

    int m_logFd;
    Stamp m_stamp;
    QByteArray m_where;
    QByteArray m_from;
    QByteArray m_rest;
    QByteArray m_line;
    QByteArray m_out;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: report-floor <port> <log file>\n");
        return 2;
    }
    const int logFd = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd < 0) {
        std::fprintf(stderr, "report-floor: %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    Floor floor(logFd);
    QTcpSocket socket;
    int status = 0;
    QObject::connect(&socket, &QTcpSocket::readyRead, &app, [&] {
        if (!floor.take(socket.readAll())) {
            std::fprintf(stdout, "report-floor: write failed: %s\n", std::strerror(errno));
            status = 1;
            app.quit();
        }
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &app, &QCoreApplication::quit);
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(QByteArray(argv[1]).toUInt()));
    if (!socket.waitForConnected(5000)) {
        std::fprintf(stderr, "report-floor: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    app.exec();
    ::close(logFd);
    return status;
}
