#pragma once

#include <QString>
#include <QStringList>

namespace VortanHelper {

// What keeps the console from saving its settings and log below the program
// folder: one line per place, "<path>: <the system's reason>". Empty when the
// data folder takes a new file, every settings file of it can be opened for
// writing, and the log folder takes a new file. Nothing is changed: a probe
// file is removed again, the settings files are opened without truncation.
QStringList settingsWriteProblems(const QString &programFolder);

} // namespace VortanHelper
