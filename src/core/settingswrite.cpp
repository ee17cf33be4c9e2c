#include "settingswrite.h"

#include "messageboxhook.h"
#include "writeleftovers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QSaveFile>
#include <QSet>
#include <QSettings>
#include <QThread>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSettingsWrite, "orvix.settings")

namespace VortanHelper {

namespace {

QMutex s_reportedLock;

// The reason a write to file failed. A write that the system took in part
// (the disk filled during it) leaves the file no reason of its own, only
// "Unknown error": the system's reason is then the error of the write call
// that failed, code (errno right after the failed step).
QString writeFailureReason(const QFileDevice &file, int code)
{
    const QString told = file.errorString();
    const QString unknown = QFile().errorString(); // "Unknown error", translated
    if (code != 0 && (told.isEmpty() || told == unknown || told == QLatin1String("Unknown error")))
        return qt_error_string(code);
    return told;
}

// QSaveFile refuses a folder in the file's place, and an existing file that
// may not be written, with texts of its own ("Existing file ... is not
// writable"); the system's reason (a read-only file system, no permission)
// is what access() then says.
QString openFailureReason(const QFileDevice &file, const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return qt_error_string(EISDIR);
    if (info.exists() && ::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return qt_error_string(errno);
    return file.errorString();
}

QSet<QString> &reportedFiles()
{
    static QSet<QString> files;
    return files;
}

// QSettings keeps no reason for a failed write. Replaying a write of the
// same size in the same folder (and removing it again) gives the reason the
// system has now: a full disk, a read-only file system, a folder that is
// gone or closed, a file that is not a file.
QString reasonForSettingsFailure(const QString &path)
{
    const QFileInfo info(path);
    if (!info.dir().exists())
        return QObject::tr("文件夹不存在");
    if (info.isDir())
        return QObject::tr("该位置是一个文件夹");
    QByteArray bytes;
    QFile current(path);
    if (current.open(QIODevice::ReadOnly))
        bytes = current.readAll();
    if (bytes.isEmpty())
        bytes = QByteArray(4096, ' ');
    QSaveFile probe(path);
    probe.setDirectWriteFallback(false);
    QString reason;
    if (!probe.open(QIODevice::WriteOnly)) {
        reason = probe.errorString();
    } else {
        errno = 0;
        if (probe.write(bytes) != bytes.size() || !probe.flush())
            reason = writeFailureReason(probe, errno);
    }
    probe.cancelWriting(); // never replaces the file
    if (reason.isEmpty() && !info.isWritable())
        reason = QObject::tr("文件不可写");
    return reason.isEmpty() ? QObject::tr("原因不明") : reason;
}

} // namespace

void reportSettingsWriteFailure(const QString &path, const QString &reason)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    qCWarning(lcSettingsWrite) << "设置文件写入失败：" << absolute << reason;
    {
        QMutexLocker locker(&s_reportedLock);
        if (reportedFiles().contains(absolute))
            return;
        reportedFiles().insert(absolute);
    }
    const QString text = QObject::tr("设置无法保存，此后的更改在退出后将丢失：\n%1：%2")
                             .arg(QDir::toNativeSeparators(absolute), reason);
    // A write may happen in the middle of handling a device reply: the box
    // (a modal dialog with a loop of its own) waits until that is done. With
    // no event loop running (start-up, exit) it is shown at once.
    QCoreApplication *app = QCoreApplication::instance();
    if (app &&
        (QThread::currentThread() != app->thread() || QThread::currentThread()->loopLevel() > 0)) {
        QMetaObject::invokeMethod(
            app, [text]() { raiseMessageBox(MessageKind::Error, text); }, Qt::QueuedConnection);
    } else {
        raiseMessageBox(MessageKind::Error, text);
    }
}

namespace {
// Whether the file at path, read afresh, holds what settings holds. QSettings
// reports success for a file that a full disk or the file size limit cut
// short (the temporary file's last buffer fails as it is closed, and is put
// in place all the same): the keys after the cut are missing, the last value
// may be cut. The file is read through its descriptor, past QSettings' cache
// of the file it has just written.
bool fileHoldsSettings(const QString &path, const QSettings &settings)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QSettings written(QStringLiteral("/proc/self/fd/%1").arg(file.handle()),
                            QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    if (written.status() != QSettings::NoError || written.allKeys().size() != keys.size())
        return false;
    for (const QString &key : keys) {
        const QVariant expected = settings.value(key);
        const QVariant actual = written.value(key);
        if (actual != expected && actual.toString() != expected.toString())
            return false;
    }
    return true;
}
} // namespace

bool syncSettings(QSettings &settings)
{
    const QString fileName = settings.fileName();
    const QByteArray path = QFile::encodeName(fileName);
    // What an earlier write of this file that was killed left: its lock
    // would hold this one up, its links and temporary files would stay.
    const QStringList leftovers = clearWriteLeftovers(fileName, OtherWriters::HoldTheLock);
    if (!leftovers.isEmpty())
        qCInfo(lcSettingsWrite) << "removed what an interrupted write left:" << leftovers;
    struct stat before;
    const bool existed = ::stat(path.constData(), &before) == 0;
    // The file as it is stays reachable under a second name while QSettings
    // replaces it: a replacement that turns out cut short is undone by a
    // rename, which needs no room on the disk.
    const QByteArray previous = QFile::encodeName(
        QFileInfo(fileName).path() + QStringLiteral("/.") + QFileInfo(fileName).fileName() +
        QStringLiteral(".previous-%1").arg(QCoreApplication::applicationPid()));
    ::unlink(previous.constData());
    const bool kept = existed && ::link(path.constData(), previous.constData()) == 0;
    settings.sync();
    bool ok = settings.status() == QSettings::NoError;
    if (ok && !fileHoldsSettings(fileName, settings)) {
        ok = false;
        if (kept)
            ::rename(previous.constData(), path.constData());
        else if (!existed)
            ::unlink(path.constData());
    }
    if (kept)
        ::unlink(previous.constData());
    if (!ok)
        return false;
    struct stat after;
    if (existed && ::stat(path.constData(), &after) == 0 &&
        (after.st_mode & 07777) != (before.st_mode & 07777) &&
        ::chmod(path.constData(), before.st_mode & 07777) != 0) {
        qCWarning(lcSettingsWrite)
            << "设置文件的权限无法恢复：" << settings.fileName() << qt_error_string(errno);
    }
    return true;
}

bool commitSettings(QSettings &settings)
{
    if (syncSettings(settings))
        return true;
    reportSettingsWriteFailure(settings.fileName(), reasonForSettingsFailure(settings.fileName()));
    return false;
}

bool replaceFileContents(const QString &path, const QByteArray &bytes, QString *reason,
                         QFileDevice::Permissions permissions)
{
    const QStringList leftovers = clearWriteLeftovers(path);
    if (!leftovers.isEmpty())
        qCInfo(lcSettingsWrite) << "removed what an interrupted write left:" << leftovers;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (reason)
            *reason = openFailureReason(file, path);
        return false;
    }
    if (permissions != QFileDevice::Permissions())
        file.setPermissions(permissions);
    // The explicit flush matters: commit() alone does not notice a failure
    // while its buffer goes out (a full disk) and would keep a cut-off copy.
    // The reason is taken at the step that failed: once the write is
    // cancelled the file only says that it was cancelled.
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (reason)
            *reason = writeFailureReason(file, errno);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    return true;
}

void forgetSettingsWriteReports()
{
    QMutexLocker locker(&s_reportedLock);
    reportedFiles().clear();
}

} // namespace VortanHelper
