#pragma once

#include "VideoSourceProto.pb.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <Qt>

class DeviceToHisilicon;
class QLayout;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace google::protobuf {
class MessageLite;
}

Q_DECLARE_LOGGING_CATEGORY(lcDecoderPages)

Q_DECLARE_METATYPE(com::zem::protobuf::VideoSourceGroupManage)

// What the decoder-box pages share: the roles of the video-source tree items,
// message <-> bytes, enumeration names and the mapping between the source
// tree and the box's group list.
namespace DecoderItems {

// Column-0 data of a source-tree item: the kind (0 group, 1 camera) and, for
// a camera, its serialised VideoSource.
constexpr int KindRole = Qt::UserRole;
constexpr int SourceRole = Qt::UserRole + 1;
// A group read from the box keeps its name's bytes here.
constexpr int GroupNameRole = Qt::UserRole + 2;
enum ItemKind { GroupItem = 0, SourceItem = 1 };

// Group and camera names are limited to this many bytes of UTF-8.
constexpr int MaxNameBytes = 21;
inline bool nameFits(const QString &name)
{
    return name.toUtf8().size() <= MaxNameBytes;
}

QByteArray toBytes(const google::protobuf::MessageLite &message);
// False (and the message cleared to what the parse left) when the bytes do
// not parse.
bool fromBytes(google::protobuf::MessageLite *message, const QByteArray &bytes);
// The camera a tree item or a tile carries; a default source for empty bytes.
com::zem::protobuf::VideoSource sourceFromBytes(const QByteArray &bytes);

inline QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}
// A group or camera name as the box holds it: UTF-8, or GBK from a box set
// up in Chinese elsewhere (VortanHelper::deviceText decides).
QString nameText(const std::string &bytes);
// The bytes a name shown as text goes back to the box as: the bytes it came
// with (original) while the text is still what they show, so that a name in
// GBK the operator did not touch is sent back unchanged; else UTF-8.
std::string nameBytes(const QString &text, const std::string &original);
inline std::string toUtf8(const QString &text)
{
    return text.toUtf8().toStdString();
}
inline std::string toLatin1(const QString &text)
{
    return text.toLatin1().toStdString();
}
// Whether text can go into a field the box holds as Latin-1. Such fields
// travel as protobuf strings, which the box parses as UTF-8: only the
// characters both encodings write alike (ASCII) survive, anything else makes
// the box drop the whole message. Control characters (a line feed in a
// stream address) are refused as well: no camera field holds one.
bool fitsLatin1Field(const QString &text);
// Whether a name holds a control character (a line feed, an escape, ...), a
// line or paragraph separator, or a character that changes the direction of
// the text around it: none of them is typed into a name, and each would
// break or reorder the name where it is shown.
bool hasControl(const QString &text);
bool isControl(QChar c);
// text with every such character written as <U+XXXX>, for a message that
// names it.
QString visibleText(const QString &text);

// The checks a camera passes before it goes into the tree, in the order the
// video-source dialog makes them. The dialog checks what it is about to
// store; a restored backup is checked camera by camera with the same rules.
enum class SourceFault {
    None,
    NameEmpty,      // the name is empty or blank
    AddressInvalid, // the address is not an IPv4 address
    NameTooLong,    // the name takes more than MaxNameBytes of UTF-8
    NameControl,    // the name holds a control character (hasControl)
    UserText,       // user name, password, stream addresses: not fitsLatin1Field
    PasswordText,
    MainStreamText,
    SubStreamText,
};
struct SourceFields
{
    QString name;
    // The name's bytes as they go to the box, when they are not its UTF-8
    // (a name kept in GBK); its length is checked in place of the UTF-8's.
    std::string storedName;
    QString address;
    QString user;
    QString password;
    QString mainStream;
    QString subStream;
    // Fields left as the box gave them: their bytes go back unchanged, so
    // the rules for what the operator types do not apply to them.
    bool addressKept = false;
    bool userKept = false;
    bool passwordKept = false;
    bool mainStreamKept = false;
    bool subStreamKept = false;
};
SourceFault checkSource(const SourceFields &fields);
SourceFault checkSource(const com::zem::protobuf::VideoSource &source);

// A request body travels behind a 16-bit length: a larger one cannot be sent.
constexpr int MaxBodyBytes = 0xFFFF;
bool fitsOneRequest(const google::protobuf::MessageLite &message);

