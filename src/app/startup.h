#pragma once

#include "datafolder.h"

#include <QString>
#include <QWidget>
#include <functional>

class SingleInstance;

// Start-up of the console: application object, logging, program folder,
// skin, language, single instance, login, main window, restart on 773.
namespace Startup {

constexpr int RestartExitCode = 773;

int run(int argc, char *argv[]);

// Keeps the xcb platform from loading its GL integration (and the GL driver
// libraries behind it): the console paints every window without OpenGL.
// Runs before the application object exists; a QT_XCB_GL_INTEGRATION the
// user set, even empty, is kept.
void disableUnusedGlIntegration();

// Turns core dumps of this process off: the console holds reversible
// password transforms in memory, and a dump would write them to disk. Runs
// first in main.
void disableCoreDumps();

// Ignores SIGXFSZ, so that a write past the file size limit fails like any
// other failed write (EFBIG) and is told, instead of ending the process. Runs
// first in main.
void ignoreFileSizeSignal();

// The log as the console runs it: every message (debug included) into the
// file logger and on to the platform's output; the preview player's own
// messages off. Part of initData; tests call it to run as shipped.
void initLogging();
// Logging (records held in memory until setUpDataFolder), names, screen size;
// locates the data folder without writing below it.
void initData();
// Where this run keeps data/ and Log/ (located by initData, set up by
// setUpDataFolder).
const VortanHelper::DataFolder &dataFolder();
// With the single-instance lock held: fills the account's own data folder,
// adds the lock file of a data/ made now to instance, starts the log file and
// clears old logs.
void setUpDataFolder(SingleInstance &instance);
// Tells the operator, after the language is installed: once, when the
// account's own data folder has been filled, where that folder is (until it
// has been told, later starts tell it again); and what could not be copied
// there, naming each file and the reason.
void tellDataFolder(const VortanHelper::DataFolder &folder, const QString &programFolder);
// Changes into folder, applies the stored skin and installs the language of
// the language setting, writing nothing; returns the language index.
int loadLanguageAndStyle(const QString &folder);
// Changes into folder and stores the skin and the language index there (the
// files that hold password transforms made owner-only first).
void storeLanguageAndStyle(const QString &folder, int languageIndex);
// Both, on one folder (tests use a temporary program folder).
void initLanguageAndStyle(const QString &programFolder);

void setChinese();
void setTraditionalChinese();
void setEnglish();

// Applies the style sheet file (empty name: the default skin) to target, or
// to the whole application, and stores the name as the current skin.
void setSkinStyle(const QString &fileName, QWidget *target = nullptr);

// Language index for a locale name: China 0, Taiwan 1, anything else 2.
int languageIndexForLocale(const QString &localeName);

// Deletes "*.log" and "*.dat" files in <programFolder>/Log whose creation
// (or, when unknown, modification) time is older than 30 days: those directly
// in Log and those in its day folders ("yyyy_MM_dd") dated before the limit;
// such a day folder is removed once it is empty. Today's folder stays.
// Returns the number of files listed.
int cleanOldLogs(const QString &programFolder);

// Takes the single-instance lock of the data folder; another copy holding
// it is told with the error box "程序已经在运行！" (exit code 0). A lock that
// cannot be taken at all is told with the places and the system's reasons,
// after folderProblems (what kept the data folder from being made), with
// exit code 1. False: this copy ends with *exitCode.
bool takeSingleInstance(SingleInstance &instance, int *exitCode = nullptr,
                        const QStringList &folderProblems = QStringList());

// Tells the operator once, with the system's reasons, when the data folder's
// settings, user file or log cannot be read or written. True when told.
bool warnIfSettingsCannotBeSaved(const QString &programFolder);

// Starts the program anew as a detached process; tests replace it.
using RestartLauncher = std::function<bool(const QString &program, const QStringList &arguments)>;
RestartLauncher setRestartLauncher(RestartLauncher launcher);
// What the event loop's exit code means: 773 releases the single-instance
// segment (through release), starts one new copy and gives 0; any other code
// is returned unchanged.
int finishWithExitCode(int exitCode, const std::function<void()> &release);

// The windows of the console that run after the single-instance check. The
// login returns whether it was accepted; the main window step shows the main
// window. Later parts of the console install them.
struct Steps
{
    std::function<bool()> login;
    std::function<void()> showMainWindow;
};
void setSteps(const Steps &steps);

} // namespace Startup
