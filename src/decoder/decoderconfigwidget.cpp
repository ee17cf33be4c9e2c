/*
 * A decoder panel tab: it reads a box's video sources, its layout for each view mode and its
 * current view mode, shows them as a source tree and a grid of drop cells, and sends layouts, the
 * view mode and pan-tilt commands back. Each read takes a DecoderBoxBinding ticket right after
 * invalidating the binding and stops as soon as the binding no longer holds it, so replies meant
 * for an earlier box or port are dropped. m_decoders and m_layoutRead hold one entry per mode,
 * index for index, and m_shownBox remembers which box the tree and layouts came from. Saving a
 * layout or applying a mode is refused until the matching read succeeded.
 */
#include "decoderconfigwidget.h"

#include "decoderitems.h"
#include "devicetohisilicon.h"
#include "kitmessagebox.h"
#include "screenipwidget.h"
#include "ui_decoderconfigwidget.h"
#include "waitguard.h"
#include "zemmsgbodies.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeWidget>

using namespace com::zem::protobuf;

namespace {
const char *const kSourceProperty = "VideoSource";
} // namespace

DecoderConfigWidget::DecoderConfigWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::DecoderConfigWidget)
{
    ui->setupUi(this);

    ui->DecoderTree->header()->setDefaultAlignment(Qt::AlignCenter);
    ui->DecoderTree->header()->setSectionResizeMode(QHeaderView::Stretch);
    ui->DecoderTree->setDragEnabled(true);
    ui->DecoderTree->setDragDropMode(QAbstractItemView::DragOnly);
    DecoderItems::markSourceTree(ui->DecoderTree);

    m_wallLayout = new QGridLayout(ui->widgetVideoWall);
    m_wallLayout->setContentsMargins(4, 4, 4, 4);
    m_wallLayout->setSpacing(6);
    // All CellCount cells are made once, hidden and outside the layout; refreshVideoWall later
    // places the first rows times columns of them.
    for (int i = 0; i < CellCount; ++i) {
        auto *cell = new ScreenIpWidget(ui->widgetVideoWall);
        cell->setMinimumSize(60, 40);
        cell->hide();
        connect(cell, &ScreenIpWidget::dropped, this, &DecoderConfigWidget::onScreenWidget_dropped);
        m_cells.append(cell);
    }

    m_viewModeGroup = new QButtonGroup(this);
    // Button ids are the view mode numbers, so checkedId(), gridOf and the index into m_decoders
    // all use the same 0 to 3.
    m_viewModeGroup->addButton(ui->radioButton, 0);
    m_viewModeGroup->addButton(ui->radioButton_2, 1);
    m_viewModeGroup->addButton(ui->radioButton_3, 2);
    m_viewModeGroup->addButton(ui->radioButton_4, 3);

    m_ptzPad = new fCloudButton(ui->groupBox_2);
    m_ptzPad->setFixedSize(100, 100);
    auto *padLayout = new QHBoxLayout(ui->groupBox_2);
    padLayout->addStretch();
    padLayout->addWidget(m_ptzPad);
    padLayout->addStretch();

    connect(m_ptzPad, &fCloudButton::signalPress, this, &DecoderConfigWidget::onCloudPress);
    connect(m_ptzPad, &fCloudButton::signalRelease, this, &DecoderConfigWidget::onCloudRelease);
    connect(m_viewModeGroup, &QButtonGroup::idToggled, this,
            &DecoderConfigWidget::onChangedView);
    connect(ui->useBtn, &QPushButton::clicked, this, &DecoderConfigWidget::onUseView);

    ui->pushButtonOk->setProperty("Type", QStringLiteral("DecoderButton"));
    ui->pushButtonRefrush->setProperty("Type", QStringLiteral("DecoderButton"));
    ui->useBtn->setProperty("Type", QStringLiteral("DecoderButton"));
    ui->widgetVideoWall->setProperty("Attribute", QStringLiteral("VideoWall"));
}

DecoderConfigWidget::~DecoderConfigWidget()
{
    delete ui;
}

