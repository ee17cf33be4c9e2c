#pragma once

#include <QByteArray>
#include <QString>

// The raw card commands of the matrix, built in one place: the "USER/I/…"
// and "USER/O/…" selections that address one card before a read, and the
// reading of an IP address from a card's reply.
namespace CardCommands {

enum class Side { Input, Output };

// Prefix of a raw command to the card of port (0-based): "USER/I/<port + 1>:"
// or "USER/O/<port + 1>:"; the card's own command text follows it.
QString portPrefix(Side side, int port);

// Selects slot (0-based) before its IP card addresses are read:
// "USER/I/<slot x 4 + 1>:086<slot + 1>%;" (or "USER/O/…").
QString selectSlot(Side side, int slot);

// The dotted address in the reply bytes 1 to 4 (byte 0 is the reply's kind).
// Only a reply of the card's form counts: the lead byte, the four address
// bytes and at most a line end ("\r\n", "\n" or "\r") after them. Any other
// reply gives an empty text (and a log line), so that it changes nothing.
QString addressFromReply(const QByteArray &bytes);

} // namespace CardCommands
