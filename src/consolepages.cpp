#include "settingspages.h"

namespace {
// The settings pages are part of every console: installed before main runs,
// so that every central window (the program's, a test's) hosts them.
const bool g_settingsPagesInstalled = (installSettingsPages(), true);
} // namespace
