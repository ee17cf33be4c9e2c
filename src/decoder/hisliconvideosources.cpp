#include "hisliconvideosources.h"

#include "decoderitems.h"
#include "devicetohisilicon.h"
#include "finputdialog.h"
#include "ftitlebar.h"
#include "hisliconconfigdialog.h"
#include "kitmessagebox.h"
#include "videosourceconfigdialog.h"
#include "waitguard.h"
#include "writeleftovers.h"
#include "zemmsghead.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace com::zem::protobuf;

namespace {
bool isSourceItem(const QTreeWidgetItem *item)
{
    return item && item->data(DecoderItems::ColName, DecoderItems::KindRole).toInt() ==
                       DecoderItems::SourceItem;
}
} // namespace

HisliconVideoSources::HisliconVideoSources(QWidget *parent) : QWidget(parent)
{
    m_sourceTree = new QTreeWidget(this);
    m_sourceTree->setObjectName(QStringLiteral("VideoSourceTree"));
    DecoderItems::markSourceTree(m_sourceTree);
    m_sourceTree->setColumnCount(DecoderItems::ColumnCount);
    m_sourceTree->setHeaderLabels({tr("显示名称"), tr("设备类型"), tr("设备IP"), tr("用户名"),
                                   tr("通道号"), tr("媒体端口"), tr("连接状态")});
    m_sourceTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_sourceTree->header()->setDefaultAlignment(Qt::AlignCenter);
    m_sourceTree->header()->setSectionResizeMode(QHeaderView::Stretch);

    QPushButton *addGroup = DecoderItems::panelButton(tr("添加分组"), this, "AddGroupButton");
    QPushButton *addSource = DecoderItems::panelButton(tr("添加视频源"), this, "AddSourceButton");
    QPushButton *remove = DecoderItems::panelButton(tr("删除"), this, "DeleteSourceButton");
    QPushButton *restore = DecoderItems::panelButton(tr("导入"), this, "ImportSourcesButton");
    QPushButton *backup = DecoderItems::panelButton(tr("导出"), this, "ExportSourcesButton");
    QPushButton *update = DecoderItems::panelButton(tr("更新配置"), this, "SourcesUpdateButton");
    QPushButton *save = DecoderItems::panelButton(tr("保存配置"), this, "SourcesSaveButton");

    auto *top = new QHBoxLayout;
    for (QPushButton *b : {addGroup, addSource, remove, restore, backup})
        top->addWidget(b);
    top->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(update);
    bottom->addWidget(save);
    bottom->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_sourceTree, 1);
    layout->addLayout(bottom);

    connect(addGroup, &QPushButton::clicked, this, &HisliconVideoSources::onAddGroup);
    connect(addSource, &QPushButton::clicked, this, &HisliconVideoSources::onAddVideoSource);
    connect(remove, &QPushButton::clicked, this, &HisliconVideoSources::onDelVideoSource);
    connect(restore, &QPushButton::clicked, this, &HisliconVideoSources::onPushVideoSourceConfig);
    connect(backup, &QPushButton::clicked, this, &HisliconVideoSources::onPopVideoSourceConfig);
    connect(update, &QPushButton::clicked, this, &HisliconVideoSources::onVideoManageUpdate);
    connect(save, &QPushButton::clicked, this, &HisliconVideoSources::onVideoManageSave);
    connect(m_sourceTree, &QTreeWidget::itemDoubleClicked, this, &HisliconVideoSources::openEdit);
}

void HisliconVideoSources::onVideoManageUpdate()
{
    {
        WaitGuard wait;
        readSources();
    }
    tellReadFailure();
}

