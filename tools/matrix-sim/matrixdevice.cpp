/*
 * Models the matrix switcher's state and its command protocol for several client sessions at once.
 * Bytes from each session collect in that session's buffer through append; next cuts one command
 * off the front, whether a pending EDID upload, a prefix-built command, a template match from
 * CommandSet or an unknown run up to a terminator, and execute applies it to routes, scenes,
 * EDIDs, card settings and IP card addresses and returns the reply bytes. Route changes also go
 * out through the report signal by way of changed, with session -1 for front-panel actions.
 * configure has to succeed first, since it loads the templates and sizes every per-port table
 * through setModel.
 */
#include "matrixdevice.h"

#include "publicclass.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {
// After EdidWrite a session waits up to 10 s for the block before its bytes are read as commands
// again.
constexpr int kEdidWaitMs = 10000;
// Unrecognised bytes without a terminator are held until the buffer exceeds 256 bytes, then
// dropped together as one Unknown command.
constexpr int kMaxUnknown = 256;

QList<int> numbers(const QString &text)
{
    QList<int> out;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << part.toInt();
    return out;
}

// Card types of the four ports of a slot, by card letter and side.
int typeOfPort(QChar letter, bool input, int portInSlot)
{
    // Only letters i and k give ports 1-2 of a slot a different type from ports 3-4.
    const bool firstHalf = portInSlot < 2;
    switch (letter.toLatin1()) {
    case 'a':
        return input ? 1 : 2;
    case 'b':
        return input ? 3 : 4;
    case 'c':
        return input ? 5 : 6;
    case 'j':
        return input ? 7 : 8;
    case 'd':
        return input ? 9 : 10;
    case 'i':
        return input ? (firstHalf ? 11 : 12) : (firstHalf ? 13 : 14);
    case 'k':
        return input ? (firstHalf ? 15 : 16) : (firstHalf ? 17 : 18);
    case 'l':
        return input ? 19 : 20;
    case 't':
        return input ? 21 : 22;
    case 'm':
        return input ? 23 : 24;
    case 'z':
    case '0':
        return input ? 25 : 26;
    case '1':
        return input ? 27 : 28;
    case 'v':
    case '3':
        return input ? 29 : 30;
    case 'f':
        return input ? 159 : 0;
    case 'e':
        return input ? 0 : 158;
    case 'r':
        return input ? 160 : 161;
    // 0 means no card type, which cardFileOf turns into an empty file name.
    default:
        return 0;
    }
}

bool edidChecksumsOk(const QByteArray &block)
{
    // An EDID block is 128 or 256 bytes, and every 128-byte part must add up to 0 modulo 256.
    if (block.size() != 128 && block.size() != 256)
        return false;
    for (int start = 0; start < block.size(); start += 128) {
        int sum = 0;
        for (int i = start; i < start + 128; ++i)
            sum += static_cast<uchar>(block.at(i));
        if (sum % 256 != 0)
            return false;
    }
    return true;
}

void sealBlock(QByteArray &block, int start)
{
    int sum = 0;
    for (int i = start; i < start + 127; ++i)
        sum += static_cast<uchar>(block.at(i));
    // Example: the first 127 bytes add up to 1000; 1000 % 256 = 232 and 256 - 232 = 24, so the
    // total becomes 1024, a multiple of 256. The outer % 256 turns 256 into 0 when the sum is
    // already a multiple.
    block[start + 127] = static_cast<char>((256 - sum % 256) % 256);
}

QString dotted(quint32 address)
{
    // An address that is missing from a map reads as 0 and prints as 0.0.0.0.
    return QHostAddress(address).toString();
}
} // namespace

MatrixDevice::MatrixDevice(QObject *parent) : QObject(parent) {}

bool MatrixDevice::validModel(int model)
{
    static const QList<int> models{4, 8, 16, 32, 64, 96, 128, 144, 160};
    return models.contains(model);
}

