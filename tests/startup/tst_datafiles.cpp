/*
 * Checks the modes of the files that hold password transforms and the report of a program folder
 * that cannot be written: owner-only in the build's program folder, readable by all but writable
 * by none but the owner in an installed copy, tightened by secureDataFiles without touching
 * content, never loosened by settings or user-store writes. The relative paths "data/..." used
 * after a TestProgramFolder is made are resolved against the process's current directory. The
 * problem rows check settingsWriteProblems, the single error box from warnIfSettingsCannotBeSaved,
 * and that looking left no probe file and the settings unchanged.
 */
#include "credentials.h"
#include "cusermanage.h"
#include "datafolder.h"
#include "messageboxrecorder.h"
#include "settingskeys.h"
#include "startup.h"
#include "testprogramfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

// The files that hold password transforms (the user store, the client
// settings with the remembered login) are readable by their owner only:
// where the build lays them out, and whenever the console writes them. An
// installation's copies hold only the factory state that every account
// starts from, so every account can read them.
namespace {
// Every group and other bit; a mode with any of them set is looser than owner-only.
const QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::WriteOther | QFileDevice::ExeOther;

// True only if the file exists, has no group or other bit and the owner can read it: 0600 and 0400
// pass, 0200 (owner cannot read) and 0644 fail.
bool ownerOnly(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !(info.permissions() & kOthers) &&
           (info.permissions() & QFileDevice::ReadOwner);
}

// Mode 0644, the installed copies' state, so that a later tightening to owner-only can be seen.
void makeWorldReadable(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
}
} // namespace

class TstDataFiles : public QObject
{
    Q_OBJECT
private slots:
    void laidOutModes_data();
    void laidOutModes();
    void startupMakesThemOwnerOnly_data();
    void startupMakesThemOwnerOnly();
    void settingsWritesKeepTheMode();
    void ownerOnlyNeverLoosens_data();
    void ownerOnlyNeverLoosens();
    void storeWriteNeverLoosens_data();
    void storeWriteNeverLoosens();
    void unwritableFolderIsToldOnce_data();
    void unwritableFolderIsToldOnce();

private:
    // One installation shared by every installed row; m_installed keeps it from being made again
    // per row.
    QTemporaryDir m_install;
    bool m_installed = false;
};

void TstDataFiles::laidOutModes_data()
{
    QTest::addColumn<bool>("installed"); // cmake --install, else the build's program folder
    QTest::addColumn<QString>("file");
    // Each file gets a build-folder row and an installed row.
    for (const char *file : {"data/UserConfig.dat", "data/ClientConfig.dat"}) {
        QTest::newRow(qPrintable(QString("build folder ") + file)) << false << file;
        QTest::newRow(qPrintable(QString("installed ") + file)) << true << file;
    }
}

void TstDataFiles::laidOutModes()
{
    QFETCH(bool, installed);
    QFETCH(QString, file);
    const QString programDir = TestProgramFolder::programDir();
    QVERIFY(!programDir.isEmpty());
    QString root = programDir;
    if (installed) {
        if (QStandardPaths::findExecutable("cmake").isEmpty())
            QSKIP("cmake is not on PATH");
        // Installed once, by the first installed row that runs.
        if (!m_installed) {
            const QString error = TestProgramFolder::install(m_install.path());
            QVERIFY2(error.isEmpty(), qPrintable(error));
            m_installed = true;
        }
        root = m_install.path();
    }
    const QString path = root + "/" + file;
    // Build-folder rows only need owner-only.
    if (!installed) {
        QVERIFY2(ownerOnly(path), qPrintable(path));
        return;
    }
    // Readable by all, writable by the installing account only.
    const QFileDevice::Permissions mode = QFileInfo(path).permissions();
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    // Group and others may read but not write: 0644 passes, 0664 fails.
    QVERIFY(mode & QFileDevice::ReadGroup);
    QVERIFY(mode & QFileDevice::ReadOther);
    QVERIFY(!(mode & (QFileDevice::WriteGroup | QFileDevice::WriteOther)));
}

void TstDataFiles::startupMakesThemOwnerOnly_data()
{
    QTest::addColumn<bool>("clientPresent");
    QTest::newRow("both files present, world-readable") << true;
    QTest::newRow("no client settings yet") << false;
}

