/*
 * Keeps one lazily created PlaceholderPage named CSysConfigWidget, reachable through getInstance()
 * or, without creating it, existingInstance().
 */
#include "csysconfigwidget.h"

#include <QMutex>

CSysConfigWidget *CSysConfigWidget::s_instance = nullptr;

CSysConfigWidget *CSysConfigWidget::getInstance()
{
    static QMutex mutex;
    if (!s_instance) {
        QMutexLocker locker(&mutex);
        if (!s_instance)
            s_instance = new CSysConfigWidget;
    }
    return s_instance;
}

CSysConfigWidget *CSysConfigWidget::existingInstance()
{
    return s_instance;
}

CSysConfigWidget::CSysConfigWidget(QWidget *parent)
    : PlaceholderPage(QStringLiteral("CSysConfigWidget"), parent)
{
    setObjectName(QStringLiteral("CSysConfigWidget"));
}

CSysConfigWidget::~CSysConfigWidget()
{
    // Only the registered instance clears the pointer, so a later getInstance() builds a new page
    // rather than returning a deleted one.
    if (s_instance == this)
        s_instance = nullptr;
}

void CSysConfigWidget::initConnections()
{
    noteInit(false);
}