bool HisliconVideoSources::readSources()
{
    if (!m_box.link())
        return false;
    const DecoderBoxBinding::Ticket ticket = m_box.ticket();
    QByteArray reply;
    const int code = DecoderItems::sendRequest(ticket.link, ZemMsg::OpGet,
                                               ZemMsg::SubVideoSourceGroups, QByteArray(), &reply);
    // The cameras of a box the tab no longer shows are dropped.
    if (!m_box.holds(ticket))
        return false;
    if (code != ZemMsg::ResultOk) {
        // The box said nothing new: the trees keep this box's list as last
        // read (another box's never reaches here: switching boxes clears).
        qCWarning(lcDecoderPages) << "camera list of" << ticket.link->deviceAddress()
                                  << "not read, code" << code;
        m_readCode = code;
        return false;
    }
    VideoSourceGroupManage groups;
    if (!DecoderItems::fromBytes(&groups, reply)) {
        // An answer that cannot be read is no list at all, least of all an
        // empty one: the tree (and what may be done with it) stays as it
        // was, and nothing goes to the box or a backup until a read succeeds.
        qCWarning(lcDecoderPages) << "camera list of" << ticket.link->deviceAddress()
                                  << "does not parse:" << reply.size() << "bytes";
        m_sourcesRead = false;
        m_readCode = DecoderItems::UnreadableAnswer;
        return false;
    }
    DecoderItems::fillTree(m_sourceTree, groups, &m_channels);
    m_sourceTree->expandAll();
    m_sourcesRead = true;
    m_readCode = ZemMsg::ResultOk;
    emit wallSourcesChanged(groups);
    emit groupsRead(groups);
    return true;
}

void HisliconVideoSources::tellReadFailure()
{
    const int code = m_readCode;
    if (code == ZemMsg::ResultOk)
        return;
    m_readCode = ZemMsg::ResultOk;
    DecoderItems::showFailureBox(DecoderItems::readFailureText(
        code, tr("读取视频源配置失败：设备返回的数据无法解析！"),
        tr("读取视频源配置失败，错误码%1"), tr("读取视频源配置失败：%1（错误码%2）")));
}

void HisliconVideoSources::onVideoManageSave()
{
    // Whatever went wrong is told once the mask is down: a box under it
    // leaves the window looking frozen.
    QString failure;
    {
        WaitGuard wait;
        if (m_box.link() && !m_sourcesRead) {
            // The tree does not hold this box's list: saving it would replace
            // the box's cameras with whatever it shows.
            failure = tr("请先读取视频源配置！");
        } else {
            const VideoSourceGroupManage groups = DecoderItems::groupsFromTree(m_sourceTree);
            if (!DecoderItems::fitsOneRequest(groups)) {
                failure = tooLargeText();
            } else {
                const int code = DecoderItems::sendRequest(m_box.link(), ZemMsg::OpSet,
                                                           ZemMsg::SubVideoSourceGroups,
                                                           DecoderItems::toBytes(groups));
                if (code != ZemMsg::ResultOk)
                    failure = DecoderItems::failureText(code);
                else
                    readSources();
            }
        }
    }
    if (!failure.isEmpty())
        DecoderItems::showFailureBox(failure);
    tellReadFailure();
}

QString HisliconVideoSources::tooLargeText()
{
    return tr("视频源列表超出设备可接收的大小，请删减视频源或缩短码流地址！");
}

bool HisliconVideoSources::treeFitsOneRequest() const
{
    return DecoderItems::fitsOneRequest(DecoderItems::groupsFromTree(m_sourceTree));
}

void HisliconVideoSources::onAddGroup()
{
    FInputDialog input(this);
    input.getTitleBar()->setTitleText(tr("添加分组"));
    input.setWindowTitle(tr("添加分组"));
    input.setLabelText(tr("请输入分组名："));
    input.setText(QStringLiteral("group"));
    if (input.exec() != QDialog::Accepted)
        return;
    const QString name = input.getText().trimmed();
    if (name.isEmpty()) {
        QMessageBox::warning(this, QString(), tr("名称不能为空！"), QMessageBox::Ok);
        return;
    }
    if (!DecoderItems::nameFits(name)) {
        QMessageBox::warning(this, QString(), tr("名称超出最大长度！"), QMessageBox::Ok);
        return;
    }
    if (DecoderItems::hasControl(name)) {
        QMessageBox::warning(this, QString(), tr("名称不能包含控制字符！"), QMessageBox::Ok);
        return;
    }
    QTreeWidgetItem *item = DecoderItems::newGroupItem(name);
    m_sourceTree->addTopLevelItem(item);
    if (!treeFitsOneRequest()) {
        delete item;
        showMessageBoxError(tooLargeText());
        return;
    }
    m_sourceTree->setCurrentItem(item);
}

