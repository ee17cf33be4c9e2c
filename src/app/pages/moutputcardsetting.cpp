/*
 * Holds the single output-card setting page. getInstance creates it on demand under a mutex, and
 * the destructor unregisters it. initConfig records each initialisation and the flag it was given.
 */
#include "moutputcardsetting.h"

#include <QMutex>

MOutputCardSetting *MOutputCardSetting::s_instance = nullptr;

MOutputCardSetting *MOutputCardSetting::getInstance()
{
    static QMutex mutex;
    // The outer test avoids locking on every call. The inner one makes sure only one caller
    // constructs the page.
    if (!s_instance) {
        QMutexLocker locker(&mutex);
        if (!s_instance)
            s_instance = new MOutputCardSetting;
    }
    return s_instance;
}

MOutputCardSetting *MOutputCardSetting::existingInstance()
{
    return s_instance;
}

MOutputCardSetting::MOutputCardSetting(QWidget *parent)
    : PlaceholderPage(QStringLiteral("MOutputCardSetting"), parent)
{
    setObjectName(QStringLiteral("MOutputCardSetting"));
}

MOutputCardSetting::~MOutputCardSetting()
{
    // Clearing the pointer lets getInstance create the page again after this one is gone.
    if (s_instance == this)
        s_instance = nullptr;
}

void MOutputCardSetting::initConfig(bool selected)
{
    noteInit(selected);
}
