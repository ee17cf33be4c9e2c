#pragma once

#include <functional>

// Set at the end of the main window's construction: from then on WaitGuard
// shows and hides the busy mask.
extern bool g_mainWindowReady;

// Shows the busy mask over the main window for the life of a scope. Guards do
// not nest: the end of any guard that showed the mask hides it.
class WaitGuard
{
public:
    explicit WaitGuard(bool show = true);
    ~WaitGuard();
    WaitGuard(const WaitGuard &) = delete;
    WaitGuard &operator=(const WaitGuard &) = delete;

    bool showedMask() const { return m_show; }

    // The main window registers how the mask is shown over it and hidden (its
    // slotShowWait / slotHideWait). Empty functions unregister.
    static void setMainWindowHooks(std::function<void()> showHook, std::function<void()> hideHook);

private:
    bool m_show = false;
};
