#include "cardlistgroup.h"

#include "publicclass.h"
#include "vortanhelper.h"

#include <QComboBox>
#include <QSettings>
#include <QStringList>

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
    return QStringLiteral("%1.%2").arg(index + 1, 2, 10, QLatin1Char('0')).arg(text);
}

void fill(QSettings &file, const QString &group, QComboBox *combo)
{
    combo->clear();
    file.beginGroup(group);
    const QStringList keys = file.allKeys();
    file.endGroup();
    for (const QString &key : keys)
        combo->addItem(entryText(key));
}

QString command(int cardType, const QString &group, int index, const QString &text, int port)
{
    const QString cmd = VortanHelper::getCMD(cardType, group, entryKey(index, text));
    return cmd.isEmpty() ? cmd : cmd.arg(port + 1);
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace CardListGroup
