/*
 * Builds the output settings page: the output list and the output port panel side by side, with
 * the list's selection change forwarded to the panel's onSelectCardIndexChanged. The page is kept
 * in s_instance and created on the first getInstance call.
 */
#include "moutputcardsetting.h"

#include "cardpanelengine.h"
#include "minputlistwidget.h"
#include "outdatasettingwidget.h"

#include <QMutex>

MOutputCardSetting *MOutputCardSetting::s_instance = nullptr;

// The null test runs again under the mutex, so two first calls that race each other still build
// only one page.
MOutputCardSetting *MOutputCardSetting::getInstance()
{
    static QMutex mutex;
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

MOutputCardSetting::MOutputCardSetting(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MOutputCardSetting"));
    setProperty("Type", QStringLiteral("MainPage"));
    m_list = new MInputListWidget;
    m_list->setTitle(tr("输出列表"));
    m_list->setFixedWidth(200);
    m_panel = new OutDataSettingWidget;
    m_panel->setFixedWidth(450);

    CardPanelEngine::layOutPage(this, m_list, m_panel);

    connect(m_list, &MInputListWidget::signalSelectCardIndexChanged, m_panel,
            &OutDataSettingWidget::onSelectCardIndexChanged);
}

// Resets s_instance only when it points at this page, so existingInstance then returns null and
// getInstance builds a new page.
MOutputCardSetting::~MOutputCardSetting()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void MOutputCardSetting::initConfig(bool refresh)
{
    CardPanelEngine::listPorts(CardSide::Output, m_list, refresh);
}
