#include "cmeetingmessageboxdialog.h"
#include "cwaitmaskwidget.h"
#include "fbasepushbutton.h"
#include "fmessageboxdialog.h"
#include "helpers.h"
#include "kitmessagebox.h"
#include "messageboxhook.h"
#include "modalwait.h"
#include "waitguard.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using VortanHelper::ModalWait;

namespace {

// A page of the console as far as input goes: a text field with the focus,
// a button, a spin box for the wheel, a shortcut and a context menu.
class Page : public QWidget
{
public:
    Page()
    {
        auto *layout = new QVBoxLayout(this);
        field = new QLineEdit(this);
        button = new QPushButton(QStringLiteral("调用"), this);
        spin = new QSpinBox(this);
        spin->setRange(0, 100);
        spin->setValue(50);
        layout->addWidget(field);
        layout->addWidget(button);
        layout->addWidget(spin);
        auto *save = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
        save->setContext(Qt::ApplicationShortcut);
        QObject::connect(save, &QShortcut::activated, [this] { ++shortcuts; });
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        resize(300, 200);
    }

    void showActive()
    {
        show();
        QApplication::setActiveWindow(this);
        field->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(this));
    }

    QLineEdit *field;
    QPushButton *button;
    QSpinBox *spin;
    int clicks = 0;
    int shortcuts = 0;
    int menus = 0;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        ++menus;
        event->accept();
    }
};

// What the operator does, the way the window system delivers it: through
// the page's window.
enum class Act { Key, Click, DoubleClick, Wheel, Shortcut, ContextMenu };

void act(Page *page, Act what)
{
    QWindow *window = page->windowHandle();
    const QPoint onButton = page->button->mapTo(page, page->button->rect().center());
    switch (what) {
    case Act::Key:
        QTest::keyClick(window, Qt::Key_X);
        break;
    case Act::Click:
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, onButton);
        break;
    case Act::DoubleClick:
        QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, onButton);
        break;
    case Act::Wheel: {
        const QPoint at = page->spin->rect().center();
        QWheelEvent wheel(at, page->spin->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(page->spin, &wheel);
        break;
    }
    case Act::Shortcut:
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        break;
    case Act::ContextMenu: {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5),
                               page->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(page, &menu);
        break;
    }
    }
}

// Whether the act reached the page.
bool acted(const Page &page, Act what)
{
    switch (what) {
    case Act::Key:
        return !page.field->text().isEmpty();
    case Act::Click:
    case Act::DoubleClick:
        return page.clicks > 0;
    case Act::Wheel:
        return page.spin->value() != 50;
    case Act::Shortcut:
        return page.shortcuts > 0;
    case Act::ContextMenu:
        return page.menus > 0;
    }
    return false;
}

// Posts keys typed into the field from another thread, as the window system
// queues them while the GUI thread is blocked.
void postTyping(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        QCoreApplication::postEvent(
            target, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c)));
        QCoreApplication::postEvent(
            target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(c)));
    }
}

} // namespace

Q_DECLARE_METATYPE(Act)

class TestKitModalWait : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void inputDuringPauseIsDropped_data();
    void inputDuringPauseIsDropped();
    void inputDuringServedPause_data();
    void inputDuringServedPause();
    void inputQueuedWhileBlockedIsDropped();
    void messageBoxOpenedDuringWaitTakesItsAnswer_data();
    void messageBoxOpenedDuringWaitTakesItsAnswer();
    void nestedWaitsHoldUntilTheOuterEnds();
    void pressFromBeforeTheWaitIsReleased();
    void laterFiltersDoNotSeeHeldInput();
    void everyWaitIsModal();
    void workWaitsForTheWaits_data();
    void workWaitsForTheWaits();
};

void TestKitModalWait::initTestCase()
{
    installModalWaitForWidgets();
}

void TestKitModalWait::inputDuringPauseIsDropped_data()
{
    QTest::addColumn<Act>("what");
    QTest::newRow("key") << Act::Key;
    QTest::newRow("click") << Act::Click;
    QTest::newRow("double click") << Act::DoubleClick;
    QTest::newRow("wheel") << Act::Wheel;
    QTest::newRow("shortcut") << Act::Shortcut;
    QTest::newRow("context menu") << Act::ContextMenu;
}

