/*
 * Shows one direction of ports as a flat, single-column tree. Row 0 is a disabled find row holding
 * a filter edit and button, and every other row carries its port index and IP flag in item data
 * roles. setCardData adds rows or renames them, and side 0 or 1 fixes whether the list acts as
 * inputs or outputs. A change of current row records m_curIndex and m_curText and emits
 * signalSelectIndexChanged. The right-click menu actions (EDID read/write, port backup) act on
 * those stored values. A left press followed by enough movement starts a drag carrying the pressed
 * port's index.
 */
#include "minputtreelist.h"

#include "cchelper.h"
#include "kitmessagebox.h"
#include "portdrag.h"
#include "portrights.h"
#include "publicclass.h"
#include "screenwidget.h"
#include "vortanhelper.h"
#include "waitguard.h"

#include <QApplication>
#include <QDebug>
#include <QDrag>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
constexpr int IndexRole = Qt::UserRole;      // 256
constexpr int IpFlagRole = Qt::UserRole + 1; // 257

// A function-local static, so one handler is shared by every list and set through
// setEdidReadHandler.
MInputTreeList::EdidReadHandler &edidReadHandler()
{
    static MInputTreeList::EdidReadHandler handler;
    return handler;
}
} // namespace

MInputTreeList::MInputTreeList(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAllColumnsShowFocus(false);
    setRootIsDecorated(false);
    m_itemIcon = QIcon(QStringLiteral("style/image/inputItem.png"));

    auto *findRow = new QTreeWidgetItem;
    // Index -1 marks the find row as no port: itemOfPort, portAt, auto-selection and current-item
    // handling all skip it.
    findRow->setData(0, IndexRole, -1);
    // The row itself can be neither used nor selected; only its embedded widget takes input.
    findRow->setFlags(findRow->flags() & ~Qt::ItemIsEnabled & ~Qt::ItemIsSelectable);
    addTopLevelItem(findRow);
    auto *findWidget = new QWidget;
    findWidget->setObjectName(QStringLiteral("FindWidget"));
    auto *layout = new QHBoxLayout(findWidget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_findEdit = new QLineEdit(findWidget);
    m_findEdit->setObjectName(QStringLiteral("InputFindEdit"));
    m_findEdit->setFixedWidth(80);
    m_findBtn = new QPushButton(tr("查找"), findWidget);
    m_findBtn->setObjectName(QStringLiteral("InputFindBtn"));
    m_findBtn->setFixedWidth(40);
    layout->addWidget(m_findEdit);
    layout->addWidget(m_findBtn);
    layout->addStretch();
    setItemWidget(findRow, 0, findWidget);
    // The find row is disabled, but its edit and button must stay usable.
    findWidget->setEnabled(true);

    connect(m_findBtn, &QPushButton::clicked, this, &MInputTreeList::onFindClick);
    connect(m_findEdit, &QLineEdit::textChanged, this, &MInputTreeList::onFindEditClick);
    connect(this, &QTreeWidget::currentItemChanged, this, &MInputTreeList::onCurSelectItemChanged);
    connect(this, &QTreeWidget::itemClicked, this, &MInputTreeList::onCuritemClicked);
}

void MInputTreeList::setEdidReadHandler(EdidReadHandler handler)
{
    edidReadHandler() = std::move(handler);
}

// A named half keeps its name. Otherwise a card type's name and the one-based index are used, so
// index 4 becomes "<type name>-5".
QString MInputTreeList::portName(const QJsonObject &half, int index)
{
    QString name = half.value(QStringLiteral("name")).toString();
    if (name.isEmpty()) {
        name = cardTypeName(half.value(QStringLiteral("card_type")).toInt(), 0) +
               QStringLiteral("-%1").arg(index + 1);
    }
    return name;
}

void MInputTreeList::setCardData(int index, QJsonObject obj, int side, bool update, int backupPort)
{
    // Any other side leaves both m_side and card unchanged, so the row gets an index-only name.
    if (side == 0 || side == 1)
        m_side = side;
    QJsonObject card;
    if (side == 0)
        card = obj.value(QStringLiteral("in-card")).toObject();
    else if (side == 1)
        card = obj.value(QStringLiteral("out-card")).toObject();
    // Inserted into the local copy only, since obj is taken by value.
    card.insert(QStringLiteral("id"), index);
    const QString name = portName(card, index);

    // Rename-only mode: no rows are added and no current item is chosen. The -1 check keeps the
    // find row from ever being renamed.
    if (update) {
        for (int i = 0; i < topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = topLevelItem(i);
            if (item->data(0, IndexRole).toInt() == index && index != -1)
                item->setText(0, name);
        }
        return;
    }

    auto *item = new QTreeWidgetItem;
    item->setText(0, name);
    item->setIcon(0, m_itemIcon);
    item->setData(0, IndexRole, index);
    addTopLevelItem(item);
    const int type = card.value(QStringLiteral("card_type")).toInt();
    // Empty slots become disabled rows; IP input rows stay usable but are flagged so automatic
    // selection passes them over.
    if (type == PublicClass::eCARD_TYPE_NONE)
        item->setDisabled(true);
    else if (type == PublicClass::eCARD_TYPE_IP_I)
        item->setData(0, IpFlagRole, 1);
    // Any backupPort other than -1 marks this row: 2 points larger, bold, with a tooltip, and
    // current if it is enabled.
    if (backupPort != -1) {
        QFont font = item->font(0);
        font.setPointSize(font.pointSize() + 2);
        font.setWeight(75);
        item->setFont(0, font);
        item->setToolTip(0, tr("端口已创建备份"));
        if (!item->isDisabled())
            setCurrentItem(item);
    }

    // If nothing is current yet, the first enabled non-IP port row is chosen. That change fires
    // currentItemChanged and so emits signalSelectIndexChanged.
    if (!currentItem()) {
        for (int i = 0; i < topLevelItemCount(); ++i) {
            QTreeWidgetItem *candidate = topLevelItem(i);
            if (candidate->data(0, IndexRole).toInt() != -1 && !candidate->isDisabled() &&
                candidate->data(0, IpFlagRole).toInt() != 1) {
                setCurrentItem(candidate);
                break;
            }
        }
    }
    // An empty filter un-hides every row, dropping any filter typed before the fill.
    applyFilter(QString());
}

void MInputTreeList::removeFirstItem()
{
    // takeTopLevelItem returns null on an empty list, and deleting null does nothing.
    delete takeTopLevelItem(0);
}

QTreeWidgetItem *MInputTreeList::itemOfPort(int index) const
{
    if (index < 0)
        return nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->data(0, IndexRole).toInt() == index)
            return topLevelItem(i);
    }
    return nullptr;
}