void DecoderConfigWidget::setDevice(DeviceToHisilicon *link)
{
    // Only the binding changes; what the tab shows stays until readWall sees that m_shownBox is
    // not the new link and clears it.
    m_box.setLink(link);
}

void DecoderConfigWidget::setCardIndex(int index)
{
    // The same port keeps what is shown; another port's data is dropped before the binding moves
    // on, and both steps bump the stamp.
    if (index == m_box.port())
        return;
    clearBoxData();
    m_box.setPort(index);
}

QTreeWidget *DecoderConfigWidget::sourceTree() const
{
    return ui->DecoderTree;
}

Decoder DecoderConfigWidget::storedLayout(int mode) const
{
    // Out of range, including any mode before the first read, gives a default Decoder.
    return mode >= 0 && mode < m_decoders.size() ? m_decoders.at(mode) : Decoder();
}

bool DecoderConfigWidget::layoutUnread(int mode) const
{
    // A mode with no read recorded counts as unread, so before the first refresh every mode does.
    return mode < 0 || mode >= m_layoutRead.size() || !m_layoutRead.at(mode);
}

// An unknown mode gives 0 by 0, which lays out no cell. Example: mode 3 gives 3 rows of 3 columns,
// cells 0 to 8.
QSize DecoderConfigWidget::gridOf(int mode)
{
    switch (mode) {
    case 0:
        return QSize(1, 1);
    case 1:
        return QSize(2, 1); // width = columns, height = rows
    case 2:
        return QSize(2, 2);
    case 3:
        return QSize(3, 3);
    default:
        return QSize(0, 0);
    }
}

// Maps a pad part to the action code sent in the pan-tilt request; a part not listed is sent as
// its own number.
int DecoderConfigWidget::pressAction(int part)
{
    switch (part) {
    case fCloudButton::center:
        return 109;
    case fCloudButton::up:
        return 101;
    case fCloudButton::upleft:
        return 105;
    case fCloudButton::left:
        return 103;
    case fCloudButton::downleft:
        return 106;
    case fCloudButton::down:
        return 102;
    case fCloudButton::downright:
        return 108;
    case fCloudButton::right:
        return 104;
    case fCloudButton::upright:
        return 107;
    default:
        return part;
    }
}

void DecoderConfigWidget::fillSourceTree(const VideoSourceGroupManage &groups)
{
    QTreeWidget *tree = ui->DecoderTree;
    tree->clear();
    // Named groups become top-level items holding their sources; sources of an unnamed group go
    // straight to the top level.
    for (const VideoSourceGroup &group : groups.videosourcegroups()) {
        QTreeWidgetItem *groupItem = nullptr;
        if (!group.groupname().empty()) {
            groupItem = new QTreeWidgetItem;
            groupItem->setText(0, DecoderItems::nameText(group.groupname()));
            groupItem->setData(0, DecoderItems::KindRole, int(DecoderItems::GroupItem));
            tree->addTopLevelItem(groupItem);
            tree->setCurrentItem(groupItem);
        }
        for (const VideoSource &source : group.videosources()) {
            auto *item = new QTreeWidgetItem;
            item->setText(0, DecoderItems::nameText(source.name()));
            item->setData(0, DecoderItems::KindRole, int(DecoderItems::SourceItem));
            item->setData(0, DecoderItems::SourceRole, DecoderItems::toBytes(source));
            if (groupItem)
                groupItem->addChild(item);
            else
                tree->addTopLevelItem(item);
            // Each item added becomes current, so the last one added ends current, and that is the
            // item the pan-tilt pad commands.
            tree->setCurrentItem(item);
        }
    }
    tree->expandAll();
}

