#include "singleinstance.h"

SingleInstance::SingleInstance(const QString &key)
{
    m_memory.setKey(key);
}

SingleInstance::Result SingleInstance::acquire()
{
#ifdef Q_OS_UNIX
    {
        // Attaching and detaching removes a segment that no live process holds.
        QSharedMemory stale(m_memory.key());
        if (stale.attach())
            stale.detach();
    }
#endif
    if (m_memory.attach(QSharedMemory::ReadWrite))
        return AlreadyRunning;
    if (!m_memory.create(1, QSharedMemory::ReadWrite))
        return Failed;
    return Acquired;
}

void SingleInstance::release()
{
    if (m_memory.isAttached())
        m_memory.detach();
}
