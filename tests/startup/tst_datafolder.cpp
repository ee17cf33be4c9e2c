#include "datafolder.h"
#include "fullfilesystem.h"
#include "testprogramfolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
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

QString testTool(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

// A test tool copied to where the other account that runs the console can
// reach it: the build folder may be closed to that account (a clone in a
// private temporary folder). Returns the copy's path, empty when it failed.
QString placeTool(const QString &name, const QString &folder, QString target = QString())
{
    if (target.isEmpty())
        target = name;
    const QString path = folder + QLatin1Char('/') + target;
    QFile::remove(path);
    if (!QFile::copy(testTool(name), path) ||
        !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::ExeOther))
        return QString();
    return path;
}

// Every entry below folder with its mode and what it holds: a file's bytes
// (as a digest), a link's target. What "byte-for-byte and link-for-link
// unchanged" compares.
QStringList contentSnapshot(const QString &folder, const QStringList &skip = {})
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (skip.contains(relative))
            continue;
        QString entry = QStringLiteral("%1 %2").arg(relative).arg(modeOf(path), 0, 8);
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            entry += QStringLiteral(" -> ") + info.symLinkTarget();
        else if (info.isFile())
            entry += QLatin1Char(' ') +
                     QString::fromLatin1(
                         QCryptographicHash::hash(readAll(path), QCryptographicHash::Md5).toHex());
        entries << entry;
    }
    entries.sort();
    return entries;
}

// The environment of an account whose home is home.
QProcessEnvironment accountEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_RUNTIME_DIR", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("LD_PRELOAD");
    return env;
}

// One start of the console's start-up (startup_probe) as the other account.
struct StartRun
{
    bool finished = false;
    bool crashed = false;
    int exitCode = -1;
    QStringList boxes; // "<kind>:<text>"
    bool loggedIn = false;
    QByteArray errors;

    int count(const QString &kind, const QString &part) const
    {
        int n = 0;
        for (const QString &box : boxes)
            n += box.startsWith(kind + ':') && box.contains(part);
        return n;
    }
};

StartRun parseStart(QProcess &p)
{
    StartRun run;
    run.finished = p.state() == QProcess::NotRunning;
    run.crashed = run.finished && p.exitStatus() == QProcess::CrashExit;
    run.exitCode = run.finished ? p.exitCode() : -1;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("box="))
            run.boxes << QString::fromUtf8(line.mid(4));
        else if (line == "login")
            run.loggedIn = true;
    }
    run.errors = p.readAllStandardError();
    return run;
}

void startStartup(QProcess &p, const QString &program, const QString &home,
                  const QStringList &environment = {})
{
    QProcessEnvironment env = accountEnvironment(home);
    for (const QString &pair : environment)
        env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home);
    p.start(probePath(), {"--exec", program + "/orvix-probe"});
}

// A start that leaves the login at once (stdin closed), to its end.
StartRun runStartup(const QString &program, const QString &home,
                    const QStringList &environment = {})
{
    QProcess p;
    startStartup(p, program, home, environment);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return parseStart(p);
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

    // The start-up, placed in the program folder as the console is.
    bool addStartupProbe() const
    {
        return !placeTool(QStringLiteral("startup_probe"), program(), QStringLiteral("orvix-probe"))
                    .isEmpty();
    }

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
    void interruptedFirstStartIsFinished_data();
    void interruptedFirstStartIsFinished();
    void refusedCopyWritesNothing_data();
    void refusedCopyWritesNothing();
    void folderThatCannotBeMadeIsNamed_data();
    void folderThatCannotBeMadeIsNamed();
    void fileSizeLimitIsToldNotFatal();
    void killedSettingsWritesLeaveNothing_data();
    void killedSettingsWritesLeaveNothing();

private:
    // The console installed once per run, as root installs it.
    QString installedProgram();

    QTemporaryDir m_install;
    bool m_installed = false;
};

namespace {
// Every folder the account's console made is 0700, every file 0600; lock
// files are excepted (the single-instance lock holds nothing and is readable
// by design, a settings file's lock only the process id and host while it is
// written); links are the skin and style links.
QStringList looserThanOwnerOnly(const QString &own)
{
    QStringList loose;
    QDirIterator it(own, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const int ownMode = modeOf(own);
    if (ownMode != 0700)
        loose << QStringLiteral(". %1").arg(ownMode, 0, 8);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || info.fileName().endsWith(QLatin1String(".lock")))
            continue;
        const int expected = info.isDir() ? 0700 : 0600;
        if (modeOf(path) != expected)
            loose << QStringLiteral("%1 %2")
                         .arg(QDir(own).relativeFilePath(path))
                         .arg(modeOf(path), 0, 8);
    }
    return loose;
}
} // namespace