void DecoderConfigWidget::clearBoxData()
{
    // Invalidated first, so a read still under way for the old box or port drops its results.
    m_box.invalidate();
    ui->DecoderTree->clear();
    m_shownBox = nullptr;
    m_decoders.clear();
    m_layoutRead.clear();
    m_apply.Clear();
    m_viewModeRead = false;
    m_readFailure.clear();
    // An exclusive group keeps one button on; let go of it for a moment.
    m_viewModeGroup->setExclusive(false);
    for (QAbstractButton *button : m_viewModeGroup->buttons())
        button->setChecked(false);
    m_viewModeGroup->setExclusive(true);
    // Zero rows and columns keep refreshVideoWall from laying out cells until a mode is chosen
    // again.
    m_rows = 0;
    m_cols = 0;
    for (ScreenIpWidget *cell : qAsConst(m_cells)) {
        cell->setProperty(kSourceProperty, QVariant());
        cell->hide();
        m_wallLayout->removeWidget(cell);
    }
}

void DecoderConfigWidget::on_pushButtonRefrush_clicked()
{
    {
        // The wait mask ends with this block, before any failure box opens.
        WaitGuard wait;
        readWall();
    }
    tellReadFailure();
}

void DecoderConfigWidget::tellReadFailure()
{
    const QString failure = m_readFailure;
    m_readFailure.clear();
    if (!failure.isEmpty())
        DecoderItems::showFailureBox(failure);
}

// True only when the sources, every layout and the view mode were all read; m_readFailure then
// holds the first failure for tellReadFailure to show.
bool DecoderConfigWidget::readWall()
{
    m_readFailure.clear();
    // Nothing of another box outlives this read. What this box showed stays
    // until the read succeeds: a read that fails takes nothing away.
    if (!m_shownBox || m_shownBox.data() != m_box.link())
        clearBoxData();
    // Every request of the refresh goes to the box and channel it began
    // for; once the page has moved on, the rest is not asked and nothing
    // that came back is shown. A refresh begun earlier is over as well.
    m_box.invalidate();
    // The ticket is taken after the invalidate above, so any older refresh no longer holds and
    // stops at its next check.
    const DecoderBoxBinding::Ticket ticket = m_box.ticket();
    QByteArray reply;
    int code = DecoderItems::sendRequest(ticket.link, ZemMsg::OpGet, ZemMsg::SubVideoSourceGroups,
                                         QByteArray(), &reply);
    // With no link the request is still made and its code reported below; with a link, a binding
    // that moved on ends the refresh without a message.
    if (ticket.link && !m_box.holds(ticket))
        return false;
    if (code != ZemMsg::ResultOk) {
        m_readFailure = DecoderItems::failureText(code);
        return false;
    }
    VideoSourceGroupManage groups;
    if (!DecoderItems::fromBytes(&groups, reply)) {
        // No list at all, not an empty one: told, and the refresh ends as
        // on a failed request.
        m_readFailure = tr("读取视频源配置失败：设备返回的数据无法解析！");
        return false;
    }
    fillSourceTree(groups);
    // Set only after the tree is filled, so a failed source read leaves m_shownBox naming the box
    // whose data is still shown.
    m_shownBox = ticket.link;

    // One box per refresh tells what could not be read: the first failure.
    QString failure;
    QList<Decoder> layouts;
    QList<bool> read;
    // readLayouts returns false only when the binding moved on; a mode that could not be read
    // keeps its earlier layout and records false instead.
    if (!readLayouts(ticket, &layouts, &read, &failure))
        return false;
    m_decoders = layouts;
    m_layoutRead = read;

    reply.clear();
    code = DecoderItems::sendRequest(ticket.link, ZemMsg::OpGet, ZemMsg::SubViewMode,
                                     ZemMsg::viewModeRequestBody(ticket.port & 1), &reply);
    // Checked before the reply is used, since the box and port may have changed while the request
    // ran.
    if (!m_box.holds(ticket))
        return false;
    DecoderApply apply;
    if (code != ZemMsg::ResultOk || !DecoderItems::fromBytes(&apply, reply)) {
        // Not "no mode" (which would read as 单画面): the buttons stay as
        // they are, and applying waits for a read that succeeds.
        qCWarning(lcDecoderPages) << "view mode of" << ticket.link->deviceAddress()
                                  << "not read, code" << code << "," << reply.size() << "bytes";
        m_viewModeRead = false;
        // The first failure of the refresh wins; a failed view mode is only reported when every
        // layout was read.
        if (failure.isEmpty())
            failure =
                code != ZemMsg::ResultOk ? DecoderItems::failureText(code) : unreadableLayoutText();
    } else {
        m_apply = apply;
        m_viewModeRead = true;
        // A mode the console does not know leaves the buttons as they are.
        if (QAbstractButton *button = m_viewModeGroup->button(m_apply.viewmode()))
            button->setChecked(true);
    }
    // The tiles show what was just read for the mode checked, whether the
    // box named it or the operator had picked it: a store then sends the
    // box's own layout back, not the picture of an earlier read.
    refreshVideoWall(m_viewModeGroup->checkedId());
    // Kept for tellReadFailure; an empty text means the whole refresh succeeded.
    m_readFailure = failure;
    return failure.isEmpty();
}

