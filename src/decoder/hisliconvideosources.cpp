// The video-source tab of HisliconConfigDialog: the box's camera groups as a
// two-level tree, edited here, written back to the box, backed up to and
// restored from a file.

#include "decoderconfigwidget.h"
#include "devicetohisilicon.h"
#include "finputdialog.h"
#include "ftitlebar.h"
#include "hisliconconfigdialog.h"
#include "kitmessagebox.h"
#include "videosourceconfigdialog.h"
#include "waitguard.h"
#include "zemmsghead.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace com::zem::protobuf;

namespace {
QPushButton *tabButton(const QString &text, QWidget *parent, const char *objectName)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(objectName));
    b->setProperty("Type", QStringLiteral("DecoderButton"));
    return b;
}

HisliconConfigDialog::FileChooser &fileChooser()
{
    static HisliconConfigDialog::FileChooser chooser;
    return chooser;
}

bool isSourceItem(const QTreeWidgetItem *item)
{
    return item && item->data(DecoderItems::ColName, DecoderItems::KindRole).toInt() ==
                       DecoderItems::SourceItem;
}
} // namespace

void HisliconConfigDialog::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

QString HisliconConfigDialog::chooseFile(QWidget *parent, bool save, const QString &title,
                                         const QString &filter)
{
    if (fileChooser())
        return fileChooser()(parent, save, title, filter);
    return save ? QFileDialog::getSaveFileName(parent, title, QString(), filter)
                : QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QWidget *HisliconConfigDialog::buildSourcesTab()
{
    auto *tab = new QWidget;
    m_sourceTree = new QTreeWidget(tab);
    m_sourceTree->setObjectName(QStringLiteral("VideoSourceTree"));
    DecoderItems::markSourceTree(m_sourceTree);
    m_sourceTree->setColumnCount(DecoderItems::ColumnCount);
    m_sourceTree->setHeaderLabels({tr("显示名称"), tr("设备类型"), tr("设备IP"), tr("用户名"),
                                   tr("通道号"), tr("媒体端口"), tr("连接状态")});
    m_sourceTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_sourceTree->header()->setDefaultAlignment(Qt::AlignCenter);
    m_sourceTree->header()->setSectionResizeMode(QHeaderView::Stretch);

    QPushButton *addGroup = tabButton(tr("添加分组"), tab, "AddGroupButton");
    QPushButton *addSource = tabButton(tr("添加视频源"), tab, "AddSourceButton");
    QPushButton *remove = tabButton(tr("删除"), tab, "DeleteSourceButton");
    QPushButton *restore = tabButton(tr("导入"), tab, "ImportSourcesButton");
    QPushButton *backup = tabButton(tr("导出"), tab, "ExportSourcesButton");
    QPushButton *update = tabButton(tr("更新配置"), tab, "SourcesUpdateButton");
    QPushButton *save = tabButton(tr("保存配置"), tab, "SourcesSaveButton");

    auto *top = new QHBoxLayout;
    for (QPushButton *b : {addGroup, addSource, remove, restore, backup})
        top->addWidget(b);
    top->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(update);
    bottom->addWidget(save);
    bottom->addStretch();
    auto *layout = new QVBoxLayout(tab);
    layout->addLayout(top);
    layout->addWidget(m_sourceTree, 1);
    layout->addLayout(bottom);

    connect(addGroup, &QPushButton::clicked, this, &HisliconConfigDialog::onAddGroup);
    connect(addSource, &QPushButton::clicked, this, &HisliconConfigDialog::onAddVideoSource);
    connect(remove, &QPushButton::clicked, this, &HisliconConfigDialog::onDelVideoSource);
    connect(restore, &QPushButton::clicked, this, &HisliconConfigDialog::onPushVideoSourceConfig);
    connect(backup, &QPushButton::clicked, this, &HisliconConfigDialog::onPopVideoSourceConfig);
    connect(update, &QPushButton::clicked, this, &HisliconConfigDialog::onVideoManageUpdate);
    connect(save, &QPushButton::clicked, this, &HisliconConfigDialog::onVideoManageSave);
    connect(m_sourceTree, &QTreeWidget::itemDoubleClicked, this, &HisliconConfigDialog::openEdit);
    return tab;
}

void HisliconConfigDialog::onVideoManageUpdate()
{
    WaitGuard wait;
    if (!m_link)
        return;
    // What the trees showed belongs to the last read; a failed read must not
    // leave it to be saved as this box's list.
    m_sourceTree->clear();
    m_channels.clear();
    m_sourcesRead = false;
    m_decoderWidget->fillSourceTree(VideoSourceGroupManage());
    QByteArray reply;
    const int code = DecoderItems::sendRequest(m_link, ZemMsg::OpGet,
                                               ZemMsg::SubVideoSourceGroups, QByteArray(), &reply);
    if (code != ZemMsg::ResultOk)
        return;
    VideoSourceGroupManage groups;
    if (!DecoderItems::fromBytes(&groups, reply))
        groups.Clear();
    DecoderItems::fillTree(m_sourceTree, groups, &m_channels);
    m_sourceTree->expandAll();
    m_sourcesRead = true;
    m_decoderWidget->fillSourceTree(groups);
    emit refreshIpVideoSourceSignal(groups, m_deviceIp);
}

void HisliconConfigDialog::onVideoManageSave()
{
    WaitGuard wait;
    if (m_link && !m_sourcesRead) {
        // The tree does not hold this box's list: saving it would replace
        // the box's cameras with whatever it shows.
        showMessageBoxError(tr("请先读取视频源配置！"));
        return;
    }
    const VideoSourceGroupManage groups = DecoderItems::groupsFromTree(m_sourceTree);
    const int code = DecoderItems::sendRequest(m_link, ZemMsg::OpSet, ZemMsg::SubVideoSourceGroups,
                                               DecoderItems::toBytes(groups));
    if (code != ZemMsg::ResultOk) {
        showMessageBoxError(tr("失败，错误码%1").arg(code));
        return;
    }
    onVideoManageUpdate();
}

void HisliconConfigDialog::onAddGroup()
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
    QTreeWidgetItem *item = DecoderItems::newGroupItem(name);
    m_sourceTree->addTopLevelItem(item);
    m_sourceTree->setCurrentItem(item);
}

