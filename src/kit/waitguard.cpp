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
} // namespace

void WaitGuard::setMainWindowHooks(std::function<void()> show, std::function<void()> hide)
{
    showHook() = std::move(show);
    hideHook() = std::move(hide);
}

WaitGuard::WaitGuard(bool show)
{
    if (!g_mainWindowReady)
        return;
    if (show && showHook())
        showHook()();
    m_show = show;
}

WaitGuard::~WaitGuard()
{
    if (!m_show || !g_mainWindowReady)
        return;
    if (hideHook())
        hideHook()();
    // Whatever the window's state, the mask never outlives the guard.
    CWaitMaskWidget::hideExisting();
    m_show = false;
}
