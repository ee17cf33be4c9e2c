#include "stmsglogger.h"
#include "vortanhelper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QTextStream>
#include <atomic>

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
    QDir().mkpath(folder);
    m_fileName = folder + QLatin1Char('/') +
                 now.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss_")) +
                 QString::fromLatin1(VortanHelper::applicationTitle()) +
                 QStringLiteral("(%1).log").arg(QCoreApplication::applicationPid());

    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    // The file is owned by the logger directly, not through a QObject parent,
    // so it may be replaced from whichever thread writes the record.
    auto file = std::make_unique<QFile>(m_fileName);
    // A change within the same second reuses the name: keep what was written.
    const QIODevice::OpenMode mode =
        file->exists() ? (QIODevice::WriteOnly | QIODevice::Append) : QIODevice::WriteOnly;
    if (!file->open(mode))
        return false;
    m_file = std::move(file);
    return true;
}

void st_logger::writeRecord(QtMsgType type, const QMessageLogContext &context,
                            const QString &text)
{
    if (t_writing)
        return;
    t_writing = true;
    {
        QMutexLocker locker(&m_lock);
        if (typeIsWritten(type)) {
            if (!m_file && m_openAllowed)
                m_openAllowed = openFile();
            if (m_file) {
                QString record = QDateTime::currentDateTime().toString(
                                     QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                                 QLatin1Char('\t') + QLatin1String(recordLabel(type)) +
                                 QLatin1Char('\t') + text + QLatin1Char('\n') +
                                 QStringLiteral("\t\t\t\t\t\t\t\t\t\t\tFrom    :\t%1:%2\n")
                                     .arg(context.line)
                                     .arg(QString::fromUtf8(context.function));
                QTextStream stream(m_file.get());
                stream << record;
                stream.flush();
                m_file->flush();
                if (m_file->size() >= m_maxFileSize)
                    m_openAllowed = openFile();
            }
        }
    }
    t_writing = false;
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
