#pragma once

#include <QSharedMemory>
#include <QString>

// Keeps the console single-instance through a shared-memory segment keyed by
// the application title. A segment left behind by a copy that crashed is
// cleared first (on Unix the segment outlives its process), so it never blocks
// later starts.
class SingleInstance
{
public:
    // Why the last acquire() failed, as the system told it.
    QString errorString() const { return m_memory.errorString(); }
    enum Result { Acquired, AlreadyRunning, Failed };

    explicit SingleInstance(const QString &key);

    Result acquire();
    // Detaches from the segment (before a restart starts the new copy).
    void release();

private:
    QSharedMemory m_memory;
};
