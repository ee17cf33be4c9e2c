#pragma once

#include <Qt>

namespace VortanHelper {

// Window flags of the message boxes. On Windows they are frameless tool-tip
// windows (above everything, no task-bar entry). X11 gives tool-tip windows no
// keyboard focus, so there (and on every other platform) they are frameless
// dialogs that stay on top.
Qt::WindowFlags messageBoxWindowFlags();

} // namespace VortanHelper
