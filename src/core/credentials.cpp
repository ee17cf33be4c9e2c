#include "credentials.h"
#include "settingswrite.h"

#include "settingskeys.h"
#include "vortanhelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace VortanHelper {

namespace {
const char *const kUserFile = "data/UserConfig.dat";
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
    const QString client = QString::fromLatin1(SettingsKeys::Client::File);
    if (!QFileInfo::exists(client) && QFileInfo(client).dir().exists()) {
        QFile file(client);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    keepOwnerOnly(client);
    keepOwnerOnly(QString::fromLatin1(kUserFile));
}

} // namespace VortanHelper
