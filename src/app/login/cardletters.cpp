/*
 * Converts between card-type combo indexes and one-character card letters, merges the letter list
 * a device reports with the stored one, and builds the combo entry names from the card-type enum.
 * Both conversions read kLetters by index, with index 14 handled apart on each side. merge relies
 * on isValidLetter to decide which device characters override stored ones.
 */
#include "cardletters.h"

#include "publicclass.h"

#include <QMetaEnum>

namespace CardLetters {

namespace {
// Letter written for combo indexes 1 to 15 (index 14 on the output side: 'e').
const char kLetters[] = "*abcjdiklt" "mz1vfr";

} // namespace

QChar letterForIndex(int index, bool input)
{
    // Index 0 (NoneIndex) and anything out of range give the empty-slot letter.
    if (index < 1 || index > LastIndex)
        return QLatin1Char('*');
    if (index == IpPreviewIndex)
        return input ? QLatin1Char('f') : QLatin1Char('e');
    return QLatin1Char(kLetters[index]);
}

int indexForLetter(QChar letter, bool input)
{
    const char c = letter.toLatin1();
    if (letter.unicode() > 0x7f)
        return NoneIndex;
    // '0' and '3' are only read, never written: letterForIndex writes kLetters[11] and
    // kLetters[13] for these indexes.
    if (c == '0')
        return 11;
    if (c == '3')
        return 13;
    // Index 14 depends on the side, so indexForLetter('e', true) gives 0 and indexForLetter('f',
    // false) gives 0.
    if (c == 'f')
        return input ? IpPreviewIndex : NoneIndex;
    if (c == 'e')
        return input ? NoneIndex : IpPreviewIndex;
    for (int i = 1; i <= LastIndex; ++i)
        if (i != IpPreviewIndex && kLetters[i] == c)
            return i;
    return NoneIndex;
}

bool isValidLetter(QChar letter)
{
    static const QString valid = QStringLiteral("abcjdiklm0vtz13efr");
    return valid.contains(letter);
}

QString merge(const QString &device, const QString &stored)
{
    // Without a stored list the device text is taken as it is, with blanks turned into empty
    // slots; no other character is checked.
    if (stored.isEmpty()) {
        QString result = device;
        result.replace(QLatin1Char(' '), QLatin1Char('*'));
        return result;
    }
    // A longer stored list is cut to the device length. For example, device "a *b" and stored "cc"
    // give "ac*b": 'a' overrides, the blank keeps 'c', then '*' and 'b' are appended.
    QString result = stored.left(device.size());
    const int common = qMin(device.size(), stored.size());
    for (int i = 0; i < common; ++i) {
        const QChar d = device.at(i);
        if (d != QLatin1Char('*') && d != result.at(i) && isValidLetter(d))
            result[i] = d;
    }
    // Slots beyond the stored list: the device's letter when it names a card,
    // otherwise an empty slot, so every slot keeps exactly one character.
    for (int i = common; i < device.size(); ++i)
        result.append(isValidLetter(device.at(i)) ? device.at(i) : QLatin1Char('*'));
    return result;
}

namespace {
void buildNames(QStringList &inputs, QStringList &outputs)
{
    const QMetaEnum meta = QMetaEnum::fromType<PublicClass::eCARD_TYPE>();
    for (int v = 1; v <= 161; ++v) {
        const char *key = meta.valueToKey(v);
        if (!key)
            continue;
        QString name = QString::fromLatin1(key);
        // Values 11 to 18 are renamed in pairs, so the duplicate check below keeps one combined
        // entry per pair.
        if (v == 11 || v == 12)
            name = QStringLiteral("eCARD_TYPE_HDMI&SDI_I");
        else if (v == 13 || v == 14)
            name = QStringLiteral("eCARD_TYPE_HDMI&SDI_O");
        else if (v == 15 || v == 16)
            name = QStringLiteral("eCARD_TYPE_HDMI&VGA_I");
        else if (v == 17 || v == 18)
            name = QStringLiteral("eCARD_TYPE_HDMI&VGA_O");
        name.remove(0, 11);
        name.replace(QLatin1Char('_'), QLatin1Char(' '));
        if (name.contains(QLatin1String(" I"))) {
            name.remove(QLatin1String(" I"));
            if (!inputs.contains(name))
                inputs.append(name);
        } else if (name.contains(QLatin1String(" O"))) {
            name.remove(QLatin1String(" O"));
            if (!outputs.contains(name))
                outputs.append(name);
        }
    }
    // NONE goes first so that entry 0 matches NoneIndex.
    inputs.prepend(QStringLiteral("NONE"));
    outputs.prepend(QStringLiteral("NONE"));
}
} // namespace

QStringList inputNames()
{
    QStringList in, out;
    buildNames(in, out);
    return in;
}

QStringList outputNames()
{
    QStringList in, out;
    buildNames(in, out);
    return out;
}

} // namespace CardLetters
