/*
 * Implements the password helpers: DES transform of a password, the salt read from the main
 * settings file (INI format) with its default, the per-user key of name plus salt, and the check
 * each password passes before it is set.
 */
#include "passwordtransform.h"

#include "descipher.h"
#include "settingskeys.h"

#include <QSettings>

namespace VortanHelper {

QString transformPassword(const QString &password, const QString &key)
{
    DesCipher cipher;
    return cipher.encrypt(password, key);
}

QString passwordSalt()
{
    QSettings settings(QString::fromLatin1(SettingsKeys::Main::File), QSettings::IniFormat);
    return settings
        .value(QLatin1String(SettingsKeys::Main::PasswordSalt),
               QString::fromLatin1(SettingsKeys::Main::PasswordSaltDefault))
        .toString();
}

QString passwordKey(const QString &userName)
{
    return userName + passwordSalt();
}

PasswordProblem checkPassword(const QString &password)
{
    for (const QChar c : password) {
        if (c.unicode() == 0 || c.unicode() > 0xFF)
            return PasswordProblem::BadCharacter;
    }
    // The length counts UTF-16 units, which here equal Latin-1 bytes because every character
    // already passed the check above.
    if (password.size() > MaxPasswordLength)
        return PasswordProblem::TooLong;
    return PasswordProblem::None;
}

} // namespace VortanHelper
