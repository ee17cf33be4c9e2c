/*
 * Checks card letters in three places: the CardLetters mapping and merge rules, the static reply
 * classifiers of CLoginDialog, and CSelectCardTypeDialog. The dialog tests share state through the
 * static VortanHelper fields Device_Type, strInCardTypeList and strOutCardTypeList. Each test sets
 * these before it builds a dialog, because construction reads them and writes back the padded
 * lists. The combos then write to those statics at once, but the client settings file changes only
 * when OK is pressed. Each dialog test makes its own TestProgramFolder, which lives for that
 * test's scope.
 */
#include "cardletters.h"
#include "clogindialog.h"
#include "cselectcardtypedialog.h"
#include "fbasepushbutton.h"
#include "ftablewidget.h"
#include "settingskeys.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QComboBox>
#include <QSettings>
#include <QTableWidget>
#include <QtTest>

class TstCardLetters : public QObject
{
    Q_OBJECT
private slots:
    void merge_data();
    void merge();
    void cardListShapes_data();
    void cardListShapes();
    void repliesWithReports_data();
    void repliesWithReports();
    void letters_data();
    void letters();
    void names();
    void dialogRowsAndCombos_data();
    void dialogRowsAndCombos();
    void dialogChangeWritesOnlyOnOk();
};

// The letters column is reply.mid(3, length - 4): it drops a three-character prefix and the one
// closing character. "In:ab*f." of length 8 gives mid(3, 4) = "ab*f". slotCount is the chosen
// model's slot count passed to isCardListReply.
void TstCardLetters::cardListShapes_data()
{
    QTest::addColumn<QString>("reply"); // trimmed
    QTest::addColumn<bool>("isList");
    QTest::addColumn<QString>("letters"); // mid(3, length - 4)
    QTest::addColumn<int>("slotCount");       // the chosen model's card slots

    QTest::newRow("two characters and a colon") << "In:ab*f." << true << "ab*f" << 4;
    QTest::newRow("prefix in capitals") << "OT:ab**." << true << "ab**" << 4;
    // Any three characters begin a list, the matrix's own.
    QTest::newRow("three capitals, no colon") << "OUTabzb." << true << "abzb" << 4;
    QTest::newRow("INP") << "INPaz*f." << true << "az*f" << 4;
    // Length 5 gives mid(3, 1) = "a". The prefix may be any three characters and the closer need
    // not be a dot.
    QTest::newRow("digits and signs as prefix") << "#1>a;" << true << "a" << 1;
    QTest::newRow("prefix ending in a blank") << "IN a*f." << true << "a*f" << 4;
    QTest::newRow("one slot") << "OUTe." << true << "e" << 1;
    // A list longer than the chosen model's is the matrix's whole list.
    QTest::newRow("more slots than the model") << "OUTabzbab." << true << "abzbab" << 2;
    QTest::newRow("prefix ending in a digit") << "AB1abzb." << true << "abzb" << 4;
    QTest::newRow("4K aliases and fibre") << "Ot:03z1." << true << "03z1" << 4;
    QTest::newRow("closing character other than a dot") << "Ot:ae!" << true << "ae" << 4;
    QTest::newRow("only empty slots") << "In:****." << true << "****" << 4;
    QTest::newRow("blank slot inside") << "In:a b." << true << "a b" << 4;
    QTest::newRow("letters spelling fail") << "In:fail." << true << "fail" << 4;
    // "Done." has the shape of a one-slot list ("Don" + "e"): on a model of
    // several slots it names too few to be one. On a 4 x 4 matrix only the
    // card-list read's settle keeps it from being taken (tst_login).
    QTest::newRow("Done.") << "Done." << false << "" << 4;
    QTest::newRow("Done. on an 8 x 8 matrix") << "Done." << false << "" << 2;
    // With one slot, the single letter "e" of "Done." is enough, so the shape alone takes it as a
    // list.
    QTest::newRow("Done. on a 4 x 4 matrix") << "Done." << true << "e" << 1;
    QTest::newRow("word of card letters") << "Card list released." << false << "" << 4;
    // Slot characters outside the table.
    QTest::newRow("letter outside the table") << "In:axbz." << false << "" << 4;
    QTest::newRow("capital letters") << "OUTABZB." << false << "" << 4;
    QTest::newRow("sign among the letters") << "In:a-b." << false << "" << 4;
    QTest::newRow("line break among the letters") << "In:a\nb." << false << "" << 4;
    QTest::newRow("no letters") << "In:." << false << "" << 4;
    QTest::newRow("only blanks") << "In:  ." << false << "" << 4;
    QTest::newRow("too short") << "In:" << false << "" << 4;
    QTest::newRow("empty") << "" << false << "" << 4;
    QTest::newRow("refusal") << "Error: command refused." << false << "" << 4;
    // A report is never a list, even one whose characters read as one
    // ("1V " + "3 1 " + "3").
    QTest::newRow("status list of card letters") << "1V 3 1 3" << false << "" << 4;
}

