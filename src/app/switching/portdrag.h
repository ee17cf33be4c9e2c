#pragma once

#include <QString>

class QMimeData;

// The payload every port drag of the console carries: the 0-based port index
// as ASCII decimal text under "application/x-qabstractitemmodeldatalist".
// Beside it the drag carries this process's origin token, so that a receiver
// can tell a drag of this console from data another program drops.
namespace PortDrag {

const QString &mimeType();
// The format of the origin token and this process's token (random per run).
const QString &originMimeType();
const QByteArray &originToken();

// New mime data holding index and this process's origin token.
QMimeData *createMimeData(int index);

// Whether the data carries the payload's format at all (drag enter).
bool hasPayload(const QMimeData *data);

// The port index a drop carries, or -1 when the drop must be ignored: another
// program's data, a text that is not a whole decimal number, or a number
// outside 0 to 255.
int acceptedIndex(const QMimeData *data);

} // namespace PortDrag
