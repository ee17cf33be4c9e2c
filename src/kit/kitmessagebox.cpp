/*
 * Shows modal message boxes of two dialog families. Each call goes first to the installed
 * interceptor, if any, which answers in place of the dialog. The Meeting family returns the
 * dialog's exec result as it is. The Kit family maps QDialog::Accepted to 1 and anything else to
 * 0. installKitMessageBoxes routes the core message hook to the Meeting family, and moveToCenter
 * places a widget in an area.
 */
#include "kitmessagebox.h"

#include "cmeetingmessageboxdialog.h"
#include "fmessageboxdialog.h"
#include "messageboxhook.h"
#include "messagekinds.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace VortanHelper {

namespace {
// A function-local static, built on first use and empty until an interceptor is set.
MessageBoxInterceptor &interceptor()
{
    static MessageBoxInterceptor installed;
    return installed;
}
} // namespace

// Returning the previous interceptor lets a caller put it back when done.
MessageBoxInterceptor setMessageBoxInterceptor(MessageBoxInterceptor next)
{
    MessageBoxInterceptor previous = interceptor();
    interceptor() = std::move(next);
    return previous;
}

int showMeetingMessage(const QString &title, const QString &text, int kind)
{
    if (interceptor())
        return interceptor()({MessageBoxFamily::Meeting, kind, title, text});
    auto *box = new CMeetingMessageBoxDialog;
    box->setMessage(title, text, kind);
    return box->exec(); // the box deletes itself at the end of the run
}

void showError(const QString &text)
{
    showMeetingMessage(QString(), text, KitError);
}

void showInfo(const QString &text)
{
    showMeetingMessage(QString(), text, KitInformation);
}

int askQuestion(const QString &text)
{
    // Any result other than 1, including an interceptor's, becomes 0.
    return showMeetingMessage(QString(), text, KitQuestion) == 1 ? 1 : 0;
}

} // namespace VortanHelper

int showKitMessage(const QString &title, const QString &text, int kind)
{
    using namespace VortanHelper;
    if (interceptor())
        return interceptor()({MessageBoxFamily::Kit, kind, title, text});
    auto *box = new FMessageBoxDialog;
    box->setMessage(title, text, kind);
    return box->exec() == QDialog::Accepted ? 1 : 0; // deleted at the end of the run
}

void showMessageBoxError(const QString &text)
{
    showKitMessage(QString(), text, KitError);
}

void showMessageBoxInfo(const QString &text)
{
    showKitMessage(QString(), text, KitInformation);
}

int showMessageBoxQuestion(const QString &text)
{
    return showKitMessage(QString(), text, KitQuestion);
}

void installKitMessageBoxes()
{
    VortanHelper::setMessageBoxHandler(
        [](VortanHelper::MessageKind kind, const QString &text, const QString &title) {
            int boxKind = KitInformation;
            switch (kind) {
            case VortanHelper::MessageKind::Error:
                boxKind = KitError;
                break;
            case VortanHelper::MessageKind::Info:
                boxKind = KitInformation;
                break;
            case VortanHelper::MessageKind::Question:
                boxKind = KitQuestion;
                break;
            }
            // Any MessageKind outside the three cases keeps the Information box. The hook answers
            // true only for a result of 1.
            return VortanHelper::showMeetingMessage(title, text, boxKind) == 1;
        });
}

void moveToCenter(QWidget *widget, int width, int height)
{
    if (!widget)
        return;
    // The parent or screen size is used only when both values are 0; a single 0 is used as given.
    // Without a parent or a screen the area stays 0x0.
    if (width == 0 && height == 0) {
        if (QWidget *parent = widget->parentWidget()) {
            width = parent->width();
            height = parent->height();
        } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
            width = screen->geometry().width();
            height = screen->geometry().height();
        }
    }
    // qAbs turns a negative offset positive. Example: a widget 300 wide in a 200-wide area gives
    // (200 - 300) / 2 = -50, so x becomes 50.
    widget->move(qAbs((width - widget->width()) / 2), qAbs((height - widget->height()) / 2));
}