// Each reply may mix card-list lines with matrix reports. list is what cardListLine finds for a
// model of slot count 4, and answer is what answerLine picks, both without their CR LF.
void TstCardLetters::repliesWithReports_data()
{
    QTest::addColumn<QString>("reply"); // as the link gives it
    QTest::addColumn<QString>("list");   // the card-list line
    QTest::addColumn<QString>("answer"); // the device's own line

    QTest::newRow("list alone") << "In:azfb.\r\n" << "In:azfb." << "In:azfb.";
    QTest::newRow("report after") << "IN:azfb.\r\n3 To All.\r\n" << "IN:azfb." << "IN:azfb.";
    QTest::newRow("report before") << "3 To All.\r\nIN:azfb.\r\n" << "IN:azfb." << "IN:azfb.";
    // Reports whose text has a card list's shape are still reports.
    QTest::newRow("status line before") << "1V 3 4 5\r\nOt:abze.\r\n" << "Ot:abze." << "Ot:abze.";
    QTest::newRow("close report before") << "Out3 Closed.\r\nOt:ab.\r\n" << "Ot:ab." << "Ot:ab.";
    QTest::newRow("recall report after") << "Ot:ab.\r\nRecall scene 2.\r\n" << "Ot:ab." << "Ot:ab.";
    QTest::newRow("only reports") << "3 To All.\r\nAV:1->2\r\n" << "" << "";
    // answerLine can return a line that is not a card list, such as the version line, while
    // cardListLine returns nothing for the same reply.
    QTest::newRow("version among reports")
        << "1 To All.\r\nBack panel version V2.05\r\nAll Through.\r\n" << ""
        << "Back panel version V2.05";
    QTest::newRow("empty") << "" << "" << "";
}

void TstCardLetters::repliesWithReports()
{
    QFETCH(QString, reply);
    QFETCH(QString, list);
    QFETCH(QString, answer);
    // Slot count 4 is used throughout, so a short one-letter reply of list shape would not count
    // here.
    QCOMPARE(CLoginDialog::cardListLine(reply, 4), list);
    QCOMPARE(CLoginDialog::answerLine(reply), answer);
}

void TstCardLetters::cardListShapes()
{
    QFETCH(QString, reply);
    QFETCH(bool, isList);
    QFETCH(QString, letters);
    QFETCH(int, slotCount);
    // The letter slice is compared only for rows taken as lists, since the column is empty for the
    // others.
    QCOMPARE(CLoginDialog::isCardListReply(reply, slotCount), isList);
    if (isList)
        QCOMPARE(reply.mid(3, reply.length() - 4), letters);
}