void TestKitModalWait::inputDuringPauseIsDropped()
{
    QFETCH(Act, what);
    Page page;
    page.showActive();

    // During a pause that handles events (the link's settle, a decoder
    // reply awaited with events), the act comes from a timer, as the
    // operator's would.
    bool activeThen = false;
    QTimer::singleShot(50, [&] {
        activeThen = ModalWait::isActive();
        act(&page, what);
    });
    VortanHelper::sleepMs(200);
    QVERIFY(activeThen);
    QVERIFY(!ModalWait::isActive());
    QVERIFY2(!acted(page, what), "the act reached the page during the wait");
    QTest::qWait(50);
    QVERIFY2(!acted(page, what), "the act was replayed after the wait");

    // Once the wait is over the same act works: the page was able to take it.
    act(&page, what);
    QVERIFY(acted(page, what));
}

void TestKitModalWait::inputDuringServedPause_data()
{
    QTest::addColumn<Act>("what");
    QTest::addColumn<bool>("insideModalWait");
    const QList<QPair<const char *, Act>> acts{{"key", Act::Key},
                                                {"click", Act::Click},
                                                {"double click", Act::DoubleClick},
                                                {"wheel", Act::Wheel},
                                                {"shortcut", Act::Shortcut},
                                                {"context menu", Act::ContextMenu}};
    for (const auto &a : acts) {
        QTest::addRow("%s", a.first) << a.second << false;
        QTest::addRow("%s, inside a modal wait", a.first) << a.second << true;
    }
}

void TestKitModalWait::inputDuringServedPause()
{
    // A pause that serves the operator (the routing re-read's) lets every act
    // through as it comes; inside a modal wait the enclosing wait still
    // holds it back.
    QFETCH(Act, what);
    QFETCH(bool, insideModalWait);
    Page page;
    page.showActive();
    bool activeThen = true;
    bool actedThen = false;
    QTimer::singleShot(50, [&] {
        activeThen = ModalWait::isActive();
        act(&page, what);
        actedThen = acted(page, what);
    });
    {
        const ModalWait outer(insideModalWait);
        VortanHelper::sleepMs(200, VortanHelper::OperatorInput::Served);
    }
    QCOMPARE(activeThen, insideModalWait);
    QCOMPARE(actedThen, !insideModalWait);
    QTest::qWait(50);
    QCOMPARE(acted(page, what), !insideModalWait);
}

void TestKitModalWait::inputQueuedWhileBlockedIsDropped()
{
    Page page;
    page.showActive();
    // The thread blocks (a socket wait, a ping) while the operator types; the
    // keys are queued and taken when the wait ends, held back all the same.
    {
        const ModalWait wait;
        std::thread typist([&] { postTyping(page.field, QStringLiteral("abc")); });
        typist.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    QTest::qWait(50);
    QCOMPARE(page.field->text(), QString());

    // A short blocking step does not run the queue at its end: the keys typed
    // then come after it, as from any busy moment.
    {
        const ModalWait wait;
        postTyping(page.field, QStringLiteral("ok"));
    }
    QTest::qWait(50);
    QCOMPARE(page.field->text(), QStringLiteral("ok"));
}

void TestKitModalWait::messageBoxOpenedDuringWaitTakesItsAnswer_data()
{
    QTest::addColumn<bool>("kitFamily");
    QTest::addColumn<bool>("byKey");
    QTest::newRow("FMessageBoxDialog, click") << true << false;
    QTest::newRow("FMessageBoxDialog, Esc") << true << true;
    QTest::newRow("CMeetingMessageBoxDialog, click") << false << false;
    QTest::newRow("CMeetingMessageBoxDialog, Return") << false << true;
}

void TestKitModalWait::messageBoxOpenedDuringWaitTakesItsAnswer()
{
    QFETCH(bool, kitFamily);
    QFETCH(bool, byKey);
    Page page;
    page.showActive();

    const auto interceptor = VortanHelper::setMessageBoxInterceptor({});
    int answer = -1;
    bool pageKeyReached = false;
    QTimer driver;
    driver.setInterval(20);
    int ticks = 0;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        ++ticks;
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (ticks == 5) {
            // A key for the page behind the box: still held back.
            QTest::keyClick(page.windowHandle(), Qt::Key_Z);
            pageKeyReached = !page.field->text().isEmpty();
            return;
        }
        if (ticks > 100) { // never answered: end the run so the test reports it
            box->reject();
            return;
        }
        QWidget *ok =
            kitFamily
                ? static_cast<QWidget *>(qobject_cast<FMessageBoxDialog *>(box)->okButton())
                : static_cast<QWidget *>(qobject_cast<CMeetingMessageBoxDialog *>(box)->okButton());
        if (ticks != 8)
            return;
        if (byKey) {
            // Esc ends the kit's question rejected; Return presses OK.
            QTest::keyClick(box->windowHandle(), kitFamily ? Qt::Key_Escape : Qt::Key_Return);
        } else {
            QTest::mouseClick(box->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              ok->mapTo(box, ok->rect().center()));
        }
    });
    {
        const WaitGuard wait(true); // no main window: modal all the same
        QVERIFY(ModalWait::isActive());
        driver.start();
        answer = kitFamily ? showMessageBoxQuestion(QStringLiteral("继续吗？"))
                           : VortanHelper::askQuestion(QStringLiteral("继续吗？"));
        driver.stop();
    }
    VortanHelper::setMessageBoxInterceptor(interceptor);
    QVERIFY2(ticks <= 100, "the box did not take its answer");
    QCOMPARE(answer, kitFamily && byKey ? 0 : 1);
    QVERIFY(!pageKeyReached);
    QCOMPARE(page.field->text(), QString());
}

