#pragma once

#include <QIcon>
#include <QJsonObject>
#include <QPointF>
#include <QTreeWidget>
#include <functional>

class QLineEdit;
class QMenu;
class QPushButton;

// A flat list of ports headed by a find row: reports the chosen port, filters
// by name and is the drag source of a port index. Item data: role 256 the
// port index (-1 on the find row), role 257 = 1 for ports of IP input cards.
class MInputTreeList : public QTreeWidget
{
    Q_OBJECT
public:
    explicit MInputTreeList(QWidget *parent = nullptr);

    // Adds (update false) or renames (update true) the item of one port; side
    // 0 lists the card's "in-card" half, 1 its "out-card" half.
    void setCardData(int index, QJsonObject obj, int side, bool update, int backupPort = -1);
    // Takes the find row out (the EDID page puts a row of its own there).
    void removeFirstItem();

    int currentPortIndex() const { return m_curIndex; }
    int currentPortFlag() const { return m_curFlag; }
    QString currentPortText() const { return m_curText; }
    QLineEdit *findEdit() const { return m_findEdit; }
    QPushButton *findButton() const { return m_findBtn; }
    // The port item of index, or null.
    QTreeWidgetItem *itemOfPort(int index) const;
    // Port index under a point of the viewport, -1 over no usable port item.
    int portAt(const QPoint &viewportPos) const;

    // Opens the EDID read dialog for a 1-based port; installed by the EDID
    // pages (parent: the list, text: the port's name).
    using EdidReadHandler = std::function<void(QWidget *parent, int port, const QString &text)>;
    static void setEdidReadHandler(EdidReadHandler handler);

    // A port name when the card half carries none: card-type name and number.
    static QString portName(const QJsonObject &half, int index);

    // The kind of port the list shows: 0 inputs, 1 outputs, -1 until filled.
    int side() const { return m_side; }
    // The right-button menu for a port item, holding only the entries that
    // act on this list's kind of port: on input lists the input's EDID write
    // and the port backup (on ports the logged-in user has rights on), on
    // output lists the output's EDID read. Null when nothing is offered. The
    // caller owns the menu.
    QMenu *createPortMenu(QTreeWidgetItem *item);
    // Whether the logged-in user may change the settings of an input port:
    // the rule of the port page (PortRights::allowed), so a right stored false
    // denies the port to an administrator as well.
    static bool userMayUsePort(int port);

signals:
    void signalSelectIndexChanged(int index);
    void signalCurSelectIndex(int index);

public slots:
    void onFindClick();
    void onFindEditClick(const QString &text);
    void onEDIDRead();
    void onEDIDWrite();
    void portBackup();
    void TurnOffBackup();
    void onCurSelectItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void onCuritemClicked(QTreeWidgetItem *item, int column);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void applyFilter(const QString &text);
    void clearBackupMarks();

    QLineEdit *m_findEdit = nullptr;
    QPushButton *m_findBtn = nullptr;
    QIcon m_itemIcon;
    int m_curIndex = -1;
    int m_curFlag = 0;
    QString m_curText;
    QPointF m_pressPos;
    int m_dragIndex = -1;
    int m_side = -1;
};
