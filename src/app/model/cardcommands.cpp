#include "cardcommands.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCardCommands, "orvix.cards.commands")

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
    // The card's form: one lead byte, the four address bytes, at most a line
    // end. Anything else (short, longer, noise) is no address.
    const QByteArray tail = bytes.mid(5);
    const bool shaped = bytes.size() >= 5 &&
                        (tail.isEmpty() || tail == "\r\n" || tail == "\n" || tail == "\r");
    if (!shaped) {
        qCWarning(lcCardCommands) << "IP卡地址回复格式不符，保留原地址：" << bytes.toHex(' ');
        return QString();
    }
    return QStringLiteral("%1.%2.%3.%4")
        .arg(quint8(bytes.at(1)))
        .arg(quint8(bytes.at(2)))
        .arg(quint8(bytes.at(3)))
        .arg(quint8(bytes.at(4)));
}

} // namespace CardCommands
