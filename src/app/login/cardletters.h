#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// The card letter lists: one character per card slot of four ports, "*" for
// an empty or unidentified slot. This is the one table of which letter stands
// for which card kind; the combo index is the position of the kind in both
// card-type combos of the card-type dialog.
namespace CardLetters {

constexpr int NoneIndex = 0;
constexpr int IpPreviewIndex = 14;
constexpr int LastIndex = 15;

// Letter written for a combo index (14: "f" on the input side, "e" on the
// output side); "*" for any index outside 1 to 15.
QChar letterForIndex(int index, bool input);

// Combo index shown for a letter; letters outside the table give 0 (NONE).
// "0" reads as 4K HDMI and "3" as 4K HDBT.
int indexForLetter(QChar letter, bool input);

// The eighteen letters the merge accepts from the device.
bool isValidLetter(QChar letter);

// Combines the list the device reported with the stored one: the device wins
// wherever it names a real card, the stored choice stays where the device
// reports an empty or unknown slot, and the result has the device's length.
// An empty result means: keep the list as it is.
QString merge(const QString &device, const QString &stored);

// Entry names of the input and output combos, "NONE" first, in combo order.
QStringList inputNames();
QStringList outputNames();

} // namespace CardLetters