void TestKitModalWait::nestedWaitsHoldUntilTheOuterEnds()
{
    Page page;
    page.showActive();
    {
        const ModalWait outer;
        VortanHelper::sleepMs(20); // an inner wait that begins and ends
        QVERIFY(ModalWait::isActive());
        QTest::keyClick(page.windowHandle(), Qt::Key_A);
        QCOMPARE(page.field->text(), QString());

        // A window opened inside the outer wait takes input, until a wait
        // nested inside it begins.
        QLineEdit box;
        box.show();
        QApplication::setActiveWindow(&box);
        box.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        QTest::keyClick(box.windowHandle(), Qt::Key_B);
        QCOMPARE(box.text(), QStringLiteral("b"));
        {
            const ModalWait inner;
            QTest::keyClick(box.windowHandle(), Qt::Key_C);
            QCOMPARE(box.text(), QStringLiteral("b"));
        }
        QTest::keyClick(box.windowHandle(), Qt::Key_D);
        QCOMPARE(box.text(), QStringLiteral("bd"));
        QApplication::setActiveWindow(&page);
        page.field->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QTest::keyClick(page.windowHandle(), Qt::Key_E);
        QCOMPARE(page.field->text(), QString());
    }
    QVERIFY(!ModalWait::isActive());
    QTest::keyClick(page.windowHandle(), Qt::Key_F);
    QCOMPARE(page.field->text(), QStringLiteral("f"));
}

void TestKitModalWait::pressFromBeforeTheWaitIsReleased()
{
    Page page;
    page.showActive();
    QWindow *window = page.windowHandle();
    const QPoint onButton = page.button->mapTo(&page, page.button->rect().center());
    // Pressed before the wait, released during it: the button is not left
    // down (a press made during the wait has no release to pass).
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, onButton);
    QVERIFY(page.button->isDown());
    {
        const ModalWait wait;
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, onButton);
        QVERIFY(!page.button->isDown());
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, onButton);
        QVERIFY(!page.button->isDown());
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, onButton);
    }
    QCOMPARE(page.clicks, 1);
}

void TestKitModalWait::laterFiltersDoNotSeeHeldInput()
{
    // A window that takes its page keys in an application filter installed
    // after the first wait (the main window does) never sees held input.
    Page page;
    page.showActive();
    {
        const ModalWait first;
    }
    struct PageKeys : QObject
    {
        int seen = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress)
                ++seen;
            return false;
        }
    } pageKeys;
    qApp->installEventFilter(&pageKeys);
    {
        const ModalWait wait;
        QTest::keyClick(page.windowHandle(), Qt::Key_Right);
    }
    QCOMPARE(pageKeys.seen, 0);
    QTest::keyClick(page.windowHandle(), Qt::Key_Right);
    QVERIFY(pageKeys.seen > 0);
    qApp->removeEventFilter(&pageKeys);
}

