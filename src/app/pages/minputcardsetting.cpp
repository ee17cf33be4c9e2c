/*
 * Holds the single input-card setting page, built lazily on the first getInstance call and
 * forgotten again by its destructor. initConfig only counts the call and keeps its flag.
 */
#include "minputcardsetting.h"

#include <QMutex>

MInputCardSetting *MInputCardSetting::s_instance = nullptr;

MInputCardSetting *MInputCardSetting::getInstance()
{
    static QMutex mutex;
    if (!s_instance) {
        QMutexLocker locker(&mutex);
        if (!s_instance)
            s_instance = new MInputCardSetting;
    }
    return s_instance;
}

MInputCardSetting *MInputCardSetting::existingInstance()
{
    return s_instance;
}

MInputCardSetting::MInputCardSetting(QWidget *parent)
    : PlaceholderPage(QStringLiteral("MInputCardSetting"), parent)
{
    setObjectName(QStringLiteral("MInputCardSetting"));
}

MInputCardSetting::~MInputCardSetting()
{
    // A page that is not the registered one leaves the pointer alone.
    if (s_instance == this)
        s_instance = nullptr;
}

void MInputCardSetting::initConfig(bool selected)
{
    // Only bookkeeping: this adds one to the base class's init count and stores selected as the
    // last flag.
    noteInit(selected);
}
