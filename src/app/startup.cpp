#include "startup.h"
#include "singleinstance.h"

#include "credentials.h"
#include "datafolder.h"
#include "helpers.h"
#include "medialog.h"
#include "messageboxhook.h"
#include "settingskeys.h"
#include "settingswrite.h"
#include "stmsglogger.h"
#include "vortanhelper.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QLocale>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/resource.h>

// Resource bundles are linked from a static archive: referencing their
// initialisers keeps them in the executable. The kit's translations are a
// bundle of their own, registered before its translator is loaded.
static void registerKitResources()
{
    Q_INIT_RESOURCE(fkit);
}

static void registerApplicationResources()
{
    Q_INIT_RESOURCE(orvix);
}

namespace Startup {

namespace {

RestartLauncher &restartLauncher()
{
    static RestartLauncher launcher;
    return launcher;
}

Steps &steps()
{
    static Steps s;
    return s;
}

VortanHelper::DataFolder &chosenDataFolder()
{
    static VortanHelper::DataFolder folder;
    return folder;
}

void installTranslators(std::initializer_list<const char *> resources, const char *fontFamily)
{
    for (const char *resource : resources) {
        auto *translator = new QTranslator(qApp);
        if (!translator->load(QString::fromLatin1(resource)))
            qWarning() << "translation not loaded:" << resource;
        QCoreApplication::installTranslator(translator);
    }
    // The family falls back to an installed CJK font where it is not present.
    QFont font(QString::fromUtf8(fontFamily));
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
}

} // namespace

RestartLauncher setRestartLauncher(RestartLauncher launcher)
{
    RestartLauncher previous = restartLauncher();
    restartLauncher() = std::move(launcher);
    return previous;
}

void setSteps(const Steps &s)
{
    steps() = s;
}

int finishWithExitCode(int exitCode, const std::function<void()> &release)
{
    if (exitCode != RestartExitCode)
        return exitCode;
    // The new copy must not find this copy's segment.
    if (release)
        release();
    const QString program = QCoreApplication::applicationFilePath();
    const bool started = restartLauncher() ? restartLauncher()(program, QStringList())
                                           : QProcess::startDetached(program, QStringList());
    if (!started)
        qWarning() << "restart failed:" << program;
    return 0;
}

int languageIndexForLocale(const QString &localeName)
{
    const QLocale locale(localeName);
    switch (locale.country()) {
    case QLocale::China:
        return 0;
    case QLocale::Taiwan:
        return 1;
    default:
        return 2;
    }
}

namespace {
// True when the file's creation (or, where the file system keeps none,
// modification) time or its modification time lies before the limit.
bool isOlderThan(const QFileInfo &info, const QDateTime &limit)
{
    QDateTime created = info.birthTime();
    const QDateTime modified = info.lastModified();
    if (!created.isValid())
        created = modified;
    return created < limit || modified < limit;
}

// Deletes the old log files among those listed; returns how many were listed.
int removeOldLogFiles(const QDir &dir, const QDateTime &limit)
{
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.log"), QStringLiteral("*.dat")}, QDir::Files);
    for (const QFileInfo &info : files) {
        if (isOlderThan(info, limit))
            QFile::remove(info.path() + QLatin1Char('/') + info.fileName());
    }
    return files.size();
}
} // namespace

int cleanOldLogs(const QString &programFolder)
{
    const QString logFolder = programFolder + QStringLiteral("/Log");
    if (!VortanHelper::dirExists(logFolder))
        return 0;
    const QDir dir(logFolder);
    const QDateTime limit = QDateTime::currentDateTime().addDays(-30);
    int listed = removeOldLogFiles(dir, limit);

    // The logger writes into one folder per day ("yyyy_MM_dd"). A day folder
    // older than the limit loses its old log files, and the folder itself
    // goes once nothing else is left in it. Folders of other names, and other
    // files, are not the log's and stay.
    const QStringList days = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : days) {
        const QDate day = QDate::fromString(name, QStringLiteral("yyyy_MM_dd"));
        if (!day.isValid() || day >= limit.date())
            continue;
        QDir dayDir(dir.filePath(name));
        listed += removeOldLogFiles(dayDir, limit);
        if (dayDir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            dir.rmdir(name);
    }
    if (listed > 0)
        qDebug() << "清理30天前的日志文件成功！";
    return listed;
}

void disableCoreDumps()
{
    const struct rlimit none = {0, 0};
    if (::setrlimit(RLIMIT_CORE, &none) != 0)
        std::perror("setrlimit(RLIMIT_CORE)");
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        std::perror("prctl(PR_SET_DUMPABLE)");
}

const VortanHelper::DataFolder &dataFolder()
{
    return chosenDataFolder();
}

namespace {
// Sets where data/ and Log/ are kept: the log's folder follows it.
void setDataFolder(const VortanHelper::DataFolder &folder)
{
    chosenDataFolder() = folder;
    STMsgLogger::st_logger::instance().setBaseFolder(folder.root);
}
} // namespace

void initLogging()
{
    STMsgLogger::st_logger::instance().setLogLevel(3);
    installMessageHandler();
    // The preview player's library stays quiet: FFmpeg's own log and the
    // player's messages are off.
    Media::setFFmpegLogLevel(Media::LogLevel::Off);
    Media::setLogLevel(Media::LogLevel::Off);
}

void initData()
{
    // The names first: the account's own data folder is named after them.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvix"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("orvix.local"));
    QCoreApplication::setApplicationName(QString::fromLatin1(VortanHelper::applicationTitle()));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/trayIcon")));

    // Before the first record: the log goes where the data goes, once this
    // copy holds the data folder's lock (a copy that is refused writes
    // nothing there, its log included).
    STMsgLogger::st_logger::instance().holdRecords();
    setDataFolder(VortanHelper::locateDataFolder(QCoreApplication::applicationDirPath(),
                                                 VortanHelper::ownDataFolder()));
    initLogging();
    if (dataFolder().own)
        qInfo() << "program folder not writable; data kept in" << dataFolder().root;

    std::srand(unsigned(QTime(0, 0).secsTo(QTime::currentTime())));

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        VortanHelper::screenWidth = available.width();
        VortanHelper::screenHeight = available.height();
    }

}

