#pragma once

#include <QByteArray>
#include <QtGlobal>

// The 16-byte header in front of every message to and from the decoder box.
// On the wire it is little-endian, fields in this order, no padding.
struct _ZEM_MSG_HEAD_T
{
    quint64 msgId = 0;    // request identifier: ms since the epoch, echoed by the reply
    quint8 opType = 0;    // operation (ZemOp)
    quint8 subType = 0;   // sub-operation within the operation
    quint8 result = 0;    // 0 in requests; in replies 1 = success, else the box's failure code
    quint8 flag = 0;      // 2 for upgrade pieces and the video-wall layout reads, else 0
    quint16 bodyLen = 0;  // number of body bytes after the header
    quint16 reserved = 0; // always 0
};

namespace ZemMsg {

constexpr int HeadSize = 16;

// Operations (`opType`).
enum Op : quint8 {
    OpLogin = 1,
    OpControl = 2,
    OpGet = 3,
    OpSet = 4,
    OpHeartbeat = 0xFD,
};

// Sub-operations (`subType`) per operation.
enum ControlSub : quint8 {
    SubRestart = 1,
    SubFactoryReset = 2,
    SubUpgradePiece = 3,
    SubUpgradeStart = 4,
    SubUpgradeEnd = 5,
    SubPanTiltFirst = 100, // 100 = stop
    SubPanTiltLast = 109,
};
enum GetSetSub : quint8 {
    SubNetwork = 1,
    SubCameraSearch = 2,
    SubVideoSourceGroups = 3,
    SubLayout = 4,
    SubLog = 5,
    SubVersion = 7,
    SubViewMode = 8,
};

// The reply `result` of a successful operation.
constexpr quint8 ResultOk = 1;

// The `flag` a request of this operation carries: 2 for upgrade pieces (2/3)
// and the layout and view-mode reads (3/4, 3/8), 0 for every other request.
quint8 requestFlag(quint8 opType, quint8 subType);

// A zeroed request header for op/sub with bodyLen and the flag the operation
// needs; msgId is left 0 (the link stamps it).
_ZEM_MSG_HEAD_T makeRequestHead(quint8 opType, quint8 subType, quint16 bodyLen = 0);

// The 16 wire bytes of a header.
QByteArray encodeHead(const _ZEM_MSG_HEAD_T &head);

// Reads a header from the first 16 bytes of data; false when fewer are given.
bool decodeHead(const char *data, qsizetype size, _ZEM_MSG_HEAD_T *head);
inline bool decodeHead(const QByteArray &data, _ZEM_MSG_HEAD_T *head)
{
    return decodeHead(data.constData(), data.size(), head);
}

} // namespace ZemMsg
