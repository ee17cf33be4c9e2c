/*
 * Chooses the message-box window flags at compile time: one set for Windows, another for every
 * other platform.
 */
#include "kitplatform.h"

namespace VortanHelper {

Qt::WindowFlags messageBoxWindowFlags()
{
#ifdef Q_OS_WIN
    return Qt::ToolTip | Qt::FramelessWindowHint;
#else
    return Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
#endif
}

} // namespace VortanHelper
