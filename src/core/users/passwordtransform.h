#pragma once

#include <QString>

// Stored passwords are never the typed text: every password is enciphered
// with DES under a key made of the user's name followed by the password salt
// and kept as upper-case hexadecimal. A login compares transforms.
namespace VortanHelper {

// The transform of password under key (see DesCipher::encrypt).
QString transformPassword(const QString &password, const QString &key);

// The salt appended to a user name to form the key: the setting
// "Security/PasswordSalt" of data/MainConfig.dat, "5836" when absent.
QString passwordSalt();

// The key of a user's transform: the user name followed by the salt.
QString passwordKey(const QString &userName);

// Why a password cannot be set.
enum class PasswordProblem {
    None,
    BadCharacter, // a character outside Latin-1, or a NUL, which the transform cannot keep
    TooLong,      // its transform would not fit the stored password field
};

// The longest password whose transform fits the 100-byte password field of a
// user record (six blocks of 16 hexadecimal characters plus the NUL).
constexpr int MaxPasswordLength = 48;

// Whether password may be set as a user's password. Every place that sets a
// password checks it first: the transform would otherwise silently change it
// (characters outside Latin-1 become "?", a NUL ends the text) or not fit.
PasswordProblem checkPassword(const QString &password);

} // namespace VortanHelper
