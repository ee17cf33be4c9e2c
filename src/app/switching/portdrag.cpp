/*
 * Builds and checks the mime data of port drags: the index as decimal text plus a hex token made
 * once per process. A drop is accepted only when its token matches and its text is one to three
 * digits with a value of at most 255.
 */
#include "portdrag.h"

#include <QMimeData>
#include <QRandomGenerator>

namespace PortDrag {

const QString &mimeType()
{
    static const QString type = QStringLiteral("application/x-qabstractitemmodeldatalist");
    return type;
}

const QString &originMimeType()
{
    static const QString type = QStringLiteral("application/x-orvix-port-origin");
    return type;
}

const QByteArray &originToken()
{
    // The lambda runs once, on first use, turning 16 random bytes into 32 hex characters that stay
    // the same for the whole run.
    static const QByteArray token = [] {
        QByteArray bytes(16, '\0');
        for (char &c : bytes)
            c = char(QRandomGenerator::system()->bounded(256));
        return bytes.toHex();
    }();
    return token;
}

QMimeData *createMimeData(int index)
{
    auto *data = new QMimeData;
    data->setData(mimeType(), QByteArray::number(index));
    data->setData(originMimeType(), originToken());
    return data;
}

bool hasPayload(const QMimeData *data)
{
    return data && data->hasFormat(mimeType());
}

int acceptedIndex(const QMimeData *data)
{
    if (!hasPayload(data) || data->data(originMimeType()) != originToken())
        return -1;
    const QByteArray text = data->data(mimeType());
    // Digits only: no sign, no spaces, no terminator.
    if (text.isEmpty() || text.size() > 3)
        return -1;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
    }
    const int index = text.toInt();
    return index <= 255 ? index : -1;
}

} // namespace PortDrag
