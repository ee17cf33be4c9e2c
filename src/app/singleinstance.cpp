#include "singleinstance.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
int openForLock(const QString &path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Locks fd exclusively without waiting; 0 or the errno of the refusal.
int lockExclusive(int fd)
{
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc < 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Locks fd, just opened on path (-1: not opened, for openError). A lock not
// taken leaves fd at -1 and the reason in *error. False when another process
// holds the lock.
bool lockOpened(int &fd, const QString &path, int openError, QString *error)
{
    const int refused = fd < 0 ? openError : lockExclusive(fd);
    if (refused == 0)
        return true;
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (refused == EWOULDBLOCK)
        return false;
    *error = path + QStringLiteral(": ") + systemError(refused);
    return true;
}
} // namespace

SingleInstance::SingleInstance(const QString &programFolder)
    : m_folder(programFolder)
{
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::lockFileName(const QString &programFolder)
{
    return programFolder + QStringLiteral("/data/.instance.lock");
}

SingleInstance::Result SingleInstance::acquire()
{
    m_error.clear();
    QString folderError;
    if (m_folderFd < 0) {
        m_folderFd = openForLock(m_folder, O_RDONLY | O_DIRECTORY);
        if (!lockOpened(m_folderFd, m_folder, errno, &folderError)) {
            release();
            return AlreadyRunning;
        }
    }

    // Readable by all, so that another account's copy can take (and be
    // refused) the same lock; it holds nothing and is never truncated. It
    // needs data/, which a first run makes only once the folder is locked:
    // the caller asks again then.
    QString fileError;
    if (m_fileFd < 0) {
        const QString file = lockFileName(m_folder);
        m_fileFd = openForLock(file, O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
        if (m_fileFd < 0)
            m_fileFd = openForLock(file, O_RDONLY | O_NOFOLLOW);
        if (!lockOpened(m_fileFd, file, errno, &fileError)) {
            release();
            return AlreadyRunning;
        }
    }

    if (m_folderFd < 0 && m_fileFd < 0) {
        m_error = folderError + QStringLiteral("; ") + fileError;
        return Failed;
    }
    return Acquired;
}

void SingleInstance::release()
{
    if (m_fileFd >= 0) {
        ::close(m_fileFd);
        m_fileFd = -1;
    }
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
        m_folderFd = -1;
    }
}
