#include "datafolder.h"
#include "testprogramfolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

// An installed console run by an account that cannot write its program
// folder keeps data/ and Log/ in that account's own data folder, seeded from
// the installed data/. The probe runs as another account ("nobody") when the
// suite runs as root, so that the modes below keep it out as they keep out an
// operator.
namespace {

const char kTemplate[] = "data/command0/HDMI I.ini";

QString probePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/datafolder_probe");
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int modeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

void setMode(const QString &path, int mode)
{
    ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
}

// Every path below folder with its mode and size: what "left as it was" means.
QStringList snapshot(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries << QStringLiteral("%1 %2 %3")
                       .arg(QDir(folder).relativeFilePath(path))
                       .arg(modeOf(path), 0, 8)
                       .arg(it.fileInfo().size());
    }
    entries.sort();
    return entries;
}

struct ProbeResult
{
    bool ran = false;
    QString root;
    bool own = false;
    bool firstRun = false;
    QStringList problems;
    QStringList writeProblems; // of the chosen folder, as the start-up tells them
};

ProbeResult parse(const QByteArray &output)
{
    ProbeResult r;
    for (const QByteArray &line : output.split('\n')) {
        const QString text = QString::fromLocal8Bit(line);
        if (text.startsWith(QLatin1String("root=")))
            r.root = text.mid(5);
        else if (text == QLatin1String("own=1"))
            r.own = true;
        else if (text == QLatin1String("firstRun=1"))
            r.firstRun = true;
        else if (text.startsWith(QLatin1String("problem=")))
            r.problems << text.mid(8);
        else if (text.startsWith(QLatin1String("write=")))
            r.writeProblems << text.mid(6);
        else if (text == QLatin1String("end"))
            r.ran = true;
    }
    return r;
}

ProbeResult runProbe(const QString &program, const QString &own)
{
    QProcess probe;
    probe.start(probePath(), {program, own});
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0) {
        qWarning() << probe.readAllStandardError();
        return ProbeResult();
    }
    return parse(probe.readAllStandardOutput());
}

// A program folder laid out as an installation lays it out, below a folder
// that every account can pass, with a home folder the probe's account may
// write in. Modes are put back before the folders go.
class InstalledFolder
{
public:
    InstalledFolder()
    {
        setMode(m_base.path(), 0755);
        const QString shipped = TestProgramFolder::sourceDir() + QStringLiteral("/resources");
        for (const char *dir : {"data", "skin", "style"})
            copyTree(shipped + QLatin1Char('/') + QLatin1String(dir),
                     program() + QLatin1Char('/') + QLatin1String(dir));
        QDir().mkpath(home());
        setMode(home(), 0777);
    }
    ~InstalledFolder() { setModes(0755, 0755); }

    QString program() const { return m_base.filePath(QStringLiteral("opt/orvix")); }
    QString home() const { return m_base.filePath(QStringLiteral("home")); }
    QString own() const { return home() + QStringLiteral("/.local/share/Orvix/Orvix"); }

    // The program folder and every folder below data/; files readable by all.
    void setModes(int programMode, int dataMode) const
    {
        setMode(program(), programMode);
        QDirIterator it(program() + QStringLiteral("/data"), QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            setMode(it.next(), dataMode);
        setMode(program() + QStringLiteral("/data"), dataMode);
    }

private:
    static void copyTree(const QString &from, const QString &to)
    {
        QDir().mkpath(to);
        QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString src = it.next();
            const QString dst = to + QLatin1Char('/') + QDir(from).relativeFilePath(src);
            if (it.fileInfo().isDir()) {
                QDir().mkpath(dst);
            } else {
                QFile::copy(src, dst);
                setMode(dst, 0644);
            }
        }
    }

    QTemporaryDir m_base;
};

} // namespace

class TstDataFolder : public QObject
{
    Q_OBJECT
private slots:
    void folderForTheAccount_data();
    void folderForTheAccount();
    void laterRunKeepsTheAccountsFiles();
    void oneConsolePerDataFolder();
    void installedConsoleStartsForAnotherAccount_data();
    void installedConsoleStartsForAnotherAccount();

private:
    QTemporaryDir m_install;
    bool m_installed = false;
};

