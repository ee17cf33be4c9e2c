#include "fullfilesystem.h"
#include "messageboxrecorder.h"
#include "settingskeys.h"
#include "settingswrite.h"
#include "testprogramfolder.h"
#include "writeleftovers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Sets the file's modification time the given number of seconds back.
bool age(const QString &path, int seconds)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[0].tv_sec -= seconds;
    times[1].tv_sec -= seconds;
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// The id of a process that has ended.
qint64 endedProcess()
{
    QProcess process;
    process.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
    if (!process.waitForStarted())
        return -1;
    const qint64 pid = process.processId();
    process.waitForFinished();
    return pid;
}
} // namespace

class TstSettingsWrite : public QObject
{
    Q_OBJECT
private slots:
    void init() { VortanHelper::forgetSettingsWriteReports(); }
    void failedWritesToldOncePerFile_data();
    void failedWritesToldOncePerFile();
    void replaceKeepsFirstReason();
    void boxWaitsForTheHandlerToFinish();
    void leftoversOfEndedWritersOnly_data();
    void leftoversOfEndedWritersOnly();
    void nextWriteClearsWhatKilledWritesLeft_data();
    void nextWriteClearsWhatKilledWritesLeft();
};

void TstSettingsWrite::failedWritesToldOncePerFile_data()
{
    QTest::addColumn<bool>("fileSystemFull");
    QTest::addColumn<int>("sizeLimit"); // file size limit in bytes when the file system is not full
    QTest::addColumn<QString>("reason");
    QTest::newRow("full file system") << true << 0 << "No space left on device";
    QTest::newRow("file size limit") << false << 16 << "File too large";
    // Room for the settings' lock file but not for the settings: the file
    // must not be replaced by a copy cut short at the limit.
    QTest::newRow("file size limit below the file") << false << 120 << "File too large";
}

// After start-up the disk fills. Each settings file that then fails to be
// written is told once, naming the file and the system's reason; its old
// content stays; every failure is logged with the reason. Once the disk has
// room again, writes go through and nothing more is told.
void TstSettingsWrite::failedWritesToldOncePerFile()
{
    QFETCH(bool, fileSystemFull);
    QFETCH(int, sizeLimit);
    QFETCH(QString, reason);

    TestProgramFolder folder(true);
    QVERIFY(folder.writeFile("data/MainConfig.dat",
                             "[Skin]\nFileName=skin/qss/default.qss\n\n[MainWindow]\n"
                             "LastWidth=1366\nLastHeight=768\nLastLeft=0\nLastTop=0\n"
                             "FullScreen=true\n\n[EdidPath]\nImport=/home/operator/edid\n"
                             "Export=/home/operator/edid\n"));
    const QString client = folder.filePath(QString::fromLatin1(SettingsKeys::Client::File));
    const QString main = folder.filePath(QString::fromLatin1(SettingsKeys::Main::File));
    const QByteArray clientBefore = contentOf(client);
    const QByteArray mainBefore = contentOf(main);
    MessageBoxRecorder boxes;

    auto write = [](const char *file, const char *key, int value) {
        QSettings settings(QString::fromLatin1(file), QSettings::IniFormat);
        settings.setValue(QLatin1String(key), value);
        return VortanHelper::commitSettings(settings);
    };
    {
        QScopedPointer<FullFileSystem> full;
        QScopedPointer<FileSizeLimit> limit;
        if (fileSystemFull) {
            full.reset(new FullFileSystem(folder.filePath("data")));
            if (!full->isValid())
                QSKIP(qPrintable("no full file system to write to: " + full->problem()));
        } else {
            limit.reset(new FileSizeLimit(rlim_t(sizeLimit)));
        }
        const QRegularExpression logged(QStringLiteral("(Client|Main)Config\\.dat.*")
                                        + QRegularExpression::escape(reason));
        for (int i = 0; i < 3; ++i)
            QTest::ignoreMessage(QtWarningMsg, logged);
        QVERIFY(!write(SettingsKeys::Client::File, "CLIENT_INFO/CurrentSencce", 3));
        QVERIFY(!write(SettingsKeys::Client::File, "CLIENT_INFO/CurrentSencce", 4));
        QVERIFY(!write(SettingsKeys::Main::File, "MainWindow/LastWidth", 1200));
        QCOMPARE(contentOf(client), clientBefore);
        QCOMPARE(contentOf(main), mainBefore);
    }
    QCOMPARE(boxes.entries.size(), 2);
    const QStringList files{client, main};
    for (int i = 0; i < 2; ++i) {
        const QString told = boxes.entries.at(i).text;
        QCOMPARE(boxes.entries.at(i).kind, VortanHelper::MessageKind::Error);
        QVERIFY2(told.contains(QDir::toNativeSeparators(files.at(i))), qPrintable(told));
        QVERIFY2(told.contains(reason), qPrintable(told));
    }

    QVERIFY(write(SettingsKeys::Client::File, "CLIENT_INFO/CurrentSencce", 5));
    QCOMPARE(QSettings(client, QSettings::IniFormat).value("CLIENT_INFO/CurrentSencce").toInt(), 5);
    QCOMPARE(boxes.entries.size(), 2);
}

