#include "waitguard.h"

#include "cwaitmaskwidget.h"

#include <QWidget>
#include <QWindow>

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

QWindow *windowOfReceiver(QObject *receiver)
{
    for (QObject *o = receiver; o; o = o->parent()) {
        if (o->isWidgetType()) {
            const QWidget *top = static_cast<QWidget *>(o)->window();
            if (QWindow *handle = top->windowHandle())
                return handle;
            const QWidget *native = top->nativeParentWidget();
            return native ? native->windowHandle() : nullptr;
        }
        if (o->isWindowType()) {
            auto *window = static_cast<QWindow *>(o);
            while (window->parent())
                window = window->parent();
            return window;
        }
    }
    return nullptr;
}

// Every program that links the kit shows widgets: its waits place them.
[[maybe_unused]] const bool s_resolverInstalled = [] {
    installModalWaitForWidgets();
    return true;
}();
} // namespace

void installModalWaitForWidgets()
{
    VortanHelper::ModalWait::setWindowResolver(windowOfReceiver);
}

void WaitGuard::setMainWindowHooks(std::function<void()> show, std::function<void()> hide)
{
    showHook() = std::move(show);
    hideHook() = std::move(hide);
}

WaitGuard::WaitGuard(bool show) : m_modal(show)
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
