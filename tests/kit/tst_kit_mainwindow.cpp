// Frameless main window, busy mask and its scope guard.
#include "cwaitmaskwidget.h"
#include "fmainwindow.h"
#include "ftitlebar.h"
#include "testprogramfolder.h"
#include "waitguard.h"

#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>
#include <memory>

namespace {
// Builds the event with its global position from mapToGlobal and delivers it synchronously, so the
// window's handlers have run before the call returns, even for a window that was never shown.
void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Presses at pressPos and moves the pointer by 40, 30 with the button held.
QPoint dragBy(FMainWindow &w, QPoint pressPos)
{
    const QPoint before = w.pos();
    sendMouse(&w, QEvent::MouseButtonPress, pressPos, Qt::LeftButton, Qt::LeftButton);
    // A move with the button held carries NoButton as its button and LeftButton in its buttons, as
    // real move events do.
    sendMouse(&w, QEvent::MouseMove, pressPos + QPoint(40, 30), Qt::NoButton, Qt::LeftButton);
    sendMouse(&w, QEvent::MouseButtonRelease, pressPos + QPoint(40, 30), Qt::LeftButton,
              Qt::NoButton);
    // The difference is (40, 30) when the press started a drag and (0, 0) when it did not.
    return w.pos() - before;
}
} // namespace

// Tests FMainWindow's stored geometry, dragging, full screen and tray handling, and the busy mask
// CWaitMaskWidget with the WaitGuard scope guard that shows it through main-window hooks.
class TestKitMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void readSettingsDefaults();
    void readSettingsFixture();
    void placedOnTheScreens_data();
    void placedOnTheScreens();
    void storedGeometryOffScreen();
    void dragZone_data();
    void dragZone();
    void doubleClickZone_data();
    void doubleClickZone();
    void f11AndEsc();
    void statusBarAndTray();

    void maskFramesAndDots();
    void maskTextClearOfRing_data();
    void maskTextClearOfRing();
    void maskShowHideGivesFreshMask();
    void maskFollowsParent();
    void guardBeforeMainWindowDoesNothing();
    void guardShowsAndHides();
    void guardNeverLeavesMaskStuck();
    void guardsNest();
    void nestedGuardsWithDirectShowAndHide();
    void guardOutlivesMainWindow();

private:
    TestProgramFolder *m_folder = nullptr;
};

void TestKitMainWindow::init()
{
    // Every test starts with a fresh folder, g_mainWindowReady false and no hooks, so guards do
    // nothing until a test installs hooks.
    m_folder = new TestProgramFolder;
    g_mainWindowReady = false;
    WaitGuard::setMainWindowHooks(nullptr, nullptr);
}

void TestKitMainWindow::cleanup()
{
    // Deletes any mask a test left behind so the next getInstance builds a new one; the comparison
    // checks that deleting the mask clears the shared instance.
    if (CWaitMaskWidget *mask = CWaitMaskWidget::existingInstance())
        delete mask;
    QCOMPARE(CWaitMaskWidget::existingInstance(), nullptr);
    delete m_folder;
    m_folder = nullptr;
}

void TestKitMainWindow::readSettingsDefaults()
{
    // With no stored configuration the window falls back to sizes derived from the available area.
    QFile::remove(QStringLiteral("data/MainConfig.dat"));
    FMainWindow w;
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    // The defaults are 60 percent of the available area, placed 20 percent from the left and 10
    // percent from the top: on 1920x1040 that is 1152x624 at 384,104.
    QCOMPARE(w.size(), QSize(int(desktop.width() * 0.6), int(desktop.height() * 0.6)));
    QCOMPARE(w.pos(), QPoint(int(desktop.width() * 0.2), int(desktop.height() * 0.1)));
    QCOMPARE(w.objectName(), QStringLiteral("FMainWindow"));
    QCOMPARE(w.getTitleBar()->objectName(), QStringLiteral("MainWindowFTitle"));
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    // The window can never grow beyond the available area of the primary screen.
    QCOMPARE(w.maximumSize(), desktop.size());
    QVERIFY(!QFile::exists(QStringLiteral("data/MainConfig.dat"))); // reading writes nothing
}

