#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace VortanHelper {

// What keeps the console from saving its settings and log below the folder
// that holds them: one line per place, "<path>: <the system's reason>".
// Empty when the data folder takes a new file, every settings file of it can
// be opened for reading and writing, and the log folder takes a new file.
// Nothing is changed: a probe file is removed again, the settings files are
// opened without truncation.
QStringList settingsWriteProblems(const QString &programFolder);

// Makes folder and its missing parents, each new one with mode. Empty when
// the folder is there; otherwise "<the folder that could not be made>: <the
// system's reason for it>".
QString makeFolderPath(const QString &folder, mode_t mode);

// Where the console keeps data/ and Log/ for the account that runs it.
struct DataFolder
{
    QString root;          // the folder that holds data/ and Log/
    bool own = false;      // the account's own folder, not the program folder
    bool firstRun = false; // own: data/ is new and where it is has not been told yet
    QStringList problems;  // "<path>: <reason>" for what could not be set up
};

// Decides where this run keeps its data, writing nothing below a data folder
// that exists: the program folder itself when the account can make files in
// its data/ and Log/ (a single read-only file there is told by
// settingsWriteProblems, and moves nothing); otherwise ownFolder (the
// account's data folder), which is made, owner-only, when missing. A folder
// that cannot be made is named in problems with the system's reason, and the
// program folder stays the root.
DataFolder locateDataFolder(const QString &programFolder, const QString &ownFolder);

// Fills the account's own folder from the program folder (for a located own
// folder; run it holding the single-instance lock). On the first run data/ is
// built beside its place from the program folder's data/ and put in place
// whole by one rename, so a run that is killed or finds the disk full leaves
// either all of it or nothing, and the next start builds it again. On later
// runs the settings and user files directly in data/ are copied only when
// absent (they are the account's own), the command templates below it are
// refreshed whenever they differ from the installed ones; each file arrives
// whole, through a temporary file and a rename. skin/ and style/ are linked to
// the program folder's, so that the paths the console reads relative to its
// working folder resolve in either place. Everything made is the owner's only.
// When data/ cannot be had at all the program folder becomes the root again.
void setUpDataFolder(DataFolder &folder, const QString &programFolder);

// locateDataFolder, then setUpDataFolder for an own folder.
DataFolder chooseDataFolder(const QString &programFolder, const QString &ownFolder);

// The operator has been told where the own folder is: later runs are not
// first runs any more.
void dataFolderLocationTold(const DataFolder &folder);

// Clears what writes of the settings and user files in root's data/ that
// were killed left beside them (run it holding the single-instance lock,
// before anything is written). Returns the paths removed.
QStringList clearDataFolderLeftovers(const QString &root);

// The account's own data folder (QStandardPaths' application data location,
// below XDG_DATA_HOME).
QString ownDataFolder();

} // namespace VortanHelper
