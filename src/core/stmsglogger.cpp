#include "stmsglogger.h"
#include "datafolder.h"
#include "messageboxhook.h"
#include "vortanhelper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QTextStream>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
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
    if (m_file)
        m_file->close();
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
    if (m_file)
        m_file->close();
    m_file.reset();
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
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder = baseFolder() + QStringLiteral("/Log/") +
                           now.toString(QStringLiteral("yyyy_MM_dd"));
    // The log is the account's own: folders 0700, files 0600.
    VortanHelper::makeFolderPath(folder, 0700);
    m_fileName = folder + QLatin1Char('/') +
                 now.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss_")) +
                 QString::fromLatin1(VortanHelper::applicationTitle()) +
                 QStringLiteral("(%1).log").arg(QCoreApplication::applicationPid());

    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    // A change within the same second reuses the name: appending keeps what
    // was written.
    int fd;
    do {
        fd = ::open(QFile::encodeName(m_fileName).constData(),
                    O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    // The file is owned by the logger directly, not through a QObject parent,
    // so it may be replaced from whichever thread writes the record.
    auto file = std::make_unique<QFile>(m_fileName);
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    m_file = std::move(file);
    return true;
}

void st_logger::writeText(const QString &record, QString *failure)
{
    if (!m_file && m_openAllowed)
        m_openAllowed = openFile();
    if (!m_file)
        return;
    QTextStream stream(m_file.get());
    stream << record;
    stream.flush();
    // A write the system refuses (a full disk, the file size limit) ends the
    // log for this run like a file that cannot be opened; it is told once.
    if (stream.status() != QTextStream::Ok || !m_file->flush() ||
        m_file->error() != QFileDevice::NoError) {
        *failure =
            QDir::toNativeSeparators(m_fileName) + QStringLiteral(": ") + m_file->errorString();
        m_file->close();
        m_file.reset();
        m_openAllowed = false;
        return;
    }
    if (m_file->size() >= m_maxFileSize)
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
        if (typeIsWritten(type) && (m_holding || m_file || m_openAllowed)) {
            const QString record =
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                QLatin1Char('\t') + QLatin1String(recordLabel(type)) + QLatin1Char('\t') + text +
                QLatin1Char('\n') +
                QStringLiteral("\t\t\t\t\t\t\t\t\t\t\tFrom    :\t%1:%2\n")
                    .arg(context.line)
                    .arg(QString::fromUtf8(context.function));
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

QString composeMessageLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    QString file = QString::fromUtf8(context.file);
    const int slash = qMax(file.lastIndexOf(QLatin1Char('\\')), file.lastIndexOf(QLatin1Char('/')));
    if (slash >= 0)
        file = file.mid(slash + 1);

    QString function = QString::fromUtf8(context.function);
    const int scope = function.indexOf(QLatin1String("::"));
    if (scope >= 0)
        function = function.mid(scope + 2);
    const int paren = function.indexOf(QLatin1Char('('));
    if (paren >= 0)
        function = function.left(paren);

    return QStringLiteral("[%1]->[%2](%3)\t").arg(file, function).arg(context.line) +
           QLatin1String(lineLabel(type)) + text;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) +
        composeMessageLine(type, context, text);
    if (QtMessageHandler previous = g_previousHandler.load())
        previous(type, context, line);
    STMsgLogger::st_logger::instance().writeRecord(type, context, line);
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