void TestKitMainWindow::readSettingsFixture()
{
    QVERIFY(m_folder->writeFile(QStringLiteral("data/MainConfig.dat"),
                                "[MainWindow]\nsize=@Size(700 500)\npos=@Point(33 44)\n"));
    FMainWindow w;
    QCOMPARE(w.size(), QSize(700, 500));
    QCOMPARE(w.pos(), QPoint(33, 44));
}

void TestKitMainWindow::placedOnTheScreens_data()
{
    // Two screens side by side (the right one with a panel on top), the
    // primary one on the left.
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("placed");
    const QRect left(0, 0, 1920, 1040);
    const QRect right(1920, 30, 1280, 690);
    QTest::newRow("inside the primary screen") << QRect(100, 80, 1366, 768)
                                               << QRect(100, 80, 1366, 768);
    QTest::newRow("inside the second screen") << QRect(1950, 40, 1000, 600)
                                              << QRect(1950, 40, 1000, 600);
    // At x 3500 the rectangle lies on neither screen, so it falls back to the primary screen and
    // is pushed left until its right edge meets that screen's: 1919 - 1365 = 554; y 200 already
    // fits.
    QTest::newRow("from a screen that is gone, right")
        << QRect(3500, 200, 1366, 768) << QRect(left.right() - 1365, 200, 1366, 768);
    // Moved to the primary screen's top-left corner; the size already fits.
    QTest::newRow("from a screen that is gone, above left")
        << QRect(-3000, -2000, 1366, 768) << QRect(0, 0, 1366, 768);
    // The window is moved down so its title bar stays reachable at y 0.
    QTest::newRow("title bar above the top edge") << QRect(300, -200, 1366, 768)
                                                  << QRect(300, 0, 1366, 768);
    // It belongs to the right screen, whose right edge is 3199, so x becomes 3199 - 999 = 2200;
    // the 500 high window at y 100 already fits between 30 and 719.
    QTest::newRow("mostly on the second screen, past its right edge")
        << QRect(2600, 100, 1000, 500) << QRect(right.right() - 999, 100, 1000, 500);
    // Too big for the 1280x690 screen it starts on, so it is shrunk to exactly that screen's area,
    // including the 30 pixel offset for the panel.
    QTest::newRow("larger than its screen") << QRect(1920, 0, 1366, 768)
                                            << QRect(1920, 30, 1280, 690);
    // Larger than both screens, so it takes the whole fallback area.
    QTest::newRow("larger than every screen") << QRect(-50, -50, 4000, 3000)
                                              << QRect(0, 0, 1920, 1040);
}

void TestKitMainWindow::placedOnTheScreens()
{
    QFETCH(QRect, wanted);
    QFETCH(QRect, placed);
    const QRect left(0, 0, 1920, 1040);
    const QRect right(1920, 30, 1280, 690);
    // targetArea chooses the screen area the wanted rectangle belongs to, with the primary as
    // fallback; fitToArea then moves and shrinks it into that area. Both take rectangles, so no
    // real screens are needed.
    const QRect area = FMainWindow::targetArea(wanted, {left, right}, left);
    const QRect fitted = FMainWindow::fitToArea(wanted, area);
    QCOMPARE(fitted, placed);
    QVERIFY(area.contains(fitted));
}

void TestKitMainWindow::storedGeometryOffScreen()
{
    // Stored on a monitor that is gone, larger than this screen.
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    // The stored window is 300 wider and 200 taller than the available area, 2000 pixels past its
    // right edge and 900 above it; it must end up covering exactly the available area.
    QVERIFY(m_folder->writeFile(
        QStringLiteral("data/MainConfig.dat"),
        QStringLiteral("[MainWindow]\nsize=@Size(%1 %2)\npos=@Point(%3 -900)\n")
            .arg(desktop.width() + 300)
            .arg(desktop.height() + 200)
            .arg(desktop.right() + 2000)
            .toLatin1()));
    FMainWindow w;
    QCOMPARE(w.geometry(), desktop);
}

