#include "decoderitems.h"

#include "LogProto.pb.h"
#include "devicetohisilicon.h"

#include <QBrush>
#include <QColor>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>

Q_LOGGING_CATEGORY(lcDecoderPages, "orvix.decoder.pages")

using namespace com::zem::protobuf;

namespace DecoderItems {

QByteArray toBytes(const google::protobuf::MessageLite &message)
{
    QByteArray bytes(int(message.ByteSizeLong()), Qt::Uninitialized);
    if (!bytes.isEmpty())
        message.SerializeToArray(bytes.data(), bytes.size());
    return bytes;
}

bool fromBytes(google::protobuf::MessageLite *message, const QByteArray &bytes)
{
    return message->ParseFromArray(bytes.constData(), bytes.size());
}

VideoSource sourceFromBytes(const QByteArray &bytes)
{
    VideoSource source;
    if (!fromBytes(&source, bytes))
        source.Clear();
    return source;
}

int sendRequest(DeviceToHisilicon *link, int op, int sub, const QByteArray &body,
                QByteArray *replyBody)
{
    // A body too long for the 16-bit length field keeps a mismatching length,
    // which the link refuses (27) before writing anything.
    const _ZEM_MSG_HEAD_T head = ZemMsg::makeRequestHead(quint8(op), quint8(sub),
                                                         quint16(body.size()));
    return DeviceToHisilicon::sendData(link, head, body, nullptr, replyBody);
}

QString deviceTypeName(int type)
{
    if (!VideoSource_E_DeviceType_IsValid(type))
        return QString();
    return QString::fromStdString(VideoSource_E_DeviceType_Name(VideoSource_E_DeviceType(type)));
}

QString logTypeName(int type)
{
    if (!Log_E_LogType_IsValid(type))
        return QString();
    return QString::fromStdString(Log_E_LogType_Name(Log_E_LogType(type)));
}

QStringList deviceTypeNames()
{
    QStringList names;
    for (int t = VideoSource_E_DeviceType_E_DeviceType_MIN;
         t <= VideoSource_E_DeviceType_E_DeviceType_MAX; ++t)
        names << deviceTypeName(t);
    return names;
}

void fillSourceItem(QTreeWidgetItem *item, const VideoSource &source, bool showState)
{
    item->setText(ColName, fromUtf8(source.name()));
    item->setText(ColType, deviceTypeName(source.type()));
    item->setText(ColAddr, fromUtf8(source.addr()));
    item->setText(ColUser, fromUtf8(source.username()));
    item->setText(ColChannel, QString::number(source.channel()));
    item->setText(ColMediaPort, QString::number(source.mediaport()));
    if (showState) {
        const bool saved = source.saveissuccess() != 0;
        item->setText(ColState, saved ? QObject::tr("已连接") : QObject::tr("未连接"));
        item->setBackground(ColState, saved ? QBrush(QColor(Qt::green)) : QBrush(QColor(Qt::red)));
    }
    for (int c = 0; c < ColumnCount; ++c)
        item->setTextAlignment(c, Qt::AlignCenter);
    item->setData(ColName, KindRole, int(SourceItem));
    item->setData(ColName, SourceRole, toBytes(source));
}

QTreeWidgetItem *newGroupItem(const QString &name)
{
    auto *item = new QTreeWidgetItem;
    item->setText(ColName, name);
    item->setData(ColName, KindRole, int(GroupItem));
    return item;
}

namespace {
void appendSource(VideoSourceGroup *group, const QTreeWidgetItem *item)
{
    *group->add_videosources() = sourceFromBytes(item->data(ColName, SourceRole).toByteArray());
}
} // namespace

VideoSourceGroupManage groupsFromTree(const QTreeWidget *tree)
{
    VideoSourceGroupManage groups;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *top = tree->topLevelItem(i);
        VideoSourceGroup *group = groups.add_videosourcegroups();
        if (top->data(ColName, KindRole).toInt() == SourceItem)
            appendSource(group, top);
        else
            group->set_groupname(toUtf8(top->text(ColName)));
        for (int c = 0; c < top->childCount(); ++c)
            appendSource(group, top->child(c));
    }
    return groups;
}

void fillTree(QTreeWidget *tree, const VideoSourceGroupManage &groups, QList<int> *channels)
{
    tree->clear();
    channels->clear();
    for (const VideoSourceGroup &group : groups.videosourcegroups()) {
        QTreeWidgetItem *groupItem = nullptr;
        if (!group.groupname().empty()) {
            groupItem = newGroupItem(fromUtf8(group.groupname()));
            tree->addTopLevelItem(groupItem);
            tree->setCurrentItem(groupItem);
        }
        for (const VideoSource &source : group.videosources()) {
            auto *item = new QTreeWidgetItem;
            fillSourceItem(item, source, true);
            if (groupItem)
                groupItem->addChild(item);
            else
                tree->addTopLevelItem(item);
            tree->setCurrentItem(item);
            channels->append(source.channel());
        }
    }
}

int nextChannel(const QList<int> &channels)
{
    if (channels.isEmpty())
        return 1;
    return *std::max_element(channels.begin(), channels.end()) + 1;
}

} // namespace DecoderItems
