/*
 * Lists a side's ports from the CenterWindow card map and keeps one panel's working state. select
 * copies a port's half of the card. storeValue writes to the map and, while the port is still
 * selected, to that copy. saveListEntry sends a combo's command through CCHelper and, only on
 * acceptance, stores it and records the index in m_accepted, which refused changes fall back to.
 * Signal connections are collected with keepConnection so breakConnections can cut them all before
 * controls are refilled.
 */
#include "cardpanelengine.h"

#include "cardlistgroup.h"
#include "cchelper.h"
#include "centerwindow.h"
#include "minputlistwidget.h"
#include "publicclass.h"
#include "vortanhelper.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>

namespace {
// Whether port index i of a card of type is listed on its side's page.
bool listed(CardSide side, int type, int i)
{
    // A 4K HDBaseT input card occupies a port pair and is listed by its odd index only: ports 1,
    // 3, 5 and so on.
    if (side == CardSide::Input)
        return !(type == PublicClass::eCARD_TYPE_4K_HDBT_I && i % 2 == 0);
    // A preview output card is listed only at indexes 0, 4, 8 and so on.
    if (type == PublicClass::eCARD_TYPE_Preview_O && i % 4 != 0)
        return false;
    return !(type == PublicClass::eCARD_TYPE_4K_HDBT_O && i % 2 == 0);
}
} // namespace

CardPanelEngine::CardPanelEngine(CardSide side) : m_side(side) {}

QString CardPanelEngine::halfKey(CardSide side)
{
    return side == CardSide::Input ? QStringLiteral("in-card") : QStringLiteral("out-card");
}

void CardPanelEngine::listPorts(CardSide side, MInputListWidget *list, bool refresh)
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
        const int type =
            card.value(halfKey(side)).toObject().value(QStringLiteral("card_type")).toInt();
        if (!listed(side, type, i))
            continue;
        list->setCardData(i, card, side == CardSide::Input ? 0 : 1, refresh, -1);
    }
}

void CardPanelEngine::layOutPage(QWidget *page, QWidget *list, QWidget *panel)
{
    auto *layout = new QHBoxLayout(page);
    layout->setSpacing(50);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    layout->addWidget(panel);
    layout->addStretch();
}

void CardPanelEngine::select(int index)
{
    m_cardInfo = CenterWindow::getInstance()->cardInfo(index).value(halfKey(m_side)).toObject();
    m_cardIndex = index;
}

int CardPanelEngine::cardType() const
{
    return m_cardInfo.value(QStringLiteral("card_type")).toInt();
}

QString CardPanelEngine::displayName(int type) const
{
    QString name = m_cardInfo.value(QStringLiteral("name")).toString();
    // A card with no name at index 2 gets the type's display name followed by "-3".
    if (name.isEmpty())
        name = cardTypeName(type, 0) + QStringLiteral("-%1").arg(m_cardIndex + 1);
    return name;
}

void CardPanelEngine::storeValue(int port, const QString &key, const QJsonValue &value)
{
    // The map is written even when the operator has moved to another port during a send, so the
    // result is not lost; only the panel's copy is limited to the selected port.
    if (isSelected(port))
        m_cardInfo.insert(key, value);
    CenterWindow::getInstance()->setCardValue(port, halfKey(m_side), key, value);
}

bool CardPanelEngine::adoptStored(const QString &key, const QJsonValue &value)
{
    // A missing key reads as undefined, so adopting an undefined value for an absent key reports
    // no change.
    if (m_cardInfo.value(key) == value)
        return false;
    if (value.isUndefined())
        m_cardInfo.remove(key);
    else
        m_cardInfo.insert(key, value);
    return true;
}

void CardPanelEngine::keepConnection(const QMetaObject::Connection &connection)
{
    m_connections << connection;
}

void CardPanelEngine::breakConnections()
{
    // The list is cleared afterwards, so a second call does not disconnect stale handles.
    for (const QMetaObject::Connection &c : qAsConst(m_connections))
        QObject::disconnect(c);
    m_connections.clear();
}

void CardPanelEngine::rememberShown(QComboBox *combo)
{
    // insert replaces any earlier value for the same control.
    m_accepted.insert(combo, combo->currentIndex());
}

void CardPanelEngine::rememberShown(QSlider *slider)
{
    m_accepted.insert(slider, slider->value());
}

void CardPanelEngine::saveListEntry(QComboBox *combo, const QString &group, const QString &cardKey,
                                    int index)
{
    const int type = cardType();
    // With no valid card type nothing is sent and the combo is not reverted.
    if (!VortanHelper::isValidCardType(type))
        return;
    // The port is captured before sending because the send processes events, and m_cardIndex may
    // change meanwhile.
    const int port = m_cardIndex;
    const QString cmd = CardListGroup::command(type, group, index, combo->currentText(), port);
    QString reply;
    // An entry without a command (a gap in the group's numbering) is refused
    // like a command the matrix turned down.
    if (cmd.isEmpty() || !CCHelper::getInstance()->sendData(cmd, reply, true)) {
        qCInfo(lcCardPages) << (m_side == CardSide::Input ? "input" : "output") << port + 1 << group
                            << "not accepted:"
                            << (cmd.isEmpty() ? QStringLiteral("no command") : reply.trimmed());
        if (isSelected(port))
            showAccepted(combo, accepted(combo, -1));
        return;
    }
    storeValue(port, cardKey, index);
    // The send processed events: a change refused meanwhile may have put the
    // combo back, while the matrix now holds this entry.
    if (isSelected(port)) {
        setAccepted(combo, index);
        showAccepted(combo, index);
    }
}

void CardPanelEngine::showAccepted(QComboBox *combo, int index)
{
    // Signals are blocked so the change does not reach the connected save slot and send again.
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(index);
}

bool CardPanelEngine::pictureFixed(int type)
{
    switch (type) {
    case PublicClass::eCARD_TYPE_SDI_I:
    case PublicClass::eCARD_TYPE_SDI_O:
    case PublicClass::eCARD_TYPE_HDMI_SDI_2SDI_I:
    case PublicClass::eCARD_TYPE_HDMI_SDI_2SDI_O:
    case PublicClass::eCARD_TYPE_4K_HDMI_O:
    case PublicClass::eCARD_TYPE_4K_Fiber_O:
    case PublicClass::eCARD_TYPE_4K_HDBT_O:
        return true;
    default:
        return false;
    }
}
