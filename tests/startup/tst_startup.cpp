/*
 * Qt Test suite for the start-up routines, run by Qt in the order the slots are declared, each
 * slot fed row by row from its `_data` table. It checks how a locale maps to a language index, how
 * `Startup::initLanguageAndStyle` applies a language, font, translators and a style sheet and
 * stores them in the settings files, how a skin sheet is chosen, which old logs are removed, how
 * the single-instance lock behaves across real processes, when a restart is launched, and what
 * happens to the GL integration variable. State carries over between rows and slots: installed
 * translators stay, the user-scope settings path stays redirected, and the application style sheet
 * is cleared by hand after each use. The lock tests start a separate `singleinstance_probe`
 * program and read one word from its output.
 */
#include "settingskeys.h"
#include "singleinstance.h"
#include "startup.h"
#include "messageboxrecorder.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QtTest>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>

namespace {
// Sets both the access and modification time of `path` to `days` days before now; for 31 days that
// is 31 * 86400 = 2678400 seconds back. The result of `utime` is not checked.
void ageFile(const QString &path, int days)
{
    // Casting to `time_t` before multiplying keeps the product out of `int` range limits.
    const time_t when = time(nullptr) - time_t(days) * 24 * 3600;
    struct utimbuf times {when, when};
    utime(QFile::encodeName(path).constData(), &times);
}
} // namespace

// Each `x_data` slot builds the row table read by slot `x` through `QFETCH`.
class TstStartup : public QObject
{
    Q_OBJECT
private slots:
    void languageIndex_data();
    void languageIndex();
    void languageSelection_data();
    void languageSelection();
    void clientFileModeKept_data();
    void clientFileModeKept();
    void skinSelection_data();
    void skinSelection();
    void oldLogCleanUp_data();
    void oldLogCleanUp();
    void singleInstanceBetweenProcesses_data();
    void singleInstanceBetweenProcesses();
    void singleInstanceAfterKilledCopy();
    void lockNotTakenIsTold_data();
    void lockNotTakenIsTold();
    void restartOnlyOn773_data();
    void restartOnlyOn773();
    void glIntegration_data();
    void glIntegration();
};

void TstStartup::languageIndex_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("index");
    // Only the two Chinese locales get their own index; every other value, including an unparsable
    // one like "xx", falls to 2.
    QTest::newRow("simplified") << "zh_CN" << 0;
    QTest::newRow("traditional") << "zh_TW" << 1;
    QTest::newRow("english") << "en_US" << 2;
    QTest::newRow("other locale") << "de_DE" << 2;
    QTest::newRow("garbage") << "xx" << 2;
}

void TstStartup::languageIndex()
{
    QFETCH(QString, locale);
    QFETCH(int, index);
    QCOMPARE(Startup::languageIndexForLocale(locale), index);
}

void TstStartup::languageSelection_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("fontFamily");
    QTest::addColumn<QString>("loginTitle"); // the login dialog's title, translated
    QTest::addColumn<QString>("qtCancel");   // a text of Qt's own catalogue; empty: not checked
    // Rows run in order and translators stay installed, the newest first.
    QTest::newRow("absent value") << "" << 0 << "微软雅黑" << "登录" << "取消";
    // The "absent value" row above expects the same result as an explicit zh_CN, so zh_CN is what
    // a missing key gives.
    QTest::newRow("zh_CN") << "zh_CN" << 0 << "微软雅黑" << "登录" << "取消";
    QTest::newRow("zh_TW") << "zh_TW" << 1 << "微软雅黑" << "登入" << "取消";
    QTest::newRow("en_US") << "en_US" << 2 << "Arial" << "Login" << "";
    QTest::newRow("other") << "fr_FR" << 2 << "Arial" << "Login" << "";
}

