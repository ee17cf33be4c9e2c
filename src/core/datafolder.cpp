#include "datafolder.h"
#include "settingswrite.h"
#include "writeleftovers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VortanHelper {

namespace {

// The settings and stores the console rewrites while it runs.
const char *const kDataFiles[] = {"ClientConfig.dat", "MainConfig.dat", "UserConfig.dat",
                                  "CardConfig.dat"};

QString problem(const QString &path, const QString &reason)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path)) + QStringLiteral(": ") + reason;
}

// A new file can be made in folder (which is made when missing): the way
// every writer replaces its file.
QString folderTakesNewFile(const QString &folder)
{
    if (!QFileInfo::exists(folder)) {
        const QString made = makeFolderPath(folder, 0700);
        if (!made.isEmpty())
            return made;
    }
    QFile probe(folder + QStringLiteral("/.write-check-") +
                QString::number(QCoreApplication::applicationPid()));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return problem(folder, probe.errorString());
    probe.close();
    probe.remove();
    return QString();
}

} // namespace

QString makeFolderPath(const QString &folder, mode_t mode)
{
    if (QFileInfo(folder).isDir())
        return QString();
    // Step by step, so that the folder named is the one the system refused
    // (a read-only parent says "Permission denied" there, not "No such file
    // or directory" further down).
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    const QStringList parts = clean.split(QLatin1Char('/'));
    QString path;
    for (const QString &part : parts) {
        if (part.isEmpty() && path.isEmpty()) {
            path = QStringLiteral("/");
            continue;
        }
        path = path.endsWith(QLatin1Char('/')) ? path + part : path + QLatin1Char('/') + part;
        if (QFileInfo(path).isDir())
            continue;
        if (::mkdir(QFile::encodeName(path).constData(), mode) != 0 && errno != EEXIST)
            return problem(path, qt_error_string(errno));
        if (!QFileInfo(path).isDir())
            return problem(path, qt_error_string(ENOTDIR));
    }
    return QString();
}

QStringList settingsWriteProblems(const QString &programFolder)
{
    QStringList problems;
    const QString data = programFolder + QStringLiteral("/data");
    const QString dataProblem = folderTakesNewFile(data);
    if (!dataProblem.isEmpty())
        problems << dataProblem;
    // Each file on its own: one the account cannot read (another account's
    // user file) is named even where the folder takes nothing new.
    if (QFileInfo(data).isDir()) {
        for (const char *name : kDataFiles) {
            const QString path = data + QLatin1Char('/') + QLatin1String(name);
            if (!QFileInfo::exists(path))
                continue;
            QFile file(path);
            // ReadWrite neither truncates nor changes the file.
            if (!file.open(QIODevice::ReadWrite))
                problems << problem(path, file.errorString());
        }
    }
    const QString logProblem = folderTakesNewFile(programFolder + QStringLiteral("/Log"));
    if (!logProblem.isEmpty())
        problems << logProblem;
    return problems;
}

