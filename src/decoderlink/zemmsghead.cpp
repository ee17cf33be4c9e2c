/*
 * Converts the 16-byte message header to and from wire bytes. Each field is read or written at a
 * fixed offset in little-endian, so the host struct layout never matters; the static_assert only
 * checks its size. makeRequestHead fills the operation, sub-operation, body length and the flag
 * chosen by requestFlag. It leaves msgId, result and reserved at zero.
 */
#include "zemmsghead.h"

#include <QtEndian>

static_assert(sizeof(_ZEM_MSG_HEAD_T) == ZemMsg::HeadSize, "the header is 16 bytes");

namespace ZemMsg {

quint8 requestFlag(quint8 opType, quint8 subType)
{
    // Upgrade pieces (2/3) and the layout and view-mode reads (3/4, 3/8) get flag 2.
    if (opType == OpControl && subType == SubUpgradePiece)
        return 2;
    if (opType == OpGet && (subType == SubLayout || subType == SubViewMode))
        return 2;
    return 0;
}

_ZEM_MSG_HEAD_T makeRequestHead(quint8 opType, quint8 subType, quint16 bodyLen)
{
    _ZEM_MSG_HEAD_T head;
    head.opType = opType;
    head.subType = subType;
    head.flag = requestFlag(opType, subType);
    head.bodyLen = bodyLen;
    return head;
}

QByteArray encodeHead(const _ZEM_MSG_HEAD_T &head)
{
    QByteArray bytes(HeadSize, '\0');
    uchar *p = reinterpret_cast<uchar *>(bytes.data());
    // Offsets are msgId 0–7, then one byte each at 8–11, bodyLen 12–13 and reserved 14–15.
    qToLittleEndian<quint64>(head.msgId, p);
    p[8] = head.opType;
    p[9] = head.subType;
    p[10] = head.result;
    p[11] = head.flag;
    qToLittleEndian<quint16>(head.bodyLen, p + 12);
    qToLittleEndian<quint16>(head.reserved, p + 14);
    return bytes;
}

bool decodeHead(const char *data, qsizetype size, _ZEM_MSG_HEAD_T *head)
{
    // Bytes past the first 16 are ignored, so a buffer holding a header and its body can be passed
    // whole.
    if (!data || size < HeadSize || !head)
        return false;
    const uchar *p = reinterpret_cast<const uchar *>(data);
    head->msgId = qFromLittleEndian<quint64>(p);
    head->opType = p[8];
    head->subType = p[9];
    head->result = p[10];
    head->flag = p[11];
    head->bodyLen = qFromLittleEndian<quint16>(p + 12);
    head->reserved = qFromLittleEndian<quint16>(p + 14);
    return true;
}

} // namespace ZemMsg