int MInputTreeList::portAt(const QPoint &viewportPos) const
{
    QTreeWidgetItem *item = itemAt(viewportPos);
    // Disabled rows, including the find row, count as no port.
    if (!item || item->isDisabled())
        return -1;
    return item->data(0, IndexRole).toInt();
}

void MInputTreeList::applyFilter(const QString &text)
{
    if (text.isEmpty()) {
        for (int i = 0; i < topLevelItemCount(); ++i)
            topLevelItem(i)->setHidden(false);
        return;
    }
    // Without MatchCaseSensitive the match ignores case, and findItems looks at top-level rows
    // only.
    const QList<QTreeWidgetItem *> matches = findItems(text, Qt::MatchContains, 0);
    // When nothing matches, the rows keep their current visibility instead of all being hidden.
    if (matches.isEmpty())
        return;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = topLevelItem(i);
        // Row 0, the find row, always stays visible so the filter can be changed again.
        item->setHidden(i != 0 && !matches.contains(item));
    }
}

void MInputTreeList::onFindClick()
{
    applyFilter(m_findEdit->text());
}

void MInputTreeList::onFindEditClick(const QString &text)
{
    // Reads the edit rather than the argument, so typing filters exactly as the button does.
    Q_UNUSED(text)
    applyFilter(m_findEdit->text());
}