QString TstDataFolder::installedProgram()
{
    if (!m_installed) {
        const QString error = TestProgramFolder::install(m_install.path());
        if (!error.isEmpty()) {
            qWarning() << error;
            return QString();
        }
        m_installed = true;
    }
    return m_install.path();
}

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
    const QString program = installedProgram();
    QVERIFY(!program.isEmpty());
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
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(own + "/data/MainConfig.dat") ||
                                 console.state() == QProcess::NotRunning,
                             20000);
    // No core file: it holds password transforms in memory.
    const QByteArray limits = readAll(QStringLiteral("/proc/%1/limits").arg(console.processId()));
    QVERIFY2(QRegularExpression("Max core file size\\s+0\\s+0\\s")
                 .match(QString::fromLatin1(limits))
                 .hasMatch(),
             limits.constData());
    console.kill();
    QVERIFY(console.waitForFinished(5000));
    // What it wrote (data/, its settings, the log) is the account's alone.
    const QStringList loose = looserThanOwnerOnly(own);
    QVERIFY2(loose.isEmpty(), qPrintable(loose.join('\n')));
    setMode(program, 0755);
    QCOMPARE(snapshot(program), before);
}

void TstDataFolder::interruptedFirstStartIsFinished_data()
{
    QTest::addColumn<QString>("killedIn"); // the file whose write kills the start; empty: disk full
    QTest::newRow("killed writing the client settings") << "ClientConfig.dat";
    QTest::newRow("killed writing the user file") << "UserConfig.dat";
    QTest::newRow("disk full") << "";
}

// An account's first start that is cut short (a crash, kill -9, a power cut,
// a full disk) leaves no half-filled data folder behind: the next start
// fills it whole, keeps the installation's connection and says where it is.
void TstDataFolder::interruptedFirstStartIsFinished()
{
    QFETCH(QString, killedIn);
    if (::geteuid() != 0)
        QSKIP("needs root: the console runs as another account, the full disk is a mount");
    InstalledFolder folder;
    {
        // The installation's own matrix, which every account must start with.
        QSettings client(folder.program() + "/data/ClientConfig.dat", QSettings::IniFormat);
        client.setValue("DEVICE_INFO/dev_addr", "10.20.30.40");
        client.setValue("DEVICE_INFO/dev_tcp_port", 5123);
    }
    setMode(folder.program() + "/data/ClientConfig.dat", 0644);
    QVERIFY(folder.addStartupProbe());
    folder.setModes(0555, 0555);
    const QString share = folder.home() + "/.local/share";
    QVERIFY(QDir().mkpath(share));
    setMode(share, 0777);

    QScopedPointer<FullFileSystem> full;
    if (killedIn.isEmpty()) {
        full.reset(new FullFileSystem(share));
        QVERIFY2(full->isValid(), qPrintable(full->problem()));
        setMode(share, 0777);
        const StartRun first = runStartup(folder.program(), folder.home());
        QVERIFY2(first.finished && !first.crashed, first.errors.constData());
        // Told with the system's reason, and nothing half made is kept.
        QVERIFY2(first.count("Error", "No space left on device") >= 1,
                 qPrintable(first.boxes.join('\n')));
        QVERIFY(!QFileInfo::exists(folder.own() + "/data"));
        QVERIFY(QFile::remove(share + "/.filler")); // room again
    } else {
        const QString shim = placeTool("killinwrite.so", folder.program());
        QVERIFY(!shim.isEmpty());
        const StartRun first = runStartup(folder.program(), folder.home(),
                                          {"LD_PRELOAD=" + shim, "ORVIX_KILL_IN_WRITE=" + killedIn,
                                           "ORVIX_KILL_IN_WRITE_BELOW=" + folder.own()});
        QVERIFY2(first.crashed, qPrintable(first.boxes.join('\n') + first.errors));
    }

    const StartRun second = runStartup(folder.program(), folder.home());
    QVERIFY2(second.finished && !second.crashed && second.exitCode == 0, second.errors.constData());
    QVERIFY(second.loggedIn);
    QCOMPARE(second.count("Info", folder.own()), 1);
    QCOMPARE(second.count("Error", ""), 0);
    // Every installed file whole in the account's folder; the connection kept.
    const QString data = folder.own() + "/data";
    QCOMPARE(readAll(data + "/UserConfig.dat"), readAll(folder.program() + "/data/UserConfig.dat"));
    QSettings client(data + "/ClientConfig.dat", QSettings::IniFormat);
    QCOMPARE(client.value("DEVICE_INFO/dev_addr").toString(), QString("10.20.30.40"));
    QCOMPARE(client.value("DEVICE_INFO/dev_tcp_port").toInt(), 5123);
    QDirIterator it(folder.program() + "/data", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString installed = it.next();
        const QString relative = QDir(folder.program() + "/data").relativeFilePath(installed);
        if (relative.contains('/'))
            QVERIFY2(readAll(data + "/" + relative) == readAll(installed), qPrintable(relative));
    }
    const QStringList loose = looserThanOwnerOnly(folder.own());
    QVERIFY2(loose.isEmpty(), qPrintable(loose.join('\n')));

    // Said once.
    const StartRun third = runStartup(folder.program(), folder.home());
    QVERIFY(third.loggedIn);
    QCOMPARE(third.count("Info", folder.own()), 0);
    folder.setModes(0755, 0755);
}

