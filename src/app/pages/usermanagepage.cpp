/*
 * Provides the one user-management placeholder page for the process. It is created on first
 * request under a mutex and unregistered on destruction. initConfig is bookkeeping only, via the
 * base class's init counter.
 */
#include "usermanagepage.h"

#include <QMutex>

UserManagePage *UserManagePage::s_instance = nullptr;

UserManagePage *UserManagePage::getInstance()
{
    static QMutex mutex;
    // The check without the lock keeps later calls cheap. The re-check under the lock prevents a
    // second page.
    if (!s_instance) {
        QMutexLocker locker(&mutex);
        if (!s_instance)
            s_instance = new UserManagePage;
    }
    return s_instance;
}

UserManagePage *UserManagePage::existingInstance()
{
    return s_instance;
}

UserManagePage::UserManagePage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("UserManagePage"), parent)
{
    setObjectName(QStringLiteral("UserManagePage"));
}

UserManagePage::~UserManagePage()
{
    // Only the registered page resets the pointer, so getInstance can build a new one afterwards.
    if (s_instance == this)
        s_instance = nullptr;
}

void UserManagePage::initConfig(bool selected)
{
    noteInit(selected);
}