void TstStartup::languageSelection()
{
    QFETCH(QString, stored);
    QFETCH(int, index);
    QFETCH(QString, fontFamily);
    QFETCH(QString, loginTitle);
    QFETCH(QString, qtCancel);
    // Writing a default sheet lets the call find a skin, which is checked against the application
    // sheet further down.
    TestProgramFolder folder(false);
    folder.writeFile("skin/qss/default.qss", "QLabel{color:green}");
    // Redirects user-scope native settings into the temporary folder, so the account's real
    // settings are neither read nor changed.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.filePath("home"));
    {
        QSettings native(QSettings::NativeFormat, QSettings::UserScope, "Orvix");
        // An empty row value removes the key rather than storing an empty string, to test the
        // missing-key case.
        if (stored.isEmpty())
            native.remove("Language");
        else
            native.setValue("Language", stored);
    }
    // Reset to -1 so the comparison proves this call set the index and not a prior row.
    VortanHelper::languageIndex = -1;
    Startup::initLanguageAndStyle(folder.path());
    QCOMPARE(VortanHelper::languageIndex, index);
    QCOMPARE(QApplication::font().family(), fontFamily);
    // The embedded catalogues are found and loaded.
    QCOMPARE(QCoreApplication::translate("CLoginDialog", "登录"), loginTitle);
    // English rows leave Qt's catalogue unchecked, since the text would be the same untranslated.
    if (!qtCancel.isEmpty())
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), qtCancel);
    QCOMPARE(qApp->styleSheet(), QString("QLabel{color:green}"));
    // The chosen index is stored back as an integer in the client settings, and the default skin
    // path in the main settings.
    QSettings client(SettingsKeys::Client::File, QSettings::IniFormat);
    QCOMPARE(client.value(SettingsKeys::Client::Language).toInt(), index);
    QSettings main(SettingsKeys::Main::File, QSettings::IniFormat);
    QCOMPARE(main.value(SettingsKeys::Main::SkinFile).toString(), QString("skin/qss/default.qss"));
    // Cleared so the sheet does not leak into later slots.
    qApp->setStyleSheet(QString());
}

void TstStartup::skinSelection_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("named file") << "skin/qss/blue.qss" << "skin/qss/blue.qss" << "QWidget{color:blue}";
    QTest::newRow("empty name gives default") << "" << "skin/qss/default.qss" << "QWidget{color:red}";
    // A missing file still has its name stored, but no sheet reaches the widget.
    QTest::newRow("missing file applies nothing") << "skin/qss/none.qss" << "skin/qss/none.qss" << "";
}

void TstStartup::skinSelection()
{
    QFETCH(QString, requested);
    QFETCH(QString, stored);
    QFETCH(QString, sheet);
    TestProgramFolder folder(false);
    folder.writeFile("skin/qss/default.qss", "QWidget{color:red}");
    folder.writeFile("skin/qss/blue.qss", "QWidget{color:blue}");
    // The sheet goes to this widget, not to the application.
    QWidget target;
    Startup::setSkinStyle(requested, &target);
    QCOMPARE(target.styleSheet(), sheet);
    QSettings settings(SettingsKeys::Main::File, QSettings::IniFormat);
    QCOMPARE(settings.value(SettingsKeys::Main::SkinFile).toString(), stored);
}

