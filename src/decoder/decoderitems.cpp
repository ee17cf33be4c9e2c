/*
 * Helpers the decoder pages share: protobuf messages to and from byte arrays, stored name bytes to
 * display text and back, the video-source tree filled from and read back into groups, one request
 * sent over the link, source and backup checks, and failure wording. Each source item holds its
 * whole serialized message under SourceRole, so groupsFromTree rebuilds groups from those bytes
 * rather than from the shown texts. Group items keep their original name bytes under
 * GroupNameRole, so nameBytes can hand back an unedited name unchanged. backupFault reuses
 * checkSource and sourceFaultText for every source, and the box helpers hide any wait mask before
 * opening.
 */
#include "decoderitems.h"

#include "LogProto.pb.h"
#include "cwaitmaskwidget.h"
#include "devicetohisilicon.h"
#include "helpers.h"
#include "kitmessagebox.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <algorithm>

Q_LOGGING_CATEGORY(lcDecoderPages, "orvix.decoder.pages")

using namespace com::zem::protobuf;

namespace DecoderItems {

// Allocates exactly ByteSizeLong bytes, uninitialized, and serializes into them; an empty message
// gives an empty array and serialization is skipped.
QByteArray toBytes(const google::protobuf::MessageLite &message)
{
    QByteArray bytes(int(message.ByteSizeLong()), Qt::Uninitialized);
    if (!bytes.isEmpty())
        message.SerializeToArray(bytes.data(), bytes.size());
    return bytes;
}

// False when the bytes are not a valid encoding; the message may then hold partly parsed fields,
// which sourceFromBytes clears.
bool fromBytes(google::protobuf::MessageLite *message, const QByteArray &bytes)
{
    return message->ParseFromArray(bytes.constData(), bytes.size());
}

// The std::string is taken as raw bytes (size cast to int) and deviceTypeText's neighbour
// VortanHelper::deviceText decides how to decode them.
QString nameText(const std::string &bytes)
{
    return VortanHelper::deviceText(QByteArray(bytes.data(), int(bytes.size())));
}

// An unedited name keeps its original bytes, so a name stored in another encoding is not rewritten
// as UTF-8 just because it was shown; an edited or new name (empty original) goes out as UTF-8.
std::string nameBytes(const QString &text, const std::string &original)
{
    if (!original.empty() && nameText(original) == text)
        return original;
    return toUtf8(text);
}

// Bytes that do not parse give a default VideoSource, never a partly filled one.
VideoSource sourceFromBytes(const QByteArray &bytes)
{
    VideoSource source;
    if (!fromBytes(&source, bytes))
        source.Clear();
    return source;
}

// op and sub are cut to 8 bits and the length to 16; for example a 70000-byte body is announced as
// 70000 - 65536 = 4464 bytes. The result is the link's result code.
int sendRequest(DeviceToHisilicon *link, int op, int sub, const QByteArray &body,
                QByteArray *replyBody)
{
    // A body too long for the 16-bit length field keeps a mismatching length,
    // which the link refuses (27) before writing anything.
    const _ZEM_MSG_HEAD_T head = ZemMsg::makeRequestHead(quint8(op), quint8(sub),
                                                         quint16(body.size()));
    return DeviceToHisilicon::sendData(link, head, body, nullptr, replyBody);
}

// Empty for values outside the enum, so an unknown type shows as a blank cell.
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

// One entry per value from MIN to MAX inclusive, so entry i names value MIN + i; a gap in the enum
// yields an empty string that keeps later positions aligned.
QStringList deviceTypeNames()
{
    QStringList names;
    for (int t = VideoSource_E_DeviceType_E_DeviceType_MIN;
         t <= VideoSource_E_DeviceType_E_DeviceType_MAX; ++t)
        names << deviceTypeName(t);
    return names;
}

// The state column is touched only when showState is set; saveissuccess nonzero counts as
// connected.
void fillSourceItem(QTreeWidgetItem *item, const VideoSource &source, bool showState)
{
    item->setText(ColName, nameText(source.name()));
    item->setText(ColType, deviceTypeName(source.type()));
    item->setText(ColAddr, nameText(source.addr()));
    item->setText(ColUser, nameText(source.username()));
    item->setText(ColChannel, QString::number(source.channel()));
    item->setText(ColMediaPort, QString::number(source.mediaport()));
    if (showState) {
        const bool saved = source.saveissuccess() != 0;
        item->setText(ColState, saved ? QObject::tr("已连接") : QObject::tr("未连接"));
        // White on a full red or green, readable in every skin.
        item->setBackground(ColState,
                            saved ? QBrush(QColor(40, 150, 60)) : QBrush(QColor(200, 40, 40)));
        item->setForeground(ColState, QBrush(Qt::white));
    }
    for (int c = 0; c < ColumnCount; ++c)
        item->setTextAlignment(c, Qt::AlignCenter);
    // Kind and the whole message sit on the name column; groupsFromTree and appendSource read them
    // back from there.
    item->setData(ColName, KindRole, int(SourceItem));
    item->setData(ColName, SourceRole, toBytes(source));
}

// Only the kind is set here; fillTree adds the original name bytes under GroupNameRole.
QTreeWidgetItem *newGroupItem(const QString &name)
{
    auto *item = new QTreeWidgetItem;
    item->setText(ColName, name);
    item->setData(ColName, KindRole, int(GroupItem));
    return item;
}

namespace {
const char *const kSourceTreeProperty = "VideoSourceTree";
} // namespace

void markSourceTree(QTreeWidget *tree)
{
    tree->setProperty(kSourceTreeProperty, true);
}

// Both checks must hold: another kind of object carrying the same property does not count.
bool isSourceTree(const QObject *object)
{
    return qobject_cast<const QTreeWidget *>(object) &&
           object->property(kSourceTreeProperty).toBool();
}

namespace {
// An item whose bytes do not parse still appends a source, an empty one.
void appendSource(VideoSourceGroup *group, const QTreeWidgetItem *item)
{
    *group->add_videosources() = sourceFromBytes(item->data(ColName, SourceRole).toByteArray());
}
} // namespace

// Each top-level item becomes one group. A top-level source becomes an unnamed group holding just
// that source, so an unnamed group of three sources read by fillTree comes back as three groups of
// one.
VideoSourceGroupManage groupsFromTree(const QTreeWidget *tree)
{
    VideoSourceGroupManage groups;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *top = tree->topLevelItem(i);
        VideoSourceGroup *group = groups.add_videosourcegroups();
        if (top->data(ColName, KindRole).toInt() == SourceItem)
            appendSource(group, top);
        else
            group->set_groupname(nameBytes(
                top->text(ColName), top->data(ColName, GroupNameRole).toByteArray().toStdString()));
        for (int c = 0; c < top->childCount(); ++c)
            appendSource(group, top->child(c));
    }
    return groups;
}