QString DecoderConfigWidget::unreadableLayoutText()
{
    return tr("读取画面布局失败：设备返回的数据无法解析！");
}

bool DecoderConfigWidget::readLayouts(const DecoderBoxBinding::Ticket &ticket,
                                      QList<Decoder> *layouts, QList<bool> *read, QString *failure)
{
    // One request per mode, appended in mode order, so layouts and read stay index for index with
    // m_decoders.
    for (int mode = 0; mode < ViewModeCount; ++mode) {
        QByteArray reply;
        const int code =
            DecoderItems::sendRequest(ticket.link, ZemMsg::OpGet, ZemMsg::SubLayout,
                                      ZemMsg::layoutRequestBody(ticket.port & 1, mode), &reply);
        // Stops at the first reply that comes after the tab moved on; the partial lists are then
        // thrown away by the caller.
        if (!m_box.holds(ticket))
            return false;
        Decoder layout;
        bool ok = code == ZemMsg::ResultOk && DecoderItems::fromBytes(&layout, reply);
        if (!ok && failure->isEmpty()) {
            // No answer, the box's failure code or an answer that cannot be
            // read: none of them says the box holds no layout.
            *failure = code == ZemMsg::ResultOk
                           ? unreadableLayoutText()
                           : DecoderItems::failureText(code, tr("读取画面布局失败，错误码%1"),
                                                       tr("读取画面布局失败：%1（错误码%2）"));
        }
        if (!ok) {
            qCWarning(lcDecoderPages) << "layout of mode" << mode << "of"
                                      << ticket.link->deviceAddress() << "not read, code" << code;
            // What the page showed of it before, if anything, stays.
            layout = storedLayout(mode);
        }
        layouts->append(layout);
        read->append(ok);
    }
    return true;
}

void DecoderConfigWidget::onChangedView(int id, bool)
{
    // The flag is not used: the grid and wall follow the id given.
    const QSize grid = gridOf(id);
    m_rows = grid.height();
    m_cols = grid.width();
    refreshVideoWall(id);
}

void DecoderConfigWidget::refreshVideoWall(int mode)
{
    // Returns without touching the cells when this mode has no stored layout, such as before the
    // first read.
    if (mode < 0 || mode >= m_decoders.size())
        return;
    const Decoder layout = m_decoders.at(mode);
    for (ScreenIpWidget *cell : qAsConst(m_cells)) {
        // An empty QByteArray marks a cell without a source; saving turns it into an empty source.
        cell->setProperty(kSourceProperty, QByteArray());
        cell->hide();
        m_wallLayout->removeWidget(cell);
    }
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < m_cols; ++c) {
            // Cells fill row by row: in mode 2 (2 by 2), row 1 column 0 is cell 2. Cells past the
            // layout's source count show no source.
            const int k = r * m_cols + c;
            // Guards a grid larger than CellCount; such positions stay empty.
            if (k >= m_cells.size())
                continue;
            ScreenIpWidget *cell = m_cells.at(k);
            if (k < layout.videosources_size())
                cell->setProperty(kSourceProperty,
                                  DecoderItems::toBytes(layout.videosources(k)));
            m_wallLayout->addWidget(cell, r, c);
            cell->show();
            cell->update();
        }
    }
}

