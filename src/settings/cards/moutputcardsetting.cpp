#include "moutputcardsetting.h"

#include "centerwindow.h"
#include "minputlistwidget.h"
#include "outdatasettingwidget.h"
#include "publicclass.h"
#include "vortanhelper.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QMutex>

MOutputCardSetting *MOutputCardSetting::s_instance = nullptr;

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

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(50);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    layout->addWidget(m_panel);
    layout->addStretch();

    connect(m_list, &MInputListWidget::signalSelectCardIndexChanged, m_panel,
            &OutDataSettingWidget::onSelectCardIndexChanged);
}

MOutputCardSetting::~MOutputCardSetting()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void MOutputCardSetting::initConfig(bool refresh)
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
        const int type = card.value(QStringLiteral("out-card"))
                             .toObject()
                             .value(QStringLiteral("card_type"))
                             .toInt();
        // A preview card is listed by its first port; a 4K HDBaseT output card
        // by the second port of each pair.
        if (type == PublicClass::eCARD_TYPE_Preview_O && i % 4 != 0)
            continue;
        if (type == PublicClass::eCARD_TYPE_4K_HDBT_O && i % 2 == 0)
            continue;
        m_list->setCardData(i, card, 1, refresh, -1);
    }
}
