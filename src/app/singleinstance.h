#pragma once

#include <QString>

// Keeps one console per program folder: the running copy holds exclusive
// locks on the program folder itself and on "data/.instance.lock" below it
// for as long as it lives; either one held by another process refuses the
// start. The folder's lock works where nothing can be written (a read-only
// folder), the file's where a folder cannot be locked (network file
// systems). The locks are the system's: they go with the process, so a copy
// that was killed never blocks a later start, and the temporary folder or
// TMPDIR play no part.
class SingleInstance
{
public:
    enum Result { Acquired, AlreadyRunning, Failed };

    explicit SingleInstance(const QString &programFolder);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Takes the locks not yet held; a second call after data/ was made adds
    // the lock file to the folder's lock.
    Result acquire();
    // Gives the lock up (before a restart starts the new copy).
    void release();

    // Why the last acquire() failed, as the system told it.
    QString errorString() const { return m_error; }
    static QString lockFileName(const QString &programFolder);

private:
    QString m_folder;
    QString m_error;
    int m_folderFd = -1;
    int m_fileFd = -1;
};
