#pragma once

#include <QFileDevice>
#include <QString>

// What holds the logged-in user's secret outside the user store: the login's
// in-memory transform and the remembered login of data/ClientConfig.dat, and
// the owner-only mode of the files that hold transforms. A stored transform
// is reversible by anyone who has the file and the user name: the files
// themselves are the secret.
namespace VortanHelper {

// The logged-in user's own password was changed and the store holds its new
// transform. Keeps the login's transform (the old-password check of the
// switching panel) and a remembered login of that user in step with it; a
// password kept for a login that is not remembered is dropped.
void ownPasswordChanged(const QString &transform);

// Takes from a file every right beyond the owner's read and write (never
// adds one: a 0400 file stays 0400); false when it exists and cannot be.
bool keepOwnerOnly(const QString &path);

// The mode for a file written in place of path that holds transforms: the
// existing file's owner rights (a 0400 file stays 0400), owner read/write
// for a new one.
QFileDevice::Permissions ownerOnlyPermissionsFor(const QString &path);

// Start-up, in the data folder: the user store, the card map and the
// settings files are owner-only, and the settings files exist so that every
// later settings write keeps that mode (writers replace the file with one of
// the same permissions).
void secureDataFiles();

} // namespace VortanHelper
