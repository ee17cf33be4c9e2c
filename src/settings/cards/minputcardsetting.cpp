#include "minputcardsetting.h"

#include "centerwindow.h"
#include "inputdatasettingwidget.h"
#include "minputlistwidget.h"
#include "publicclass.h"
#include "vortanhelper.h"

#include <QHBoxLayout>
#include <QJsonObject>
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

MInputCardSetting::MInputCardSetting(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MInputCardSetting"));
    setProperty("Type", QStringLiteral("MainPage"));
    m_list = new MInputListWidget(this);
    m_list->setTitle(tr("输入列表"));
    m_list->setFixedWidth(200);
    m_panel = new InputDataSettingWidget(this);
    m_panel->setFixedWidth(300);

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(50);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    layout->addWidget(m_panel);
    layout->addStretch();

    connect(m_list, &MInputListWidget::signalSelectCardIndexChanged, m_panel,
            &InputDataSettingWidget::onSelectCardIndexChanged);
}

MInputCardSetting::~MInputCardSetting()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void MInputCardSetting::initConfig(bool flag)
{
    CenterWindow *center = CenterWindow::getInstance();
    for (int i = 0; i < VortanHelper::Device_Type; ++i) {
        QJsonObject card;
        if (center->hasCard(i)) {
            card = center->cardInfo(i);
        } else {
            card.insert(QStringLiteral("id"), i);
            center->setCardInfo(i, card);
        }
        const int type = card.value(QStringLiteral("in-card"))
                             .toObject()
                             .value(QStringLiteral("card_type"))
                             .toInt();
        // A 4K HDBaseT input card is listed by the second port of each pair only.
        if (type == PublicClass::eCARD_TYPE_4K_HDBT_I && i % 2 == 0)
            continue;
        m_list->setCardData(i, card, 0, flag, -1);
    }
}