void TstDataFiles::startupMakesThemOwnerOnly()
{
    QFETCH(bool, clientPresent);
    TestProgramFolder folder;
    const QString client = SettingsKeys::Client::File;
    const QString users = "data/UserConfig.dat";
    // Loosened first so that the tightening by secureDataFiles can be seen.
    makeWorldReadable(users);
    if (clientPresent)
        makeWorldReadable(client);
    else
        QVERIFY(QFile::remove(client));
    // Bytes taken before the call to prove only the mode changed.
    const QByteArray userBytes = [&] {
        QFile f(users);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    VortanHelper::secureDataFiles();
    QVERIFY(ownerOnly(users));
    // ownerOnly needs the file to exist, so in the "no client settings yet" row this also checks
    // that secureDataFiles creates it.
    QVERIFY(ownerOnly(client));
    // Only the mode changed.
    QFile f(users);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), userBytes);
}

void TstDataFiles::settingsWritesKeepTheMode()
{
    TestProgramFolder folder;
    // No client file at all, so the write below creates it after secureDataFiles has run.
    QVERIFY(QFile::remove(SettingsKeys::Client::File));
    VortanHelper::secureDataFiles();
    {
        // Scoped so the QSettings destructor writes the value out before the mode is checked.
        QSettings settings(SettingsKeys::Client::File, QSettings::IniFormat);
        settings.setValue(SettingsKeys::Client::UserPassword, "0123456789ABCDEF");
    }
    QVERIFY(ownerOnly(SettingsKeys::Client::File));
    QSettings settings(SettingsKeys::Client::File, QSettings::IniFormat);
    QCOMPARE(settings.value(SettingsKeys::Client::UserPassword).toString(),
             QString("0123456789ABCDEF"));
}

void TstDataFiles::ownerOnlyNeverLoosens_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("expected");
    // Group and other bits are cleared, owner read/write kept as they are and owner execute
    // dropped: 0444 gives 0400 (not made writable), 0755 gives 0600.
    QTest::newRow("read-only for its owner stays so") << 0400 << 0400;
    QTest::newRow("write-only stays so") << 0200 << 0200;
    QTest::newRow("owner-only unchanged") << 0600 << 0600;
    QTest::newRow("world-readable") << 0644 << 0600;
    QTest::newRow("read-only for all") << 0444 << 0400;
    QTest::newRow("group writable") << 0660 << 0600;
    QTest::newRow("executable") << 0755 << 0600;
}

void TstDataFiles::ownerOnlyNeverLoosens()
{
    QFETCH(int, mode);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("file.dat");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // chmod takes the raw octal mode of the row.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    QVERIFY(VortanHelper::keepOwnerOnly(path));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Only the permission bits; the file-type bits of st_mode are masked off.
    QCOMPARE(int(st.st_mode & 07777), expected);
}

void TstDataFiles::storeWriteNeverLoosens_data()
{
    // -1 removes the store so the write has to create it.
    QTest::addColumn<int>("mode"); // of the user file before the write; -1 none
    QTest::addColumn<int>("expected");
    QTest::newRow("read-only for its owner stays so") << 0400 << 0400;
    QTest::newRow("world-readable") << 0644 << 0600;
    QTest::newRow("no user file yet") << -1 << 0600;
}

void TstDataFiles::storeWriteNeverLoosens()
{
    QFETCH(int, mode);
    QFETCH(int, expected);
    TestProgramFolder folder;
    // Dropped before and after the add so each row starts and ends with no instance.
    CUserManage::deleteInstance();
    const QString path = folder.filePath(CUserManage::configFilePath());
    if (mode < 0)
        QVERIFY(QFile::remove(path));
    else
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    User_Info user;
    user.Id = 42;
    user.Group = 1;
    user.setUserName(QStringLiteral("op42"));
    user.setPassword(QStringLiteral("pw42"));
    // As root the write goes through; otherwise a read-only file refuses it.
    CUserManage::getInstance()->add(user);
    CUserManage::deleteInstance();
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // 0400 is expected to stay 0400 whether the add went through (root) or was refused.
    QCOMPARE(int(st.st_mode & 07777), expected);
}

