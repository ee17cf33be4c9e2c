#include "datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace VortanHelper {

namespace {

// The settings and stores the console rewrites while it runs.
const char *const kDataFiles[] = {"ClientConfig.dat", "MainConfig.dat", "UserConfig.dat",
                                  "CardConfig.dat"};

QString problem(const QString &path, const QString &reason)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path)) + QStringLiteral(": ") + reason;
}

// Makes folder with its missing parents; the problem when that fails.
QString makeFolder(const QString &folder, mode_t mode)
{
    if (QDir().mkpath(folder))
        return QString();
    // mkpath gives no reason: the system's is that of the last step.
    if (::mkdir(QFile::encodeName(folder).constData(), mode) != 0)
        return problem(folder, qt_error_string(errno));
    return QString();
}

// A new file can be made in folder (which is made when missing): the way
// every writer replaces its file.
QString folderTakesNewFile(const QString &folder)
{
    if (!QFileInfo::exists(folder)) {
        const QString made = makeFolder(folder, 0777);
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

// Whether the file at path holds bytes.
bool holds(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.size() == bytes.size() && file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

// Copies from into to (made when missing). Files directly in the top folder
// are copied only when absent and are the owner's only; files in sub-folders
// are copied when absent or different. Hidden files (locks, probes) stay.
void seedFolder(const QString &from, const QString &to, bool top, QStringList &problems)
{
    const QFileInfo source(from);
    if (!source.isDir() || !source.isReadable() || !source.isExecutable()) {
        problems << problem(from,
                            source.exists() ? qt_error_string(EACCES) : qt_error_string(ENOENT));
        return;
    }
    if (!QFileInfo(to).isDir()) {
        const QString made = makeFolder(to, 0700);
        if (!made.isEmpty()) {
            problems << made;
            return;
        }
    }
    const QDir dir(from);
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            seedFolder(entry.filePath(), target, false, problems);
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
        QFile out(target);
        const QFileDevice::Permissions mode =
            top ? (QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                : (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                   QFileDevice::ReadOther);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || !out.setPermissions(mode) ||
            out.write(bytes) != bytes.size() || !out.flush()) {
            problems << problem(target, out.errorString());
            out.close();
            if (!present)
                out.remove(); // no half copy that would pass for the account's own
        }
    }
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

} // namespace

QString ownDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

DataFolder chooseDataFolder(const QString &programFolder, const QString &ownFolder)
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

    QStringList problems;
    const QString data = ownFolder + QStringLiteral("/data");
    const bool firstRun = !QFileInfo(data).isDir();
    if (!QFileInfo(ownFolder).isDir()) {
        const QString made = makeFolder(ownFolder, 0700);
        if (!made.isEmpty()) {
            chosen.problems << made;
            return chosen;
        }
    }
    seedFolder(programFolder + QStringLiteral("/data"), data, true, problems);
    linkShared(programFolder, ownFolder, "skin", problems);
    linkShared(programFolder, ownFolder, "style", problems);
    if (!QFileInfo(data).isDir()) {
        // Nowhere to keep anything: the program folder's problems are told.
        chosen.problems = problems;
        return chosen;
    }
    chosen.root = ownFolder;
    chosen.own = true;
    chosen.firstRun = firstRun;
    chosen.problems = problems;
    return chosen;
}

} // namespace VortanHelper