void TstStartup::oldLogCleanUp_data()
{
    // Files written below the program folder, 31 days old or fresh; the paths
    // that must be gone and those that must remain after the clean-up, and
    // the number of files the clean-up lists.
    QTest::addColumn<QStringList>("oldFiles");
    QTest::addColumn<QStringList>("newFiles");
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<int>("listed");
    const QString today = QDate::currentDate().toString("yyyy_MM_dd");
    const QString recent = QDate::currentDate().addDays(-5).toString("yyyy_MM_dd");
    // Old .log and .dat files directly in Log are removed while the old .txt stays; the expected
    // count of 3 includes the fresh new.log, so the count is not limited to removed files.
    QTest::newRow("files directly in Log")
        << QStringList{"Log/old.log", "Log/old.dat", "Log/old.txt"} << QStringList{"Log/new.log"}
        << QStringList{"Log/old.log", "Log/old.dat"}
        << QStringList{"Log/old.txt", "Log/new.log"} << 3;
    // The whole old day folder must be gone, not only its files; today's folder is untouched.
    QTest::newRow("old day folder goes with its files")
        << QStringList{"Log/2020_01_01/2020_01_01_09_30_05_Orvix(41).log",
                       "Log/2020_01_01/2020_01_01_10_00_00_Orvix(42).log"}
        << QStringList{"Log/" + today + "/" + today + "_08_00_00_Orvix(7).log"}
        << QStringList{"Log/2020_01_01"} << QStringList{"Log/" + today + "/" + today + "_08_00_00_Orvix(7).log"}
        << 2;
    // A non-log file keeps its folder from being removed, though the log beside it goes.
    QTest::newRow("old day folder with a foreign file stays")
        << QStringList{"Log/2020_01_02/a.log", "Log/2020_01_02/notes.txt"} << QStringList{}
        << QStringList{"Log/2020_01_02/a.log"} << QStringList{"Log/2020_01_02/notes.txt"} << 1;
    // A five-day-old folder, a folder not named by date, and "2020_13_40", shaped like a date but
    // naming no real day, are all left alone and counted as 0.
    QTest::newRow("recent and other folders are left alone")
        << QStringList{"Log/" + recent + "/a.log", "Log/keep/a.log", "Log/2020_13_40/a.log"}
        << QStringList{} << QStringList{}
        << QStringList{"Log/" + recent + "/a.log", "Log/keep/a.log", "Log/2020_13_40/a.log"} << 0;
    // Only the folder name is old here; the file's own time is fresh, so it is counted but kept.
    QTest::newRow("a fresh file in an old day folder stays")
        << QStringList{} << QStringList{"Log/2020_01_03/a.log"} << QStringList{}
        << QStringList{"Log/2020_01_03/a.log"} << 1;
}

