/*
 * Builds and reads the decoder box's raw-byte request bodies. Layout and view-mode reads are one
 * byte per field. The upgrade start body is a Latin-1 name followed by a big-endian 32-bit size.
 * Each upgrade piece has a four-byte index and length prefix. The parsers undo the builders and
 * return false when a body is too short or its length field does not match.
 */
#include "zemmsgbodies.h"

#include <QtEndian>

namespace ZemMsg {

QByteArray layoutRequestBody(int channel, int viewMode)
{
    QByteArray body(2, '\0');
    // The quint8 cast keeps only the low 8 bits, so channel 257 is sent as 1.
    body[0] = char(quint8(channel));
    body[1] = char(quint8(viewMode));
    return body;
}

QByteArray viewModeRequestBody(int channel)
{
    return QByteArray(1, char(quint8(channel)));
}

QByteArray upgradeStartBody(const QString &fileName, quint64 fileSize)
{
    // The name's length is not stored; the parser treats everything before the last four bytes as
    // the name.
    QByteArray body = fileName.toLatin1();
    uchar size[4];
    qToBigEndian<quint32>(quint32(fileSize & 0xFFFFFFFFu), size);
    body.append(reinterpret_cast<const char *>(size), 4);
    return body;
}

bool parseUpgradeStartBody(const QByteArray &body, QString *fileName, quint32 *fileSize)
{
    if (body.size() < 4)
        return false;
    // Example: "fw.bin" plus the four size bytes is 10 bytes, so n is 6.
    const int n = body.size() - 4;
    if (fileName)
        *fileName = QString::fromLatin1(body.constData(), n);
    if (fileSize)
        *fileSize = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(body.constData() + n));
    return true;
}

quint64 upgradePieceCount(quint64 fileSize)
{
    // Ceiling division: 10241 bytes gives 1 + 1 = 2 pieces, and an empty file gives 0.
    return fileSize / UpgradePieceSize + (fileSize % UpgradePieceSize ? 1 : 0);
}

QByteArray upgradePieceBody(quint16 index, const QByteArray &fileBytes)
{
    QByteArray body(4, '\0');
    uchar *p = reinterpret_cast<uchar *>(body.data());
    qToBigEndian<quint16>(index, p);
    qToBigEndian<quint16>(quint16(fileBytes.size()), p + 2);
    body.append(fileBytes);
    return body;
}

bool parseUpgradePieceBody(const QByteArray &body, quint16 *index, QByteArray *fileBytes)
{
    if (body.size() < 4)
        return false;
    const uchar *p = reinterpret_cast<const uchar *>(body.constData());
    const quint16 length = qFromBigEndian<quint16>(p + 2);
    // The length field must equal the bytes present exactly, so both short and padded bodies are
    // rejected.
    if (body.size() - 4 != length)
        return false;
    if (index)
        *index = qFromBigEndian<quint16>(p);
    if (fileBytes)
        *fileBytes = body.mid(4);
    return true;
}

} // namespace ZemMsg