// A write that fails on its way to the disk gives the system's reason, not
// the state the temporary file is left in once the write is given up; the
// old file stays and no temporary file is left.
void TstSettingsWrite::replaceKeepsFirstReason()
{
    TestProgramFolder folder(false);
    QVERIFY(folder.writeFile("data/CardConfig.dat", "{\"card-list\": []}\n"));
    const QString path = folder.filePath("data/CardConfig.dat");
    QString reason;
    {
        FileSizeLimit limit(16);
        QVERIFY(!VortanHelper::replaceFileContents(path, QByteArray(64, 'x'), &reason));
    }
    QCOMPARE(reason, QStringLiteral("File too large"));
    QCOMPARE(contentOf(path), QByteArray("{\"card-list\": []}\n"));
    QCOMPARE(QDir(folder.filePath("data")).entryList(QDir::Files),
             QStringList{QStringLiteral("CardConfig.dat")});

    QVERIFY(VortanHelper::replaceFileContents(path, "{}\n", &reason));
    QCOMPARE(contentOf(path), QByteArray("{}\n"));
}

// A write that fails while the event loop handles something (a device
// reply, a click) does not open its box inside that handler: the box comes
// from the loop once the handler has returned.
void TstSettingsWrite::boxWaitsForTheHandlerToFinish()
{
    TestProgramFolder folder(true);
    MessageBoxRecorder boxes;
    int boxesWhileHandling = -1;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&]() {
        {
            FileSizeLimit limit(16);
            QSettings settings(QString::fromLatin1(SettingsKeys::Client::File),
                               QSettings::IniFormat);
            settings.setValue(QStringLiteral("CLIENT_INFO/CurrentSencce"), 7);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ClientConfig"));
            QVERIFY(!VortanHelper::commitSettings(settings));
        }
        boxesWhileHandling = boxes.entries.size();
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
    });
    loop.exec();
    QCOMPARE(boxesWhileHandling, 0);
    QCOMPARE(boxes.entries.size(), 1);
}

void TstSettingsWrite::leftoversOfEndedWritersOnly_data()
{
    using VortanHelper::OtherWriters;
    QTest::addColumn<QString>("leftover"); // beside ClientConfig.dat; %1: a process id
    QTest::addColumn<QString>("process");  // whose id: "ended", "running" (this one)
    QTest::addColumn<QByteArray>("lock");  // a lock's content; %1: the process id, %2: this host
    QTest::addColumn<QString>("holder");   // "", "lock" (held by this process), "open" (here)
    QTest::addColumn<int>("others");       // OtherWriters
    QTest::addColumn<int>("age");          // seconds since it last changed
    QTest::addColumn<bool>("removed");

    const QString lock = "ClientConfig.dat.lock";
    const QByteArray named = "%1\norvix\n%2\n";
    const int mayRun = int(OtherWriters::MayRun);
    const int lockHeld = int(OtherWriters::HoldTheLock);
    const int keptOut = int(OtherWriters::KeptOut);
    QTest::newRow("lock of an ended process")
        << lock << "ended" << named << "" << mayRun << 0 << true;
    QTest::newRow("lock of a running process")
        << lock << "running" << named << "" << keptOut << 0 << false;
    // The process under that id started after the lock was filled in.
    QTest::newRow("lock whose process id was given again")
        << lock << "running" << named << "" << keptOut << 3600 << true;
    QTest::newRow("lock held") << lock << "running" << QByteArray() << "lock" << keptOut << 0
                               << false;
    QTest::newRow("lock of another machine")
        << lock << "ended" << QByteArray("%1\norvix\nanother-host\n") << "" << keptOut << 60
        << false;
    // Its writer ended between making the lock and filling it in.
    QTest::newRow("empty lock, writers kept out")
        << lock << "" << QByteArray("") << "" << keptOut << 0 << true;
    QTest::newRow("empty lock, settings writers")
        << lock << "" << QByteArray("") << "" << lockHeld << 0 << true;
    QTest::newRow("empty lock, just made, others may write")
        << lock << "" << QByteArray("") << "" << mayRun << 0 << false;
    QTest::newRow("empty lock, long left, others may write")
        << lock << "" << QByteArray("") << "" << mayRun << 10 << true;

    const QString temporary = "ClientConfig.dat.AbCdEf";
    QTest::newRow("temporary file of an ended write")
        << temporary << "" << QByteArray() << "" << keptOut << 0 << true;
    QTest::newRow("temporary file being written")
        << temporary << "" << QByteArray() << "open" << keptOut << 60 << false;
    QTest::newRow("temporary file, settings write running")
        << temporary << "" << QByteArray() << "lock" << lockHeld << 60 << false;
    QTest::newRow("temporary file, no settings write running")
        << temporary << "" << QByteArray() << "" << lockHeld << 0 << true;
    QTest::newRow("temporary file, just closed, others may write")
        << temporary << "" << QByteArray() << "" << mayRun << 0 << false;
    QTest::newRow("temporary file, long left, others may write")
        << temporary << "" << QByteArray() << "" << mayRun << 10 << true;
    QTest::newRow("not a temporary file: digit")
        << "ClientConfig.dat.AbCd3f"
        << "" << QByteArray() << "" << keptOut << 60 << false;
    QTest::newRow("not a temporary file: length")
        << "ClientConfig.dat.bak"
        << "" << QByteArray() << "" << keptOut << 60 << false;
    QTest::newRow("another file's temporary file")
        << "MainConfig.dat.AbCdEf"
        << "" << QByteArray() << "" << keptOut << 60 << false;

    const QString link = ".ClientConfig.dat.previous-%1";
    QTest::newRow("old file's link, ended writer")
        << link << "ended" << QByteArray() << "" << keptOut << 0 << true;
    QTest::newRow("old file's link, running writer")
        << link << "running" << QByteArray() << "" << keptOut << 0 << false;
}

