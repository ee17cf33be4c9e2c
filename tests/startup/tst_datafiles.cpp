#include "credentials.h"
#include "settingskeys.h"
#include "testprogramfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The files that hold password transforms (the user store, the client
// settings with the remembered login) are readable by their owner only:
// where the build and the installation lay them out, and whenever the
// console writes them.
namespace {
const QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::WriteOther | QFileDevice::ExeOther;

bool ownerOnly(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !(info.permissions() & kOthers) &&
           (info.permissions() & QFileDevice::ReadOwner);
}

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
    void laidOutOwnerOnly_data();
    void laidOutOwnerOnly();
    void startupMakesThemOwnerOnly_data();
    void startupMakesThemOwnerOnly();
    void settingsWritesKeepTheMode();

private:
    QTemporaryDir m_install;
    bool m_installed = false;
};

void TstDataFiles::laidOutOwnerOnly_data()
{
    QTest::addColumn<bool>("installed"); // cmake --install, else the build's program folder
    QTest::addColumn<QString>("file");
    for (const char *file : {"data/UserConfig.dat", "data/ClientConfig.dat"}) {
        QTest::newRow(qPrintable(QString("build folder ") + file)) << false << file;
        QTest::newRow(qPrintable(QString("installed ") + file)) << true << file;
    }
}

void TstDataFiles::laidOutOwnerOnly()
{
    QFETCH(bool, installed);
    QFETCH(QString, file);
    const QString programDir = TestProgramFolder::programDir();
    QVERIFY(!programDir.isEmpty());
    QString root = programDir;
    if (installed) {
        const QString cmake = QStandardPaths::findExecutable("cmake");
        if (cmake.isEmpty())
            QSKIP("cmake is not on PATH");
        if (!m_installed) {
            const QString buildDir = QFileInfo(programDir).dir().absolutePath();
            QVERIFY(QFileInfo::exists(buildDir + "/CMakeCache.txt"));
            QProcess install;
            install.start(cmake, {"--install", buildDir, "--prefix", m_install.path()});
            QVERIFY(install.waitForFinished(60000));
            QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
            m_installed = true;
        }
        root = m_install.path();
    }
    const QString path = root + "/" + file;
    QVERIFY2(ownerOnly(path), qPrintable(path));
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
    makeWorldReadable(users);
    if (clientPresent)
        makeWorldReadable(client);
    else
        QVERIFY(QFile::remove(client));
    const QByteArray userBytes = [&] {
        QFile f(users);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    VortanHelper::secureDataFiles();
    QVERIFY(ownerOnly(users));
    QVERIFY(ownerOnly(client));
    // Only the mode changed.
    QFile f(users);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), userBytes);
}

void TstDataFiles::settingsWritesKeepTheMode()
{
    TestProgramFolder folder;
    QVERIFY(QFile::remove(SettingsKeys::Client::File));
    VortanHelper::secureDataFiles();
    {
        QSettings settings(SettingsKeys::Client::File, QSettings::IniFormat);
        settings.setValue(SettingsKeys::Client::UserPassword, "0123456789ABCDEF");
    }
    QVERIFY(ownerOnly(SettingsKeys::Client::File));
    QSettings settings(SettingsKeys::Client::File, QSettings::IniFormat);
    QCOMPARE(settings.value(SettingsKeys::Client::UserPassword).toString(),
             QString("0123456789ABCDEF"));
}

QTEST_GUILESS_MAIN(TstDataFiles)
#include "tst_datafiles.moc"
