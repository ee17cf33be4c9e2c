#include "writeleftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VortanHelper {

namespace {

// A temporary file that may still be a live writer's (OtherWriters::MayRun)
// is a leftover once it has not changed for this long.
constexpr double kQuietSeconds = 3.0;

double seconds(const timespec &t)
{
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double now()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return seconds(t);
}

// When the system started, in seconds since the epoch; -1 when unknown.
double bootTime()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : stat.readAll().split('\n')) {
        if (line.startsWith("btime ")) {
            bool ok = false;
            const qlonglong value = line.mid(6).trimmed().toLongLong(&ok);
            return ok ? double(value) : -1;
        }
    }
    return -1;
}

// When process pid started, in seconds since the epoch; -1 when unknown.
double processStart(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name (field 2) is in parentheses and may hold blanks: the
    // fields are counted from its last ")"; the start is field 22.
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    bool ok = false;
    const qulonglong ticks = fields.at(19).toULongLong(&ok);
    static const double boot = bootTime();
    if (!ok || boot < 0)
        return -1;
    return boot + double(ticks) / double(::sysconf(_SC_CLK_TCK));
}

// Whether process pid has ended since a leftover of it was last touched at
// since: no process has that id, or the one that has it started later (the
// id was given again). The system's start is known to the second only, hence
// the margin.
bool processGoneSince(qint64 pid, double since)
{
    if (pid <= 0 || pid > INT_MAX)
        return true;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    const double started = processStart(pid);
    return started > 0 && started > since + 2.0;
}

// The settings lock at path, removed when it is a leftover: no process holds
// it (a writer holds its lock on the file for as long as it exists) and the
// writer named in it, on this machine, has ended, or none is named.
bool clearDeadLock(const QString &path, OtherWriters others)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat opened;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
        S_ISREG(opened.st_mode)) {
        char text[1024];
        const ssize_t size = ::pread(fd, text, sizeof text, 0);
        // "<pid>\n<program>\n<host>\n...", as the lock's writer fills it in.
        const QList<QByteArray> lines = QByteArray(text, size > 0 ? int(size) : 0).split('\n');
        bool named = false;
        const qint64 pid = lines.first().toLongLong(&named);
        const QByteArray host = lines.size() > 2 ? lines.at(2) : QByteArray();
        const double changed = seconds(opened.st_mtim);
        bool dead;
        if (named && !host.isEmpty() && host != QSysInfo::machineHostName().toUtf8())
            dead = false; // another machine's: its processes cannot be seen from here
        else if (named)
            dead = processGoneSince(pid, changed);
        else
            dead = others != OtherWriters::MayRun || now() - changed > kQuietSeconds;
        // Only the file looked at, not one another writer has made since.
        struct stat current;
        if (dead && ::lstat(name.constData(), &current) == 0 && current.st_dev == opened.st_dev &&
            current.st_ino == opened.st_ino)
            removed = ::unlink(name.constData()) == 0;
    }
    ::close(fd);
    return removed;
}

// Of paths (absolute, links resolved), those that some process has open, of
// the processes this account may look into. When that cannot be told, all.
QSet<QByteArray> openedFiles(const QSet<QByteArray> &paths)
{
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return paths;
    QSet<QByteArray> opened;
    while (const dirent *process = ::readdir(proc)) {
        if (process->d_name[0] < '0' || process->d_name[0] > '9')
            continue;
        char folder[288];
        std::snprintf(folder, sizeof folder, "/proc/%s/fd", process->d_name);
        DIR *fds = ::opendir(folder);
        if (!fds)
            continue;
        while (const dirent *fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.')
                continue;
            char link[600];
            std::snprintf(link, sizeof link, "%s/%s", folder, fd->d_name);
            char target[PATH_MAX];
            const ssize_t size = ::readlink(link, target, sizeof target);
            if (size > 0) {
                const QByteArray path(target, int(size));
                if (paths.contains(path))
                    opened.insert(path);
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return opened;
}

// "<name>." and six letters: the temporary file a replacement of name is
// written through.
bool isTemporaryOf(const QString &entry, const QString &name)
{
    if (entry.size() != name.size() + 7 || !entry.startsWith(name) ||
        entry.at(name.size()) != QLatin1Char('.'))
        return false;
    for (int i = name.size() + 1; i < entry.size(); ++i) {
        const QChar c = entry.at(i);
        if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) &&
            !(c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return false;
    }
    return true;
}

} // namespace

QStringList clearWriteLeftovers(const QString &path, OtherWriters others)
{
    QStringList removed;
    const QFileInfo info(path);
    const QDir dir = info.absoluteDir();
    const QString name = info.fileName();
    const QString lock = dir.filePath(name + QStringLiteral(".lock"));
    if (clearDeadLock(lock, others))
        removed << lock;

    const QString previousPrefix = QLatin1Char('.') + name + QStringLiteral(".previous-");
    QStringList temporaries;
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &entry : entries) {
        const QString entryPath = dir.filePath(entry);
        const QByteArray encoded = QFile::encodeName(entryPath);
        struct stat st;
        if (::lstat(encoded.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (entry.startsWith(previousPrefix)) {
            bool ok = false;
            const qint64 pid = entry.mid(previousPrefix.size()).toLongLong(&ok);
            // The link's change time moves with every link made or removed
            // to the file, the writer's own included.
            if (ok && processGoneSince(pid, seconds(st.st_ctim)) &&
                ::unlink(encoded.constData()) == 0)
                removed << entryPath;
        } else if (isTemporaryOf(entry, name) && (::geteuid() == 0 || st.st_uid == ::geteuid()) &&
                   (others != OtherWriters::MayRun ||
                    now() - seconds(st.st_mtim) > kQuietSeconds)) {
            temporaries << entryPath;
        }
    }
    if (temporaries.isEmpty())
        return removed;

    // A settings write's temporary file lives only while its writer holds
    // the lock: with the lock here, none is being written.
    QLockFile settingsLock(lock);
    if (others == OtherWriters::HoldTheLock && !settingsLock.tryLock(0))
        return removed;
    const QString folder = dir.canonicalPath();
    QSet<QByteArray> candidates;
    for (const QString &temporary : temporaries)
        candidates.insert(
            QFile::encodeName(folder + QLatin1Char('/') + QFileInfo(temporary).fileName()));
    const QSet<QByteArray> opened = openedFiles(candidates);
    for (const QString &temporary : temporaries) {
        const QByteArray canonical =
            QFile::encodeName(folder + QLatin1Char('/') + QFileInfo(temporary).fileName());
        if (!opened.contains(canonical) && ::unlink(QFile::encodeName(temporary).constData()) == 0)
            removed << temporary;
    }
    return removed;
}

} // namespace VortanHelper
