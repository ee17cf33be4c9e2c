/*
 * Qt Test suite for card type handling: the display name for a type and mode, the Q_ENUM metadata
 * of the device and card enums, the accepted range of type numbers, and command lookup in
 * per-language ini files. Each `_data` method supplies rows that its test method reads with
 * QFETCH. The command tests change the static `VortanHelper::languageIndex` and put it back before
 * any compare or failure can return, so later tests see the original language.
 */
#include "publicclass.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QMetaEnum>
#include <QtTest>

class TstCardTypes : public QObject
{
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void enumsRegistered();
    void validRange_data();
    void validRange();
    void getCmd_data();
    void getCmd();
    void shippedSystemTemplates();
};

// The rows show the naming rule. Mode 0 gives the joined name (11 gives "HDMI&SDI"). Mode 1 adds a
// direction letter to it ("HDMI&SDI I"). Mode 2 gives one signal with its direction (11 gives
// "HDMI I", 12 gives "SDI I"). Mode 0 shortens type 162 to "SYST" and type 0 to "NO". Type 100 has
// no name in any mode.
void TstCardTypes::names_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");

    QTest::newRow("HDMI in, mode 0") << 1 << 0 << "HDMI";
    QTest::newRow("HDMI in, mode 1") << 1 << 1 << "HDMI I";
    QTest::newRow("HDMI in, mode 2") << 1 << 2 << "HDMI I";
    QTest::newRow("mixed 11 mode 0") << 11 << 0 << "HDMI&SDI";
    QTest::newRow("mixed 11 mode 1") << 11 << 1 << "HDMI&SDI I";
    QTest::newRow("mixed 11 mode 2") << 11 << 2 << "HDMI I";
    QTest::newRow("mixed 12 mode 2") << 12 << 2 << "SDI I";
    QTest::newRow("mixed 13 mode 1") << 13 << 1 << "HDMI&SDI O";
    QTest::newRow("mixed 14 mode 2") << 14 << 2 << "SDI O";
    QTest::newRow("mixed 15 mode 0") << 15 << 0 << "HDMI&VGA";
    QTest::newRow("mixed 15 mode 2") << 15 << 2 << "HDMI I";
    QTest::newRow("mixed 16 mode 2") << 16 << 2 << "VGA I";
    QTest::newRow("mixed 17 mode 1") << 17 << 1 << "HDMI&VGA O";
    QTest::newRow("mixed 17 mode 2") << 17 << 2 << "HDMI O";
    QTest::newRow("mixed 18 mode 2") << 18 << 2 << "VGA O";
    QTest::newRow("mixed 18 mode 0") << 18 << 0 << "HDMI&VGA";
    QTest::newRow("preview mode 0") << 158 << 0 << "Preview";
    QTest::newRow("DVI C in mode 2") << 160 << 2 << "DVI C I";
    QTest::newRow("4K fibre out mode 0") << 28 << 0 << "4K Fiber";
    QTest::newRow("system mode 2") << 162 << 2 << "SYSTEM";
    QTest::newRow("system mode 0 shortened") << 162 << 0 << "SYST";
    QTest::newRow("none mode 0 shortened") << 0 << 0 << "NO";
    QTest::newRow("none mode 2") << 0 << 2 << "NONE";
    QTest::newRow("other mode keeps name") << 13 << 7 << "HDMI SDI 2HDMI O";
    QTest::newRow("unnamed value") << 100 << 2 << "";
    QTest::newRow("unnamed value mode 0") << 100 << 0 << "";
}

void TstCardTypes::names()
{
    QFETCH(int, type);
    QFETCH(int, mode);
    QFETCH(QString, name);
    QCOMPARE(cardTypeName(type, mode), name);
}

// The key counts 9 and 36 pin the number of enumerators, so adding or removing a value in either
// enum must update this test.
void TstCardTypes::enumsRegistered()
{
    const QMetaEnum device = QMetaEnum::fromType<PublicClass::eDEVICE_TYPE>();
    QCOMPARE(QString::fromLatin1(device.valueToKey(160)), QStringLiteral("_160x160"));
    QCOMPARE(device.keyCount(), 9);
    const QMetaEnum card = QMetaEnum::fromType<PublicClass::eCARD_TYPE>();
    QCOMPARE(card.keyCount(), 36);
    QCOMPARE(QString::fromLatin1(card.valueToKey(159)), QStringLiteral("eCARD_TYPE_IP_I"));
}

// Validity depends on the range alone. Types 1 to 161 pass even when unnamed, such as 100, while
// 0, -1 and the system type 162 fail.
void TstCardTypes::validRange_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("valid");
    QTest::newRow("0") << 0 << false;
    QTest::newRow("1") << 1 << true;
    QTest::newRow("100 (no card, in range)") << 100 << true;
    QTest::newRow("161") << 161 << true;
    QTest::newRow("162") << 162 << false;
    QTest::newRow("-1") << -1 << false;
}