bool MatrixDevice::configure(const MatrixOptions &options, QString *error)
{
    if (!validModel(options.model)) {
        if (error)
            *error = QStringLiteral("model %1 is not one of 4, 8, 16, 32, 64, 96, 128, 144, 160")
                         .arg(options.model);
        return false;
    }
    // Templates always come from language folder 0.
    if (!m_commands.load(options.dataDir, 0, error))
        return false;
    // Without --preview-address the preview entries already in the map stay; with one, the map is
    // cleared so setModel refills every slot with the new address.
    m_previewAddress = 0;
    if (!options.previewAddress.isEmpty()) {
        QHostAddress address;
        if (!address.setAddress(options.previewAddress) ||
            address.protocol() != QAbstractSocket::IPv4Protocol) {
            if (error)
                *error = QStringLiteral("preview address %1 is not an IPv4 address")
                             .arg(options.previewAddress);
            return false;
        }
        m_previewAddress = address.toIPv4Address();
        m_previews.clear();
    }
    m_inCards = options.inCards;
    m_outCards = options.outCards;
    m_inListPrefix = options.inListPrefix;
    m_outListPrefix = options.outListPrefix;
    m_locked = options.keyboardLocked;
    m_front = options.frontVersion;
    m_back = options.backVersion;
    // A null codec means replies are encoded as Latin-1 (see line()).
    m_codec = nullptr;
    if (!options.replyEncoding.isEmpty()) {
        m_codec = QTextCodec::codecForName(options.replyEncoding);
        if (!m_codec) {
            if (error)
                *error = QStringLiteral("unknown reply encoding %1")
                             .arg(QString::fromLatin1(options.replyEncoding));
            return false;
        }
    }
    m_model = 0;
    setModel(options.model);
    // The model text has the form "8x8", the same shape handleName accepts.
    m_modelText = QStringLiteral("%1x%1").arg(options.model);
    // factoryReset sets routes one-to-one, clears scenes, settings and the backup port, and
    // reports "Factory Default" to listeners.
    factoryReset();
    return true;
}

void MatrixDevice::setModel(int model)
{
    m_model = model;
    // Four ports per slot; the card strings are cut or padded with 'a' to one letter per slot,
    // e.g. model 8 with "bzc" gives "bz".
    const int slotCount = model / 4;
    m_inCards = m_inCards.left(slotCount).leftJustified(slotCount, QLatin1Char('a'));
    m_outCards = m_outCards.left(slotCount).leftJustified(slotCount, QLatin1Char('a'));
    // Existing routes survive a model change; each new output starts routed to the input with its
    // own number.
    const int old = m_routes.size();
    m_routes.resize(model);
    for (int o = old; o < model; ++o)
        m_routes[o] = o + 1;
    m_inputEdid.resize(model);
    m_outputEdid.resize(model);
    for (int p = 0; p < model; ++p) {
        // Outputs on cards z, 0, 1, v or 3 get a 256-byte EDID with an extension block.
        const bool fourK = QStringLiteral("z01v3").contains(m_outCards.at(p / 4));
        // Only empty slots get a generated EDID, so uploaded or copied EDIDs survive a model
        // change.
        if (m_outputEdid[p].isEmpty())
            m_outputEdid[p] = makeEdid(QStringLiteral("ORVIX OUT%1").arg(p + 1), fourK);
        if (m_inputEdid[p].isEmpty())
            m_inputEdid[p] = makeEdid(QStringLiteral("ORVIX IN%1").arg(p + 1), false);
    }
    for (int s = 0; s < slotCount; ++s) {
        // Each slot owns two IP card entries, keys slot*2 and slot*2+1, holding consecutive
        // addresses counted from a base plus 2*slot; entries already present are left as they are.
        if (!m_ipCards.contains(s * 2)) {
            m_ipCards[s * 2] =
                QHostAddress(QStringLiteral("192.168.0.100")).toIPv4Address() + s * 2;
            m_ipCards[s * 2 + 1] = m_ipCards[s * 2] + 1;
        }
        if (!m_previews.contains(s)) {
            m_previews[s] = m_previewAddress
                                ? m_previewAddress
                                : QHostAddress(QStringLiteral("192.168.0.200")).toIPv4Address() + s;
        }
    }
}