void TstDataFolder::refusedCopyWritesNothing_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("same installation") << "same";
    QTest::newRow("another installation, same account") << "other";
    QTest::newRow("writable program folder") << "writable";
}

// A copy started while another one runs on the same data folder is refused
// and changes nothing there: not the settings (though the language setting
// changed meanwhile), not the templates or links (though it comes from
// another installation), not the log.
void TstDataFolder::refusedCopyWritesNothing()
{
    QFETCH(QString, layout);
    if (::geteuid() != 0)
        QSKIP("needs root: the console runs as another account");
    InstalledFolder folder;
    InstalledFolder other;
    QVERIFY(folder.addStartupProbe());
    QVERIFY(other.addStartupProbe());
    QString dataRoot = folder.own();
    if (layout == "writable") {
        QDirIterator it(folder.program() + "/data", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            setMode(it.next(), 0666);
        folder.setModes(0777, 0777);
        dataRoot = folder.program();
    } else {
        folder.setModes(0555, 0555);
        // The other installation's templates differ from the running one's.
        QFile changed(other.program() + "/" + kTemplate);
        QVERIFY(changed.open(QIODevice::Append));
        changed.write("; other installation\n");
        changed.close();
        other.setModes(0555, 0555);
    }

    QProcess first;
    startStartup(first, folder.program(), folder.home());
    QByteArray firstOutput;
    QTRY_VERIFY_WITH_TIMEOUT((firstOutput += first.readAllStandardOutput()).contains("login") ||
                                 first.state() == QProcess::NotRunning,
                             20000);
    QVERIFY2(first.state() == QProcess::Running,
             (firstOutput + first.readAllStandardError()).constData());
    {
        // The account changes the language for its next start meanwhile.
        QFile native(folder.home() + "/config/Orvix.conf");
        QVERIFY(QDir().mkpath(folder.home() + "/config"));
        QVERIFY(native.open(QIODevice::WriteOnly));
        native.write("[General]\nLanguage=zh_TW\n");
        native.close();
        setMode(native.fileName(), 0644);
    }
    const QStringList skip{"orvix-probe"};
    const QStringList before = contentSnapshot(dataRoot, skip);
    QVERIFY(before.size() > 10);

    const QString secondProgram = layout == "other" ? other.program() : folder.program();
    const StartRun second = runStartup(secondProgram, folder.home());
    QVERIFY2(second.finished && !second.crashed, second.errors.constData());
    QCOMPARE(second.exitCode, 0);
    QVERIFY(!second.loggedIn);
    QCOMPARE(second.boxes.size(), 1);
    QVERIFY(second.boxes.first().startsWith("Error:"));
    QCOMPARE(contentSnapshot(dataRoot, skip), before);

    first.closeWriteChannel();
    QVERIFY(first.waitForFinished(10000));
    QCOMPARE(first.exitCode(), 0);
    folder.setModes(0755, 0755);
    other.setModes(0755, 0755);
}

void TstDataFolder::folderThatCannotBeMadeIsNamed_data()
{
    QTest::addColumn<int>("programMode");
    QTest::addColumn<int>("exitCode"); // -1: runs on to the login
    QTest::newRow("program folder 755") << 0755 << -1;
    QTest::newRow("program folder 711") << 0711 << 1;
}

// The account's data folder cannot be made (a read-only ~/.local/share): the
// start says which folder could not be made and the system's reason for it.
void TstDataFolder::folderThatCannotBeMadeIsNamed()
{
    QFETCH(int, programMode);
    QFETCH(int, exitCode);
    if (::geteuid() != 0)
        QSKIP("needs root: the console runs as another account");
    InstalledFolder folder;
    QVERIFY(folder.addStartupProbe());
    folder.setModes(programMode, 0755);
    const QString share = folder.home() + "/.local/share";
    QVERIFY(QDir().mkpath(share));
    setMode(share, 0555);

    const ProbeResult located = runProbe(folder.program(), folder.own());
    const QString expected = share + "/Orvix: Permission denied";
    QVERIFY2(located.problems.contains(expected), qPrintable(located.problems.join('\n')));

    const StartRun start = runStartup(folder.program(), folder.home());
    QVERIFY2(start.finished && !start.crashed, start.errors.constData());
    QVERIFY2(start.count("Error", expected) == 1, qPrintable(start.boxes.join('\n')));
    QCOMPARE(start.loggedIn, exitCode < 0);
    if (exitCode >= 0)
        QCOMPARE(start.exitCode, exitCode);
    folder.setModes(0755, 0755);
}

// The console as shipped, started with a file size limit far below its log
// and settings and SIGXFSZ at its default action: the refused writes are
// failed writes, the log's is told once with the system's reason, the files
// keep their content, and the console goes on.
void TstDataFolder::fileSizeLimitIsToldNotFatal()
{
    if (::geteuid() != 0)
        QSKIP("needs root: the installation belongs to root, the console runs as nobody");
    if (QStandardPaths::findExecutable("cmake").isEmpty())
        QSKIP("cmake is not on PATH");
    const QString program = installedProgram();
    QVERIFY(!program.isEmpty());
    setMode(program, 0755);
    QTemporaryDir home;
    setMode(home.path(), 0777);
    const QString own = home.path() + "/.local/share/Orvix/Orvix";
    // An account that has run the console before.
    QProcess seed;
    seed.setProcessEnvironment(accountEnvironment(home.path()));
    seed.start(probePath(), {program, own});
    QVERIFY(seed.waitForFinished(20000));
    QCOMPARE(seed.exitCode(), 0);
    const QByteArray client = readAll(own + "/data/ClientConfig.dat");
    const QByteArray users = readAll(own + "/data/UserConfig.dat");
    QVERIFY(client.size() > 100);

    QProcess console;
    console.setProcessEnvironment(accountEnvironment(home.path()));
    console.setWorkingDirectory(home.path());
    const QString launcher = placeTool("filesizelimit", program);
    QVERIFY(!launcher.isEmpty());
    console.start(probePath(), {"--exec", launcher, "100", program + "/orvix"});
    QVERIFY(console.waitForStarted(5000));
    const QByteArray told = "日志文件写入失败";
    QByteArray errors;
    QTRY_VERIFY_WITH_TIMEOUT((errors += console.readAllStandardError()).contains(told) ||
                                 console.state() == QProcess::NotRunning,
                             20000);
    errors += console.readAllStandardError();
    // Still there after the refused write (it would have died inside it).
    QVERIFY2(console.state() == QProcess::Running,
             qPrintable(QStringLiteral("%1 %2: %3")
                            .arg(console.exitStatus() == QProcess::CrashExit ? "killed" : "exit")
                            .arg(console.exitCode())
                            .arg(QString::fromUtf8(errors))));
    console.kill();
    QVERIFY(console.waitForFinished(5000));
    errors += console.readAllStandardError();
    QCOMPARE(errors.count(told), 1);
    // With the system's reason: the first record is already cut by the limit,
    // so the write that fails is the one after a write taken in part.
    const QByteArray toldLine = errors.mid(errors.indexOf(told)).split('\n').first();
    QVERIFY2(toldLine.contains(".log: File too large"), toldLine.constData());
    QCOMPARE(readAll(own + "/data/ClientConfig.dat"), client);
    QCOMPARE(readAll(own + "/data/UserConfig.dat"), users);
    QDirIterator logs(own + "/Log", QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(logs.hasNext());
    while (logs.hasNext()) {
        logs.next();
        QVERIFY(logs.fileInfo().size() <= 100);
    }
}

namespace {
// What writes that were cut short leave in a data folder: settings locks
// (the single-instance lock excepted), temporary files of the data files, the
// links a settings write keeps the old file under.
QStringList writeLeftovers(const QString &data)
{
    static const QRegularExpression leftover(
        QStringLiteral(R"(^(\..+\.previous-\d+|.+\.lock|.+\.dat\.[A-Za-z]{6})$)"));
    QStringList found;
    for (const QString &entry : QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                     QDir::Hidden | QDir::System))
        if (entry != QLatin1String(".instance.lock") && leftover.match(entry).hasMatch())
            found << entry;
    return found;
}
} // namespace

void TstDataFolder::killedSettingsWritesLeaveNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("after"); // writes to it that go through before the kill
    QTest::newRow("client settings, killed taking the lock") << "ClientConfig.dat" << 0;
    QTest::newRow("client settings, killed writing the file") << "ClientConfig.dat" << 1;
    QTest::newRow("main settings, killed taking the lock") << "MainConfig.dat" << 0;
    QTest::newRow("main settings, killed writing the file") << "MainConfig.dat" << 1;
}

