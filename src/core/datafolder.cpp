#include "datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// A new file can be made in folder (which is made when missing): the way
// every writer replaces its file.
QString folderTakesNewFile(const QString &folder)
{
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder)) {
        // mkpath gives no reason: the system's is that of the last step.
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0)
            return problem(folder, qt_error_string(errno));
    }
    QFile probe(folder + QStringLiteral("/.write-check-")
                + QString::number(QCoreApplication::applicationPid()));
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
    if (!dataProblem.isEmpty()) {
        problems << dataProblem;
    } else {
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

} // namespace VortanHelper