QByteArray MatrixDevice::makeEdid(const QString &name, bool withExtension)
{
    // Zero-filled block of 128 bytes, or 256 when an extension block follows.
    QByteArray b(withExtension ? 256 : 128, '\0');
    const uchar head[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x3E, 0x56,
                          0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x22, 0x01, 0x03,
                          0x80, 0x35, 0x1E, 0x78, 0x0A, 0xEE, 0x91, 0xA3, 0x54, 0x4C,
                          0x99, 0x26, 0x0F, 0x50, 0x54, 0x21, 0x08, 0x00};
    for (size_t i = 0; i < sizeof(head); ++i)
        b[int(i)] = char(head[i]);
    for (int i = 38; i < 54; ++i)
        b[i] = 0x01;
    const uchar timing[] = {0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58,
                            0x2C, 0x45, 0x00, 0x13, 0x8E, 0x21, 0x00, 0x00, 0x1E};
    for (size_t i = 0; i < sizeof(timing); ++i)
        b[54 + int(i)] = char(timing[i]);
    // Monitor name: up to 13 characters, a line feed, blanks.
    const uchar nameHead[] = {0x00, 0x00, 0x00, 0xFC, 0x00};
    for (int i = 0; i < 5; ++i)
        b[72 + i] = char(nameHead[i]);
    // The name is cut to 12 Latin-1 bytes so the line feed always fits the 13-byte field, e.g.
    // "ABC" becomes "ABC", a line feed and nine blanks.
    QByteArray text = name.toLatin1().left(12) + '\n';
    text = text.leftJustified(13, ' ');
    for (int i = 0; i < 13; ++i)
        b[77 + i] = text.at(i);
    const uchar range[] = {0x00, 0x00, 0x00, 0xFD, 0x00, 0x38, 0x4C, 0x1E, 0x53,
                           0x11, 0x00, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
    for (size_t i = 0; i < sizeof(range); ++i)
        b[90 + int(i)] = char(range[i]);
    b[108 + 3] = 0x10;
    // Byte 126 holds the number of extension blocks; next() reads the same byte to decide how many
    // bytes an upload needs.
    b[126] = withExtension ? 1 : 0;
    // Sealing comes last because the checksum covers every byte set above.
    sealBlock(b, 0);
    if (withExtension) {
        b[128] = 0x02;
        b[129] = 0x03;
        b[130] = 0x04;
        sealBlock(b, 128);
    }
    return b;
}

QByteArray MatrixDevice::line(const QString &text) const
{
    // Every text reply ends with CR LF, encoded with the configured codec or as Latin-1.
    return (m_codec ? m_codec->fromUnicode(text) : text.toLatin1()) + "\r\n";
}

void MatrixDevice::setOutputEdid(int output, const QByteArray &edid)
{
    // Ports are numbered from 1; an out-of-range port is ignored.
    if (validPort(output))
        m_outputEdid[output - 1] = edid;
}

int MatrixDevice::routeOf(int output) const
{
    // An invalid port reads as 0, the same value a closed output has.
    return validPort(output) ? m_routes.at(output - 1) : 0;
}

QString MatrixDevice::ipCardAddress(int slot, int pair) const
{
    // pair picks the first (0) or second (1) IP card of the slot; a missing entry prints as
    // 0.0.0.0.
    return dotted(m_ipCards.value((slot - 1) * 2 + pair));
}

QString MatrixDevice::previewAddress(int slot) const
{
    return dotted(m_previews.value(slot - 1));
}

QString MatrixDevice::setting(const QString &side, int port, const QString &group) const
{
    // Settings are keyed "side/port/group", e.g. "in/3/AUDIO" (see handleCard).
    return m_settings.value(QStringLiteral("%1/%2/%3").arg(side).arg(port).arg(group));
}

QString MatrixDevice::cardFileOf(bool input, int port) const
{
    const QString &cards = input ? m_inCards : m_outCards;
    // Example: port 6 is in slot 1 at position 1 of that slot.
    const int slot = (port - 1) / 4;
    if (slot < 0 || slot >= cards.size())
        return QString();
    const int type = typeOfPort(cards.at(slot), input, (port - 1) % 4);
    return type ? cardTypeName(type, 2) : QString();
}

void MatrixDevice::endSession(int session)
{
    m_sessions.remove(session);
}

void MatrixDevice::append(int session, const QByteArray &bytes)
{
    // operator[] creates the session on its first bytes, so sessions need no explicit start.
    m_sessions[session].buffer.append(bytes);
}

bool MatrixDevice::next(int session, Command *command)
{
    Session &s = m_sessions[session];
    QByteArray &buf = s.buffer;

    // A pending upload that has waited over kEdidWaitMs is given up, and the buffered bytes are
    // parsed as commands.
    if (s.edidPort && s.edidSince.elapsed() > kEdidWaitMs)
        s.edidPort = 0; // the block never came
    if (s.edidPort) {
        // 128 bytes are needed, or 256 when byte 126 of a received first block is non-zero; until
        // then next() waits.
        int need = 128;
        if (buf.size() >= 128 && static_cast<uchar>(buf.at(126)) != 0)
            need = 256;
        if (buf.size() < need)
            return false;
        *command = Command{buf.left(need), QStringLiteral("EdidBlock"), {}};
        buf.remove(0, need);
        return true;
    }

    int skip = 0;
    // The length 5 includes the literal's terminating zero byte, so NUL bytes are skipped as well
    // as CR, LF, space and tab.
    while (skip < buf.size() && QByteArray("\r\n \t", 5).contains(buf.at(skip)))
        ++skip;
    buf.remove(0, skip);
    if (buf.isEmpty())
        return false;

    // take cuts length bytes off the front as a command with the given key and no template match.
    auto take = [&](int length, const QString &key) {
        *command = Command{buf.left(length), key, {}};
        buf.remove(0, length);
        return true;
    };

    // Commands the console builds itself rather than from templates.
    for (const char *prefix : {"USER/I/", "USER/O/", "/#", "/?NewModel!"}) {
        const QByteArray p(prefix);
        // A buffer shorter than a prefix that could still become it is held back instead of being
        // matched as something else.
        if (buf.size() < p.size() && p.startsWith(buf))
            return false; // may still become this command
        if (!buf.startsWith(p))
            continue;
        // USER forms: a port number, a colon, then a payload ending in "%;".
        if (p.startsWith("USER/")) {
            const int colon = buf.indexOf(':');
            if (colon < 0)
                return buf.size() > 16 ? take(buf.size(), QStringLiteral("Unknown")) : false;
            const int end = buf.indexOf("%;", colon + 1);
            static const QRegularExpression query(QStringLiteral("^086\\d+$"));
            // A payload of "086" followed by digits is the card select query.
            if (end > 0 &&
                query.match(QString::fromLatin1(buf.mid(colon + 1, end - colon - 1))).hasMatch())
                return take(end + 2, QStringLiteral("IpCardSelect"));
            // Otherwise the payload is four address bytes followed by "%;", so colon + 7 bytes are
            // needed; e.g. a colon at index 9 needs 16 bytes.
            if (buf.size() < colon + 7)
                return false;
            // The four address bytes may hold any value, including '%' or ';', so the terminator
            // is checked at its fixed position instead of searched for.
            if (buf.mid(colon + 5, 2) == "%;")
                return take(colon + 7, QStringLiteral("IpCardSet"));
            // Anything else runs to the first "%;" in the buffer, or to its end.
            const int stop = buf.indexOf("%;");
            return take(stop > 0 ? stop + 2 : buf.size(), QStringLiteral("Unknown"));
        }
        // "/#" and "/?NewModel!" commands end at the first ';'.
        const int end = buf.indexOf(';');
        if (end < 0)
            return buf.size() > kMaxUnknown ? take(buf.size(), QStringLiteral("Unknown")) : false;
        return take(end + 1,
                    p == "/#" ? QStringLiteral("DeviceName") : QStringLiteral("DeviceModel"));
    }

    CommandSet::Match match;
    // The Latin-1 view maps each byte to one character, so match.length counts bytes; only the
    // first 1024 bytes are offered to the patterns.
    const QString view = QString::fromLatin1(buf.left(1024));
    switch (m_commands.scan(view, &match)) {
    case CommandSet::Scan::Complete: {
        const CommandSet::Entry &entry = match.pattern->entries.first();
        // The key comes from the first entry of the merged pattern: its key for COMMAND entries,
        // its group name otherwise.
        const QString key = entry.group == QLatin1String("COMMAND") ? entry.key : entry.group;
        *command = Command{buf.left(match.length), key, match};
        buf.remove(0, match.length);
        return true;
    }
    case CommandSet::Scan::Partial:
        // A command that may still complete is left in the buffer until more bytes arrive.
        return false;
    case CommandSet::Scan::None:
        break;
    }
    int end = -1;
    // Unknown input runs up to and including the first '.', ';' or line feed.
    for (int i = 0; i < buf.size() && end < 0; ++i)
        if (buf.at(i) == '.' || buf.at(i) == ';' || buf.at(i) == '\n')
            end = i;
    if (end < 0)
        return buf.size() > kMaxUnknown ? take(buf.size(), QStringLiteral("Unknown")) : false;
    return take(end + 1, QStringLiteral("Unknown"));
}

QByteArray MatrixDevice::execute(int session, const Command &command)
{
    if (command.key == QLatin1String("EdidBlock")) {
        Session &s = m_sessions[session];
        // The upload mode ends before the checksum check, so a bad block also returns the session
        // to command parsing.
        const int port = s.edidPort;
        s.edidPort = 0;
        if (!edidChecksumsOk(command.raw))
            return line(QStringLiteral("EDID checksum error."));
        m_inputEdid[port - 1] = command.raw;
        return line(QStringLiteral("EDID of input %1 updated.").arg(port));
    }
    if (command.key == QLatin1String("IpCardSelect") || command.key == QLatin1String("IpCardSet"))
        return handleUser(command.raw);
    if (command.key == QLatin1String("DeviceName"))
        return handleName(command.raw, false);
    if (command.key == QLatin1String("DeviceModel"))
        return handleName(command.raw, true);
    if (!command.match.pattern)
        return line(QStringLiteral("Error: unknown command."));

    // Only SYSTEM entries are handled here, the first COMMAND or INTERNAL_EDID entry winning; any
    // other match is treated as a card setting.
    for (const CommandSet::Entry &e : command.match.pattern->entries) {
        if (e.file != QLatin1String("SYSTEM"))
            continue;
        if (e.group == QLatin1String("COMMAND"))
            return handleSystem(session, e.key, command.match.captures);
        if (e.group == QLatin1String("INTERNAL_EDID")) {
            const int input = command.match.captures.value(0).toInt();
            if (!validPort(input))
                return line(QStringLiteral("Error: port out of range."));
            const bool fourK = e.key.contains(QLatin1String("4K"));
            // The EDID name is the key without its first three characters; a key holding "4K" gets
            // a 256-byte block.
            m_inputEdid[input - 1] = makeEdid(e.key.mid(3), fourK);
            m_settings[QStringLiteral("in/%1/INTERNAL_EDID").arg(input)] = e.key;
            return line(
                QStringLiteral("Input %1 uses built-in EDID %2.").arg(input).arg(e.key.mid(3)));
        }
    }
    return handleCard(command.match, command.match.captures);
}

QByteArray MatrixDevice::handleSystem(int session, const QString &key, const QStringList &args)
{
    // first is the first number of the first capture (0 when none); second is the number list of
    // the second capture.
    const QList<int> a = args.isEmpty() ? QList<int>() : numbers(args.value(0));
    const int first = a.value(0);
    const QList<int> second = numbers(args.value(1));
    const QByteArray range = line(QStringLiteral("Error: port out of range."));

    if (key == QLatin1String("InitCardList"))
        return line(QStringLiteral("Card scan done."));
    if (key == QLatin1String("InCardList"))
        return line(m_inListPrefix + m_inCards + QLatin1Char('.'));
    if (key == QLatin1String("OutCardList"))
        return line(m_outListPrefix + m_outCards + QLatin1Char('.'));
    if (key == QLatin1String("ReleaseCardList"))
        return line(QStringLiteral("Card list released."));
    if (key == QLatin1String("FrontPanelVer"))
        return line(QStringLiteral("Front panel version %1").arg(m_front));
    if (key == QLatin1String("BackPanelVer"))
        return line(QStringLiteral("Back panel version %1").arg(m_back));
    if (key == QLatin1String("KeyBoardLock"))
        return line(m_locked ? QStringLiteral("Keyboard Locked.")
                             : QStringLiteral("Keyboard Unlocked."));
    if (key == QLatin1String("IOStatus"))
        return statusLines();
    if (key == QLatin1String("IpCardAddr")) {
        const int kind = first;
        const int slot = second.value(0);
        const QString &cards = kind == 1 ? m_inCards : m_outCards;
        const QChar want = kind == 1 ? QLatin1Char('f') : QLatin1Char('e');
        // Kind 1 asks for an input IP card, which needs letter f in the slot; kind 2 asks for a
        // preview card, which needs letter e on the output side.
        if ((kind != 1 && kind != 2) || slot < 1 || slot > cards.size() ||
            cards.at(slot - 1) != want)
            return line(QStringLiteral("Error: no IP card in slot %1.").arg(slot));
        quint32 address;
        QByteArray out;
        if (kind == 1) {
            // Each query for an input slot alternates between its two IP cards; the select query
            // in handleUser sets the alternation back to the first.
            const int pair = m_ipToggle.value(slot - 1);
            m_ipToggle[slot - 1] = pair ^ 1;
            address = m_ipCards.value((slot - 1) * 2 + pair);
            out.append('I');
        } else {
            address = m_previews.value(slot - 1);
            out.append('P');
        }
        // Binary reply: 'I' or 'P', then the four address bytes most significant first, then CR
        // LF, built without line() so no codec touches the bytes.
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((address >> shift) & 0xFF));
        return out + "\r\n";
    }
    if (key == QLatin1String("SwitchIO")) {
        // Every output is checked before any route changes, so one bad number leaves all routes as
        // they were.
        if (!validPort(first) || second.isEmpty())
            return range;
        for (int o : second)
            if (!validPort(o))
                return range;
        for (int o : second)
            m_routes[o - 1] = first;
        const QByteArray lines = routeLines(second);
        // The report goes to listeners; the requesting session also gets the same lines as its
        // reply.
        changed(session, lines);
        return lines;
    }
    if (key == QLatin1String("SwitchAll")) {
        if (!validPort(first))
            return range;
        m_routes.fill(first);
        const QByteArray lines = line(QStringLiteral("%1 To All.").arg(first));
        changed(session, lines);
        return lines;
    }
    if (key == QLatin1String("CloseOut")) {
        if (a.isEmpty())
            return range;
        for (int o : a)
            if (!validPort(o))
                return range;
        for (int o : a)
            m_routes[o - 1] = 0;
        const QByteArray lines = routeLines(a);
        changed(session, lines);
        return lines;
    }
    if (key == QLatin1String("CloseAll")) {
        m_routes.fill(0);
        const QByteArray lines = line(QStringLiteral("All Closed."));
        changed(session, lines);
        return lines;
    }
    if (key == QLatin1String("SceneSave") || key == QLatin1String("SceneCall") ||
        key == QLatin1String("SceneClear")) {
        // Scene numbers run from 0 to 10; the capture must be present.
        if (first < 0 || first > 10 || a.isEmpty())
            return line(QStringLiteral("Error: scene %1 out of range.").arg(first));
        if (key == QLatin1String("SceneSave")) {
            m_scenes[first] = m_routes;
            return line(QStringLiteral("Scene %1 saved.").arg(first));
        }
        if (key == QLatin1String("SceneClear")) {
            m_scenes.remove(first);
            return line(QStringLiteral("Scene %1 cleared.").arg(first));
        }
        if (!m_scenes.contains(first))
            return line(QStringLiteral("Error: scene %1 is empty.").arg(first));
        m_routes = m_scenes.value(first);
        // The model may have changed since the save; resize fills new outputs with 0, i.e. closed.
        m_routes.resize(m_model);
        QList<int> all;
        for (int o = 1; o <= m_model; ++o)
            all << o;
        const QByteArray lines =
            line(QStringLiteral("Recall scene %1.").arg(first)) + routeLines(all);
        changed(session, lines);
        return lines;
    }
    if (key == QLatin1String("PortBackup")) {
        if (!validPort(first))
            return range;
        m_backupPort = first;
        return line(QStringLiteral("Backup port %1 on.").arg(first));
    }
    if (key == QLatin1String("TurnOffBackup")) {
        m_backupPort = 0;
        return line(QStringLiteral("Backup off."));
    }
    if (key == QLatin1String("GetBackupPort"))
        return line(m_backupPort ? QStringLiteral("Backup port: %1").arg(m_backupPort)
                                 : QStringLiteral("Backup port: none"));
    if (key == QLatin1String("EdidWrite")) {
        if (!validPort(first))
            return range;
        Session &s = m_sessions[session];
        // From here next() treats this session's incoming bytes as the EDID block until it arrives
        // or kEdidWaitMs passes.
        s.edidPort = first;
        s.edidSince.start();
        return line(QStringLiteral("Please send the EDID file"));
    }
    if (key == QLatin1String("EdidRead")) {
        if (!validPort(first))
            return range;
        // The reply is the raw block with no line ending.
        return m_outputEdid.at(first - 1); // the raw block, nothing else
    }
    if (key == QLatin1String("CopyEDID")) {
        const int input = second.value(0);
        if (!validPort(first) || !validPort(input))
            return range;
        m_inputEdid[input - 1] = m_outputEdid.at(first - 1);
        return line(
            QStringLiteral("EDID copied from output %1 to input %2.").arg(first).arg(input));
    }
    return line(QStringLiteral("Error: unknown command."));
}

