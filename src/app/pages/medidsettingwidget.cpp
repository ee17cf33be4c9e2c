/*
 * Keeps one process-wide placeholder page for this setting. It is created on the first getInstance
 * call behind a mutex and unregistered when it is deleted. initOutputList only records the call
 * and its flag through the base class.
 */
#include "medidsettingwidget.h"

#include <QMutex>

MEDIDSettingWidget *MEDIDSettingWidget::s_instance = nullptr;

MEDIDSettingWidget *MEDIDSettingWidget::getInstance()
{
    static QMutex mutex;
    // The unlocked check skips the mutex once the page exists. The second check, made under the
    // lock, stops two racing callers from both creating it.
    if (!s_instance) {
        QMutexLocker locker(&mutex);
        if (!s_instance)
            s_instance = new MEDIDSettingWidget;
    }
    return s_instance;
}

MEDIDSettingWidget *MEDIDSettingWidget::existingInstance()
{
    return s_instance;
}

MEDIDSettingWidget::MEDIDSettingWidget(QWidget *parent)
    : PlaceholderPage(QStringLiteral("MEDIDSettingWidget"), parent)
{
    setObjectName(QStringLiteral("MEDIDSettingWidget"));
}

MEDIDSettingWidget::~MEDIDSettingWidget()
{
    // Only the registered instance clears the pointer, so a later getInstance builds a fresh page.
    if (s_instance == this)
        s_instance = nullptr;
}

void MEDIDSettingWidget::initOutputList(bool selected)
{
    noteInit(selected);
}