void TestKitModalWait::everyWaitIsModal()
{
    // The shared waits enter the modal state themselves.
    bool duringPing = false;
    const auto previous = VortanHelper::setPingFunction([&](const QString &, int) {
        duringPing = ModalWait::isActive();
        return true;
    });
    QVERIFY(VortanHelper::pingHost(QStringLiteral("127.0.0.1"), 100));
    VortanHelper::setPingFunction(previous);
    QVERIFY(duringPing);

    bool duringPause = false;
    QTimer::singleShot(10, [&] { duringPause = ModalWait::isActive(); });
    VortanHelper::sleepMs(60);
    QVERIFY(duringPause);

    // A guard made with show counts; one made without does not.
    {
        const WaitGuard hidden(false);
        QVERIFY(!ModalWait::isActive());
    }
    {
        const WaitGuard shown(true);
        QVERIFY(ModalWait::isActive());
    }
    QVERIFY(!ModalWait::isActive());

    // The busy mask is modal for as long as it is up, whoever shows it; one
    // destroyed while up leaves the modal state as well.
    QWidget window;
    window.resize(200, 100);
    window.show();
    CWaitMaskWidget *mask = CWaitMaskWidget::getInstance(&window);
    mask->showWait();
    QVERIFY(ModalWait::isActive());
    mask->hideWait();
    QVERIFY(!ModalWait::isActive());
    CWaitMaskWidget::getInstance(&window)->showWait();
    QVERIFY(ModalWait::isActive());
    delete CWaitMaskWidget::existingInstance();
    QVERIFY(!ModalWait::isActive());

    // A scope made on another thread is no wait of the console.
    std::atomic<bool> activeInThread{true};
    std::thread other([&] {
        const ModalWait wait;
        activeInThread = ModalWait::isActive();
    });
    other.join();
    QVERIFY(!activeInThread);
}

void TestKitModalWait::workWaitsForTheWaits_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("runs");
    QTest::newRow("no wait") << "none" << true;
    QTest::newRow("asked for inside a wait") << "inside" << true;
    QTest::newRow("asked for inside nested waits") << "nested" << true;
    QTest::newRow("a wait begins before its turn") << "wait before its turn" << true;
    QTest::newRow("its object goes first") << "object gone" << false;
}

void TestKitModalWait::workWaitsForTheWaits()
{
    // Work that waits itself (the routing re-read) runs from the event loop
    // once no wait is alive: never inside another one, never lost.
    QFETCH(QString, setting);
    QFETCH(bool, runs);
    auto context = std::make_unique<QObject>();
    int ran = 0;
    bool waitAliveThen = true;
    auto work = [&] {
        ++ran;
        waitAliveThen = ModalWait::isActive();
    };

    if (setting == "none") {
        ModalWait::whenNoWait(context.get(), work);
        QCOMPARE(ran, 0); // from the event loop, not from the call
    } else if (setting == "inside" || setting == "nested" || setting == "object gone") {
        {
            const ModalWait outer;
            {
                const ModalWait inner(setting == "nested");
                ModalWait::whenNoWait(context.get(), work);
                // A pause inside the wait runs the event loop: not the work.
                VortanHelper::sleepMs(30);
            }
            VortanHelper::sleepMs(30);
            QCOMPARE(ran, 0);
            if (setting == "object gone")
                context.reset();
        }
        QCOMPARE(ran, 0);
    } else if (setting == "wait before its turn") {
        // Something queued before the work's turn (the operator's click)
        // starts a wait of its own; the work runs once that one is over.
        bool waited = false;
        bool ranDuringIt = false;
        QMetaObject::invokeMethod(
            context.get(),
            [&] {
                const ModalWait wait;
                VortanHelper::sleepMs(30);
                ranDuringIt = ran > 0;
                waited = true;
            },
            Qt::QueuedConnection);
        ModalWait::whenNoWait(context.get(), work);
        QTRY_VERIFY(waited);
        QVERIFY(!ranDuringIt);
    }
    QTest::qWait(20);
    QCOMPARE(ran, runs ? 1 : 0);
    if (runs)
        QVERIFY(!waitAliveThen);
}

QTEST_MAIN(TestKitModalWait)
#include "tst_kit_modalwait.moc"