void HisliconVideoSources::onAddVideoSource()
{
    VideoSourceConfigDialog dialog(this);
    dialog.setDevice(m_box.link());
    dialog.setChannel(DecoderItems::nextChannel(m_channels));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const VideoSource source = dialog.videoSource();
    auto *item = new QTreeWidgetItem;
    DecoderItems::fillSourceItem(item, source, false);

    QTreeWidgetItem *current = m_sourceTree->currentItem();
    QTreeWidgetItem *parent = nullptr;
    if (current)
        parent = isSourceItem(current) ? current->parent() : current;
    if (parent)
        parent->addChild(item);
    else
        m_sourceTree->addTopLevelItem(item);
    if (!treeFitsOneRequest()) {
        // The box could never be given the list with this camera in it.
        delete item;
        showMessageBoxError(tooLargeText());
        return;
    }
    if (parent)
        parent->setExpanded(true);
    m_channels.append(source.channel());
    m_sourceTree->setCurrentItem(item);
}

void HisliconVideoSources::openEdit(QTreeWidgetItem *item, int)
{
    if (!item)
        return;
    if (isSourceItem(item)) {
        VideoSourceConfigDialog dialog(this);
        dialog.setTitle(tr("视频源修改"));
        dialog.setDevice(m_box.link());
        dialog.setVideoSource(DecoderItems::sourceFromBytes(
            item->data(DecoderItems::ColName, DecoderItems::SourceRole).toByteArray()));
        if (dialog.exec() != QDialog::Accepted)
            return;
        const QByteArray before =
            item->data(DecoderItems::ColName, DecoderItems::SourceRole).toByteArray();
        DecoderItems::fillSourceItem(item, dialog.videoSource(), false);
        if (!treeFitsOneRequest()) {
            DecoderItems::fillSourceItem(item, DecoderItems::sourceFromBytes(before), false);
            showMessageBoxError(tooLargeText());
        }
        return;
    }
    FInputDialog input(this);
    input.getTitleBar()->setTitleText(tr("分组命名"));
    input.setWindowTitle(tr("分组命名"));
    input.setText(item->text(DecoderItems::ColName));
    if (input.exec() != QDialog::Accepted)
        return;
    const QString name = input.getText();
    if (name.isEmpty()) {
        // A group without a name would come back as loose cameras.
        showMessageBoxError(tr("名称不能为空！"));
        return;
    }
    // Measured in the bytes the name goes to the box in: those it came in
    // while it is left as it was (a name in GBK), else its UTF-8, as the
    // camera dialog measures a camera's name.
    const std::string bytes = DecoderItems::nameBytes(
        name,
        item->data(DecoderItems::ColName, DecoderItems::GroupNameRole).toByteArray().toStdString());
    if (bytes.size() > size_t(DecoderItems::MaxNameBytes)) {
        showMessageBoxError(tr("名称超出最大长度"));
        return;
    }
    if (DecoderItems::hasControl(name)) {
        showMessageBoxError(tr("名称不能包含控制字符！"));
        return;
    }
    const QString before = item->text(DecoderItems::ColName);
    item->setText(DecoderItems::ColName, name);
    if (!treeFitsOneRequest()) {
        item->setText(DecoderItems::ColName, before);
        showMessageBoxError(tooLargeText());
    }
}

void HisliconVideoSources::onDelVideoSource()
{
    QTreeWidgetItem *item = m_sourceTree->currentItem();
    if (!item) {
        showMessageBoxError(tr("请选择要删除的项！"));
        return;
    }
    m_channels.removeOne(item->text(DecoderItems::ColChannel).toInt());
    delete item;
}