void HisliconConfigDialog::onAddVideoSource()
{
    VideoSourceConfigDialog dialog(this);
    dialog.setDevice(m_link);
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
    if (parent) {
        parent->addChild(item);
        parent->setExpanded(true);
    } else {
        m_sourceTree->addTopLevelItem(item);
    }
    m_channels.append(source.channel());
    m_sourceTree->setCurrentItem(item);
}

void HisliconConfigDialog::openEdit(QTreeWidgetItem *item, int)
{
    if (!item)
        return;
    if (isSourceItem(item)) {
        VideoSourceConfigDialog dialog(this);
        dialog.setTitle(tr("视频源修改"));
        dialog.setDevice(m_link);
        dialog.setVideoSource(DecoderItems::sourceFromBytes(
            item->data(DecoderItems::ColName, DecoderItems::SourceRole).toByteArray()));
        if (dialog.exec() == QDialog::Accepted)
            DecoderItems::fillSourceItem(item, dialog.videoSource(), false);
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
    if (!DecoderItems::nameFits(name)) {
        showMessageBoxError(tr("名称超出最大长度"));
        return;
    }
    item->setText(DecoderItems::ColName, name);
}

void HisliconConfigDialog::onDelVideoSource()
{
    QTreeWidgetItem *item = m_sourceTree->currentItem();
    if (!item) {
        showMessageBoxError(tr("请选择要删除的项！"));
        return;
    }
    m_channels.removeOne(item->text(DecoderItems::ColChannel).toInt());
    delete item;
}

void HisliconConfigDialog::onPopVideoSourceConfig()
{
    const QString path =
        chooseFile(this, true, tr("导出"), tr("备份文件(*.dat)"));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        showMessageBoxError(tr("打开文件错误！"));
        return;
    }
    file.write(DecoderItems::toBytes(DecoderItems::groupsFromTree(m_sourceTree)));
    if (!file.commit())
        showMessageBoxError(tr("打开文件错误！"));
}

void HisliconConfigDialog::onPushVideoSourceConfig()
{
    const QString path =
        chooseFile(this, false, tr("导入"), tr("备份文件(*.dat)"));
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
    if (!parsed || !DecoderItems::isValidBackup(groups)) {
        // A file that is not a backup (or an empty one, which would erase
        // the box's cameras at the next save) leaves the tree as it was.
        showMessageBoxError(tr("备份文件格式错误！"));
        return;
    }
    DecoderItems::fillTree(m_sourceTree, groups, &m_channels);
    m_sourceTree->expandAll();
}
