#include "cardcommands.h"

namespace CardCommands {

QString portPrefix(Side side, int port)
{
    return QStringLiteral("USER/%1/%2:")
        .arg(side == Side::Input ? QLatin1Char('I') : QLatin1Char('O'))
        .arg(port + 1);
}

QString selectSlot(Side side, int slot)
{
    return portPrefix(side, slot * 4) + QStringLiteral("086%1%;").arg(slot + 1);
}

QString addressFromReply(const QByteArray &bytes)
{
    if (bytes.size() < 5)
        return QString();
    return QStringLiteral("%1.%2.%3.%4")
        .arg(quint8(bytes.at(1)))
        .arg(quint8(bytes.at(2)))
        .arg(quint8(bytes.at(3)))
        .arg(quint8(bytes.at(4)));
}

} // namespace CardCommands