void TstStartup::oldLogCleanUp()
{
    QFETCH(QStringList, oldFiles);
    QFETCH(QStringList, newFiles);
    QFETCH(QStringList, gone);
    QFETCH(QStringList, kept);
    QFETCH(int, listed);
    TestProgramFolder program(false);
    QTemporaryDir launch; // a separate launch folder with its own Log
    // The same tree is made in a second folder to show that only the folder passed to
    // `cleanOldLogs` is touched.
    for (const QString &base : {program.path(), launch.path()}) {
        for (const QString &name : oldFiles + newFiles) {
            QVERIFY(QDir().mkpath(QFileInfo(base + "/" + name).path()));
            QFile f(base + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            // Only names from `oldFiles` are aged; `newFiles` keep the time of writing.
            if (oldFiles.contains(name))
                ageFile(base + "/" + name, 31);
        }
    }
    QCOMPARE(Startup::cleanOldLogs(program.path()), listed);
    for (const QString &name : gone)
        QVERIFY2(!QFileInfo::exists(program.filePath(name)), qPrintable(name));
    for (const QString &name : kept)
        QVERIFY2(QFileInfo::exists(program.filePath(name)), qPrintable(name));
    // Only the program folder's Log is cleaned.
    for (const QString &name : oldFiles)
        QVERIFY2(QFileInfo::exists(launch.filePath(name)), qPrintable(name));
    // A folder with no Log gives a count of 0.
    QCOMPARE(Startup::cleanOldLogs(program.filePath("missing")), 0);
}

namespace {
// Starts the probe on a program folder with its own temporary folder.
bool startProbe(QProcess &probe, const QString &programFolder, const QString &tmp)
{
    // Each probe gets its own TMPDIR, so two copies can only meet through the program folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    probe.setProcessEnvironment(env);
    // The probe binary is looked for beside the test executable.
    probe.start(QCoreApplication::applicationDirPath() + "/singleinstance_probe", {programFolder});
    return probe.waitForStarted(5000);
}

// Returns the probe's first output, trimmed, or an empty array if nothing arrives within five
// seconds. A probe that printed "acquired" keeps running until its input is closed.
QByteArray probeOutcome(QProcess &probe)
{
    if (!probe.waitForReadyRead(5000))
        return QByteArray();
    const QByteArray outcome = probe.readAllStandardOutput().trimmed();
    // On "failed" the probe's error output is logged to help diagnose the run.
    if (outcome == "failed") // the system's reason
        qWarning() << probe.readAllStandardError();
    return outcome;
}
} // namespace

void TstStartup::singleInstanceBetweenProcesses_data()
{
    QTest::addColumn<bool>("writableData");
    QTest::newRow("lock file in data") << true;
    // No data folder: only the folder itself can be locked.
    QTest::newRow("nothing to write in") << false;
}

void TstStartup::singleInstanceBetweenProcesses()
{
    QFETCH(bool, writableData);
    QTemporaryDir program, tmpA, tmpB;
    if (writableData)
        QVERIFY(QDir(program.path()).mkpath("data"));

    // Two copies on one program folder, each with a temporary folder of its
    // own: the second is refused.
    QProcess first;
    QVERIFY(startProbe(first, program.path(), tmpA.path()));
    QCOMPARE(probeOutcome(first), QByteArray("acquired"));
    // A lock file is created only when a data folder exists; without one the folder itself is
    // locked and no file appears.
    QCOMPARE(QFileInfo::exists(SingleInstance::lockFileName(program.path())), writableData);

    QProcess second;
    QVERIFY(startProbe(second, program.path(), tmpB.path()));
    // A refused copy ends by itself, unlike the holder.
    QVERIFY(second.waitForFinished(5000));
    QCOMPARE(second.readAllStandardOutput().trimmed(), QByteArray("running"));

    // This process, on the same folder, shows the message the second copy
    // shows and ends.
    {
        MessageBoxRecorder boxes;
        SingleInstance instance(program.path());
        // This process is refused like the second copy and records exactly one error box.
        QVERIFY(!Startup::takeSingleInstance(instance));
        QCOMPARE(boxes.entries.size(), 1);
        QCOMPARE(boxes.entries.first().kind, VortanHelper::MessageKind::Error);
        // In the language installed by the rows before ("程序已经在运行！").
        QCOMPARE(boxes.entries.first().text, QObject::tr("程序已经在运行！"));
    }

    // Another program folder is another console.
    QTemporaryDir other;
    {
        MessageBoxRecorder boxes;
        SingleInstance instance(other.path());
        // A different program folder is acquired without any message.
        QVERIFY(Startup::takeSingleInstance(instance));
        QVERIFY(boxes.entries.isEmpty());
    }

    // Closing its input makes the first probe end, which frees the lock.
    first.closeWriteChannel(); // the first copy ends normally
    QVERIFY(first.waitForFinished(5000));
    SingleInstance again(program.path());
    QCOMPARE(again.acquire(), SingleInstance::Acquired);
    // Held until released: a copy started after a restart's release is let in.
    QProcess during;
    QVERIFY(startProbe(during, program.path(), tmpB.path()));
    QVERIFY(during.waitForFinished(5000));
    // While this process holds the lock, a probe is refused.
    QCOMPARE(during.readAllStandardOutput().trimmed(), QByteArray("running"));
    again.release();
    QProcess after;
    QVERIFY(startProbe(after, program.path(), tmpB.path()));
    // After `release`, a new probe acquires the lock even though this process still exists.
    QCOMPARE(probeOutcome(after), QByteArray("acquired"));
    after.closeWriteChannel();
    QVERIFY(after.waitForFinished(5000));
}

void TstStartup::singleInstanceAfterKilledCopy()
{
    QTemporaryDir program, tmp;
    QVERIFY(QDir(program.path()).mkpath("data"));
    QProcess first;
    QVERIFY(startProbe(first, program.path(), tmp.path()));
    QCOMPARE(probeOutcome(first), QByteArray("acquired"));
    // After a kill, the leftover lock file alone does not refuse the next copy; only a live holder
    // does.
    first.kill(); // SIGKILL: no clean-up, the lock file stays behind
    QVERIFY(first.waitForFinished(5000));
    QVERIFY(QFileInfo::exists(SingleInstance::lockFileName(program.path())));

    MessageBoxRecorder boxes;
    SingleInstance next(program.path());
    QVERIFY(Startup::takeSingleInstance(next));
    QVERIFY(boxes.entries.isEmpty());
    next.release();
}

void TstStartup::lockNotTakenIsTold_data()
{
    // Root opens and locks through any mode, so the rows put something in the
    // way that no right overcomes.
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason");
    QTest::newRow("data folder missing") << "missing"
                                         << "No such file or directory";
    QTest::newRow("data folder is a file") << "file"
                                           << "Not a directory";
}

void TstStartup::lockNotTakenIsTold()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
    QTemporaryDir base;
    // The folder is never created; the "file" row puts a regular file at its path instead.
    const QString folder = base.filePath("Orvix");
    if (obstacle == "file") {
        QFile f(folder);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    MessageBoxRecorder boxes;
    SingleInstance instance(folder);
    // Starts at -1 so the checks prove the call wrote it.
    int exitCode = -1;
    // What kept the data folder from being made is why there is nothing to
    // lock: it is told first.
    const QString notMade = base.filePath("share") + ": Permission denied";
    QVERIFY(!Startup::takeSingleInstance(instance, &exitCode, {notMade}));
    // Told, in words that name the place and the system's reason; the start
    // ends as a failure, not as a quiet success.
    QCOMPARE(exitCode, 1);
    QCOMPARE(boxes.entries.size(), 1);
    QCOMPARE(boxes.entries.first().kind, VortanHelper::MessageKind::Error);
    const QString text = boxes.entries.first().text;
    // The text names the folder with the system's reason string and also the lock file path.
    QVERIFY2(text.contains(folder + ": " + reason), qPrintable(text));
    QVERIFY2(text.contains(SingleInstance::lockFileName(folder)), qPrintable(text));
    QVERIFY2(text.indexOf(notMade) >= 0 && text.indexOf(notMade) < text.indexOf(folder + ": "),
             qPrintable(text));

    // Another copy holding the lock is no failure of this one.
    QTemporaryDir held;
    SingleInstance holder(held.path());
    QCOMPARE(holder.acquire(), SingleInstance::Acquired);
    QProcess probe;
    // Started without `startProbe`, so the probe shares this process's TMPDIR.
    probe.start(QCoreApplication::applicationDirPath() + "/singleinstance_probe", {held.path()});
    QVERIFY(probe.waitForFinished(5000));
    QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray("running"));
    {
        MessageBoxRecorder refused;
        SingleInstance second(held.path());
        exitCode = -1;
        QVERIFY(!Startup::takeSingleInstance(second, &exitCode));
        // Being refused by a live holder gives exit code 0, unlike the failure above, which gives
        // 1.
        QCOMPARE(exitCode, 0);
        QCOMPARE(refused.entries.size(), 1);
        QCOMPARE(refused.entries.first().text, QObject::tr("程序已经在运行！"));
    }
}

