#pragma once

#include <QLoggingCategory>
#include <QString>

class QComboBox;
class QSettings;

Q_DECLARE_LOGGING_CATEGORY(lcCardPages)

// The card setting pages offer some settings as list groups: a group of the
// card type's command-template file whose keys are the entries of a combo
// box. A key is a two-digit entry number, a point and the entry text
// ("03.1920x1080P 50"); its value is the command of that entry, with %1 the
// 1-based port number.
namespace CardListGroup {

// "data/command<language>/<template file name of the type>.ini".
QString templateFilePath(int cardType);

// The entry text of a key: what follows its first point, the whole key when
// it holds none.
QString entryText(const QString &key);

// The key of entry index (0-based) showing text: "%1.%2" with the 1-based
// entry number in two digits.
QString entryKey(int index, const QString &text);

// Clears combo and appends one entry per key of group, in the order of the
// numbers the keys begin with (keys without a number last, in the file's
// order). Entries carry no data.
void fill(QSettings &file, const QString &group, QComboBox *combo);

// The command of the chosen entry for a port (0-based port index): the
// template of entryKey(index, text) in group, %1 filled with port + 1. Empty
// when the template is missing; a page treats an empty command as refused.
QString command(int cardType, const QString &group, int index, const QString &text, int port);

// A value sent with a picture command: decimal, at least two digits.
QString twoDigits(int value);

} // namespace CardListGroup
