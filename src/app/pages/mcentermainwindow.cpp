#include "mcentermainwindow.h"

#include <QMutex>

MCenterMainWindow *MCenterMainWindow::s_instance = nullptr;

MCenterMainWindow *MCenterMainWindow::getInstance()
{
    static QMutex mutex;
    if (!s_instance) {
        QMutexLocker locker(&mutex);
        if (!s_instance)
            s_instance = new MCenterMainWindow;
    }
    return s_instance;
}

MCenterMainWindow *MCenterMainWindow::existingInstance()
{
    return s_instance;
}

MCenterMainWindow::MCenterMainWindow(QWidget *parent)
    : PlaceholderPage(QStringLiteral("MCenterMainWindow"), parent)
{
    setObjectName(QStringLiteral("MCenterMainWindow"));
}

MCenterMainWindow::~MCenterMainWindow()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void MCenterMainWindow::initConfig(bool selected)
{
    noteInit(selected);
}

void MCenterMainWindow::refreshScreens(int)
{
    ++m_refreshCount;
}