// As the rows show, the result always has the device's length. A known device letter wins; a blank
// or unknown device letter keeps the stored slot, or becomes '*' where stored has none. For
// example, "abxq*" merged with "ab" keeps "ab" and fills 'x', 'q' and '*' as "***", giving
// "ab***".
void TstCardLetters::merge_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("merged");

    QTest::newRow("same length, device wins where it names a card") << "a*c" << "abb" << "abc";
    QTest::newRow("stored empty takes device, blanks become empty slots") << "a c " << "" << "a*c*";
    QTest::newRow("both empty") << "" << "" << "";
    QTest::newRow("stored shorter: extra slots from device") << "abcz" << "ab" << "abcz";
    QTest::newRow("stored shorter: unknown or empty extra slot is empty") << "abxq*" << "ab" << "ab***";
    QTest::newRow("stored longer: cut to device") << "ab" << "abcd" << "ab";
    QTest::newRow("unknown device letter keeps stored") << "xbQ" << "abc" << "abc";
    // Merging keeps the 4K aliases '0' and '3' as they came, unlike letterForIndex, which writes
    // them back as 'z' and 'v'.
    QTest::newRow("4K aliases are valid device letters") << "03" << "zv" << "03";
    QTest::newRow("blank in device keeps stored") << "a c" << "abb" << "abc";
    QTest::newRow("device empty cuts to nothing") << "" << "abc" << "";
}

void TstCardLetters::merge()
{
    QFETCH(QString, device);
    QFETCH(QString, stored);
    QFETCH(QString, merged);
    QCOMPARE(CardLetters::merge(device, stored), merged);
}

// index is the position in inputNames or outputNames, and written is letterForIndex of that index.
// The aliases map '0' to 11 and '3' to 13 but write back as 'z' and 'v', so that round trip
// changes the letter. Index 0, "NONE", writes back as '*'.
void TstCardLetters::letters_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<bool>("input");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("written"); // letter written back for that index

    QTest::newRow("HDMI") << "a" << true << 1 << "a";
    QTest::newRow("VGA") << "j" << false << 4 << "j";
    QTest::newRow("HDMI&SDI") << "i" << true << 6 << "i";
    QTest::newRow("DVI C") << "r" << false << 15 << "r";
    QTest::newRow("4K HDMI alias 0") << "0" << true << 11 << "z";
    QTest::newRow("4K HDBT alias 3") << "3" << false << 13 << "v";
    QTest::newRow("4K fibre") << "1" << true << 12 << "1";
    QTest::newRow("IP on input") << "f" << true << 14 << "f";
    // Index 14 is "Preview" on the output side and "IP" on the input side, so 'e' and 'f' are each
    // valid on one side only and give 0 on the other.
    QTest::newRow("preview on output") << "e" << false << 14 << "e";
    QTest::newRow("preview letter on input side") << "e" << true << 0 << "*";
    QTest::newRow("IP letter on output side") << "f" << false << 0 << "*";
    QTest::newRow("empty slot") << "*" << true << 0 << "*";
    QTest::newRow("unknown letter") << "q" << false << 0 << "*";
}

void TstCardLetters::letters()
{
    QFETCH(QString, letter);
    QFETCH(bool, input);
    QFETCH(int, index);
    QFETCH(QString, written);
    // Only the first character is looked up; each row holds one letter.
    QCOMPARE(CardLetters::indexForLetter(letter.at(0), input), index);
    QCOMPARE(QString(CardLetters::letterForIndex(index, input)), written);
}

// The two lists have 16 names each and differ only at index 14.
void TstCardLetters::names()
{
    QCOMPARE(CardLetters::inputNames(),
             QStringList({"NONE", "HDMI", "DVI", "SDI", "VGA", "AV", "HDMI&SDI", "HDMI&VGA", "HDBT",
                          "HDBT C", "Fiber", "4K HDMI", "4K Fiber", "4K HDBT", "IP", "DVI C"}));
    QCOMPARE(CardLetters::outputNames(),
             QStringList({"NONE", "HDMI", "DVI", "SDI", "VGA", "AV", "HDMI&SDI", "HDMI&VGA", "HDBT",
                          "HDBT C", "Fiber", "4K HDMI", "4K Fiber", "4K HDBT", "Preview", "DVI C"}));
}

