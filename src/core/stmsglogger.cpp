#include "stmsglogger.h"
#include "datafolder.h"
#include "messageboxhook.h"
#include "vortanhelper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QTime>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::atomic<QtMessageHandler> g_previousHandler{nullptr};
std::atomic<bool> g_handlerInstalled{false};
// A record being written on this thread: a message raised while writing (a Qt
// warning from the file, say) must not re-enter the lock.
thread_local bool t_writing = false;

const char *recordLabel(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "Debug   :";
    case QtWarningMsg:
        return "Warning :";
    case QtCriticalMsg:
        return "Critical:";
    case QtFatalMsg:
        return "Fatal   :";
    default:
        return "Unknown :";
    }
}

constexpr int kStampSize = 23; // "yyyy-MM-dd HH:mm:ss.zzz"

void appendNumber(QString &text, int value)
{
    char digits[12];
    char *end = digits + sizeof digits;
    char *p = end;
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        *--p = '-';
    text += QLatin1String(p, int(end - p));
}

// Source names and signatures are ASCII nearly always: those need no
// conversion of their own.
void appendUtf8(QString &text, const char *bytes, int size)
{
    for (int i = 0; i < size; ++i) {
        if (uchar(bytes[i]) >= 0x80) {
            text += QString::fromUtf8(bytes, size);
            return;
        }
    }
    text += QLatin1String(bytes, size);
}

// Writes all of bytes to fd. 0, or the system's error code for the write
// that failed: a write the system takes in part is followed by one for the
// rest, which tells why it stopped (EFBIG, ENOSPC).
int writeAll(int fd, const char *bytes, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        bytes += written;
        size -= written;
    }
    return 0;
}

const char *lineLabel(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "Debug   : ";
    case QtInfoMsg:
        return "Info    : ";
    case QtWarningMsg:
        return "Warning : ";
    case QtCriticalMsg:
        return "Critical: ";
    case QtFatalMsg:
        return "Fatal   : ";
    default:
        return "Unknown : ";
    }
}
} // namespace

namespace STMsgLogger {

st_logger &st_logger::instance()
{
    static st_logger logger;
    return logger;
}

st_logger::st_logger() = default;

st_logger::~st_logger()
{
    removeMessageHandler();
    QMutexLocker locker(&m_lock);
    closeFile();
}

void st_logger::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
}

void st_logger::setLogLevel(int level)
{
    if (level < 0 || level > 3)
        return;
    QMutexLocker locker(&m_lock);
    m_level = level;
}

void st_logger::setMaxFileSize(int nSize)
{
    if (nSize < 1048576 || nSize > 1073741824)
        return;
    QMutexLocker locker(&m_lock);
    m_maxFileSize = nSize;
}

int st_logger::logLevel() const
{
    QMutexLocker locker(&m_lock);
    return m_level;
}

int st_logger::maxFileSize() const
{
    QMutexLocker locker(&m_lock);
    return m_maxFileSize;
}

QString st_logger::fileName() const
{
    QMutexLocker locker(&m_lock);
    return m_fileName;
}

void st_logger::setBaseFolder(const QString &folder)
{
    QMutexLocker locker(&m_lock);
    m_baseFolder = folder;
}

void st_logger::reset()
{
    QMutexLocker locker(&m_lock);
    closeFile();
    m_fileName.clear();
    m_openAllowed = true;
    m_holding = false;
    m_held.clear();
    m_heldDropped = 0;
}

void st_logger::holdRecords()
{
    QMutexLocker locker(&m_lock);
    m_holding = true;
}

void st_logger::dropHeldRecords()
{
    QMutexLocker locker(&m_lock);
    m_holding = false;
    m_held.clear();
    m_heldDropped = 0;
}

void st_logger::writeHeldRecords()
{
    QString failure;
    {
        QMutexLocker locker(&m_lock);
        if (!m_holding)
            return;
        m_holding = false;
        const QStringList held = std::move(m_held);
        m_held.clear();
        if (m_heldDropped > 0) {
            writeText(QStringLiteral("(%1 earlier records of the start were not kept)\n")
                          .arg(m_heldDropped),
                      &failure);
            m_heldDropped = 0;
        }
        for (const QString &record : held)
            writeText(record, &failure);
    }
    tellWriteFailure(failure);
}