void TstCardTypes::validRange()
{
    QFETCH(int, type);
    QFETCH(bool, valid);
    QCOMPARE(VortanHelper::isValidCardType(type), valid);
}

void TstCardTypes::getCmd_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // The language picks the folder `data/command<N>`, and the file is named after the type's mode
    // 2 name. For example, 162 reads "SYSTEM.ini", 16 reads "VGA I.ini" and 160 reads "DVI C
    // I.ini".
    QTest::newRow("system, language 2") << 2 << 162 << "COMMAND" << "SwitchIO" << "EN %1>%2";
    QTest::newRow("system, language 0") << 0 << 162 << "COMMAND" << "SwitchIO" << "ZH %1>%2";
    // The quotes keep the comma and semicolon inside one value, and the expected string shows the
    // whole value comes back.
    QTest::newRow("value with comma read whole") << 0 << 162 << "COMMAND" << "Quoted" << "a,b;c";
    QTest::newRow("mixed card uses its signal file") << 0 << 16 << "CONFIG" << "Chroma" << "VGA %1 %2";
    QTest::newRow("name with blanks") << 0 << 160 << "CONFIG" << "Chroma" << "DVIC %1";
    QTest::newRow("missing key") << 0 << 162 << "COMMAND" << "Nothing" << "";
    QTest::newRow("missing group") << 0 << 162 << "NOPE" << "SwitchIO" << "";
    // No `data/command1` folder is written, so language 1 finds no file and gets an empty string.
    QTest::newRow("missing file") << 1 << 162 << "COMMAND" << "SwitchIO" << "";
    QTest::newRow("type without a name") << 0 << 100 << "COMMAND" << "SwitchIO" << "";
}

void TstCardTypes::getCmd()
{
    QFETCH(int, language);
    QFETCH(int, type);
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    TestProgramFolder folder(false);
    folder.writeFile("data/command0/SYSTEM.ini",
                     "[COMMAND]\nSwitchIO=ZH %1>%2\nQuoted=\"a,b;c\"\n");
    folder.writeFile("data/command2/SYSTEM.ini", "[COMMAND]\nSwitchIO=EN %1>%2\n");
    folder.writeFile("data/command0/VGA I.ini", "[CONFIG]\nChroma=VGA %1 %2\n");
    folder.writeFile("data/command0/DVI C I.ini", "[CONFIG]\nChroma=DVIC %1\n");
    // A file named after the empty name must not be picked for unnamed types.
    const int saved = VortanHelper::languageIndex;
    // The language is restored before QCOMPARE, because a failing compare returns at once and
    // would leave the changed index for the tests that follow.
    VortanHelper::languageIndex = language;
    const QString cmd = VortanHelper::getCMD(type, group, key);
    VortanHelper::languageIndex = saved;
    QCOMPARE(cmd, expected);
}

void TstCardTypes::shippedSystemTemplates()
{
    // Every command the console asks of the device-wide file exists in the
    // shipped family, in every language folder.
    TestProgramFolder folder;
    // These keys are the commands required in the device-wide file. A command added to the console
    // needs its key added here and in every language folder.
    const QStringList keys = {"InitCardList", "InCardList",  "OutCardList",   "ReleaseCardList",
                              "FrontPanelVer", "BackPanelVer", "KeyBoardLock",  "IOStatus",
                              "IpCardAddr",   "SwitchIO",    "SwitchAll",     "CloseOut",
                              "CloseAll",     "SceneSave",   "SceneCall",     "SceneClear",
                              "PortBackup",   "TurnOffBackup", "EdidWrite",   "EdidRead",
                              "CopyEDID"};
    const int saved = VortanHelper::languageIndex;
    // Languages 0 to 2 map to the folders `command0` to `command2`.
    for (int language = 0; language < 3; ++language) {
        VortanHelper::languageIndex = language;
        for (const QString &key : keys) {
            if (VortanHelper::getCMD(PublicClass::eCARD_TYPE_SYSTEM, "COMMAND", key).isEmpty()) {
                // This restores the language before QFAIL, because QFAIL returns from the method
                // and would skip the restore below.
                VortanHelper::languageIndex = saved;
                QFAIL(qPrintable(QString("COMMAND/%1 missing in language %2").arg(key).arg(language)));
            }
        }
    }
    VortanHelper::languageIndex = saved;
}

// This builds `main` on a QCoreApplication, and the moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TstCardTypes)
#include "tst_cardtypes.moc"
