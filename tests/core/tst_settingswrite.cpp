#include "fullfilesystem.h"
#include "messageboxrecorder.h"
#include "settingskeys.h"
#include "settingswrite.h"
#include "testprogramfolder.h"

#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>
#include <QtTest>

namespace {
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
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

QTEST_GUILESS_MAIN(TstSettingsWrite)
#include "tst_settingswrite.moc"