// Clears both outputs first. channels gets every source's channel in tree order, the list
// nextChannel picks from; the current item ends on the last item added.
void fillTree(QTreeWidget *tree, const VideoSourceGroupManage &groups, QList<int> *channels)
{
    tree->clear();
    channels->clear();
    for (const VideoSourceGroup &group : groups.videosourcegroups()) {
        QTreeWidgetItem *groupItem = nullptr;
        if (!group.groupname().empty()) {
            groupItem = newGroupItem(nameText(group.groupname()));
            groupItem->setData(ColName, GroupNameRole,
                               QByteArray(group.groupname().data(), int(group.groupname().size())));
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

// Only printable ASCII, 0x20 to 0x7E, passes: a tab (0x09) or an accented letter fails; empty text
// passes.
bool fitsLatin1Field(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7F)
            return false;
    }
    return true;
}

// True for control characters, line and paragraph separators, and the listed bidirectional marks,
// which can make a name display differently from its stored order.
bool isControl(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    const ushort u = c.unicode();
    return u == 0x061C                      // Arabic letter mark
           || u == 0x200E || u == 0x200F    // left-to-right and right-to-left marks
           || (u >= 0x202A && u <= 0x202E)  // embeddings and overrides
           || (u >= 0x2066 && u <= 0x2069); // isolates
}

bool hasControl(const QString &text)
{
    return std::any_of(text.begin(), text.end(), isControl);
}

// Each control character becomes its code in upper-case hex, for example U+202E shows as <U+202E>;
// other characters pass through.
QString visibleText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isControl(c))
            out += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

// The first failing check decides the fault, in the order written. A field marked kept was not
// changed and skips its check. The name counts as empty when it is only spaces.
SourceFault checkSource(const SourceFields &fields)
{
    if (fields.name.trimmed().isEmpty())
        return SourceFault::NameEmpty;
    if (!fields.addressKept && !VortanHelper::isIpAddress(fields.address))
        return SourceFault::AddressInvalid;
    // With stored bytes the limit is measured on those bytes; without them nameFits judges the
    // text.
    if (fields.storedName.empty() ? !nameFits(fields.name)
                                  : fields.storedName.size() > size_t(MaxNameBytes))
        return SourceFault::NameTooLong;
    if (hasControl(fields.name))
        return SourceFault::NameControl;
    if (!fields.userKept && !fitsLatin1Field(fields.user))
        return SourceFault::UserText;
    if (!fields.passwordKept && !fitsLatin1Field(fields.password))
        return SourceFault::PasswordText;
    if (!fields.mainStreamKept && !fitsLatin1Field(fields.mainStream))
        return SourceFault::MainStreamText;
    if (!fields.subStreamKept && !fitsLatin1Field(fields.subStream))
        return SourceFault::SubStreamText;
    return SourceFault::None;
}