void TstDataFolder::folderForTheAccount_data()
{
    QTest::addColumn<int>("programMode");
    QTest::addColumn<int>("dataMode");
    QTest::addColumn<QString>("unreadable"); // a file of data/ made mode 000
    QTest::addColumn<bool>("own");
    QTest::newRow("program folder writable") << 0777 << 0777 << "" << false;
    QTest::newRow("program folder writable, a settings file read-only")
        << 0777 << 0777 << "data/ClientConfig.dat" << false;
    QTest::newRow("installed, read-only") << 0555 << 0555 << "" << true;
    QTest::newRow("installed, program folder 711") << 0711 << 0755 << "" << true;
    QTest::newRow("installed user file unreadable")
        << 0555 << 0555 << "data/UserConfig.dat" << true;
}

void TstDataFolder::folderForTheAccount()
{
    QFETCH(int, programMode);
    QFETCH(int, dataMode);
    QFETCH(QString, unreadable);
    QFETCH(bool, own);
    InstalledFolder folder;
    const QString program = folder.program();
    if (own) {
        // The installation itself: nothing below it can be written by others.
        QDirIterator it(program + "/data", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            setMode(it.next(), 0644);
    } else {
        QDirIterator it(program + "/data", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            setMode(it.next(), 0666);
        QDir().mkpath(program + "/Log");
        setMode(program + "/Log", 0777);
    }
    if (!unreadable.isEmpty())
        setMode(program + "/" + unreadable, 0);
    folder.setModes(programMode, dataMode);
    const QStringList before = snapshot(program);

    const ProbeResult result = runProbe(program, folder.own());
    const QStringList after = snapshot(program);
    folder.setModes(0755, 0755);
    QVERIFY(result.ran);
    QCOMPARE(result.own, own);
    if (!own) {
        QCOMPARE(result.root, program);
        QVERIFY2(result.problems.isEmpty(), qPrintable(result.problems.join('\n')));
        QVERIFY(!QFileInfo::exists(folder.own()));
        // A file that cannot be written is named where it is.
        const QStringList expected =
            unreadable.isEmpty() ? QStringList()
                                 : QStringList{program + "/" + unreadable + ": Permission denied"};
        QCOMPARE(result.writeProblems, expected);
        return;
    }
    QVERIFY2(result.writeProblems.isEmpty(), qPrintable(result.writeProblems.join('\n')));
    QCOMPARE(result.root, folder.own());
    QVERIFY(result.firstRun);
    // Nothing of the installation changed.
    QCOMPARE(after, before);

    // The account's data/: the installed files, the settings and users its
    // own only; the templates beside them.
    const QString data = folder.own() + "/data";
    for (const char *name : {"ClientConfig.dat", "UserConfig.dat"}) {
        const QString installed = program + "/data/" + name;
        const QString copy = data + "/" + name;
        if (unreadable.endsWith(QLatin1String(name))) {
            // Told with the file and the reason, and no half copy.
            QVERIFY(!QFileInfo::exists(copy));
            QVERIFY2(result.problems.contains(installed + ": Permission denied"),
                     qPrintable(result.problems.join('\n')));
            continue;
        }
        QCOMPARE(readAll(copy), readAll(installed));
        QCOMPARE(modeOf(copy), 0600);
    }
    if (unreadable.isEmpty())
        QVERIFY2(result.problems.isEmpty(), qPrintable(result.problems.join('\n')));
    QCOMPARE(readAll(folder.own() + "/" + kTemplate), readAll(program + "/" + kTemplate));
    QVERIFY(!readAll(program + "/" + kTemplate).isEmpty());
    // skin/ and style/ resolve from the account's folder.
    for (const char *shared : {"skin", "style"}) {
        const QFileInfo link(folder.own() + "/" + shared);
        QVERIFY(link.isSymLink());
        QCOMPARE(link.symLinkTarget(), program + "/" + shared);
    }
    QVERIFY(QFileInfo::exists(folder.own() + "/skin/qss/default.qss"));
}

void TstDataFolder::laterRunKeepsTheAccountsFiles()
{
    InstalledFolder folder;
    folder.setModes(0555, 0555);
    QVERIFY(runProbe(folder.program(), folder.own()).firstRun);

    // The account changed its settings; the installation got new templates.
    const QString client = folder.own() + "/data/ClientConfig.dat";
    const QByteArray mine = "[CLIENT_INFO]\nuser_name=op2\n";
    {
        QFile f(client);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(mine);
    }
    folder.setModes(0755, 0755);
    const QByteArray updated = readAll(folder.program() + "/" + kTemplate) + "; updated\n";
    {
        QFile f(folder.program() + "/" + kTemplate);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(updated);
    }
    folder.setModes(0555, 0555);

    const ProbeResult second = runProbe(folder.program(), folder.own());
    folder.setModes(0755, 0755);
    QVERIFY(second.ran);
    QVERIFY(second.own);
    QVERIFY(!second.firstRun); // where the folder is was said once
    QVERIFY2(second.problems.isEmpty(), qPrintable(second.problems.join('\n')));
    QCOMPARE(readAll(client), mine);
    QCOMPARE(readAll(folder.own() + "/" + kTemplate), updated);
}

void TstDataFolder::oneConsolePerDataFolder()
{
    InstalledFolder folder;
    folder.setModes(0711, 0755);
    const QString otherOwn = folder.home() + "/other/Orvix";
    auto start = [&](QProcess &p, const QString &own) {
        p.start(probePath(), {folder.program(), own, QStringLiteral("hold")});
        return p.waitForStarted(5000);
    };
    auto lockOf = [](QProcess &p) {
        QDeadlineTimer deadline(20000);
        QByteArray out;
        while (!out.contains("lock=") && !deadline.hasExpired() && p.waitForReadyRead(1000))
            out += p.readAllStandardOutput();
        out += p.readAllStandardOutput();
        const int at = out.indexOf("lock=");
        return at < 0 ? QByteArray() : out.mid(at + 5).split('\n').first();
    };

    QProcess first, second, other;
    QVERIFY(start(first, folder.own()));
    QCOMPARE(lockOf(first), QByteArray("acquired"));
    // The same account again: refused. Another data folder: a console of its own.
    QVERIFY(start(second, folder.own()));
    QCOMPARE(lockOf(second), QByteArray("running"));
    QVERIFY(second.waitForFinished(5000));
    QVERIFY(start(other, otherOwn));
    QCOMPARE(lockOf(other), QByteArray("acquired"));
    for (QProcess *p : {&first, &other}) {
        p->closeWriteChannel();
        QVERIFY(p->waitForFinished(5000));
    }
    folder.setModes(0755, 0755);
}

void TstDataFolder::installedConsoleStartsForAnotherAccount_data()
{
    QTest::addColumn<int>("programMode");
    QTest::newRow("program folder 755") << 0755;
    QTest::newRow("program folder 711") << 0711;
}

void TstDataFolder::installedConsoleStartsForAnotherAccount()
{
    QFETCH(int, programMode);
    if (::geteuid() != 0)
        QSKIP("needs root: the installation belongs to root, the console runs as nobody");
    if (QStandardPaths::findExecutable("cmake").isEmpty())
        QSKIP("cmake is not on PATH");
    if (!m_installed) {
        const QString error = TestProgramFolder::install(m_install.path());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_installed = true;
    }
    const QString program = m_install.path();
    setMode(program, programMode);
    QTemporaryDir home;
    setMode(home.path(), 0777);
    const QString own = home.path() + "/share/Orvix/Orvix";
    const QStringList before = snapshot(program);

    QProcess console;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.path() + "/share");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    console.setProcessEnvironment(env);
    console.setWorkingDirectory(home.path());
    console.start(probePath(), {"--exec", program + "/orvix"});
    QVERIFY(console.waitForStarted(5000));

    // It goes on to its windows (the box that says where its data is, then
    // the login), with its data and log in the account's folder.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(own + "/data/UserConfig.dat") ||
                                 console.state() == QProcess::NotRunning,
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        !QDir(own + "/Log").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty() ||
            console.state() == QProcess::NotRunning,
        20000);
    QVERIFY2(console.state() == QProcess::Running,
             qPrintable(QStringLiteral("exit %1: %2")
                            .arg(console.exitCode())
                            .arg(QString::fromLocal8Bit(console.readAllStandardError()))));
    QCOMPARE(modeOf(own + "/data/UserConfig.dat"), 0600);
    // No core file: it holds password transforms in memory.
    const QByteArray limits = readAll(QStringLiteral("/proc/%1/limits").arg(console.processId()));
    QVERIFY2(QRegularExpression("Max core file size\\s+0\\s+0\\s")
                 .match(QString::fromLatin1(limits))
                 .hasMatch(),
             limits.constData());
    console.kill();
    QVERIFY(console.waitForFinished(5000));
    setMode(program, 0755);
    QCOMPARE(snapshot(program), before);
}

QTEST_GUILESS_MAIN(TstDataFolder)
#include "tst_datafolder.moc"
