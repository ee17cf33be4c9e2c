// The shipped command templates: readable as plain strings through QSettings,
// the same commands in every language folder, a file for every card type a
// card letter can name, and every key the console asks for.
#include "publicclass.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QDir>
#include <QSettings>
#include <QtTest>
#include <memory>

namespace {
// Groups whose keys are numbered entries of the form "NN.<text>". Their text after the number is
// translated, so languagesAgree compares only the first three characters of these keys, while
// everyValueIsOneString requires the pattern and rejects any '%' in them.
const QStringList kListGroups{"AUDIO",          "FORMAT",         "SUBTITLE",
                              "SUBTITLE_POS",   "SUBTITLE_COLOR", "RESOLUTION",
                              "MainRESOLUTION", "SubRESOLUTION",  "INTERNAL_EDID"};

// Card types of every letter of the card-type table, both sides.
const QList<int> kLetterTypes{1,  2,  3,  4,  5,  6,  7,   8,   9,   10, 11, 12,
                              13, 14, 15, 16, 17, 18, 19,  20,  21,  22, 23, 24,
                              25, 26, 27, 28, 29, 30, 158, 159, 160, 161};

// Drops everything up to and including the first '.' of each key in the group, so "03.Embedded"
// gives "Embedded". A key with no dot is kept whole, because indexOf returns -1 and mid(0) is the
// full key. beginGroup and endGroup are paired so the caller's QSettings is left at its top level,
// and the order is the order allKeys returns.
QStringList entryTexts(QSettings &ini, const QString &group)
{
    ini.beginGroup(group);
    QStringList out;
    for (const QString &key : ini.allKeys())
        out << key.mid(key.indexOf(QLatin1Char('.')) + 1);
    ini.endGroup();
    return out;
}
} // namespace

class TestTemplates : public QObject
{
    Q_OBJECT
private slots:
    // Made once for the whole run and kept in m_folder. The relative "data/command%1" paths below
    // are resolved against the working directory, as QDir and QSettings do.
    void initTestCase() { m_folder = std::make_unique<TestProgramFolder>(); }
    void everyValueIsOneString();
    void languagesAgree();
    void cardFilesExist_data();
    void cardFilesExist();
    void systemHasEveryCommand();
    void defaultsTheConsoleLooksFor();

private:
    std::unique_ptr<TestProgramFolder> m_folder;
};

// Walks every .ini in the three language folders, 0 to 2, and checks each value QSettings reads
// back.
void TestTemplates::everyValueIsOneString()
{
    int values = 0;
    for (int lang = 0; lang < 3; ++lang) {
        const QDir dir(QStringLiteral("data/command%1").arg(lang));
        const QStringList files = dir.entryList({QStringLiteral("*.ini")}, QDir::Files);
        // A floor on files per folder, so a folder that is missing or nearly empty fails here
        // rather than passing with nothing checked.
        QVERIFY(files.size() >= 27);
        for (const QString &file : files) {
            QSettings ini(dir.filePath(file), QSettings::IniFormat);
            // A file that cannot be read or parsed fails here, before its keys are examined.
            QCOMPARE(ini.status(), QSettings::NoError);
            for (const QString &key : ini.allKeys()) {
                const QVariant v = ini.value(key);
                // In INI format QSettings reads an unquoted value that holds a comma, such as
                // a=1,2, back as a QStringList. Such a value fails here, because the console would
                // not get the command as one string.
                QVERIFY2(v.type() == QVariant::String,
                         qPrintable(QStringLiteral("%1 %2: %3").arg(file, key, v.typeName())));
                // A value that is only blanks counts as empty.
                QVERIFY2(!v.toString().trimmed().isEmpty(), qPrintable(file + " " + key));
                // Keys of list groups read back as "NN.<text>" with real text.
                if (kListGroups.contains(key.section(QLatin1Char('/'), 0, 0))) {
                    // section('/', 1) is the key below the group. "AUDIO/03.Embedded" gives
                    // "03.Embedded", which passes, while "3.Embedded" or "03." fails, because two
                    // digits, a dot and at least one character are needed.
                    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d\\..+"))
                                 .match(key.section(QLatin1Char('/'), 1))
                                 .hasMatch(),
                             qPrintable(key));
                    QVERIFY2(!key.contains(QLatin1Char('%')), qPrintable(key));
                }
                ++values;
            }
        }
    }
    // A total over all folders. It must exceed 500 values across every file.
    QVERIFY(values > 500);
}