void HisliconVideoSources::onPopVideoSourceConfig()
{
    // A backup holds what a box reported: an empty tree after a failed read
    // (or a list that belongs to no box) would replace a good backup.
    if (!m_sourcesRead) {
        showMessageBoxError(tr("请先读取视频源配置！"));
        return;
    }
    const VideoSourceGroupManage groups = DecoderItems::groupsFromTree(m_sourceTree);
    if (groups.videosourcegroups_size() == 0) {
        // An empty backup could not be restored anyway.
        showMessageBoxError(tr("没有可导出的视频源！"));
        return;
    }
    const QString path =
        HisliconConfigDialog::chooseFile(this, true, tr("导出"), tr("备份文件(*.dat)"));
    if (path.isEmpty())
        return;
    switch (writeBackup(path, DecoderItems::toBytes(groups))) {
    case BackupWrite::Ok:
        break;
    case BackupWrite::OpenFailed:
        showMessageBoxError(tr("打开文件错误！"));
        break;
    case BackupWrite::WriteFailed:
        showMessageBoxError(tr("备份文件写入失败，原文件未改动！"));
        break;
    }
}

HisliconVideoSources::BackupWrite HisliconVideoSources::writeBackup(const QString &path,
                                                                    const QByteArray &bytes)
{
    // What an earlier export to this file that was killed left beside it.
    const QStringList leftovers = VortanHelper::clearWriteLeftovers(path);
    if (!leftovers.isEmpty())
        qCInfo(lcDecoderPages) << "removed what an interrupted export left:" << leftovers;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcDecoderPages) << "backup cannot be opened:" << path << file.errorString();
        return BackupWrite::OpenFailed;
    }
    // Camera passwords are in it: owner only, whatever the old file allowed.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Written and flushed before the commit: a failure while the buffer goes
    // out (a full disk) is seen here, and the old file stays as it was.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        qCWarning(lcDecoderPages) << "backup write failed:" << path << file.errorString();
        file.cancelWriting();
        return BackupWrite::WriteFailed;
    }
    if (!file.commit()) {
        qCWarning(lcDecoderPages) << "backup commit failed:" << path << file.errorString();
        return BackupWrite::WriteFailed;
    }
    return BackupWrite::Ok;
}

void HisliconVideoSources::onPushVideoSourceConfig()
{
    const QString path =
        HisliconConfigDialog::chooseFile(this, false, tr("导入"), tr("备份文件(*.dat)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showMessageBoxError(tr("打开文件错误！"));
        return;
    }
    VideoSourceGroupManage groups;
    const bool parsed = DecoderItems::fromBytes(&groups, file.readAll());
    file.close();
    // A file that is not a backup (or an empty one, which would erase the
    // box's cameras at the next save, or one holding a camera the
    // video-source dialog would refuse) leaves the tree as it was; the entry
    // at fault is named, so that it can be found among many.
    if (!parsed) {
        showMessageBoxError(tr("备份文件格式错误！"));
        return;
    }
    const QString fault = DecoderItems::backupFault(groups);
    if (!fault.isEmpty()) {
        showMessageBoxError(tr("备份文件格式错误！%1").arg(fault));
        return;
    }
    if (!DecoderItems::fitsOneRequest(groups)) {
        // Shown, it could never be saved to the box.
        showMessageBoxError(tooLargeText());
        return;
    }
    DecoderItems::fillTree(m_sourceTree, groups, &m_channels);
    m_sourceTree->expandAll();
}

void HisliconVideoSources::setDevice(DeviceToHisilicon *link)
{
    m_box.setLink(link);
}

void HisliconVideoSources::clear()
{
    m_box.invalidate();
    m_sourceTree->clear();
    m_channels.clear();
    m_sourcesRead = false;
    m_readCode = ZemMsg::ResultOk;
}
