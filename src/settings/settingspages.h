#pragma once

// Puts the settings pages into an administrator's navigation bar: input and
// output card settings, EDID, system settings and port rights, each with what
// the start-up sequence and choosing it run. Call once before the main window
// is built (the console's own pages are installed for every program that
// links the console).
void installSettingsPages();