void TestKitMainWindow::dragZone_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("lock");
    QTest::addColumn<bool>("fullScreenFlag");
    QTest::addColumn<bool>("moves");
    // Title bar 24 high, navigation strip 48 below it: the zone is y < 72.
    QTest::newRow("title bar") << 5 << false << false << true;
    QTest::newRow("navigation strip") << 60 << false << false << true;
    QTest::newRow("last row of the zone") << 71 << false << false << true;
    QTest::newRow("first row below") << 72 << false << false << false;
    QTest::newRow("page area") << 300 << false << false << false;
    QTest::newRow("locked") << 5 << true << false << false;
    // Dragging is off while the title bar's maximised flag is set, even though the window keeps
    // its normal geometry.
    QTest::newRow("full screen") << 5 << false << true << false;
}

void TestKitMainWindow::dragZone()
{
    QFETCH(int, y);
    QFETCH(bool, lock);
    QFETCH(bool, fullScreenFlag);
    QFETCH(bool, moves);
    QVERIFY(m_folder->writeFile(QStringLiteral("data/MainConfig.dat"),
                                "[MainWindow]\nsize=@Size(800 600)\npos=@Point(100 100)\n"));
    FMainWindow w;
    FTitleBar *bar = w.getTitleBar();
    if (lock)
        bar->getLockButton()->click();
    if (fullScreenFlag) {
        // swithMaxNormal sets the title bar's maximised flag.
        bar->swithMaxNormal();
        w.showNormal(); // keep the geometry; only the flag matters for dragging
    }
    QCOMPARE(bar->isLocked(), lock);
    QCOMPARE(bar->isMaximized(), fullScreenFlag);
    const QPoint moved = dragBy(w, QPoint(200, y));
    QCOMPARE(moved, moves ? QPoint(40, 30) : QPoint(0, 0));
    // The release must clear the pressed state even when no drag happened; otherwise a later move
    // with no button held could still move the window.
    QVERIFY(!w.isLeftPressed());
}

void TestKitMainWindow::doubleClickZone_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("toggles");
    // The bar spans the 800 wide window; its rightmost 120 pixels hold buttons.
    QTest::newRow("title") << QPoint(100, 10) << true;
    // 800 - 120 = 680, so x 679 is the last title pixel before the buttons.
    QTest::newRow("left of the buttons") << QPoint(679, 10) << true;
    QTest::newRow("buttons area") << QPoint(680, 10) << false;
    // y 30 lies below the 24 pixel title bar, in the navigation strip.
    QTest::newRow("navigation strip") << QPoint(100, 30) << false;
}

void TestKitMainWindow::doubleClickZone()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, toggles);
    QVERIFY(m_folder->writeFile(QStringLiteral("data/MainConfig.dat"),
                                "[MainWindow]\nsize=@Size(800 600)\npos=@Point(0 0)\n"));
    FMainWindow w;
    // The window is never shown, so no layout sizes the title bar; it is given its 800x24 size by
    // hand.
    w.getTitleBar()->resize(800, 24);
    sendMouse(&w, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(w.getTitleBar()->isMaximized(), toggles);
}

void TestKitMainWindow::f11AndEsc()
{
    FMainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::keyClick(&w, Qt::Key_F11);
    // F11 sets the title bar's maximised flag at once, while the window state may follow later.
    QVERIFY(w.getTitleBar()->isMaximized());
    QTRY_VERIFY(w.windowState() & Qt::WindowFullScreen);
    QTest::keyClick(&w, Qt::Key_F11);
    QVERIFY(!w.getTitleBar()->isMaximized());
    QTRY_VERIFY(!(w.windowState() & Qt::WindowFullScreen));
    // Escape hides the window.
    QTest::keyClick(&w, Qt::Key_Escape);
    QTRY_VERIFY(!w.isVisible());
}

