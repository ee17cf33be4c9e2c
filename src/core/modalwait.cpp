#include "modalwait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QList>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWindow>

Q_LOGGING_CATEGORY(lcModalWait, "orvix.modalwait")

namespace VortanHelper {

namespace {

class InputHold : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

struct State
{
    int depth = 0;
    // Per live scope, the windows that existed when it began. A scope whose
    // life is not nested in the others' (the busy mask's) takes out its own.
    struct Behind
    {
        quint64 scope;
        QList<QPointer<QWindow>> windows;
    };
    QList<Behind> behind;
    quint64 nextScope = 1;
    // Buttons down when the outermost scope began: their releases pass.
    Qt::MouseButtons pressedBefore;
    int heldBack = 0;
    // Since the last event the thread handled inside a wait.
    QElapsedTimer sinceEvents;
    QPointer<InputHold> filter;
    ModalWait::WindowResolver resolver;
    // Work waiting for the outermost scope to end (whenNoWait).
    struct Deferred
    {
        QPointer<QObject> context;
        std::function<void()> work;
    };
    QList<Deferred> deferred;
};

// A blocking step at least this long may have queued input.
constexpr int DrainAfterBlockMs = 100;

State &state()
{
    static State s;
    return s;
}

QWindow *topLevel(QWindow *window)
{
    while (window && window->parent())
        window = window->parent();
    return window;
}

QWindow *windowOnly(QObject *receiver)
{
    for (QObject *o = receiver; o; o = o->parent()) {
        if (o->isWindowType())
            return topLevel(static_cast<QWindow *>(o));
    }
    return nullptr;
}

QWindow *windowOf(QObject *receiver)
{
    const State &s = state();
    return s.resolver ? s.resolver(receiver) : windowOnly(receiver);
}

bool isBehind(QObject *receiver)
{
    QWindow *window = windowOf(receiver);
    // Input for something that belongs to no window cannot be placed: held.
    if (!window)
        return true;
    for (const State::Behind &entry : qAsConst(state().behind)) {
        for (const QPointer<QWindow> &w : entry.windows) {
            if (w == window)
                return true;
        }
    }
    return false;
}

bool isGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Posts work to the event loop; when it comes up it runs, unless a scope
// began meanwhile (the operator's action, queued before it, started a
// command): then it waits for that one to end too.
void post(QObject *context, std::function<void()> work)
{
    QTimer::singleShot(0, context, [context, work = std::move(work)] {
        if (state().depth > 0)
            state().deferred.append({context, work});
        else
            work();
    });
}

bool InputHold::eventFilter(QObject *watched, QEvent *event)
{
    State &s = state();
    if (s.depth == 0)
        return false;
    s.sinceEvents.start();
    Qt::MouseButton pressed = Qt::NoButton;
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonRelease:
        // A press made before the wait ends where it began, whatever the
        // wait: a control is never left pressed.
        if (s.pressedBefore & static_cast<QMouseEvent *>(event)->button())
            return false;
        break;
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseMove:
        // Hovering changes nothing; a drag does.
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton)
            return false;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
        pressed = static_cast<QMouseEvent *>(event)->button();
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Gesture:
    case QEvent::NativeGesture:
        break;
    default:
        return false;
    }
    if (!isBehind(watched))
        return false;
    // A button pressed during the wait is not one from before it.
    s.pressedBefore &= ~Qt::MouseButtons(pressed);
    ++s.heldBack;
    // Overriding a shortcut means "no shortcut": the key then comes as a key
    // press, which is held back in turn.
    if (event->type() == QEvent::ShortcutOverride)
        event->accept();
    qCDebug(lcModalWait) << "held back" << event->type() << "for" << watched;
    return true;
}

} // namespace

ModalWait::ModalWait(bool enter)
{
    if (!enter || !isGuiThread())
        return;
    m_entered = true;
    State &s = state();
    QList<QPointer<QWindow>> windows;
    const bool gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (gui) {
        const QWindowList all = QGuiApplication::allWindows();
        for (QWindow *w : all)
            windows.append(w);
    }
    m_scope = s.nextScope++;
    s.behind.append({m_scope, windows});
    s.sinceEvents.start();
    if (s.depth++ > 0)
        return;
    s.pressedBefore = gui ? QGuiApplication::mouseButtons() : Qt::NoButton;
    QCoreApplication *app = QCoreApplication::instance();
    if (!s.filter)
        s.filter = new InputHold(app);
    // Installed anew for each wait: the filter installed last is asked
    // first, so no filter installed since (a window's page keys) sees the
    // operator's input before the wait holds it back.
    app->removeEventFilter(s.filter);
    app->installEventFilter(s.filter);
}

ModalWait::~ModalWait()
{
    leave(true);
}

void ModalWait::endWithoutDrain()
{
    leave(false);
}

void ModalWait::leave(bool drain)
{
    if (!m_entered)
        return;
    m_entered = false;
    State &s = state();
    // While the thread was blocked (a socket wait, a ping), the window system
    // queued the operator's input: it is taken now, while this wait still
    // holds it back. A wait that kept handling events (a pause, a reply
    // awaited with events) held the input as it came and needs no more; nor
    // does a blocking step too short for a hand to act, so that the common
    // quick command runs nothing else at its end. Timers and sockets are left
    // for later. Two passes: the window system's queue is read in one and
    // delivered in the next.
    if (drain && s.sinceEvents.isValid() && s.sinceEvents.elapsed() >= DrainAfterBlockMs &&
        qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const auto flags = QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
        QCoreApplication::processEvents(flags);
        QCoreApplication::processEvents(flags);
    }
    for (int i = s.behind.size() - 1; i >= 0; --i) {
        if (s.behind.at(i).scope == m_scope) {
            s.behind.removeAt(i);
            break;
        }
    }
    if (--s.depth > 0)
        return;
    s.pressedBefore = Qt::NoButton;
    if (s.filter)
        QCoreApplication::instance()->removeEventFilter(s.filter);
    const QList<State::Deferred> deferred = std::move(s.deferred);
    s.deferred.clear();
    for (const State::Deferred &d : deferred) {
        if (d.context)
            post(d.context, d.work);
    }
}

bool ModalWait::isActive()
{
    return state().depth > 0;
}

void ModalWait::whenNoWait(QObject *context, std::function<void()> work)
{
    if (!context || !work)
        return;
    if (state().depth > 0)
        state().deferred.append({context, std::move(work)});
    else
        post(context, std::move(work));
}

int ModalWait::heldBackCount()
{
    return state().heldBack;
}

ModalWait::WindowResolver ModalWait::setWindowResolver(WindowResolver resolver)
{
    WindowResolver previous = state().resolver;
    state().resolver = std::move(resolver);
    return previous;
}

} // namespace VortanHelper