QString st_logger::baseFolder() const
{
    if (!m_baseFolder.isEmpty())
        return m_baseFolder;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

bool st_logger::typeIsWritten(QtMsgType type) const
{
    switch (type) {
    case QtFatalMsg:
        return true;
    case QtCriticalMsg:
        return m_level >= 1;
    case QtWarningMsg:
        return m_level >= 2;
    default:
        return m_level >= 3;
    }
}

bool st_logger::openFile()
{
    const LogClock::Local now = m_clock.now();
    const QString day = now.date.toString(QStringLiteral("yyyy_MM_dd"));
    const QString folder = baseFolder() + QStringLiteral("/Log/") + day;
    // The log is the account's own: folders 0700, files 0600.
    VortanHelper::makeFolderPath(folder, 0700);
    m_fileName =
        folder + QLatin1Char('/') + day +
        QTime::fromMSecsSinceStartOfDay(now.msOfDay).toString(QStringLiteral("_HH_mm_ss_")) +
        QString::fromLatin1(VortanHelper::applicationTitle()) +
        QStringLiteral("(%1).log").arg(QCoreApplication::applicationPid());

    closeFile();
    // A change within the same second reuses the name: appending keeps what
    // was written.
    int fd;
    do {
        fd = ::open(QFile::encodeName(m_fileName).constData(),
                    O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_size = st.st_size;
    return true;
}

void st_logger::writeText(const QString &record, QString *failure)
{
    if (m_fd < 0 && m_openAllowed)
        m_openAllowed = openFile();
    if (m_fd < 0)
        return;
    const QByteArray bytes = record.toLocal8Bit();
    // A write the system refuses (a full disk, the file size limit) ends the
    // log for this run like a file that cannot be opened; it is told once,
    // with the system's reason.
    if (const int code = writeAll(m_fd, bytes.constData(), bytes.size())) {
        // A record the system took in part is taken back: the log ends
        // with a whole record.
        while (::ftruncate(m_fd, m_size) != 0 && errno == EINTR) {
        }
        *failure =
            QDir::toNativeSeparators(m_fileName) + QStringLiteral(": ") + qt_error_string(code);
        closeFile();
        m_openAllowed = false;
        return;
    }
    // Counted rather than asked of the file system for every record.
    m_size += bytes.size();
    if (m_size >= m_maxFileSize)
        m_openAllowed = openFile();
}

void st_logger::tellWriteFailure(const QString &failure)
{
    if (failure.isEmpty())
        return;
    // Outside the lock: the warning passes through the message handler (to
    // the platform's output; the log takes nothing more), and the box waits
    // for the event loop, whichever thread failed.
    qWarning().noquote() << "日志文件写入失败，本次运行的日志不再保存：" << failure;
    if (QCoreApplication *app = QCoreApplication::instance()) {
        const QString text = QObject::tr("日志无法写入，本次运行的日志不再保存：\n%1").arg(failure);
        QMetaObject::invokeMethod(
            app,
            [text]() { VortanHelper::raiseMessageBox(VortanHelper::MessageKind::Error, text); },
            Qt::QueuedConnection);
    }
}

void st_logger::writeRecord(QtMsgType type, const QMessageLogContext &context,
                            const QString &text)
{
    if (t_writing)
        return;
    t_writing = true;
    QString failure;
    {
        QMutexLocker locker(&m_lock);
        if (typeIsWritten(type) && (m_holding || m_fd >= 0 || m_openAllowed)) {
            // Built in one piece and encoded with the locale's codec, as a
            // text stream with its default codec encodes it, without a
            // stream to set up per record.
            const QLatin1String from("\n\t\t\t\t\t\t\t\t\t\t\tFrom    :\t");
            const char *function = context.function ? context.function : "";
            const int functionSize = int(qstrlen(function));
            QString record;
            record.reserve(kStampSize + 11 + text.size() + from.size() + 12 + functionSize + 1);
            m_clock.appendStamp(record);
            record += QLatin1Char('\t');
            record += QLatin1String(recordLabel(type));
            record += QLatin1Char('\t');
            record += text;
            record += from;
            appendNumber(record, context.line);
            record += QLatin1Char(':');
            appendUtf8(record, function, functionSize);
            record += QLatin1Char('\n');
            if (!m_holding)
                writeText(record, &failure);
            else if (m_held.size() < kMaxHeldRecords)
                m_held << record;
            else
                ++m_heldDropped;
        }
    }
    t_writing = false;
    tellWriteFailure(failure);
}

} // namespace STMsgLogger

namespace {
// Appends "[file]->[function](line)\t<label><text>" to line. The file and
// function are cut on their bytes, before any conversion: "/", "\\", "::"
// and "(" never occur inside a multi-byte UTF-8 character.
void appendMessageLine(QString &line, QtMsgType type, const QMessageLogContext &context,
                       const QString &text)
{
    const char *file = context.file ? context.file : "";
    for (const char *p = file; *p; ++p) {
        if (*p == '/' || *p == '\\')
            file = p + 1;
    }
    const char *function = context.function ? context.function : "";
    if (const char *scope = std::strstr(function, "::"))
        function = scope + 2;
    const char *paren = std::strchr(function, '(');
    const int functionSize = int(paren ? paren - function : qstrlen(function));

    const QLatin1String label(lineLabel(type));
    const int fileSize = int(qstrlen(file));
    line.reserve(line.size() + fileSize + functionSize + 20 + label.size() + text.size());
    line += QLatin1Char('[');
    appendUtf8(line, file, fileSize);
    line += QLatin1String("]->[");
    appendUtf8(line, function, functionSize);
    line += QLatin1String("](");
    appendNumber(line, context.line);
    line += QLatin1String(")\t");
    line += label;
    line += text;
}
} // namespace

QString composeMessageLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    QString line;
    appendMessageLine(line, type, context, text);
    return line;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    STMsgLogger::st_logger &logger = STMsgLogger::st_logger::instance();
    QString line;
    line.reserve(kStampSize + 64 + text.size());
    logger.clock().appendStamp(line);
    line += QLatin1Char(' ');
    appendMessageLine(line, type, context, text);
    if (QtMessageHandler previous = g_previousHandler.load())
        previous(type, context, line);
    logger.writeRecord(type, context, line);
}

void installMessageHandler()
{
    STMsgLogger::st_logger::instance(); // constructed before the handler can reach it
    if (g_handlerInstalled.exchange(true))
        return;
    g_previousHandler = qInstallMessageHandler(messageHandler);
}

void removeMessageHandler()
{
    if (!g_handlerInstalled.exchange(false))
        return;
    qInstallMessageHandler(g_previousHandler.load());
    g_previousHandler = nullptr;
}
