#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

class QSettings;

// Writes of the settings files the console keeps while it runs
// (data/ClientConfig.dat, data/MainConfig.dat, data/CardConfig.dat). A write
// that fails is logged with the file and the system's reason every time, and
// the first failure of each file in a run is told to the operator once: from
// then on changes to that file last only until the program ends.
namespace VortanHelper {

// Logs the failure; the first one of this file (by absolute path) in this run
// also raises an error box naming the file and the reason (from the event
// loop once the current event is handled, when one runs).
void reportSettingsWriteFailure(const QString &path, const QString &reason);

// Writes the pending changes of settings to its file and keeps the file's
// mode: a write never loosens it (QSettings replaces the file with one whose
// owner rights it takes from what the running account may do, so for the
// superuser a 0400 file would come back 0600). What a killed write of the
// file left is cleared first. False when the file could not be written;
// reports nothing.
bool syncSettings(QSettings &settings);

// syncSettings, and a failure reported as above.
bool commitSettings(QSettings &settings);

// Replaces the file at path with bytes, atomically: on failure the old file
// is left as it was. What a killed write of it left is cleared first.
// permissions, when not zero, is the new file's mode. False on failure, with
// the first error the system gave in *reason (not the temporary file's later
// "cancelled" state). Reports nothing itself.
bool replaceFileContents(const QString &path, const QByteArray &bytes, QString *reason,
                         QFileDevice::Permissions permissions = {});

// Forgets which files have been told about (a test starts a fresh run).
void forgetSettingsWriteReports();

} // namespace VortanHelper
