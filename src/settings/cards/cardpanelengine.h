#pragma once

#include "cardside.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaObject>
#include <QString>

class MInputListWidget;
class QComboBox;
class QObject;
class QSlider;
class QWidget;

// What the input and output card setting pages share: the listing of the
// ports of their side, and the engine of their settings panels.
//
// The engine holds the panel's copy of the selected port's card half and the
// port index, stores accepted values into the card map, sends the choice of
// a list-group combo to the matrix, and remembers for every combo and slider
// the value the matrix last accepted, so that a refused change returns to
// it. The panels keep their controls, their slots and what is particular to
// their side.
class CardPanelEngine
{
public:
    explicit CardPanelEngine(CardSide side);
    CardPanelEngine(const CardPanelEngine &) = delete;
    CardPanelEngine &operator=(const CardPanelEngine &) = delete;

    CardSide side() const { return m_side; }
    // "in-card" or "out-card".
    static QString halfKey(CardSide side);

    // Lists every port of the side in list, from port index 0 to the model's
    // port count minus 1, adding an object {"id": i} to the card map for
    // each missing port. A 4K HDBaseT card is listed by the second port of
    // each pair only, a preview output card by its first port. refresh false
    // adds the items (first initialisation), true relabels them.
    static void listPorts(CardSide side, MInputListWidget *list, bool refresh);
    // The page's layout: the list, the panel beside it, then a stretch.
    static void layOutPage(QWidget *page, QWidget *list, QWidget *panel);

    // Takes the selected port's half from the card map (an empty object when
    // it has none).
    void select(int index);
    const QJsonObject &cardInfo() const { return m_cardInfo; }
    int cardIndex() const { return m_cardIndex; }
    // "card_type" of the half, 0 when absent.
    int cardType() const;
    // True while port is the selected one. A send processes events, so the
    // operator may choose another port before it returns.
    bool isSelected(int port) const { return port == m_cardIndex; }
    // "name", or when empty the card type's display name, "-" and the
    // 1-based port number.
    QString displayName(int type) const;

    // Stores one key of a port's half into the card map (read, modify, store
    // of the port's whole card object) and into the panel's copy when that
    // port is still the selected one.
    void storeValue(int port, const QString &key, const QJsonValue &value);

    // Takes value, as stored in the card map, for key into the panel's copy
    // (an undefined value removes the key); false when the copy held it
    // already.
    bool adoptStored(const QString &key, const QJsonValue &value);

    // The connections that a refresh must not trigger: kept here, broken
    // together before the controls are filled.
    void keepConnection(const QMetaObject::Connection &connection);
    void breakConnections();

    // What a combo or slider shows right now is what the matrix holds.
    void rememberShown(QComboBox *combo);
    void rememberShown(QSlider *slider);
    void setAccepted(QObject *control, int value) { m_accepted.insert(control, value); }
    int accepted(QObject *control, int fallback) const
    {
        return m_accepted.value(control, fallback);
    }

    // Entry index of combo was chosen: sends its command of group (with the
    // waiting form) for the selected port and, once the matrix accepted it,
    // stores index under cardKey. An entry without a command counts as
    // refused; a refused choice puts the combo back on the accepted entry.
    void saveListEntry(QComboBox *combo, const QString &group, const QString &cardKey, int index);
    // Shows entry index without sending it.
    static void showAccepted(QComboBox *combo, int index);

    // Card types whose picture values the matrix neither sets nor steps.
    static bool pictureFixed(int type);

private:
    const CardSide m_side;
    QJsonObject m_cardInfo;
    int m_cardIndex = -1;
    QList<QMetaObject::Connection> m_connections;
    QHash<QObject *, int> m_accepted;
};