QByteArray MatrixDevice::handleCard(const CommandSet::Match &match, const QStringList &args)
{
    // The port is the first number of the first capture.
    const int port = numbers(args.value(0)).value(0);
    for (const CommandSet::Entry &e : match.pattern->entries) {
        // A merged pattern can hold entries of several card files; an entry applies only when its
        // file, with " I" marking input files, is the card fitted at that port.
        const bool input = e.file.endsWith(QLatin1String(" I"));
        if (!validPort(port) || cardFileOf(input, port) != e.file)
            continue;
        const QString side = input ? QStringLiteral("in") : QStringLiteral("out");
        const QString who = input ? QStringLiteral("Input") : QStringLiteral("Output");
        const QString slot = QStringLiteral("%1/%2/").arg(side).arg(port);
        if (e.group != QLatin1String("CONFIG")) {
            // Non-CONFIG groups store the chosen key as the group's setting; the reply names only
            // the key's first two characters.
            m_settings[slot + e.group] = e.key;
            return line(QStringLiteral("%1 %2 %3 entry %4 done.")
                            .arg(who)
                            .arg(port)
                            .arg(e.group, e.key.left(2)));
        }
        if (e.key == QLatin1String("SubTitleContent")) {
            // The capture is a Latin-1 view of the bytes; toLatin1 gets the bytes back, which are
            // then read as UTF-8.
            m_settings[slot + e.key] = QString::fromUtf8(args.value(1).toLatin1());
            return line(QStringLiteral("%1 %2 subtitle set.").arg(who).arg(port));
        }
        static const QRegularExpression step(QStringLiteral("^(Add|Reduce)(\\w+)$"));
        const QRegularExpressionMatch m = step.match(e.key);
        if (m.hasMatch()) {
            const QString name = m.captured(2);
            // Add/Reduce keys step a level that starts at 50 and is clamped to 0..100, e.g. Reduce
            // at 0 stays 0.
            int value = m_settings.value(slot + name, QStringLiteral("50")).toInt();
            value = qBound(0, value + (m.captured(1) == QLatin1String("Add") ? 1 : -1), 100);
            m_settings[slot + name] = QString::number(value);
            return line(
                QStringLiteral("%1 %2 %3 level %4.").arg(who).arg(port).arg(name).arg(value));
        }
        // Any other CONFIG key stores the second capture as sent.
        m_settings[slot + e.key] = args.value(1);
        return line(
            QStringLiteral("%1 %2 %3 %4 done.").arg(who).arg(port).arg(e.key, args.value(1)));
    }
    return line(QStringLiteral("Error: the card at port %1 has no such setting.").arg(port));
}