// Consoles killed inside the start's own settings writes, again and again:
// the next start clears what they left (locks, temporary files, second links
// to a settings file), is not held up by a dead writer's lock, and keeps the
// settings and users.
void TstDataFolder::killedSettingsWritesLeaveNothing()
{
    QFETCH(QString, file);
    QFETCH(int, after);
    if (::geteuid() != 0)
        QSKIP("needs root: the console runs as another account");
    InstalledFolder folder;
    QVERIFY(folder.addStartupProbe());
    folder.setModes(0555, 0555);
    const StartRun seeded = runStartup(folder.program(), folder.home());
    QVERIFY2(seeded.loggedIn, seeded.errors.constData());
    const QString data = folder.own() + "/data";
    const QByteArray users = readAll(data + "/UserConfig.dat");
    QVERIFY(!users.isEmpty());
    QCOMPARE(writeLeftovers(data), QStringList());

    const QString shim = placeTool("killinwrite.so", folder.program());
    QVERIFY(!shim.isEmpty());
    for (int i = 0; i < 3; ++i) {
        const StartRun killed = runStartup(folder.program(), folder.home(),
                                           {"LD_PRELOAD=" + shim, "ORVIX_KILL_IN_WRITE=" + file,
                                            "ORVIX_KILL_IN_WRITE_AFTER=" + QString::number(after),
                                            "ORVIX_KILL_IN_WRITE_BELOW=" + data});
        QVERIFY2(killed.crashed, qPrintable(killed.boxes.join('\n') + killed.errors));
    }
    // The kills did leave something behind.
    const QStringList left = writeLeftovers(data);
    QVERIFY(!left.isEmpty());

    QElapsedTimer started;
    started.start();
    const StartRun next = runStartup(folder.program(), folder.home());
    QVERIFY2(next.finished && !next.crashed && next.exitCode == 0,
             qPrintable(left.join(' ') + ": " + next.errors));
    // A settings lock that is left is waited for until it is 30 s old.
    QVERIFY2(started.elapsed() < 15000, qPrintable(QString::number(started.elapsed())));
    QVERIFY(next.loggedIn);
    QCOMPARE(next.count("Error", ""), 0);
    QCOMPARE(writeLeftovers(data), QStringList());
    QSettings client(data + "/ClientConfig.dat", QSettings::IniFormat);
    QCOMPARE(client.status(), QSettings::NoError);
    QCOMPARE(client.value("CLIENT_INFO/Language").toString(), QString("0"));
    QSettings main(data + "/MainConfig.dat", QSettings::IniFormat);
    QCOMPARE(main.value("Skin/FileName").toString(), QString("skin/qss/default.qss"));
    QCOMPARE(readAll(data + "/UserConfig.dat"), users);
    const QStringList loose = looserThanOwnerOnly(folder.own());
    QVERIFY2(loose.isEmpty(), qPrintable(loose.join('\n')));
    folder.setModes(0755, 0755);
}

QTEST_GUILESS_MAIN(TstDataFolder)
#include "tst_datafolder.moc"