void setUpDataFolder(SingleInstance &instance)
{
    VortanHelper::DataFolder folder = dataFolder();
    VortanHelper::setUpDataFolder(folder, QCoreApplication::applicationDirPath());
    setDataFolder(folder);
    // A first run made data/ only now: its lock file joins the folder's lock.
    if (folder.own)
        instance.acquire();
    // Before the first write: what a console killed inside a write left
    // (its lock would hold this start up).
    const QStringList leftovers = VortanHelper::clearDataFolderLeftovers(folder.root);
    if (!leftovers.isEmpty())
        qInfo() << "removed what interrupted writes left:" << leftovers;
    STMsgLogger::st_logger::instance().writeHeldRecords();
    // The data folder, not the launch folder, holds the log.
    cleanOldLogs(folder.root);
}

void tellDataFolder(const VortanHelper::DataFolder &folder, const QString &programFolder)
{
    if (folder.own && folder.firstRun) {
        VortanHelper::raiseMessageBox(
            VortanHelper::MessageKind::Info,
            QObject::tr("程序文件夹“%1”不可写，本账户的设置、用户和日志保存在“%2”。")
                .arg(QDir::toNativeSeparators(programFolder),
                     QDir::toNativeSeparators(folder.root)));
        VortanHelper::dataFolderLocationTold(folder);
    }
    if (!folder.problems.isEmpty()) {
        qWarning() << "data folder not fully set up:" << folder.problems;
        VortanHelper::raiseMessageBox(VortanHelper::MessageKind::Error,
                                      QObject::tr("数据文件夹“%1”未能准备完整：\n%2")
                                          .arg(QDir::toNativeSeparators(folder.root),
                                               folder.problems.join(QLatin1Char('\n'))));
    }
}

namespace {
// Applies the style sheet file (empty name: the default skin); returns the
// name that was applied.
QString applySkinStyle(const QString &fileName, QWidget *target)
{
    const QString name =
        fileName.isEmpty() ? QString::fromLatin1(SettingsKeys::Main::SkinFileDefault) : fileName;
    const QString styleSheet = VortanHelper::readTextFile(name);
    if (target)
        target->setStyleSheet(styleSheet);
    else
        qApp->setStyleSheet(styleSheet);
    return name;
}

QString storedSkin()
{
    QSettings settings(QString::fromLatin1(SettingsKeys::Main::File), QSettings::IniFormat);
    return settings
        .value(QLatin1String(SettingsKeys::Main::SkinFile),
               QString::fromLatin1(SettingsKeys::Main::SkinFileDefault))
        .toString();
}
} // namespace

void setSkinStyle(const QString &fileName, QWidget *target)
{
    const QString name = applySkinStyle(fileName, target);
    QSettings settings(QString::fromLatin1(SettingsKeys::Main::File), QSettings::IniFormat);
    settings.setValue(QLatin1String(SettingsKeys::Main::SkinFile), name);
}

void setChinese()
{
    registerKitResources();
    installTranslators({":/qt_zh_CN", ":/fkit_zh", ":/app_zh_CN"}, "微软雅黑");
}

void setTraditionalChinese()
{
    registerKitResources();
    installTranslators({":/qt_zh_TW", ":/fkit_zh_tw", ":/app_zh_TW"}, "微软雅黑");
}