void TstDataFiles::unwritableFolderIsToldOnce_data()
{
    // Root writes through any mode, so the rows that must hold for every
    // account put something in the way that no right overcomes: a file where
    // a folder belongs, a folder where a file belongs.
    QTest::addColumn<QString>("obstacle");
    // Relative to the program folder; empty in the row where nothing is in the way.
    QTest::addColumn<QString>("where"); // the path the reason names
    // The system's error text expected after the path.
    QTest::addColumn<QString>("reason");
    // Empty obstacle and where: no problem, no box.
    QTest::newRow("writable") << "" << ""
                              << "";
    QTest::newRow("data is a file") << "data-file"
                                    << "data"
                                    << "Not a directory";
    QTest::newRow("settings file is a folder") << "settings-folder"
                                               << "data/ClientConfig.dat"
                                               << "Is a directory";
    QTest::newRow("log folder is a file") << "log-file"
                                          << "Log"
                                          << "Not a directory";
    // Only this row depends on file modes, so it is skipped for root below.
    QTest::newRow("read-only data folder") << "read-only"
                                           << "data"
                                           << "Permission denied";
}

void TstDataFiles::unwritableFolderIsToldOnce()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, where);
    QFETCH(QString, reason);
    TestProgramFolder folder;
    // Absolute path of data/ in this row's program folder.
    const QString data = folder.filePath("data");
    if (obstacle == "data-file") {
        QVERIFY(QDir(data).removeRecursively());
        QVERIFY(folder.writeFile("data", "not a folder"));
    } else if (obstacle == "settings-folder") {
        QVERIFY(QFile::remove(folder.filePath(SettingsKeys::Client::File)));
        QVERIFY(QDir().mkpath(folder.filePath(SettingsKeys::Client::File)));
    } else if (obstacle == "log-file") {
        QVERIFY(folder.writeFile("Log", "not a folder"));
    } else if (obstacle == "read-only") {
        if (::geteuid() == 0)
            QSKIP("root writes into a read-only folder");
        // 0500: the owner can list and enter data/ but not create files in it.
        QVERIFY(QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    // Empty when the settings file cannot be read as a file, e.g. a folder in its place.
    const QByteArray clientBefore = [&] {
        QFile f(folder.filePath(SettingsKeys::Client::File));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    // Listed before the warning is given, so both see the same folder state.
    const QStringList problems = VortanHelper::settingsWriteProblems(folder.path());
    MessageBoxRecorder boxes;
    const bool told = Startup::warnIfSettingsCannotBeSaved(folder.path());
    // Write access put back right after the call, before any failed check returns early and leaves
    // data/ locked.
    if (obstacle == "read-only")
        QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
    if (where.isEmpty()) {
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        QVERIFY(!told);
        QVERIFY(boxes.entries.isEmpty());
    } else {
        // E.g. "<program folder>/data: Not a directory"; cleanPath normalises the joined path.
        const QString expected = QDir::cleanPath(folder.filePath(where)) + ": " + reason;
        QVERIFY2(problems.contains(expected), qPrintable(problems.join('\n')));
        QVERIFY(told);
        // One box for all that is in the way, naming the place and the reason.
        QCOMPARE(boxes.entries.size(), 1);
        QCOMPARE(boxes.entries.first().kind, VortanHelper::MessageKind::Error);
        QVERIFY2(boxes.entries.first().text.contains(expected),
                 qPrintable(boxes.entries.first().text));
    }
    // Looking changed nothing: no probe file left, the settings untouched.
    if (QFileInfo(data).isDir()) {
        // The probe files start with a dot, so QDir::Hidden is needed to list them.
        QCOMPARE(QDir(data).entryList({".write-check-*"}, QDir::Files | QDir::Hidden),
                 QStringList());
    }
    // In these two rows the settings file is a folder or sits below a file, so there is no content
    // to compare.
    if (obstacle != "settings-folder" && obstacle != "data-file") {
        QFile f(folder.filePath(SettingsKeys::Client::File));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), clientBefore);
    }
}

// A QCoreApplication main: the boxes go to MessageBoxRecorder, not to a screen.
QTEST_GUILESS_MAIN(TstDataFiles)
#include "tst_datafiles.moc"