QByteArray MatrixDevice::handleUser(const QByteArray &raw)
{
    // raw starts with "USER/I/" or "USER/O/", so byte 5 is the side letter and the port digits run
    // from byte 7 to the colon.
    const bool input = raw.at(5) == 'I';
    const int colon = raw.indexOf(':');
    const int port = raw.mid(7, colon - 7).toInt();
    // The payload lies between the colon and the closing "%;".
    const QByteArray payload = raw.mid(colon + 1, raw.size() - colon - 3);
    if (!validPort(port))
        return line(QStringLiteral("Error: port out of range."));
    const int slot = (port - 1) / 4;
    static const QRegularExpression query(QStringLiteral("^086(\\d+)$"));
    const QRegularExpressionMatch m = query.match(QString::fromLatin1(payload));
    if (m.hasMatch()) {
        // The number after 086 is a 1-based slot whose IP card alternation restarts at the first
        // card.
        if (input)
            m_ipToggle[m.captured(1).toInt() - 1] = 0;
        return line(QStringLiteral("%1 card %2 ready.")
                        .arg(input ? QStringLiteral("IP") : QStringLiteral("Preview"))
                        .arg(m.captured(1)));
    }
    if (payload.size() != 4)
        return line(QStringLiteral("Error: bad address command."));
    quint32 address = 0;
    // The four payload bytes are read most significant first.
    for (char c : payload)
        address = (address << 8) | static_cast<uchar>(c);
    if (input)
        m_ipCards[slot * 2 + ((port - 1) % 4) / 2] = address;
    else
        m_previews[slot] = address;
    return line(
        QStringLiteral("%1 card address %2 set.")
            .arg(input ? QStringLiteral("IP") : QStringLiteral("Preview"), dotted(address)));
}