void TstStartup::restartOnlyOn773_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("returned");
    QTest::addColumn<int>("starts");
    // Only 773 starts a new copy and is turned into 0; 0 passes as 0 and any other code, such as
    // 5, is returned unchanged.
    QTest::newRow("log-out restarts") << 773 << 0 << 1;
    QTest::newRow("normal exit") << 0 << 0 << 0;
    QTest::newRow("other code passes through") << 5 << 5 << 0;
}

void TstStartup::restartOnlyOn773()
{
    QFETCH(int, exitCode);
    QFETCH(int, returned);
    QFETCH(int, starts);
    QStringList launched;
    bool releasedBeforeStart = false;
    bool released = false;
    // `setRestartLauncher` returns the launcher it replaces, which is put back after the call. The
    // stub records the program and whether the release had already run, and reports success only
    // for an empty argument list.
    auto previous = Startup::setRestartLauncher([&](const QString &program, const QStringList &args) {
        launched << program;
        releasedBeforeStart = released;
        return args.isEmpty();
    });
    // The second argument is the release callback; here it only raises a flag.
    QCOMPARE(Startup::finishWithExitCode(exitCode, [&released] { released = true; }), returned);
    Startup::setRestartLauncher(previous);
    QCOMPARE(launched.size(), starts);
    if (starts) {
        QCOMPARE(launched.first(), QCoreApplication::applicationFilePath());
        // The lock must already be released when the new copy starts, or that copy would be
        // refused.
        QVERIFY(releasedBeforeStart);
    }
}