namespace {

// What the console writes for the account alone.
const QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const mode_t kOwnerFolder = 0700;

// data/ is built under this name beside its place on a first run.
const char kStagingName[] = ".data.seeding";
// Present in data/ until the operator has been told where it is.
const char kUntoldName[] = ".location-untold";

// Whether the file at path holds bytes.
bool holds(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.size() == bytes.size() && file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

// Makes a folder's new entries reach the disk (a rename in it, say).
void syncFolder(const QString &folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Copies from into to (made when missing). Files directly in the top folder
// are copied only when absent; files in sub-folders are copied when absent
// or different. Hidden files (locks, probes) stay. An installed file that
// cannot be read is told and skipped (an absent top-level file is copied at a
// later start); false when a copy could not be written (a full disk, a file
// size limit): what was not written is absent, never cut short.
bool seedFolder(const QString &from, const QString &to, bool top, QStringList &problems)
{
    const QFileInfo source(from);
    if (!source.isDir() || !source.isReadable() || !source.isExecutable()) {
        problems << problem(from,
                            source.exists() ? qt_error_string(EACCES) : qt_error_string(ENOENT));
        return true;
    }
    const QString made = makeFolderPath(to, kOwnerFolder);
    if (!made.isEmpty()) {
        problems << made;
        return false;
    }
    bool written = true;
    const QDir dir(from);
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            written = seedFolder(entry.filePath(), target, false, problems) && written;
            continue;
        }
        const bool present = QFileInfo::exists(target);
        if (present && top)
            continue;
        QFile in(entry.filePath());
        if (!in.open(QIODevice::ReadOnly)) {
            problems << problem(entry.filePath(), in.errorString());
            continue;
        }
        const QByteArray bytes = in.readAll();
        if (present && holds(target, bytes))
            continue;
        QString reason;
        if (!replaceFileContents(target, bytes, &reason, kOwnerFile)) {
            problems << problem(target, reason);
            written = false;
        }
    }
    return written;
}

// name in own points at name in the program folder (a link of the console's
// own making is renewed; a folder the account put there is left alone).
void linkShared(const QString &programFolder, const QString &own, const char *name,
                QStringList &problems)
{
    const QString shared = programFolder + QLatin1Char('/') + QLatin1String(name);
    const QString link = own + QLatin1Char('/') + QLatin1String(name);
    const QFileInfo info(link);
    if (info.isSymLink()) {
        if (info.symLinkTarget() == QFileInfo(shared).absoluteFilePath())
            return;
        QFile::remove(link);
    } else if (info.exists()) {
        return;
    }
    if (!QFile::link(shared, link))
        problems << problem(link, qt_error_string(errno));
}

// The first run's data/: built whole under another name, then renamed into
// place. A build left by a run that did not finish is thrown away first.
void buildDataFolder(const QString &programFolder, const QString &own, QStringList &problems)
{
    const QString staging = own + QLatin1Char('/') + QLatin1String(kStagingName);
    if (QFileInfo::exists(staging) && !QDir(staging).removeRecursively()) {
        problems << problem(staging, qt_error_string(EACCES));
        return;
    }
    const QString made = makeFolderPath(staging, kOwnerFolder);
    if (!made.isEmpty()) {
        problems << made;
        return;
    }
    QString reason;
    const QString untold = staging + QLatin1Char('/') + QLatin1String(kUntoldName);
    bool complete = replaceFileContents(untold, QByteArray(), &reason, kOwnerFile);
    if (!complete)
        problems << problem(untold, reason);
    complete =
        complete && seedFolder(programFolder + QStringLiteral("/data"), staging, true, problems);
    const QString data = own + QStringLiteral("/data");
    if (complete) {
        syncFolder(staging);
        if (::rename(QFile::encodeName(staging).constData(), QFile::encodeName(data).constData()) !=
            0) {
            problems << problem(data, qt_error_string(errno));
            complete = false;
        }
    }
    if (!complete) {
        QDir(staging).removeRecursively();
        return;
    }
    syncFolder(own);
}

} // namespace

QStringList clearDataFolderLeftovers(const QString &root)
{
    QStringList removed;
    for (const char *name : kDataFiles)
        removed << clearWriteLeftovers(root + QStringLiteral("/data/") + QLatin1String(name),
                                       OtherWriters::KeptOut);
    return removed;
}

QString ownDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

DataFolder locateDataFolder(const QString &programFolder, const QString &ownFolder)
{
    DataFolder chosen;
    chosen.root = programFolder;
    // The folders decide, not a single file: a settings file the owner made
    // read-only is told where it is and moves nothing.
    if (folderTakesNewFile(programFolder + QStringLiteral("/data")).isEmpty() &&
        folderTakesNewFile(programFolder + QStringLiteral("/Log")).isEmpty())
        return chosen;
    if (ownFolder.isEmpty()) {
        chosen.problems << problem(programFolder, QStringLiteral("no data folder of the account"));
        return chosen;
    }
    const QString made = makeFolderPath(ownFolder, kOwnerFolder);
    if (!made.isEmpty()) {
        chosen.problems << made;
        return chosen;
    }
    chosen.root = ownFolder;
    chosen.own = true;
    return chosen;
}

void setUpDataFolder(DataFolder &folder, const QString &programFolder)
{
    if (!folder.own)
        return;
    const QString own = folder.root;
    // The account's folder is its own alone, also where an earlier version
    // made it readable by others.
    const QByteArray ownPath = QFile::encodeName(own);
    struct stat st;
    if (::stat(ownPath.constData(), &st) == 0 && (st.st_mode & 077) != 0)
        ::chmod(ownPath.constData(), st.st_mode & 0700);

    QStringList &problems = folder.problems;
    // The links first: data/ appearing is the last step of a first run.
    linkShared(programFolder, own, "skin", problems);
    linkShared(programFolder, own, "style", problems);
    const QString data = own + QStringLiteral("/data");
    if (QFileInfo(data).isDir())
        seedFolder(programFolder + QStringLiteral("/data"), data, true, problems);
    else
        buildDataFolder(programFolder, own, problems);
    if (!QFileInfo(data).isDir()) {
        // Nowhere to keep anything: the program folder's data is used as it is.
        folder.root = programFolder;
        folder.own = false;
        return;
    }
    folder.firstRun = QFileInfo::exists(data + QLatin1Char('/') + QLatin1String(kUntoldName));
}

DataFolder chooseDataFolder(const QString &programFolder, const QString &ownFolder)
{
    DataFolder folder = locateDataFolder(programFolder, ownFolder);
    setUpDataFolder(folder, programFolder);
    return folder;
}

void dataFolderLocationTold(const DataFolder &folder)
{
    if (folder.own && folder.firstRun)
        QFile::remove(folder.root + QStringLiteral("/data/") + QLatin1String(kUntoldName));
}

} // namespace VortanHelper
