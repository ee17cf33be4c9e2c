/*
 * Builds the input settings page: an input list and the port settings panel side by side, with the
 * list's selection change wired straight to the panel's onSelectCardIndexChanged. The page is kept
 * in s_instance and built by the first getInstance.
 */
#include "minputcardsetting.h"

#include "cardpanelengine.h"
#include "inputdatasettingwidget.h"
#include "minputlistwidget.h"

#include <QMutex>

MInputCardSetting *MInputCardSetting::s_instance = nullptr;

// The second null test under the mutex stops two first calls that race each other from both
// building a page.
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

MInputCardSetting::MInputCardSetting(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MInputCardSetting"));
    setProperty("Type", QStringLiteral("MainPage"));
    m_list = new MInputListWidget(this);
    m_list->setTitle(tr("输入列表"));
    m_list->setFixedWidth(200);
    m_panel = new InputDataSettingWidget(this);
    m_panel->setFixedWidth(300);

    CardPanelEngine::layOutPage(this, m_list, m_panel);

    connect(m_list, &MInputListWidget::signalSelectCardIndexChanged, m_panel,
            &InputDataSettingWidget::onSelectCardIndexChanged);
}

// Clears s_instance only when it holds this page, so a later getInstance builds a fresh page
// instead of returning a deleted one.
MInputCardSetting::~MInputCardSetting()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void MInputCardSetting::initConfig(bool flag)
{
    CardPanelEngine::listPorts(CardSide::Input, m_list, flag);
}