bool DecoderConfigWidget::checkedModeOrSay()
{
    const int mode = m_viewModeGroup->checkedId();
    // Only ids 0 to 3 count; -1 means no button is checked.
    if (mode >= 0 && mode < ViewModeCount)
        return true;
    showMessageBoxError(tr("请选择画面模式！"));
    return false;
}

void DecoderConfigWidget::on_pushButtonOk_clicked()
{
    if (!checkedModeOrSay())
        return;
    // Saving an unread mode would overwrite what the box holds with a picture the page never had.
    if (layoutUnread(m_viewModeGroup->checkedId())) {
        // The box holds a layout for this mode that the page never saw.
        showMessageBoxError(tr("未能读取该画面模式的布局，请先更新配置！"));
        return;
    }
    Decoder layout;
    layout.set_portindex(channel());
    layout.set_viewmode(m_viewModeGroup->checkedId());
    // Cells past the shown grid are not sent: with 2 by 1 only cells 0 and 1 go.
    const int shown = m_rows * m_cols;
    for (int k = 0; k < m_cells.size() && k < shown; ++k)
        *layout.add_videosources() =
            DecoderItems::sourceFromBytes(m_cells.at(k)->property(kSourceProperty).toByteArray());

    // Only the request runs under the mask: its box comes after it.
    int code;
    {
        WaitGuard wait;
        const DecoderBoxBinding::Ticket ticket = m_box.ticket();
        code = DecoderItems::sendRequest(ticket.link, ZemMsg::OpSet, ZemMsg::SubLayout,
                                         DecoderItems::toBytes(layout));
        // The layouts kept are those of the box and channel shown now.
        if (code == ZemMsg::ResultOk && m_box.holds(ticket) && layout.viewmode() >= 0 &&
            layout.viewmode() < m_decoders.size())
            m_decoders[layout.viewmode()] = layout;
    }
    if (code == ZemMsg::ResultOk)
        DecoderItems::showInfoBox(tr("保存成功！"));
    else
        DecoderItems::showFailureBox(DecoderItems::failureText(code));
}

void DecoderConfigWidget::onUseView()
{
    if (!checkedModeOrSay())
        return;
    // Applying without a read would send defaults in m_apply for every field the box reported, not
    // just the mode.
    if (viewModeUnread()) {
        showMessageBoxError(tr("未能读取设备当前的画面模式，请先更新配置！"));
        return;
    }
    // The channel this page shows, whatever the last reply said.
    m_apply.set_index(channel());
    m_apply.set_viewmode(m_viewModeGroup->checkedId());
    int code;
    {
        WaitGuard wait;
        code = DecoderItems::sendRequest(m_box.link(), ZemMsg::OpSet, ZemMsg::SubViewMode,
                                         DecoderItems::toBytes(m_apply));
    }
    if (code == ZemMsg::ResultOk)
        DecoderItems::showInfoBox(tr("更新成功！"));
    else
        DecoderItems::showFailureBox(DecoderItems::failureText(code));
}

void DecoderConfigWidget::onScreenWidget_dropped() {}

void DecoderConfigWidget::onCloudPress(fCloudButton::ButtonType type)
{
    sendPtzCommand(pressAction(type));
}

void DecoderConfigWidget::onCloudRelease(fCloudButton::ButtonType)
{
    // Letting go of any part of the pad sends the stop action.
    sendPtzCommand(PanTiltStop);
}

void DecoderConfigWidget::sendPtzCommand(int action)
{
    QTreeWidgetItem *item = ui->DecoderTree->currentItem();
    // Without a current item there is nothing to aim at, so no command is sent; only the source
    // bytes stored on the item go out.
    if (!item || !item->data(0, DecoderItems::KindRole).toBool())
        return;
    const QByteArray body = item->data(0, DecoderItems::SourceRole).toByteArray();
    const int code = DecoderItems::sendRequest(m_box.link(), ZemMsg::OpControl, action, body);
    // Success is silent, so a held pad does not open a box on every press.
    if (code != ZemMsg::ResultOk)
        DecoderItems::showFailureBox(DecoderItems::failureText(code));
}