// Takes folder 0 as the reference and checks folders 1 and 2 against it: same file names, same
// groups, and the same number of keys per group. Keys are paired by position i in each allKeys
// list, so the two files' keys must come back in matching order.
void TestTemplates::languagesAgree()
{
    const QDir zh(QStringLiteral("data/command0"));
    const QStringList files = zh.entryList({QStringLiteral("*.ini")}, QDir::Files);
    bool translated = false;
    for (int lang = 1; lang < 3; ++lang) {
        const QDir other(QStringLiteral("data/command%1").arg(lang));
        // The other folder must hold exactly the same .ini names, in the same order.
        QCOMPARE(other.entryList({QStringLiteral("*.ini")}, QDir::Files), files);
        for (const QString &file : files) {
            QSettings a(zh.filePath(file), QSettings::IniFormat);
            QSettings b(other.filePath(file), QSettings::IniFormat);
            QCOMPARE(b.childGroups(), a.childGroups());
            for (const QString &group : a.childGroups()) {
                a.beginGroup(group);
                b.beginGroup(group);
                const QStringList ka = a.allKeys(), kb = b.allKeys();
                QCOMPARE(kb.size(), ka.size());
                for (int i = 0; i < ka.size(); ++i) {
                    // Same entry numbers (or keys) and the same command wording.
                    QCOMPARE(kb.at(i).left(3), ka.at(i).left(3));
                    if (!kListGroups.contains(group))
                        QCOMPARE(kb.at(i), ka.at(i));
                    // Values are the commands sent to the matrix and must be identical in every
                    // language. Only list entry texts may differ.
                    QCOMPARE(b.value(kb.at(i)).toString(), a.value(ka.at(i)).toString());
                    // Since non-list keys must match in full, a difference can arise only in a
                    // list group's entry text.
                    translated = translated || kb.at(i) != ka.at(i);
                }
                a.endGroup();
                b.endGroup();
            }
        }
    }
    // Fails if no key differed anywhere, so three identical folders cannot pass as agreeing
    // translations.
    QVERIFY(translated);
}

// One row per card type in kLetterTypes, each row named by cardTypeName(type, 2).
void TestTemplates::cardFilesExist_data()
{
    QTest::addColumn<int>("type");
    for (int type : kLetterTypes)
        QTest::newRow(qPrintable(cardTypeName(type, 2))) << type;
}

void TestTemplates::cardFilesExist()
{
    QFETCH(int, type);
    const QString name = cardTypeName(type, 2);
    // Whether the type is an input is judged by its name ending in " I", the same suffix its file
    // name carries, as in "HDMI I.ini".
    const bool input = name.endsWith(QLatin1String(" I"));
    for (int lang = 0; lang < 3; ++lang) {
        const QString path = QStringLiteral("data/command%1/%2.ini").arg(lang).arg(name);
        // Checked in every folder before any skip below, so type 159 must still have its file.
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QSettings ini(path, QSettings::IniFormat);
        const QStringList groups = ini.childGroups();
        if (type == 159)
            continue; // IP inputs are set up through their decoder box
        // Type 158 is checked for MainRESOLUTION and SubRESOLUTION instead of RESOLUTION, and
        // skips the other checks.
        if (type == 158) {
            QVERIFY(groups.contains(QStringLiteral("MainRESOLUTION")));
            QVERIFY(groups.contains(QStringLiteral("SubRESOLUTION")));
            continue;
        }
        // Every other input type needs the three subtitle groups and a non-empty
        // CONFIG/SubTitleContent. Its subtitle lists must hold exactly 2, 4 and 5 entries.
        if (input) {
            for (const char *g : {"SUBTITLE", "SUBTITLE_POS", "SUBTITLE_COLOR"})
                QVERIFY2(groups.contains(QLatin1String(g)), g);
            QVERIFY(!ini.value(QStringLiteral("CONFIG/SubTitleContent")).toString().isEmpty());
            QCOMPARE(entryTexts(ini, QStringLiteral("SUBTITLE")).size(), 2);
            QCOMPARE(entryTexts(ini, QStringLiteral("SUBTITLE_POS")).size(), 4);
            QCOMPARE(entryTexts(ini, QStringLiteral("SUBTITLE_COLOR")).size(), 5);
        } else {
            QVERIFY(groups.contains(QStringLiteral("RESOLUTION")));
        }
    }
    // Through the console's own lookup (mixed cards resolve to their kind's file).
    if (input && type != 159) {
        // getCMD picks its folder from the static languageIndex, so each language is set in turn.
        // The template must carry a "%1" for QString::arg to fill.
        for (int lang = 0; lang < 3; ++lang) {
            VortanHelper::languageIndex = lang;
            QVERIFY(VortanHelper::getCMD(type, QStringLiteral("CONFIG"),
                                         QStringLiteral("SubTitleContent"))
                        .contains(QLatin1String("%1")));
        }
    }
    // languageIndex is shared static state, and getCMD calls in later tests read whichever folder
    // it names, so it is returned to folder 0.
    VortanHelper::languageIndex = 0;
}