void TstStartup::glIntegration_data()
{
    QTest::addColumn<bool>("userSet");
    QTest::addColumn<QByteArray>("userValue");
    QTest::addColumn<QByteArray>("expected");
    // With nothing set, the variable is set to "none"; any value the user set, even an empty one,
    // is left as it is.
    QTest::newRow("not set") << false << QByteArray() << QByteArrayLiteral("none");
    QTest::newRow("user's choice") << true << QByteArrayLiteral("xcb_glx") << QByteArrayLiteral("xcb_glx");
    QTest::newRow("user's empty value") << true << QByteArray("") << QByteArray("");
}

void TstStartup::glIntegration()
{
    QFETCH(bool, userSet);
    QFETCH(QByteArray, userValue);
    QFETCH(QByteArray, expected);
    static const char name[] = "QT_XCB_GL_INTEGRATION";
    // The previous state is saved and restored before the checks, so a failing check cannot leave
    // the variable changed.
    const bool wasSet = qEnvironmentVariableIsSet(name);
    const QByteArray was = qgetenv(name);
    if (userSet)
        qputenv(name, userValue);
    else
        qunsetenv(name);

    Startup::disableUnusedGlIntegration();
    const bool isSet = qEnvironmentVariableIsSet(name);
    const QByteArray value = qgetenv(name);
    if (wasSet)
        qputenv(name, was);
    else
        qunsetenv(name);
    // The variable must be set afterwards in every row.
    QVERIFY(isSet);
    QCOMPARE(value, expected);
}

void TstStartup::clientFileModeKept_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("read-only for its owner") << 0400;
    QTest::newRow("owner read and write") << 0600;
}

// The start-up stores the language in the client settings, which may hold a
// password transform. The file's mode is the owner's choice and is kept:
// the superuser, who may write a 0400 file, must not leave it 0600.
void TstStartup::clientFileModeKept()
{
    QFETCH(int, mode);
    TestProgramFolder folder(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.filePath("home"));
    {
        QSettings native(QSettings::NativeFormat, QSettings::UserScope, "Orvix");
        native.setValue("Language", "en_US");
    }
    const QByteArray client = QFile::encodeName(folder.filePath(SettingsKeys::Client::File));
    // The client settings file gets the row's mode before the start-up writes to it.
    QCOMPARE(::chmod(client.constData(), mode_t(mode)), 0);

    Startup::initLanguageAndStyle(folder.path());
    struct stat st;
    QCOMPARE(::stat(client.constData(), &st), 0);
    // The 07777 mask keeps only permission and special bits, dropping the file-type bits from
    // `st_mode`.
    QCOMPARE(int(st.st_mode & 07777), mode);
    // Written where the account may write (the superuser writes a 0400 file).
    if (::geteuid() == 0 || (mode & 0200))
        QCOMPARE(QSettings(folder.filePath(SettingsKeys::Client::File), QSettings::IniFormat)
                     .value(SettingsKeys::Client::Language)
                     .toInt(),
                 2);
    // Clears the sheet applied by the start-up so it does not carry into later slots.
    qApp->setStyleSheet(QString());
}

// Provides `main`, which creates the application object and runs every slot of `TstStartup`.
QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
