#include "credentials.h"
#include "settingswrite.h"

#include "settingskeys.h"
#include "vortanhelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <unistd.h>

namespace VortanHelper {

namespace {
const char *const kUserFile = "data/UserConfig.dat";
const char *const kCardFile = "data/CardConfig.dat";
// The most a file that holds transforms may allow.
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace

void ownPasswordChanged(const QString &transform)
{
    using namespace SettingsKeys::Client;
    strUserPassword = transform;
    const QString file = QString::fromLatin1(File);
    {
        QSettings settings(file, QSettings::IniFormat);
        if (settings.contains(QLatin1String(UserPassword))) {
            const bool remembered =
                settings.value(QLatin1String(RememberPassword), RememberPasswordDefault).toBool();
            if (!remembered)
                settings.remove(QLatin1String(UserPassword));
            else if (settings.value(QLatin1String(UserName)).toString() == strUserName)
                settings.setValue(QLatin1String(UserPassword), transform);
            commitSettings(settings);
        }
    }
    keepOwnerOnly(file);
}

bool keepOwnerOnly(const QString &path)
{
    if (!QFileInfo::exists(path))
        return true;
    // Only rights are taken away: a file the owner made read-only stays so.
    const QFileDevice::Permissions current = QFile::permissions(path);
    if ((current & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser
                     | QFileDevice::ExeUser))
        == 0)
        return true;
    return QFile::setPermissions(path, current & kOwnerOnly);
}

QFileDevice::Permissions ownerOnlyPermissionsFor(const QString &path)
{
    if (!QFileInfo::exists(path))
        return kOwnerOnly;
    return QFile::permissions(path) & kOwnerOnly;
}

void secureDataFiles()
{
    // The settings files are made here when missing, so that QSettings, which
    // keeps the mode of the file it replaces, writes them owner-only too.
    for (const char *name : {SettingsKeys::Client::File, SettingsKeys::Main::File}) {
        const QString path = QString::fromLatin1(name);
        if (!QFileInfo::exists(path) && QFileInfo(path).dir().exists()) {
            // Owner-only from the start, not after a chmod.
            const int fd = ::open(QFile::encodeName(path).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0)
                ::close(fd);
        }
        keepOwnerOnly(path);
    }
    keepOwnerOnly(QString::fromLatin1(kUserFile));
    keepOwnerOnly(QString::fromLatin1(kCardFile));
}

} // namespace VortanHelper