void TestTemplates::systemHasEveryCommand()
{
    // Keys of the COMMAND group that card type 162 must supply in every language.
    const QStringList keys{"InitCardList",  "InCardList",    "OutCardList",  "ReleaseCardList",
                           "FrontPanelVer", "BackPanelVer",  "KeyBoardLock", "IOStatus",
                           "IpCardAddr",    "SwitchIO",      "SwitchAll",    "CloseOut",
                           "CloseAll",      "SceneSave",     "SceneCall",    "SceneClear",
                           "PortBackup",    "TurnOffBackup", "EdidWrite",    "EdidRead",
                           "CopyEDID"};
    for (int lang = 0; lang < 3; ++lang) {
        VortanHelper::languageIndex = lang;
        for (const QString &key : keys)
            QVERIFY2(!VortanHelper::getCMD(162, QStringLiteral("COMMAND"), key).isEmpty(),
                     qPrintable(key));
    }
    VortanHelper::languageIndex = 0;
    // Completions the callers make.
    const auto cmd = [](const char *key) {
        // Reads with languageIndex already back at 0, so the completions below check folder 0's
        // templates.
        return VortanHelper::getCMD(162, QStringLiteral("COMMAND"), QLatin1String(key));
    };
    // QString::arg fills the lowest-numbered placeholder first, so 3 becomes the input and "1,2,3"
    // the outputs, giving "3V1,2,3.".
    QCOMPARE(cmd("SwitchIO").arg(3).arg(QStringLiteral("1,2,3")), QStringLiteral("3V1,2,3."));
    QCOMPARE(cmd("CopyEDID").arg(5).arg(10), QStringLiteral("CopyEDID5To10."));
    QVERIFY(cmd("IpCardAddr").contains(QLatin1String("/V")));         // raw reply bytes
    QVERIFY(cmd("EdidWrite").contains(QLatin1String("EDIDUpgrade"))); // longer reply wait
    QVERIFY(!cmd("EdidRead").contains(QLatin1String("/V")));
}

// Entry texts the console looks for by name must exist in each folder after entryTexts strips
// their numbers.
void TestTemplates::defaultsTheConsoleLooksFor()
{
    for (int lang = 0; lang < 3; ++lang) {
        const QString dir = QStringLiteral("data/command%1/").arg(lang);
        QSettings sys(dir + QStringLiteral("SYSTEM.ini"), QSettings::IniFormat);
        // filter keeps texts that contain the string, so any entry whose text includes
        // "1080P-2D-2.0" satisfies this.
        QVERIFY(entryTexts(sys, QStringLiteral("INTERNAL_EDID"))
                    .filter(QStringLiteral("1080P-2D-2.0"))
                    .size() >= 1);
        QSettings hdmi(dir + QStringLiteral("HDMI O.ini"), QSettings::IniFormat);
        // contains needs an exact entry text, blanks included, unlike the substring filter above.
        QVERIFY(entryTexts(hdmi, QStringLiteral("RESOLUTION"))
                    .contains(QStringLiteral("1920x1080P 60")));
        QSettings preview(dir + QStringLiteral("Preview O.ini"), QSettings::IniFormat);
        QVERIFY(entryTexts(preview, QStringLiteral("MainRESOLUTION"))
                    .contains(QStringLiteral("1920x1080P 30")));
        QVERIFY(entryTexts(preview, QStringLiteral("SubRESOLUTION"))
                    .contains(QStringLiteral("1280x720 P 30")));
    }
    // Entry texts are translated: the input audio list differs per language.
    QSettings zh(QStringLiteral("data/command0/HDMI I.ini"), QSettings::IniFormat);
    // Folder 0 and folder 2 must name the first AUDIO entry differently. first() is the first key
    // allKeys returns for each file.
    QSettings en(QStringLiteral("data/command2/HDMI I.ini"), QSettings::IniFormat);
    QCOMPARE(entryTexts(zh, QStringLiteral("AUDIO")).first(), QStringLiteral("嵌入音频"));
    QCOMPARE(entryTexts(en, QStringLiteral("AUDIO")).first(), QStringLiteral("Embedded"));
}

QTEST_GUILESS_MAIN(TestTemplates)
#include "tst_templates.moc"