// What a killed write left beside a file goes once its writer has ended;
// what a running writer has (its lock, its open temporary file, its link)
// stays, and so do files that only look alike.
void TstSettingsWrite::leftoversOfEndedWritersOnly()
{
    QFETCH(QString, leftover);
    QFETCH(QString, process);
    QFETCH(QByteArray, lock);
    QFETCH(QString, holder);
    QFETCH(int, others);
    QFETCH(int, age);
    QFETCH(bool, removed);

    QTemporaryDir dir;
    const QString file = dir.filePath("ClientConfig.dat");
    QVERIFY(writeFile(file, "[CLIENT_INFO]\nLanguage=0\n"));
    const qint64 pid = process == "ended" ? endedProcess() : QCoreApplication::applicationPid();
    QVERIFY(pid > 0);
    const QString path = dir.filePath(leftover.arg(pid));

    QLockFile held(file + ".lock");
    QFile open(path);
    if (holder == "lock")
        QVERIFY(held.tryLock(0));
    if (leftover.contains(".previous-"))
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(path).constData()) ==
                0);
    else if (!QFileInfo::exists(path))
        QVERIFY(writeFile(
            path, QString::fromUtf8(lock).arg(pid).arg(QSysInfo::machineHostName()).toUtf8()));
    if (holder == "open")
        QVERIFY(open.open(QIODevice::ReadWrite));
    if (age > 0)
        QVERIFY(::age(path, age));

    const QStringList cleared =
        VortanHelper::clearWriteLeftovers(file, VortanHelper::OtherWriters(others));
    QCOMPARE(!QFileInfo::exists(path), removed);
    QCOMPARE(cleared, removed ? QStringList{path} : QStringList());
    QCOMPARE(contentOf(file), QByteArray("[CLIENT_INFO]\nLanguage=0\n"));
    if (holder == "lock")
        QVERIFY(QFileInfo::exists(file + ".lock"));
}

void TstSettingsWrite::nextWriteClearsWhatKilledWritesLeft_data()
{
    QTest::addColumn<bool>("settings"); // a settings write, or a replacement (an export)
    QTest::newRow("settings write") << true;
    QTest::newRow("replacement") << false;
}

// Writes killed before left an unfilled lock, temporary files and a link to
// the old file. The next write of the file clears them and is not held up:
// a settings write would wait for the lock until it is 30 s old.
void TstSettingsWrite::nextWriteClearsWhatKilledWritesLeft()
{
    QFETCH(bool, settings);
    QTemporaryDir dir;
    const QString file = dir.filePath(settings ? "ClientConfig.dat" : "cameras.bak");
    QVERIFY(writeFile(file, "[CLIENT_INFO]\nLanguage=0\n"));
    const qint64 ended = endedProcess();
    QVERIFY(ended > 0);
    const QString link = dir.filePath(".ClientConfig.dat.previous-%1").arg(ended);
    if (settings) {
        QVERIFY(writeFile(file + ".lock", ""));
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()) ==
                0);
    }
    QVERIFY(writeFile(file + ".QwErTy", "[CLIENT_"));
    QVERIFY(writeFile(file + ".AsDfGh", "[CLIENT_INFO]\nLang"));
    // Temporary files an export may still be closing are left to a later one.
    QVERIFY(age(file + ".QwErTy", 10));
    QVERIFY(age(file + ".AsDfGh", settings ? 10 : 0));

    QElapsedTimer timer;
    timer.start();
    if (settings) {
        QSettings client(file, QSettings::IniFormat);
        client.setValue("CLIENT_INFO/Language", 2);
        QVERIFY(VortanHelper::syncSettings(client));
    } else {
        QString reason;
        QVERIFY2(VortanHelper::replaceFileContents(file, "[CLIENT_INFO]\nLanguage=2\n", &reason),
                 qPrintable(reason));
    }
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(QSettings(file, QSettings::IniFormat).value("CLIENT_INFO/Language").toInt(), 2);
    QStringList expected{QFileInfo(file).fileName()};
    if (!settings)
        expected << QFileInfo(file).fileName() + ".AsDfGh";
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), expected);
}

QTEST_GUILESS_MAIN(TstSettingsWrite)
#include "tst_settingswrite.moc"