QByteArray MatrixDevice::handleName(const QByteArray &raw, bool model)
{
    // The body lies between the "/#" or "/?NewModel!" prefix and the closing ';'; each byte is
    // shifted down by 37 for a name or 44 for a model, modulo 256.
    const int offset = model ? 44 : 37;
    const QByteArray body = raw.mid(model ? 11 : 2, raw.size() - (model ? 12 : 3));
    QString text;
    for (char c : body)
        text += QChar((static_cast<uchar>(c) + 256 - offset) % 256);
    if (!model) {
        m_name = text;
        return line(QStringLiteral("Name set."));
    }
    static const QRegularExpression shape(QStringLiteral("^(\\d+)x(\\d+)$"));
    const QRegularExpressionMatch m = shape.match(text);
    // The model must read "NxN" with equal sides and a valid N.
    if (!m.hasMatch() || m.captured(1) != m.captured(2) || !validModel(m.captured(1).toInt()))
        return line(QStringLiteral("Error: unknown model."));
    m_modelText = text;
    // setModel keeps existing routes, EDIDs and addresses and fills in only what the new size
    // adds.
    setModel(m.captured(1).toInt());
    return line(QStringLiteral("Model set to %1.").arg(text));
}

QByteArray MatrixDevice::statusLines() const
{
    QByteArray out;
    // QMap keeps inputs in ascending order, so the status lists inputs by number, then every
    // closed output.
    QMap<int, QList<int>> byInput;
    QList<int> closed;
    for (int o = 1; o <= m_model; ++o) {
        const int in = m_routes.at(o - 1);
        if (in > 0)
            byInput[in] << o;
        else
            closed << o;
    }
    for (auto it = byInput.constBegin(); it != byInput.constEnd(); ++it) {
        QStringList outs;
        for (int o : it.value())
            outs << QString::number(o);
        // Example: outputs 1 and 2 on input 1 and output 3 closed give "1V 1 2" and then "Out3
        // Closed.".
        out += line(QStringLiteral("%1V %2").arg(it.key()).arg(outs.join(QLatin1Char(' '))));
    }
    for (int o : closed)
        out += line(QStringLiteral("Out%1 Closed.").arg(o));
    return out;
}