void MInputTreeList::onCurSelectItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (!current)
        return;
    // The find row must never stay current. The previous row is restored with signals blocked so
    // no second change is reported, and m_curIndex keeps its old port.
    if (current->data(0, IndexRole).toInt() == -1) {
        if (previous) {
            const QSignalBlocker blocker(this);
            setCurrentItem(previous);
        }
        if (currentItem())
            m_curText = currentItem()->text(0);
        return;
    }
    m_curIndex = current->data(0, IndexRole).toInt();
    m_curFlag = current->data(0, IpFlagRole).toInt();
    // A click makes an item current before it selects it; whatever the
    // port's page does now (a box it raises) must already see the new port
    // highlighted.
    if (!current->isSelected() && selectionMode() == QAbstractItemView::SingleSelection)
        selectionModel()->select(indexFromItem(current),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Emitted only for real port rows, after the stored index and flag are updated.
    emit signalSelectIndexChanged(m_curIndex);
    m_curText = current->text(0);
}

void MInputTreeList::onCuritemClicked(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(column)
    if (item)
        emit signalCurSelectIndex(item->data(0, IndexRole).toInt());
}

void MInputTreeList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressPos = event->localPos();
        // The drag carries the usable port under the press, whatever the
        // list's current item is.
        m_dragIndex = portAt(event->pos());
    }
    QTreeWidget::mousePressEvent(event);
}

