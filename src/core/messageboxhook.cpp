/*
 * Keeps one process-wide handler in a function-local static; setMessageBoxHandler swaps it and
 * raiseMessageBox calls it, falling back to a warning and false when none is set.
 */
#include "messageboxhook.h"

#include <QDebug>

namespace VortanHelper {

namespace {
MessageBoxHandler &installed()
{
    static MessageBoxHandler handler;
    return handler;
}
} // namespace

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    MessageBoxHandler previous = installed();
    installed() = std::move(handler);
    return previous;
}

bool raiseMessageBox(MessageKind kind, const QString &text, const QString &title)
{
    if (installed())
        return installed()(kind, text, title);
    qWarning() << "message box without a handler:" << text;
    return false;
}

} // namespace VortanHelper
