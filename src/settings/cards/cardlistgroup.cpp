/*
 * Provides the helpers behind the card pages' list groups. templateFilePath locates a card type's
 * command-template file, fill loads one of its groups into a combo in entry-number order, and
 * entryKey and entryText convert between an entry's row and its key. command looks up a chosen
 * entry's template through VortanHelper and fills in the port.
 */
#include "cardlistgroup.h"

#include "publicclass.h"
#include "vortanhelper.h"

#include <QComboBox>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(lcCardPages, "orvix.cardpages")

namespace CardListGroup {

QString templateFilePath(int cardType)
{
    return QStringLiteral("data/command%1/%2.ini")
        .arg(VortanHelper::languageIndex)
        .arg(cardTypeName(cardType, 2));
}

QString entryText(const QString &key)
{
    const int point = key.indexOf(QLatin1Char('.'));
    return point < 0 ? key : key.mid(point + 1);
}

QString entryKey(int index, const QString &text)
{
    // The number is padded to at least two digits, so index 2 with "720P" gives "03.720P", while
    // index 99 gives "100.720P".
    return QStringLiteral("%1.%2").arg(index + 1, 2, 10, QLatin1Char('0')).arg(text);
}

void fill(QSettings &file, const QString &group, QComboBox *combo)
{
    combo->clear();
    file.beginGroup(group);
    QStringList keys = file.allKeys();
    file.endGroup();
    // QSettings sorts keys as text, which puts "100." before "11.": entries
    // go by the number before their point; keys without one come last.
    const auto number = [](const QString &key) {
        bool ok = false;
        const int point = key.indexOf(QLatin1Char('.'));
        // "07.x" gives 7. "ab.x" fails to parse, and a key with no point leaves ok false; both
        // rank last, and stable_sort keeps their file order.
        const qlonglong n = point < 0 ? 0 : key.left(point).toLongLong(&ok);
        return ok ? n : std::numeric_limits<qlonglong>::max();
    };
    std::stable_sort(keys.begin(), keys.end(),
                     [&](const QString &a, const QString &b) { return number(a) < number(b); });
    for (const QString &key : keys)
        combo->addItem(entryText(key));
}

QString command(int cardType, const QString &group, int index, const QString &text, int port)
{
    const QString cmd = VortanHelper::getCMD(cardType, group, entryKey(index, text));
    // Port index 0 fills %1 with "1". An empty template stays empty, so the caller can tell it is
    // missing.
    return cmd.isEmpty() ? cmd : cmd.arg(port + 1);
}

QString twoDigits(int value)
{
    // 7 gives "07"; 123 stays "123".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace CardListGroup
