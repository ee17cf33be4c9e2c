#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The few request bodies of the decoder box that are raw bytes rather than a
// protobuf message: the layout and view-mode reads and the firmware upgrade.
namespace ZemMsg {

// Largest number of file bytes in one upgrade piece.
constexpr int UpgradePieceSize = 10240;

// 3/4: channel and view-mode id, one byte each.
QByteArray layoutRequestBody(int channel, int viewMode);
// 3/8: the channel, one byte.
QByteArray viewModeRequestBody(int channel);

// 2/4: the file name without folder in Latin-1, then the low 32 bits of the
// size, big-endian.
QByteArray upgradeStartBody(const QString &fileName, quint64 fileSize);
bool parseUpgradeStartBody(const QByteArray &body, QString *fileName, quint32 *fileSize);

// Number of pieces a file of fileSize bytes travels in.
quint64 upgradePieceCount(quint64 fileSize);

// Largest firmware file that can be sent: 65536 pieces, the most a 16-bit
// piece index numbers (this also keeps the size within the 32-bit field).
constexpr quint64 MaxUpgradeFileSize = 65536ULL * UpgradePieceSize;
inline bool isUpgradeSizeAllowed(quint64 fileSize)
{
    return fileSize <= MaxUpgradeFileSize;
}

// 2/3: piece index and file-byte count (16 bits each, big-endian), then the
// bytes. Pieces are numbered down: the first carries count-1, the last 0.
QByteArray upgradePieceBody(quint16 index, const QByteArray &fileBytes);
// False when the body is shorter than its own length field says or longer.
bool parseUpgradePieceBody(const QByteArray &body, quint16 *index, QByteArray *fileBytes);

} // namespace ZemMsg
