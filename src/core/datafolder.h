#pragma once

#include <QString>
#include <QStringList>

namespace VortanHelper {

// What keeps the console from saving its settings and log below the folder
// that holds them: one line per place, "<path>: <the system's reason>".
// Empty when the data folder takes a new file, every settings file of it can
// be opened for reading and writing, and the log folder takes a new file.
// Nothing is changed: a probe file is removed again, the settings files are
// opened without truncation.
QStringList settingsWriteProblems(const QString &programFolder);

// Where the console keeps data/ and Log/ for the account that runs it.
struct DataFolder
{
    QString root;          // the folder that holds data/ and Log/
    bool own = false;      // the account's own folder, not the program folder
    bool firstRun = false; // own: data/ was made (and seeded) by this start
    QStringList problems;  // "<path>: <reason>" for what could not be set up
};

// The program folder itself when the account can make files in its data/
// and Log/ (a single read-only file there is told by settingsWriteProblems,
// and moves nothing); otherwise ownFolder (the account's data folder), whose data/ is
// seeded from the program folder's data/ on the first run: the settings and
// user files directly in data/ are copied only when absent (they are the
// account's own from then on), the command templates below it are refreshed
// whenever they differ from the installed ones. skin/ and style/ are linked
// to the program folder's, so that the paths the console reads relative to
// its working folder resolve in either place.
DataFolder chooseDataFolder(const QString &programFolder, const QString &ownFolder);

// The account's own data folder (QStandardPaths' application data location,
// below XDG_DATA_HOME).
QString ownDataFolder();

} // namespace VortanHelper