void MInputTreeList::mouseMoveEvent(QMouseEvent *event)
{
    // The base move handling is never called, so moving with the button held does not drag a
    // selection across rows.
    event->accept();
    if (!(event->buttons() & Qt::LeftButton) || m_dragIndex < 0)
        return;
    // The drag starts only after the platform's drag distance, measured as the Manhattan length
    // from the press point.
    if ((event->localPos() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    const int index = m_dragIndex;
    // Cleared before exec so one press yields at most one drag.
    m_dragIndex = -1;
    auto *drag = new QDrag(this);
    drag->setMimeData(PortDrag::createMimeData(index));
    // exec blocks until the drop or cancel and offers only the link action.
    drag->exec(Qt::LinkAction);
}

void MInputTreeList::mouseReleaseEvent(QMouseEvent *event)
{
    // Any release ends a pending drag.
    m_dragIndex = -1;
    if (event->button() == Qt::RightButton) {
        QTreeWidgetItem *item = itemAt(event->pos());
        if (QMenu *created = createPortMenu(item)) {
            // Guarded because the menu is a child of the list and may be deleted while exec runs;
            // deleting a null QPointer does nothing.
            QPointer<QMenu> menu(created);
            // Made current before exec so the actions read this row's index and text through
            // m_curIndex and m_curText.
            setCurrentItem(item);
            menu->exec(event->globalPos());
            delete menu;
        }
    }
    QTreeWidget::mouseReleaseEvent(event);
}

bool MInputTreeList::userMayUsePort(int port)
{
    // The port page's rule and record: a stored denial holds for
    // administrators too, and rights are the logged-in user's own.
    return PortRights::loggedInUserMay(port, true);
}

QMenu *MInputTreeList::createPortMenu(QTreeWidgetItem *item)
{
    if (!item || item->isDisabled())
        return nullptr;
    const int port = item->data(0, IndexRole).toInt();
    // The find row yields -1 and gets no menu.
    if (port < 0)
        return nullptr;
    auto *menu = new QMenu(this);
    if (m_side == 0) {
        // Inputs: the EDID the matrix presents on this input, and the input
        // backup; both change the matrix, so only on ports the user may use.
        if (userMayUsePort(port)) {
            // Offered only while a write handler is installed.
            if (ScreenWidget::edidWriteHandler())
                menu->addAction(tr("EDID写入"), this, &MInputTreeList::onEDIDWrite);
            menu->addAction(tr("端口备份"), this, &MInputTreeList::portBackup);
            menu->addAction(tr("关闭备份"), this, &MInputTreeList::TurnOffBackup);
        }
    } else if (m_side == 1) {
        // Outputs: the EDID this output received from its display.
        if (edidReadHandler())
            menu->addAction(tr("EDID读取"), this, &MInputTreeList::onEDIDRead);
    }
    // A list with no permitted action shows no menu at all.
    if (menu->actions().isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

void MInputTreeList::onEDIDRead()
{
    // Reads an output's EDID: only for ports of an output list.
    if (m_side != 1 || m_curIndex < 0)
        return;
    // The handler receives the one-based port number and the row's text.
    if (edidReadHandler())
        edidReadHandler()(this, m_curIndex + 1, m_curText);
}

void MInputTreeList::onEDIDWrite()
{
    // Writes an input's EDID: only for ports of an input list.
    if (m_side != 0 || m_curIndex < 0 || !userMayUsePort(m_curIndex))
        return;
    if (const ScreenWidget::EdidWriteHandler handler = ScreenWidget::edidWriteHandler())
        handler(this, m_curIndex + 1, m_curText);
}

void MInputTreeList::clearBackupMarks()
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = topLevelItem(i);
        QFont font = item->font(0);
        // Every row returns to 9 points and weight 50, the find row included.
        font.setPointSize(9);
        font.setWeight(50);
        item->setFont(0, font);
        item->setToolTip(0, QString());
    }
}

void MInputTreeList::portBackup()
{
    // The backup is an input's: only for input lists, on ports the user may use.
    if (m_side != 0 || m_curIndex < 0 || !userMayUsePort(m_curIndex))
        return;
    WaitGuard guard;
    // The command template takes the one-based port as %1.
    const QString cmd =
        VortanHelper::getCMD(PublicClass::eCARD_TYPE_SYSTEM, QStringLiteral("COMMAND"),
                             QStringLiteral("PortBackup"))
            .arg(m_curIndex + 1);
    qDebug() << "发送的指令为: " << cmd;
    QString reply;
    // On failure the existing backup mark is left untouched.
    if (!CCHelper::getInstance()->sendData(cmd, reply, true)) {
        qDebug() << "输入端口创建备份备份失败";
        VortanHelper::showError(tr("端口创建备份失败！"));
        return;
    }
    VortanHelper::showInfo(tr("端口创建备份成功！"));
    qDebug() << "strRecv = " << reply;
    // Old marks are cleared first, so exactly one row, the current one, carries the backup mark
    // afterwards.
    clearBackupMarks();
    if (QTreeWidgetItem *item = currentItem()) {
        QFont font = item->font(0);
        font.setPointSize(11);
        font.setWeight(75);
        item->setFont(0, font);
        item->setToolTip(0, tr("端口已创建备份"));
    }
}

void MInputTreeList::TurnOffBackup()
{
    if (m_side != 0 || m_curIndex < 0 || !userMayUsePort(m_curIndex))
        return;
    WaitGuard guard;
    // The command names no port, yet the current port must still be one the user may use.
    const QString cmd = VortanHelper::getCMD(
        PublicClass::eCARD_TYPE_SYSTEM, QStringLiteral("COMMAND"), QStringLiteral("TurnOffBackup"));
    qDebug() << "发送的指令为: " << cmd;
    QString reply;
    if (!CCHelper::getInstance()->sendData(cmd, reply, true)) {
        qDebug() << "关闭输入端口备份失败";
        VortanHelper::showError(tr("关闭备份失败！"));
        return;
    }
    VortanHelper::showInfo(tr("关闭备份成功！"));
    qDebug() << "strRecv = " << reply;
    // After a successful turn-off no row carries a backup mark.
    clearBackupMarks();
}
