#pragma once

#include "modalwait.h"

#include <functional>

// Set at the end of the main window's construction: from then on WaitGuard
// shows and hides the busy mask.
extern bool g_mainWindowReady;

// Shows the busy mask over the main window for the life of a scope.
//
// Guards nest: the mask goes up with the first guard and stays up until the
// outermost one ends, so a step with a guard of its own inside a longer
// exchange never uncovers the window while the exchange still runs.
//
// The rules an operator sees:
// - A guard made before the main window exists does nothing, even if the
//   window appears before it ends.
// - A guard that outlives the main window still ends its part of the count;
//   the next window's guards start from nothing.
// - A guard that starts while no mask is up (the window was minimised when
//   the outer guard began, or the mask was hidden directly) shows it, since
//   work is running; its own end leaves the mask to the guards around it.
// - When the outermost guard ends, the mask goes, whoever showed it and
//   whatever the window's state: a mask never outlives the last guard, and
//   the end never creates one to close it.
//
// A guard made with show is a modal wait (VortanHelper::ModalWait) for its
// whole life, main window or not: the mask covers the window, and the
// operator's keys, wheel and clicks reach neither the window nor any dialog
// behind it until the guard ends. A message box opened meanwhile takes its
// answer.
class WaitGuard
{
public:
    explicit WaitGuard(bool show = true);
    ~WaitGuard();
    WaitGuard(const WaitGuard &) = delete;
    WaitGuard &operator=(const WaitGuard &) = delete;

    // Whether this guard counts towards the mask (made with show while the
    // main window existed).
    bool showedMask() const { return m_show; }

    // The main window registers how the mask is shown over it and hidden (its
    // slotShowWait / slotHideWait). Empty functions unregister.
    static void setMainWindowHooks(std::function<void()> showHook, std::function<void()> hideHook);

private:
    // Entered before the mask shows and left after it is gone.
    VortanHelper::ModalWait m_modal;
    bool m_show = false;
};

// Lets the modal wait place input meant for widgets: a widget's input
// belongs to the window of its top-level widget. Installed when the kit is
// linked in; calling it again does no harm.
void installModalWaitForWidgets();