void TestKitMainWindow::statusBarAndTray()
{
    FMainWindow w;
    // The status bar is 30 high and is also what QMainWindow::statusBar returns.
    QCOMPARE(w.getStatusBar()->height(), 30);
    QCOMPARE(w.statusBar(), w.getStatusBar());
    QVERIFY(w.getTrayIcon());
    QCOMPARE(w.getTrayIcon()->objectName(), QStringLiteral("trayicon"));
    // The tray icon is shown only where the system offers a tray.
    QCOMPARE(w.getTrayIcon()->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
    QSignalSpy hidden(&w, &FMainWindow::Hidden);
    QSignalSpy closing(&w, &FMainWindow::Close);
    // The minimise button emits Hidden once and the close button emits Close once.
    w.getTitleBar()->getMinButton()->click();
    w.getTitleBar()->getCloseButton()->click();
    QCOMPARE(hidden.count(), 1);
    QCOMPARE(closing.count(), 1);
    // The tray brings back a hidden window only.
    QVERIFY(w.isHidden());
    // A context click on the tray does not bring the window back; only Trigger does.
    w.onSystemTrayIconClicked(QSystemTrayIcon::Context);
    QVERIFY(w.isHidden());
    w.onSystemTrayIconClicked(QSystemTrayIcon::Trigger);
    QVERIFY(w.isVisible());
}

void TestKitMainWindow::maskFramesAndDots()
{
    QWidget parent;
    // The first call creates the shared mask over parent; later calls return that same mask, even
    // with a null parent.
    CWaitMaskWidget *mask = CWaitMaskWidget::getInstance(&parent);
    QCOMPARE(CWaitMaskWidget::getInstance(nullptr), mask);
    QCOMPARE(mask->frameNumber(), 1);
    QCOMPARE(mask->displayText(), QStringLiteral("请等待"));
    QVERIFY(!mask->pictureLabel()->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(mask->pictureLabel()->size(), QSize(120, 120));
    // After step n of the frame timer: the frame and the text. A dot comes
    // every fourth frame, at most three, then none again.
    const QString base = QStringLiteral("请等待");
    // Each changepic moves to the next frame, and frame 17 wraps to 1. The dots follow the frame:
    // one for frames 4 to 7, two for 8 to 11, three for 12 to 15, and none for 16, 17 and 1 to 3.
    // For example, step 11 gives frame 12 and three dots.
    const struct
    {
        int step;
        int frame;
        QString text;
    } rows[] = {{1, 2, base},        {2, 3, base},           {3, 4, base + "."}, {4, 5, base + "."},
                {7, 8, base + ".."}, {11, 12, base + "..."}, {15, 16, base},     {16, 17, base},
                {17, 1, base},       {19, 3, base},          {20, 4, base + "."}};
    int step = 0;
    for (const auto &row : rows) {
        // The rows are in increasing step order, so the counter only ever moves forward.
        while (step < row.step) {
            mask->changepic();
            ++step;
        }
        QCOMPARE(mask->frameNumber(), row.frame);
        QCOMPARE(mask->displayText(), row.text);
        QVERIFY(!mask->pictureLabel()->pixmap(Qt::ReturnByValue).isNull());
    }
}

void TestKitMainWindow::maskTextClearOfRing_data()
{
    QTest::addColumn<QString>("catalogue"); // the kit's translation; empty: the source text
    QTest::addColumn<QString>("appFont");   // the family the console sets for the language
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("mayFitRing"); // false: too wide for the ring's opening in any font
    QTest::newRow("simplified Chinese") << "" << QString::fromUtf8("微软雅黑")
                                        << QString::fromUtf8("请等待") << true;
    QTest::newRow("English") << ":/fkit_en"
                             << "Arial"
                             << "Please wait" << false;
}

void TestKitMainWindow::maskTextClearOfRing()
{
    QFETCH(QString, catalogue);
    QFETCH(QString, appFont);
    QFETCH(QString, text);
    QFETCH(bool, mayFitRing);
    // A translator is installed only for a non-empty catalogue, so the Chinese row checks the
    // source text.
    QTranslator translator;
    if (!catalogue.isEmpty()) {
        QVERIFY(translator.load(catalogue));
        QCoreApplication::installTranslator(&translator);
    }
    const QFont previousFont = QApplication::font();
    QFont font(appFont);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);

    QWidget parent;
    QPointer<CWaitMaskWidget> mask = CWaitMaskWidget::getInstance(&parent);
    mask->resize(800, 600);
    mask->showWait();
    // The frame cycle above reaches three dots within one full cycle of frames.
    while (mask->displayText() != text + "...")
        mask->changepic(); // the widest the text gets
    const QRect picture = mask->pictureLabel()->geometry();
    const QRect shown = mask->textRect();
    // textRect is exactly as wide as the three-dot text in the mask's font.
    QCOMPARE(shown.width(), QFontMetrics(mask->font()).horizontalAdvance(text + "..."));
    // The text is centred on the picture to within one pixel.
    QVERIFY(qAbs(shown.center().x() - picture.center().x()) <= 1);
    // Inside the ring's opening (about half the picture), or below the
    // picture: never on the ring.
    QRect opening(0, 0, picture.width() / 2, picture.height() / 2);
    opening.moveCenter(picture.center());
    // For the 120x120 picture, the opening is the 60x60 square around the picture's centre.
    const bool inOpening = opening.contains(shown);
    QVERIFY2(inOpening || !shown.intersects(picture),
             qPrintable(QStringLiteral("%1 x %2 at %3,%4")
                            .arg(shown.width())
                            .arg(shown.height())
                            .arg(shown.x())
                            .arg(shown.y())));
    // The text must also stay inside the mask, above its bottom edge.
    QVERIFY(shown.bottom() < mask->height());
    // The English text is too wide for the opening, so it must sit below the picture.
    if (!mayFitRing)
        QVERIFY(!inOpening);
    mask->hideWait();
    delete mask.data();
    QApplication::setFont(previousFont);
    QCoreApplication::removeTranslator(&translator);
}

void TestKitMainWindow::maskShowHideGivesFreshMask()
{
    QWidget parent;
    parent.resize(400, 300);
    QPointer<CWaitMaskWidget> first = CWaitMaskWidget::getInstance(&parent);
    first->resize(400, 300);
    first->showWait();
    QVERIFY(first->isActive());
    QVERIFY(first->isAnimating());
    // showWait starts the animation with one step, so a new mask shows frame 2.
    QCOMPARE(first->frameNumber(), 2);
    // The 120x120 picture is centred: (400 - 120) / 2 = 140 and (300 - 120) / 2 = 90.
    QCOMPARE(first->pictureLabel()->pos(), QPoint(140, 90)); // centred in the mask
    first->hideWait();
    QVERIFY(!first.isNull()); // deletion is deferred ...
    QVERIFY(!first->isActive());
    QVERIFY(!first->isAnimating());
    QCOMPARE(CWaitMaskWidget::existingInstance(), nullptr); // ... but it is no longer shared
    CWaitMaskWidget *second = CWaitMaskWidget::getInstance(&parent);
    // Once the first mask is no longer shared, getInstance builds a new one.
    QVERIFY(second != first.data());
    second->showWait();
    // The new mask starts from frame 2 and does not carry on from the old one's frame.
    QCOMPARE(second->frameNumber(), 2);
    // QTRY_VERIFY runs the event loop, which carries out the deferred deletion.
    QTRY_VERIFY(first.isNull());
    QVERIFY(second->isVisible()); // the old mask's deletion did not take the new one
    second->hideWait();
}

void TestKitMainWindow::maskFollowsParent()
{
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    CWaitMaskWidget *mask = CWaitMaskWidget::getInstance(&parent);
    mask->resize(400, 300);
    mask->showWait();
    parent.resize(600, 500);
    // The mask follows the parent's size and re-centres the picture: (600 - 120) / 2 = 240 and
    // (500 - 120) / 2 = 190.
    QTRY_COMPARE(mask->size(), QSize(600, 500));
    QCOMPARE(mask->pictureLabel()->pos(), QPoint(240, 190));
    parent.hide();
    // The mask hides along with its parent and shows again with it.
    QVERIFY(mask->isHidden());
    parent.show();
    QVERIFY(mask->isVisible());
    mask->hideWait();
}

void TestKitMainWindow::guardBeforeMainWindowDoesNothing()
{
    int shows = 0, hides = 0;
    WaitGuard::setMainWindowHooks([&] { ++shows; }, [&] { ++hides; });
    {
        WaitGuard guard;
        // A guard made while g_mainWindowReady is false neither shows the mask nor hides it at its
        // end, even if the main window becomes ready while the guard lives.
        QVERIFY(!guard.showedMask());
        g_mainWindowReady = true; // the main window appears while the guard lives
    }
    QCOMPARE(shows, 0);
    QCOMPARE(hides, 0);
}

void TestKitMainWindow::guardShowsAndHides()
{
    QWidget window;
    window.resize(500, 400);
    int shows = 0, hides = 0;
    WaitGuard::setMainWindowHooks(
        [&] {
            ++shows;
            CWaitMaskWidget *mask = CWaitMaskWidget::getInstance(&window);
            mask->resize(window.size());
            mask->showWait();
        },
        [&] { ++hides; });
    g_mainWindowReady = true;
    {
        WaitGuard outer;
        // The outermost guard calls the show hook once when it is made.
        QCOMPARE(shows, 1);
        QVERIFY(CWaitMaskWidget::existingInstance());
        {
            WaitGuard quiet(false); // shows nothing and hides nothing
            QVERIFY(!quiet.showedMask());
        }
        QCOMPARE(hides, 0);
        QVERIFY(CWaitMaskWidget::existingInstance()->isActive());
    }
    // Here the hide hook only counts, so the outer guard's end must itself close the mask for the
    // shared instance to be gone.
    QCOMPARE(hides, 1);
    QCOMPARE(CWaitMaskWidget::existingInstance(), nullptr);
}

void TestKitMainWindow::guardNeverLeavesMaskStuck()
{
    // The main window's hide hook skips a minimised or hidden window; the
    // guard's end still closes the mask that exists.
    QWidget window;
    bool windowShown = true;
    WaitGuard::setMainWindowHooks(
        [&] {
            if (!windowShown)
                return;
            CWaitMaskWidget::getInstance(&window)->showWait();
        },
        [&] {
            if (!windowShown)
                return;
            CWaitMaskWidget::hideExisting();
        });
    g_mainWindowReady = true;
    QPointer<CWaitMaskWidget> mask;
    {
        WaitGuard guard;
        mask = CWaitMaskWidget::existingInstance();
        QVERIFY(mask);
        // From here on, both hooks return without doing anything.
        windowShown = false; // minimised while the device exchange runs
    }
    // The guard's end closed the mask even though the hide hook skipped it.
    QCOMPARE(CWaitMaskWidget::existingInstance(), nullptr);
    QVERIFY(!mask->isActive());
    // The closed mask is then deleted by the event loop.
    QTRY_VERIFY(mask.isNull());
    // Hiding when no mask exists creates none.
    {
        // The show hook returns early, so no mask is made, and the guard's end finds none to
        // close.
        WaitGuard guard; // the window is still minimised: nothing is shown
    }
    QCOMPARE(CWaitMaskWidget::existingInstance(), nullptr);
}

namespace {
// Hooks as the main window installs them: the mask over window, shown only
// while window is visible; counts the calls.
struct MaskHooks
{
    // The window the mask covers; the hooks created in the constructor use this pointer.
    QWidget *window = nullptr;
    // Counts every call of the show hook, including ones skipped for a hidden or minimised window;
    // hides counts the hide hook the same way.
    int shows = 0;
    int hides = 0;

    // Installs hooks that count each call, skip a hidden or minimised window, and otherwise show
    // the mask sized to the window or hide the existing one; it then marks the main window ready
    // so guards use these hooks.
    explicit MaskHooks(QWidget *w) : window(w)
    {
        WaitGuard::setMainWindowHooks(
            [this] {
                ++shows;
                if (window->isHidden() || window->isMinimized())
                    return;
                CWaitMaskWidget *mask = CWaitMaskWidget::getInstance(window);
                mask->resize(window->size());
                mask->showWait();
                // Processing events here lets the mask actually appear before the guard's work
                // goes on.
                QCoreApplication::processEvents();
            },
            [this] {
                ++hides;
                if (window->isHidden() || window->isMinimized())
                    return;
                CWaitMaskWidget::hideExisting();
            });
        g_mainWindowReady = true;
    }
    // Returns to the inert state that init sets, so guards made later do nothing.
    ~MaskHooks()
    {
        g_mainWindowReady = false;
        WaitGuard::setMainWindowHooks(nullptr, nullptr);
    }
};

// True only when a shared mask exists, is active and is visible.
bool maskUp()
{
    CWaitMaskWidget *mask = CWaitMaskWidget::existingInstance();
    return mask && mask->isActive() && mask->isVisible();
}
} // namespace

void TestKitMainWindow::guardsNest()
{
    QWidget window;
    window.resize(500, 400);
    window.show();
    MaskHooks hooks(&window);
    QPointer<CWaitMaskWidget> mask;
    {
        WaitGuard outer;
        mask = CWaitMaskWidget::existingInstance();
        QVERIFY(maskUp());
        {
            WaitGuard inner;
            {
                WaitGuard innermost;
                // showedMask is true for an inner guard while the mask is up, even though the show
                // hook is not called again.
                QVERIFY(innermost.showedMask());
            }
            // The outer operation still runs: the same mask stays up.
            QVERIFY(maskUp());
            QCOMPARE(CWaitMaskWidget::existingInstance(), mask.data());
        }
        QVERIFY(maskUp());
        QCOMPARE(CWaitMaskWidget::existingInstance(), mask.data());
        QCOMPARE(hooks.hides, 0);
        // Inner guards neither show the mask again nor restart its frames.
        QCOMPARE(hooks.shows, 1);
        {
            WaitGuard quiet(false);
        }
        QVERIFY(maskUp());
    }
    QCOMPARE(hooks.hides, 1);
    QCOMPARE(CWaitMaskWidget::existingInstance(), nullptr);
    // After the outermost guard ends, the old mask is deleted through the event loop.
    QTRY_VERIFY(mask.isNull());

    // Guards that follow one another each show and hide.
    {
        WaitGuard first;
        QVERIFY(maskUp());
    }
    QVERIFY(!maskUp());
    {
        WaitGuard second;
        QVERIFY(maskUp());
    }
    QVERIFY(!maskUp());
    // Three shows and three hides: one each from the nested group, first and second.
    QCOMPARE(hooks.shows, 3);
    QCOMPARE(hooks.hides, 3);
}

void TestKitMainWindow::nestedGuardsWithDirectShowAndHide()
{
    QWidget window;
    window.resize(500, 400);
    window.show();
    MaskHooks hooks(&window);
    {
        WaitGuard outer;
        // Hidden directly while the operation runs: the next guard that
        // starts brings the mask back, and its end leaves it to the outer.
        CWaitMaskWidget::hideExisting();
        // The outer guard's work goes on with no mask visible.
        QVERIFY(!maskUp());
        {
            WaitGuard inner;
            // The inner guard's start brings the mask back.
            QVERIFY(maskUp());
        }
        // The inner guard's end leaves the mask up because the outer guard is still running.
        QVERIFY(maskUp());
    }
    QVERIFY(!maskUp());

    {
        WaitGuard outer;
        CWaitMaskWidget::hideExisting();
        // Shown directly again: the outermost guard's end closes it all the same.
        CWaitMaskWidget::getInstance(&window)->showWait();
        {
            WaitGuard inner;
        }
        QVERIFY(maskUp());
    }
    // Even a mask shown by hand is closed when the outermost guard ends.
    QVERIFY(!maskUp());

    // Started while the window was away: the mask comes with the first guard
    // that starts once the window is back, and stays until the outermost ends.
    window.hide();
    {
        WaitGuard outer;
        // The window is hidden, so the show hook skips it and no mask exists yet.
        QVERIFY(!CWaitMaskWidget::existingInstance());
        window.show();
        {
            WaitGuard inner;
            QVERIFY(maskUp());
        }
        // The mask the inner guard brought stays up until the outer guard ends.
        QVERIFY(maskUp());
    }
    QCOMPARE(CWaitMaskWidget::existingInstance(), nullptr);
}

void TestKitMainWindow::guardOutlivesMainWindow()
{
    auto *first = new QWidget;
    first->show();
    {
        // Held in a unique_ptr so the hooks can be removed while the guard still lives.
        auto hooks = std::make_unique<MaskHooks>(first);
        WaitGuard started; // an exchange begun under the first window
        QVERIFY(maskUp());
        // The window goes while the exchange runs; its mask goes with it.
        hooks.reset();
        delete first;
        // Deleting the window also removed the shared mask.
        QCOMPARE(CWaitMaskWidget::existingInstance(), nullptr);
    }
    // A later window's guards show and hide as if the first never was.
    QWidget second;
    second.show();
    MaskHooks hooks(&second);
    {
        WaitGuard guard;
        QVERIFY(maskUp());
    }
    QCOMPARE(CWaitMaskWidget::existingInstance(), nullptr);
    // Only the new guard called the hide hook, since the first guard ended after its hooks were
    // gone.
    QCOMPARE(hooks.hides, 1);
}

QTEST_MAIN(TestKitMainWindow)
#include "tst_kit_mainwindow.moc"