QByteArray MatrixDevice::routeLines(const QList<int> &outputs) const
{
    QByteArray out;
    for (int o : outputs) {
        // value() gives 0 for a port outside the table, which is reported as closed.
        const int in = m_routes.value(o - 1);
        out += in > 0 ? line(QStringLiteral("AV:%1->%2").arg(in).arg(o))
                      : line(QStringLiteral("Out%1 Closed.").arg(o));
    }
    return out;
}

void MatrixDevice::changed(int session, const QByteArray &lines)
{
    // Session -1 marks a change made on the device itself rather than by a client.
    emit report(session, lines);
}

void MatrixDevice::frontPanelSwitch(int input, const QList<int> &outputs)
{
    // An invalid input drops the whole request; invalid outputs are skipped one by one.
    if (!validPort(input))
        return;
    QList<int> done;
    for (int o : outputs)
        if (validPort(o)) {
            m_routes[o - 1] = input;
            done << o;
        }
    changed(-1, routeLines(done));
}

void MatrixDevice::frontPanelClose(const QList<int> &outputs)
{
    QList<int> done;
    for (int o : outputs)
        if (validPort(o)) {
            m_routes[o - 1] = 0;
            done << o;
        }
    changed(-1, routeLines(done));
}

void MatrixDevice::frontPanelRecall(int scene)
{
    // An unknown scene is ignored without a report.
    if (!m_scenes.contains(scene))
        return;
    m_routes = m_scenes.value(scene);
    m_routes.resize(m_model);
    QList<int> all;
    for (int o = 1; o <= m_model; ++o)
        all << o;
    changed(-1, line(QStringLiteral("Recall scene %1.").arg(scene)) + routeLines(all));
}

void MatrixDevice::allThrough()
{
    for (int o = 0; o < m_model; ++o)
        m_routes[o] = o + 1;
    changed(-1, line(QStringLiteral("All Through.")));
}

void MatrixDevice::factoryReset()
{
    // Only routes, scenes, settings and the backup port are reset; EDIDs and card addresses stay.
    for (int o = 0; o < m_routes.size(); ++o)
        m_routes[o] = o + 1;
    m_scenes.clear();
    m_settings.clear();
    m_backupPort = 0;
    changed(-1, line(QStringLiteral("Factory Default")));
}

void MatrixDevice::reopen()
{
    // Only reports "Open."; no state changes.
    changed(-1, line(QStringLiteral("Open.")));
}