// How a failed request is told: the link's own failures in words (not
// connected, a reply that came incomplete, no reply or the box went away, a
// body too large to send), any other code as the box's
// "失败，错误码%1". failureReason is empty for codes told by number only.
QString failureReason(int code);
// Whether code is the link's own failure (nothing, or nothing whole, came
// back), not an answer of the box.
bool isLinkFailure(int code);
QString failureText(int code);
// The same told in the caller's words: byNumber ("…，错误码%1") for a code
// told by number only, withReason ("…：%1（错误码%2）") for one with a reason.
QString failureText(int code, const QString &byNumber, const QString &withReason);
// The code a read keeps for an answer that came but could not be read.
constexpr int UnreadableAnswer = -1;
// How a failed read is told: unreadable for UnreadableAnswer, else as
// failureText(code, byNumber, withReason).
QString readFailureText(int code, const QString &unreadable, const QString &byNumber,
                        const QString &withReason);
// An error box that never opens under the busy mask: a mask still up (a
// wait around the caller) is lowered first.
void showFailureBox(const QString &text);
// The same for the information box that tells a success.
void showInfoBox(const QString &text);

// One request of op/sub with body over link (the header built as the box
// expects it: flag and body length); the reply body lands in replyBody. A
// missing link gives 14 (not connected), as an unconnected one does.
int sendRequest(DeviceToHisilicon *link, int op, int sub, const QByteArray &body = QByteArray(),
                QByteArray *replyBody = nullptr);

// Names as the schema spells them ("ONVIF" .. "OTHER", "All" .. "Info");
// empty for a value the schema does not know.
QString deviceTypeName(int type);
QString logTypeName(int type);
QStringList deviceTypeNames();

// The seven columns of the video-source management tree.
enum Column {
    ColName = 0,
    ColType,
    ColAddr,
    ColUser,
    ColChannel,
    ColMediaPort,
    ColState,
    ColumnCount
};

// Writes a camera into a management-tree item: texts, kind and bytes. With
// showState the state column tells whether the box saved the camera.
void fillSourceItem(QTreeWidgetItem *item, const com::zem::protobuf::VideoSource &source,
                    bool showState);
QTreeWidgetItem *newGroupItem(const QString &name);

// Video-source trees (the management tree and the wall's list) are marked,
// so that tiles take cameras from them and from no other tree.
void markSourceTree(QTreeWidget *tree);
bool isSourceTree(const QObject *object);

// The tree as the box's group list: one group per top-level item; a camera at
// top level makes an unnamed group of its own, followed by its children.
com::zem::protobuf::VideoSourceGroupManage groupsFromTree(const QTreeWidget *tree);
// Rebuilds the management tree from a group list; channels receives the
// channel of every camera put in, in order.
void fillTree(QTreeWidget *tree, const com::zem::protobuf::VideoSourceGroupManage &groups,
              QList<int> *channels);
// Channels a camera may carry (the range of the channel field).
constexpr int MinChannel = 0;
constexpr int MaxChannel = 65535;
// The channel proposed for a new camera: 1 for none, else the largest plus 1;
// past MaxChannel the smallest free channel from 1. Channels outside the
// range are ignored.
int nextChannel(const QList<int> &channels);
// Transports a camera may use: 0 TCP, 1 UDP (the entries of its field).
inline bool isTransport(int value)
{
    return value == 0 || value == 1;
}
// A media or ONVIF port: 1 to 65535, or 0 where the box set none.
inline bool isPortOrUnset(int value)
{
    return value >= 0 && value <= 65535;
}
// Whether a group list read from a backup file may replace the tree: at
// least one group or camera, every group name non-empty where required and
// within MaxNameBytes and free of control characters, every camera of a
// known type with a channel in range, a known transport and ports within 0
// to 65535 that passes checkSource. backupFault names the first entry that
// fails and why ("分组“A”（第1组）：…"); empty when the list may be taken.
QString backupFault(const com::zem::protobuf::VideoSourceGroupManage &groups);
inline bool isValidBackup(const com::zem::protobuf::VideoSourceGroupManage &groups)
{
    return backupFault(groups).isEmpty();
}
// What the video-source dialog says about a fault (empty for None).
QString sourceFaultText(SourceFault fault);

// The decoder panel's buttons and line edits, named for the tests and
// styled by the skin's "DecoderButton" rule.
QPushButton *panelButton(const QString &text, QWidget *parent, const char *objectName);
QLineEdit *panelLineEdit(QWidget *parent, const char *objectName);
// Lays content out on page centred across, topSpacing below the top edge.
void placeCentred(QWidget *page, QLayout *content, int topSpacing);

} // namespace DecoderItems
