#pragma once

#include "screenwidget.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class MInputTreeList;
class QComboBox;
class QLabel;

// Left pane of the EDID page: the outputs whose EDID can be copied (dragged
// onto an input cell) and, in place of the find row, the combo of the
// matrix's built-in EDIDs for the input cell clicked last.
class EDIDOutListWidget : public QWidget
{
    Q_OBJECT
public:
    explicit EDIDOutListWidget(QWidget *parent = nullptr);

    // Adds (refresh false) or renames (refresh true) an output's tree item.
    void setCardData(int index, const QJsonObject &obj, int side, bool refresh);

    // The width that shows the longest built-in EDID name whole (at least the
    // list's classic 220 is the page's business).
    int preferredWidth();

    MInputTreeList *treeList() const { return m_tree; }
    QComboBox *edidBox() const { return m_edidBox; }
    int currentPort() const { return m_curPort; }
    QJsonObject currentInput() const { return m_curInput; }

public slots:
    void onSelectIndexChanged();
    void saveInternalEDID(int index);

private:
    void initUI();
    // Refills the combo for the input cell of port and selects its entry.
    void selectInput(ScreenWidget *cell, int port);
    // Shows entry index without sending it.
    void showAccepted(int index);

    MInputTreeList *m_tree = nullptr;
    QComboBox *m_edidBox = nullptr;
    QLabel *m_edidLabel = nullptr;
    QJsonObject m_curInput;
    int m_curPort = -1;
    // The entry the clicked input holds (as filled or last accepted); a
    // refused choice goes back to it.
    int m_acceptedIndex = -1;
    QPointer<ScreenWidget> m_curCell;
};