// As the rows show, the table has model / 4 rows, labelled by the span of four they cover: model
// 160 gives 40 rows, the last "157-160". It takes one input letter per row. A shorter stored list
// is padded with '*' to the row count, and a longer one is left as it is. firstIndex is the first
// input combo's index for the first letter, so 'f' gives 14, '0' gives 11 and 'a' gives 1.
void TstCardLetters::dialogRowsAndCombos_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("lastLabel");
    QTest::addColumn<QString>("listAfter");
    QTest::addColumn<int>("firstIndex");

    QTest::newRow("model 8") << 8 << "fa" << 2 << "5-8" << "fa" << 14;
    QTest::newRow("model 16 pads a short list") << 16 << "0" << 4 << "13-16" << "0***" << 11;
    QTest::newRow("model 160") << 160 << "a" << 40 << "157-160" << ("a" + QString(39, '*')) << 1;
    QTest::newRow("longer list is not cut") << 4 << "abc" << 1 << "1-4" << "abc" << 1;
}

void TstCardLetters::dialogRowsAndCombos()
{
    QFETCH(int, model);
    QFETCH(QString, device);
    QFETCH(int, rows);
    QFETCH(QString, lastLabel);
    QFETCH(QString, listAfter);
    QFETCH(int, firstIndex);

    TestProgramFolder folder;
    // Set before the dialog is built, since its constructor reads these and writes the padded
    // lists back.
    VortanHelper::Device_Type = model;
    VortanHelper::strInCardTypeList = device;
    VortanHelper::strOutCardTypeList = QString();
    CSelectCardTypeDialog dialog;
    QCOMPARE(dialog.table()->rowCount(), rows);
    QCOMPARE(dialog.table()->item(rows - 1, 0)->text(), lastLabel);
    QCOMPARE(VortanHelper::strInCardTypeList, listAfter);
    // An empty output list comes back as one '*' per row.
    QCOMPARE(VortanHelper::strOutCardTypeList, QString(rows, '*'));
    QCOMPARE(dialog.inputCombos().first()->currentIndex(), firstIndex);
}

void TstCardLetters::dialogChangeWritesOnlyOnOk()
{
    TestProgramFolder folder;
    VortanHelper::Device_Type = 8;
    VortanHelper::strInCardTypeList = "0a";
    VortanHelper::strOutCardTypeList = "3b";
    {
        CSelectCardTypeDialog dialog;
        // Choosing the entry a stored alias shows writes the table's own letter.
        dialog.inputCombos()[0]->setCurrentIndex(1);
        dialog.inputCombos()[0]->setCurrentIndex(11);
        dialog.inputCombos()[1]->setCurrentIndex(14);  // IP
        dialog.outputCombos()[1]->setCurrentIndex(14); // Preview
        // Same for the output alias '3', which starts at 13: leaving it and coming back writes
        // 'v'.
        dialog.outputCombos()[0]->setCurrentIndex(0);
        dialog.outputCombos()[0]->setCurrentIndex(13);
        QCOMPARE(VortanHelper::strInCardTypeList, QString("zf"));
        QCOMPARE(VortanHelper::strOutCardTypeList, QString("ve"));
        QSettings settings(SettingsKeys::Client::File, QSettings::IniFormat);
        // The statics already hold the new letters, but nothing has reached the settings file
        // before OK.
        QVERIFY(!settings.contains(SettingsKeys::Client::InCardType));
        dialog.show();
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        // Polls for up to 3000 ms until the click has closed the dialog.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 3000);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    // Opened after the dialog's scope has ended, so these values are what was written to the file
    // on accepting.
    QSettings settings(SettingsKeys::Client::File, QSettings::IniFormat);
    QCOMPARE(settings.value(SettingsKeys::Client::InCardType).toString(), QString("zf"));
    QCOMPARE(settings.value(SettingsKeys::Client::OutCardType).toString(), QString("ve"));
}

QTEST_MAIN(TstCardLetters)
#include "tst_cardletters.moc"