void setEnglish()
{
    registerKitResources();
    installTranslators({":/app_en_US", ":/fkit_en"}, "Arial");
}

int loadLanguageAndStyle(const QString &folder)
{
    QDir::setCurrent(folder);
    applySkinStyle(storedSkin(), nullptr);

    QSettings native(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromLatin1(VortanHelper::applicationTitle()));
    const QString localeName = native
                                   .value(QLatin1String(SettingsKeys::Native::Language),
                                          QLatin1String(SettingsKeys::Native::LanguageDefault))
                                   .toString();
    const int index = languageIndexForLocale(localeName);
    if (index == 0)
        setChinese();
    else if (index == 1)
        setTraditionalChinese();
    else
        setEnglish();
    VortanHelper::languageIndex = index;
    return index;
}

void storeLanguageAndStyle(const QString &folder, int languageIndex)
{
    QDir::setCurrent(folder);
    // Before anything writes a settings file: the files that hold password
    // transforms are the owner's only.
    VortanHelper::secureDataFiles();
    // The skin once more: the data folder may have been filled since it was
    // loaded.
    setSkinStyle(storedSkin());

    QSettings client(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat);
    client.setValue(QLatin1String(SettingsKeys::Client::Language), languageIndex);
    // Told at start-up already when it cannot be saved; never loosens its mode.
    VortanHelper::syncSettings(client);
}

void initLanguageAndStyle(const QString &programFolder)
{
    storeLanguageAndStyle(programFolder, loadLanguageAndStyle(programFolder));
}

bool warnIfSettingsCannotBeSaved(const QString &programFolder)
{
    const QStringList problems = VortanHelper::settingsWriteProblems(programFolder);
    if (problems.isEmpty())
        return false;
    qWarning() << "settings cannot be saved:" << problems;
    VortanHelper::raiseMessageBox(
        VortanHelper::MessageKind::Error,
        QObject::tr("设置和日志无法保存，本次运行中的更改在退出后将丢失：\n%1")
            .arg(problems.join(QLatin1Char('\n'))));
    return true;
}

bool takeSingleInstance(SingleInstance &instance, int *exitCode, const QStringList &folderProblems)
{
    switch (instance.acquire()) {
    case SingleInstance::AlreadyRunning:
        VortanHelper::raiseMessageBox(VortanHelper::MessageKind::Error,
                                      QObject::tr("程序已经在运行！"));
        if (exitCode)
            *exitCode = 0;
        return false;
    case SingleInstance::Failed: {
        // The data folder that could not be made comes first: it is why
        // there is nothing to lock.
        const QStringList reasons = QStringList(folderProblems) << instance.errorString();
        qWarning() << "single-instance lock not taken:" << reasons;
        VortanHelper::raiseMessageBox(VortanHelper::MessageKind::Error,
                                      QObject::tr("无法确认本程序是否已在运行，程序退出：\n%1")
                                          .arg(reasons.join(QLatin1Char('\n'))));
        if (exitCode)
            *exitCode = 1;
        return false;
    }
    case SingleInstance::Acquired:
        break;
    }
    return true;
}

void ignoreFileSizeSignal()
{
    // A write past the file size limit (ulimit -f) then fails with EFBIG, and
    // every writer tells it as a failed write, instead of the process ending
    // with whatever it had not yet saved.
    std::signal(SIGXFSZ, SIG_IGN);
}

void disableUnusedGlIntegration()
{
    static const char name[] = "QT_XCB_GL_INTEGRATION";
    if (!qEnvironmentVariableIsSet(name))
        qputenv(name, QByteArrayLiteral("none"));
}

int run(int argc, char *argv[])
{
    disableUnusedGlIntegration();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    registerApplicationResources();

    initData();
    // Read only until this copy holds the lock: the language and skin are
    // needed for a refusal's box.
    const int language = loadLanguageAndStyle(dataFolder().root);

    // One console per data folder: accounts that keep their own run side by
    // side; copies that share one folder do not. Nothing in the folder is
    // written before the lock is held.
    SingleInstance instance(dataFolder().root);
    int refused = 0;
    if (!takeSingleInstance(instance, &refused, dataFolder().problems)) {
        STMsgLogger::st_logger::instance().dropHeldRecords();
        return refused;
    }
    setUpDataFolder(instance);
    const QString root = dataFolder().root;
    storeLanguageAndStyle(root, language);
    tellDataFolder(dataFolder(), QCoreApplication::applicationDirPath());
    // Once, before the login: the connection, language and skin chosen from
    // here on would otherwise be lost without a word.
    warnIfSettingsCannotBeSaved(root);

    if (steps().login && !steps().login())
        return 0;
    if (steps().showMainWindow)
        steps().showMainWindow();

    const int exitCode = app.exec();
    return finishWithExitCode(exitCode, [&instance] { instance.release(); });
}

} // namespace Startup
