#pragma once

#include <functional>

class QObject;
class QWindow;

namespace VortanHelper {

// The console is modal while it waits for a device.
//
// A wait (a matrix command, a decoder-box request, a reachability check, a
// connect, an event-processing pause) lives in a ModalWait scope. While any
// scope lives, the operator's input (keys, shortcuts, wheel, mouse presses,
// releases and double clicks, drags with a button held, context menus, input
// method text, touch and tablet) never reaches the windows that existed when
// the scope began: the pages and dialogs behind the busy mask. It is dropped,
// not replayed: a key pressed during a wait must not act later on a page the
// wait has changed. Windows opened during the wait (the message box that
// tells its outcome, a question it asks) take their input as usual.
//
// Scopes nest; each one holds back the windows that existed when it began,
// until it ends. When a scope ends, the input the window system queued while
// the thread was blocked is taken and dropped before the windows behind it
// are given back. Hover moves pass, and so does the release of a button
// pressed before the wait began, so that no control is left pressed.
//
// Only the GUI thread's waits count; a scope made on another thread does
// nothing.
class ModalWait
{
public:
    explicit ModalWait(bool enter = true);
    ~ModalWait();
    ModalWait(const ModalWait &) = delete;
    ModalWait &operator=(const ModalWait &) = delete;

    // Ends the scope now without taking the queued input: for an owner that
    // is being destroyed, where running events is not safe.
    void endWithoutDrain();

    // Whether a scope is alive on the GUI thread.
    static bool isActive();
    // Runs work from the event loop once no scope is alive: for work that
    // waits itself and must not run inside another wait (where it would
    // lengthen that wait, find the link busy, or hold back input the other
    // wait was not holding). With no scope alive it runs on the event loop's
    // next turn; otherwise after the outermost scope ends, and if by then a
    // new scope began, after that one. Works whose context is destroyed
    // meanwhile do not run. GUI thread only.
    static void whenNoWait(QObject *context, std::function<void()> work);
    // Input events held back since the program started.
    static int heldBackCount();

    // How the window an input event is meant for is found. Core code knows
    // windows only; the widget kit installs the resolver that also knows
    // widgets (a widget belongs to its top-level widget's window). An empty
    // function restores the window-only resolver. Returns the previous one.
    using WindowResolver = std::function<QWindow *(QObject *receiver)>;
    static WindowResolver setWindowResolver(WindowResolver resolver);

private:
    void leave(bool drain);

    bool m_entered = false;
    unsigned long long m_scope = 0;
};

} // namespace VortanHelper
