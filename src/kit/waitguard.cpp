#include "waitguard.h"

#include "cwaitmaskwidget.h"

bool g_mainWindowReady = false;

namespace {
std::function<void()> &showHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()> &hideHook()
{
    static std::function<void()> hook;
    return hook;
}

int s_depth = 0;

bool maskActive()
{
    const CWaitMaskWidget *mask = CWaitMaskWidget::existingInstance();
    return mask && mask->isActive();
}
} // namespace

void WaitGuard::setMainWindowHooks(std::function<void()> show, std::function<void()> hide)
{
    showHook() = std::move(show);
    hideHook() = std::move(hide);
}

WaitGuard::WaitGuard(bool show)
{
    if (!g_mainWindowReady || !show)
        return;
    m_show = true;
    ++s_depth;
    // An inner guard under a mask that is up leaves it as it is (no second
    // show, no restarted frames); one that finds none brings it up.
    if (!maskActive() && showHook())
        showHook()();
}

WaitGuard::~WaitGuard()
{
    if (!m_show)
        return;
    m_show = false;
    // Counted whether or not the main window still exists, so that a guard
    // outliving one window does not hold the mask of the next.
    if (--s_depth > 0)
        return;
    if (g_mainWindowReady && hideHook())
        hideHook()();
    // Whatever the window's state, the mask never outlives the last guard.
    CWaitMaskWidget::hideExisting();
}