SourceFault checkSource(const VideoSource &source)
{
    // The texts as the console shows them (UTF-8, or GBK from a box set up
    // elsewhere); the fields are checked as they would go to the box,
    // untrimmed.
    return checkSource({nameText(source.name()), source.name(), nameText(source.addr()),
                        nameText(source.username()), nameText(source.password()),
                        nameText(source.mainstreamuri()), nameText(source.substreamuri())});
}

// Lets a caller refuse a message before sendRequest, whose 16-bit length would wrap.
bool fitsOneRequest(const google::protobuf::MessageLite &message)
{
    return message.ByteSizeLong() <= size_t(MaxBodyBytes);
}

// Only these four codes get words; any other gives empty text, and failureText then falls back to
// the number alone.
QString failureReason(int code)
{
    switch (code) {
    case DeviceToHisilicon::ResultNotConnected:
        return QCoreApplication::translate("DecoderItems", "未连接到设备");
    case DeviceToHisilicon::ResultReadFailed:
        return QCoreApplication::translate("DecoderItems", "设备的应答不完整");
    case DeviceToHisilicon::ResultTimeout:
        return QCoreApplication::translate("DecoderItems", "设备无应答或连接已断开");
    case DeviceToHisilicon::ResultBodyLenMismatch:
        return QCoreApplication::translate("DecoderItems", "数据超出设备单次可接收的长度");
    default:
        return QString();
    }
}

// Codes where the link itself failed, as opposed to an answer the box gave.
bool isLinkFailure(int code)
{
    switch (code) {
    case DeviceToHisilicon::ResultNotConnected:
    case DeviceToHisilicon::ResultWriteFailed:
    case DeviceToHisilicon::ResultReadFailed:
    case DeviceToHisilicon::ResultTimeout:
    case DeviceToHisilicon::ResultBusy:
    case DeviceToHisilicon::ResultBodyLenMismatch:
        return true;
    default:
        return false;
    }
}

QString failureText(int code)
{
    return failureText(code, QCoreApplication::translate("DecoderItems", "失败，错误码%1"),
                       QCoreApplication::translate("DecoderItems", "失败：%1（错误码%2）"));
}

// byNumber takes the code as %1; withReason takes the reason as %1 and the code as %2.
QString failureText(int code, const QString &byNumber, const QString &withReason)
{
    const QString reason = failureReason(code);
    if (reason.isEmpty())
        return byNumber.arg(code);
    return withReason.arg(reason).arg(code);
}

// UnreadableAnswer is not a link code and gets its own text.
QString readFailureText(int code, const QString &unreadable, const QString &byNumber,
                        const QString &withReason)
{
    return code == UnreadableAnswer ? unreadable : failureText(code, byNumber, withReason);
}

void showFailureBox(const QString &text)
{
    // The mask would hide the box, or make the window look frozen around it.
    CWaitMaskWidget::hideExisting();
    showMessageBoxError(text);
}

// Hides the mask for the same reason as showFailureBox.
void showInfoBox(const QString &text)
{
    CWaitMaskWidget::hideExisting();
    showMessageBoxInfo(text);
}

// One above the largest in-range channel, e.g. {1, 3, 7} gives 8 when MaxChannel is above 7, and
// an empty list gives 1. When the largest is MaxChannel, the first unused channel counting up from
// 1 is taken instead.
int nextChannel(const QList<int> &channels)
{
    int largest = 0;
    for (int c : channels) {
        if (c >= MinChannel && c <= MaxChannel)
            largest = qMax(largest, c);
    }
    if (largest < MaxChannel)
        return largest + 1;
    for (int c = 1; c <= MaxChannel; ++c) {
        if (!channels.contains(c))
            return c;
    }
    return MaxChannel; // every channel taken: the last one again
}

// Returns empty for None; the return after the switch covers values outside the enum.
QString sourceFaultText(SourceFault fault)
{
    // The dialog's own words: the one place they are written.
    const auto latin1Fault = [](const QString &label) {
        return QCoreApplication::translate("VideoSourceConfigDialog",
                                           "%1只能包含英文字母、数字和符号！")
            .arg(label);
    };
    switch (fault) {
    case SourceFault::None:
        return QString();
    case SourceFault::NameEmpty:
        return QCoreApplication::translate("VideoSourceConfigDialog", "设备名称不能为空！");
    case SourceFault::AddressInvalid:
        return QCoreApplication::translate("VideoSourceConfigDialog", "IP 地址无效！");
    case SourceFault::NameTooLong:
        return QCoreApplication::translate("VideoSourceConfigDialog", "设备名称超出最大长度！");
    case SourceFault::NameControl:
        return QCoreApplication::translate("VideoSourceConfigDialog", "设备名称不能包含控制字符！");
    case SourceFault::UserText:
        return latin1Fault(QCoreApplication::translate("VideoSourceConfigDialog", "用户名"));
    case SourceFault::PasswordText:
        return latin1Fault(QCoreApplication::translate("VideoSourceConfigDialog", "密码"));
    case SourceFault::MainStreamText:
        return latin1Fault(QCoreApplication::translate("VideoSourceConfigDialog", "主码流"));
    case SourceFault::SubStreamText:
        return latin1Fault(QCoreApplication::translate("VideoSourceConfigDialog", "子码流"));
    }
    return QString();
}

