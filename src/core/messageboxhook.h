#pragma once

#include <QString>
#include <functional>

// Core code (the matrix link among it) may need to tell the operator
// something, but it knows no widgets. It raises the box through this hook;
// the widget kit installs the handler that shows the frameless boxes, and
// tests install a recorder.
namespace VortanHelper {

enum class MessageKind { Error, Info, Question };

// Returns true for OK / Yes, false for Cancel / No / close.
using MessageBoxHandler =
    std::function<bool(MessageKind kind, const QString &text, const QString &title)>;

// Installs handler and returns the one installed before.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

// Shows a box through the installed handler; without one the text is logged
// as a warning and the result is false.
bool raiseMessageBox(MessageKind kind, const QString &text, const QString &title = QString());

} // namespace VortanHelper
