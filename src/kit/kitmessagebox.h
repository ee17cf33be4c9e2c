#pragma once

#include <QString>
#include <functional>

class QWidget;

// The two message-box families. Both run a modal box without parent and
// return 1 when OK was pressed, 0 otherwise.
namespace VortanHelper {

// On CMeetingMessageBoxDialog (kinds 2, 0, 1).
void showError(const QString &text);
void showInfo(const QString &text);
int askQuestion(const QString &text);
// Any kind with an optional title; the three above are this with an empty title.
int showMeetingMessage(const QString &title, const QString &text, int kind);

// Which family a box belongs to.
enum class MessageBoxFamily { Meeting, Kit };

struct MessageBoxRequest
{
    MessageBoxFamily family;
    int kind; // 0 information, 1 question, 2 error
    QString title;
    QString text;
};

// While an interceptor is installed, every box of both families goes to it
// instead of being shown; its return value (1 OK, 0 otherwise) is the box's
// result. Headless tests record boxes this way. An empty function restores the
// real boxes. Returns the interceptor installed before.
using MessageBoxInterceptor = std::function<int(const MessageBoxRequest &request)>;
MessageBoxInterceptor setMessageBoxInterceptor(MessageBoxInterceptor interceptor);

} // namespace VortanHelper

// On the kit's FMessageBoxDialog (kinds 2, 0, 1).
void showMessageBoxError(const QString &text);
void showMessageBoxInfo(const QString &text);
int showMessageBoxQuestion(const QString &text);
// Any kind with an optional title; the three above are this with an empty title.
int showKitMessage(const QString &title, const QString &text, int kind);

// Routes the boxes core code raises (VortanHelper::raiseMessageBox) to the
// CMeetingMessageBoxDialog family.
void installKitMessageBoxes();

// Moves widget to the centre of a width x height area; with both 0 the area
// is the widget's parent, or the desktop when it has none.
void moveToCenter(QWidget *widget, int width, int height);
