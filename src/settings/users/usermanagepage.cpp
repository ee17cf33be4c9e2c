/*
 * Builds the user management page as one lazily made, process-wide instance, with the operator
 * list on the left at a fixed 200 pixels and the rights panel on the right. The left widget's
 * selection signal drives the right widget, so the right always shows the operator picked on the
 * left. The destructor clears the instance pointer, so a later getInstance builds a fresh page.
 */
#include "usermanagepage.h"

#include "usermanageleftwidget.h"
#include "usermanagerightwidget.h"

#include <QHBoxLayout>
#include <QMutex>

UserManagePage *UserManagePage::s_instance = nullptr;

UserManagePage *UserManagePage::getInstance()
{
    static QMutex mutex;
    if (!s_instance) {
        QMutexLocker locker(&mutex);
        // The check is repeated under the lock so that two callers which both saw no instance
        // cannot both build a page.
        if (!s_instance)
            s_instance = new UserManagePage;
    }
    return s_instance;
}

UserManagePage *UserManagePage::existingInstance()
{
    return s_instance;
}

UserManagePage::UserManagePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UserManagePage"));
    setProperty("Type", QStringLiteral("MainPage"));
    m_left = new UserManageLeftWidget(this);
    m_left->setFixedWidth(200);
    m_right = new UserManageRightWidget(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_left);
    layout->addWidget(m_right);
    layout->addStretch();
    connect(m_left, &UserManageLeftWidget::UserItemSelected, m_right,
            &UserManageRightWidget::widgetLeft_UserItemSelected);
}

UserManagePage::~UserManagePage()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void UserManagePage::initConfig(bool selected)
{
    Q_UNUSED(selected)
}