// Returns the first fault found, naming the entry by 1-based position and visible name, or empty
// text when the file may be restored.
QString backupFault(const VideoSourceGroupManage &groups)
{
    // Entries are named by their place in the file (the names may be blank,
    // repeated or the very fault) and by their name, made visible.
    const auto fault = [](const QString &entry, const QString &reason) {
        return QCoreApplication::translate("DecoderItems", "%1：%2").arg(entry, reason);
    };
    int entries = 0;
    for (int g = 0; g < groups.videosourcegroups_size(); ++g) {
        const VideoSourceGroup &group = groups.videosourcegroups(g);
        const QString groupName = nameText(group.groupname());
        const QString groupEntry = QCoreApplication::translate("DecoderItems", "分组“%1”（第%2组）")
                                       .arg(visibleText(groupName))
                                       .arg(g + 1);
        // A named group counts as an entry even with no sources; an unnamed group must hold at
        // least one source.
        if (!groupName.isEmpty()) {
            if (groupName.trimmed().isEmpty())
                return fault(groupEntry,
                             QCoreApplication::translate("HisliconVideoSources", "名称不能为空！"));
            // Measured on the stored bytes, not on the decoded text.
            if (group.groupname().size() > size_t(MaxNameBytes))
                return fault(groupEntry, QCoreApplication::translate("HisliconVideoSources",
                                                                     "名称超出最大长度！"));
            if (hasControl(groupName))
                return fault(groupEntry,
                             QCoreApplication::translate("DecoderItems", "名称不能包含控制字符！"));
            ++entries;
        } else if (group.videosources_size() == 0) {
            return fault(QCoreApplication::translate("DecoderItems", "第%1组").arg(g + 1),
                         QCoreApplication::translate("DecoderItems", "既无分组名称也无视频源！"));
        }
        for (int c = 0; c < group.videosources_size(); ++c) {
            const VideoSource &source = group.videosources(c);
            const QString entry =
                QCoreApplication::translate("DecoderItems", "视频源“%1”（第%2组第%3个）")
                    .arg(visibleText(nameText(source.name())))
                    .arg(g + 1)
                    .arg(c + 1);
            // What the video-source dialog would refuse to store.
            const SourceFault sourceFault = checkSource(source);
            if (sourceFault != SourceFault::None)
                return fault(entry, sourceFaultText(sourceFault));
            if (!VideoSource_E_DeviceType_IsValid(source.type()))
                return fault(entry, QCoreApplication::translate("DecoderItems", "设备类型未知！"));
            if (source.channel() < MinChannel || source.channel() > MaxChannel)
                return fault(entry,
                             QCoreApplication::translate("DecoderItems", "通道号超出范围！"));
            // Nor what its fields cannot hold: opening the camera and
            // confirming it unchanged would store something else. A port
            // of 0 is one the box never set, and the dialog keeps it.
            if (!isTransport(source.sockettype()))
                return fault(entry, QCoreApplication::translate("DecoderItems", "通讯方式无效！"));
            if (!isPortOrUnset(source.mediaport()) || !isPortOrUnset(source.onvifport()))
                return fault(entry, QCoreApplication::translate("DecoderItems", "端口超出范围！"));
            ++entries;
        }
    }
    // Zero is reached only when the file holds no groups: every group either counts or returns a
    // fault above.
    if (entries == 0)
        return QCoreApplication::translate("DecoderItems", "备份文件中没有分组或视频源！");
    return QString();
}

QPushButton *panelButton(const QString &text, QWidget *parent, const char *objectName)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(objectName));
    b->setProperty("Type", QStringLiteral("DecoderButton"));
    return b;
}

QLineEdit *panelLineEdit(QWidget *parent, const char *objectName)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(objectName));
    return edit;
}

// Installs a vertical layout on page, so page must not have a layout yet. content is centred
// between two stretches, placed topSpacing below the top, with the remaining height stretched
// underneath.
void placeCentred(QWidget *page, QLayout *content, int topSpacing)
{
    auto *outer = new QVBoxLayout(page);
    outer->addSpacing(topSpacing);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addLayout(content);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();
}

} // namespace DecoderItems
