/*
 * A GUI test suite that builds the real main window in a scratch program folder, shows it, and
 * checks its behaviour. It covers window geometry kept in the main settings file, arrow-key page
 * changes on the navigation bar, and the close and logout questions. It also covers how input
 * behaves while the link waits on a simulated matrix. The helpers in the anonymous namespace drive
 * xdotool, answer message boxes through an interceptor, and read settings back. init and cleanup
 * give each test a fresh folder and a deleted window singleton, so settings written by one test
 * never reach the next.
 */
#include "cchelper.h"
#include "centerwindow.h"
#include "fcheckabelbutton.h"
#include "fnavgationbar.h"
#include "ftitlebar.h"
#include "helpers.h"
#include "kitmessagebox.h"
#include "mainwindow.h"
#include "cwaitmaskwidget.h"
#include "mcentermainwindow.h"
#include "minputlistwidget.h"
#include "minputtreelist.h"
#include "modalwait.h"
#include "msencelistwidget.h"
#include "settingmenu.h"
#include "settingskeys.h"
#include "simthread.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"
#include "waitguard.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {
// Runs xdotool with args (real input through the window system) and waits
// for it; returns its exit code, -1 when it did not run.
int xdotool(const QStringList &args)
{
    // Polling with QTest::qWait rather than blocking keeps the event loop running, so the window
    // handles the clicks and keys xdotool sends while the tool is still running.
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    if (!tool.waitForStarted())
        return -1;
    // The 15 s limit covers the longest sleep sequences the tests build. If it runs out, the
    // result is -1 even though the tool may still be running.
    QDeadlineTimer deadline(15000);
    while (tool.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    return tool.state() == QProcess::NotRunning ? tool.exitCode() : -1;
}

QStringList clickAt(const QWidget *widget)
{
    // Uses global coordinates because xdotool moves the real pointer on the screen, not in widget
    // space.
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
            QStringLiteral("click"), QStringLiteral("1")};
}

// Answers every box with a fixed reply and counts them.
struct Answer {
    // The value every intercepted box returns. The tests use 0 to decline and 1 to accept.
    int reply;
    // The text of each box that was asked, in order, so a test can check both which questions came
    // and how many.
    QStringList texts;
    // Kept so the destructor can restore it. Nested Answer objects therefore unwind like a stack,
    // as in closeDeclinedThenConfirmed, where the inner one is gone before the outer one is
    // installed.
    VortanHelper::MessageBoxInterceptor previous;
    explicit Answer(int r)
        : reply(r)
    {
        // The lambda captures this, so the object must outlive every box shown while it is
        // installed. The tests keep it on the stack for the whole exchange.
        previous = VortanHelper::setMessageBoxInterceptor(
            [this](const VortanHelper::MessageBoxRequest &req) {
                texts << req.text;
                return reply;
            });
    }
    ~Answer() { VortanHelper::setMessageBoxInterceptor(previous); }
};

QVariant mainSetting(const char *key)
{
    // Opens the file afresh on each call, so values the window wrote while being deleted are read
    // from disk and not from a stale QSettings object.
    return QSettings(SettingsKeys::Main::File, QSettings::IniFormat).value(key);
}
} // namespace

class TstMainWindowGui : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstStartIsCentredAndFullScreen();
    void geometryStoredWithMinimum();
    void windowFitsTheScreen_data();
    void windowFitsTheScreen();
    void arrowKeysThroughFocus_data();
    void arrowKeysThroughFocus();
    void pageChangesKeepTheWindowSize();
    void closeDeclinedThenConfirmed();
    void logoutEndsLoopWith773();
    void keysWaitOutASceneRecall();
    void routingReReadUnderTheOperator();

private:
    // Replaces the scratch folder, starts sim, and connects the link to it. Returns false when the
    // simulator does not start or the link is not connected within 5 s.
    bool connectToSimulatedMatrix(SimThread &sim, int model);

    // Owned by the test. It is created in init, deleted in cleanup, and may be replaced in
    // connectToSimulatedMatrix.
    TestProgramFolder *m_folder = nullptr;
};

void TstMainWindowGui::init()
{
    // A fresh folder for each test, so no settings file is left over and the window sees a first
    // start unless a test writes settings first.
    m_folder = new TestProgramFolder(false);
    QDir().mkpath(m_folder->filePath("data"));
    VortanHelper::bIsAdmin = true;
    VortanHelper::Device_Type = 8;
    // 1920 x 1080 is the screen size that geometryStoredWithMinimum uses to work out where the
    // window is centred.
    VortanHelper::screenWidth = 1920;
    VortanHelper::screenHeight = 1080;
}

void TstMainWindowGui::cleanup()
{
    // A test that failed midway can leave the window alive. Skipping the exit confirmation keeps
    // its deletion from stopping on a question box.
    if (MainWindow *w = MainWindow::existingInstance()) {
        w->setSkipExitConfirm(true);
        delete w;
    }
    QVERIFY(!MainWindow::existingInstance());
    QVERIFY(!CenterWindow::existingInstance());
    // Deleting the window must also clear the ready flag and the centre window singleton, or the
    // next test's getInstance would reuse stale state.
    QVERIFY(!g_mainWindowReady);
    // Deleted only after the window, whose deletion writes its geometry into this folder's
    // settings file.
    delete m_folder;
}

void TstMainWindowGui::firstStartIsCentredAndFullScreen()
{
    MainWindow *w = MainWindow::getInstance();
    // getInstance alone marks the window ready and turns automatic reconnecting on, before the
    // window is ever shown.
    QVERIFY(g_mainWindowReady);
    QVERIFY(CCHelper::getInstance()->autoReconnect());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // FullScreen defaults to true: the window covers the screen.
    QTRY_COMPARE(w->geometry(), w->screen()->geometry());
    delete w;
    // Deleting the window writes its state. On a first start it stores full screen as true and no
    // last width at all.
    QCOMPARE(mainSetting(SettingsKeys::Main::FullScreen).toBool(), true);
    QVERIFY(!mainSetting(SettingsKeys::Main::LastWidth).isValid());
}

void TstMainWindowGui::geometryStoredWithMinimum()
{
    {
        // The inner scope destroys the QSettings object, so the values are on disk before the
        // window reads them.
        QSettings s(SettingsKeys::Main::File, QSettings::IniFormat);
        s.setValue(SettingsKeys::Main::FullScreen, false);
        s.setValue(SettingsKeys::Main::LastWidth, 1300);
        s.setValue(SettingsKeys::Main::LastHeight, 800);
    }
    MainWindow *w = MainWindow::getInstance();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->size(), QSize(1300, 800));
    // Centred on the 1920 x 1080 set in init: ((1920 - 1300) / 2, (1080 - 800) / 2) = (310, 140).
    QCOMPARE(w->pos(), QPoint((1920 - 1300) / 2, (1080 - 800) / 2));
    // Lowers the window's own minimum so the resize below really yields 800 x 600. The stored size
    // is then checked separately from the live one.
    w->setMinimumSize(100, 100);
    w->resize(800, 600);
    QTRY_COMPARE(w->size(), QSize(800, 600));
    delete w;
    // The window was 800 x 600, yet the stored size is 960 x 720. The stored values are kept at no
    // less than that, independent of the window's live minimum.
    QCOMPARE(mainSetting(SettingsKeys::Main::LastWidth).toInt(), 960);
    QCOMPARE(mainSetting(SettingsKeys::Main::LastHeight).toInt(), 720);
    QCOMPARE(mainSetting(SettingsKeys::Main::FullScreen).toBool(), false);
}

void TstMainWindowGui::windowFitsTheScreen_data()
{
    // Also run on a 1280 x 720 screen and at QT_SCALE_FACTOR=2 (see the
    // suite's CMakeLists): the stored geometry meets the screen as it is now.
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<QRect>("geometry");
    // The geometry column is unused when stored is false, hence the empty rect.
    QTest::newRow("first start, full screen") << false << true << QRect();
    QTest::newRow("stored on a monitor that is gone") << true << false
                                                      << QRect(4200, 1600, 1366, 768);
    QTest::newRow("stored above and left of every screen")
        << true << false << QRect(-2500, -1400, 1300, 760);
    QTest::newRow("stored larger than the screen") << true << false
                                                   << QRect(-40, -40, 2600, 1500);
    QTest::newRow("stored full screen, larger than the screen")
        << true << true << QRect(0, 0, 2600, 1500);
}

void TstMainWindowGui::windowFitsTheScreen()
{
    QFETCH(bool, stored);
    QFETCH(bool, fullScreen);
    QFETCH(QRect, geometry);
    QScreen *primary = QGuiApplication::primaryScreen();
    const QRect available = primary->availableGeometry();
    // As the start-up takes them.
    VortanHelper::screenWidth = available.width();
    VortanHelper::screenHeight = available.height();
    if (stored) {
        QSettings s(SettingsKeys::Main::File, QSettings::IniFormat);
        s.setValue(SettingsKeys::Main::FullScreen, fullScreen);
        s.setValue(SettingsKeys::Main::LastLeft, geometry.x());
        s.setValue(SettingsKeys::Main::LastTop, geometry.y());
        s.setValue(SettingsKeys::Main::LastWidth, geometry.width());
        s.setValue(SettingsKeys::Main::LastHeight, geometry.height());
    }
    MainWindow *w = MainWindow::getInstance();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // A full-screen window may cover the whole screen. Otherwise it must stay inside the area that
    // excludes panels.
    const QRect area = fullScreen ? primary->geometry() : available;
    if (fullScreen)
        QTRY_VERIFY(w->isFullScreen());
    // frameGeometry includes the window decorations. The message gives the actual position and
    // size against the area when the check fails.
    QTRY_VERIFY2(area.contains(w->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                .arg(w->x())
                                .arg(w->y())
                                .arg(w->width())
                                .arg(w->height())
                                .arg(area.width())
                                .arg(area.height())));
    QCOMPARE(w->screen(), primary);
    // The title bar's buttons and the scene list are on the screen.
    QWidget *close = w->getTitleBar()->getCloseButton();
    QVERIFY(close->isVisible());
    // The whole close button must be on screen, so a window placed from stale settings can still
    // be closed.
    QVERIFY(area.contains(QRect(close->mapToGlobal(QPoint(0, 0)), close->size())));
    MSenceListWidget *scenes = MCenterMainWindow::getInstance()->senceList();
    const QRect scenesOnScreen(scenes->mapToGlobal(QPoint(0, 0)), scenes->size());
    QVERIFY(scenes->isVisible());
    // Only overlap is needed for the scene list, because the list may extend past the visible part
    // of a smaller screen.
    QVERIFY(area.intersects(scenesOnScreen));
    QVERIFY(w->rect().intersects(QRect(scenes->mapTo(w, QPoint(0, 0)), scenes->size())));
    // The operator can still make it smaller than the console's usual
    // 1280 x 720 where the screen is smaller.
    QVERIFY(w->minimumWidth() <= available.width());
    QVERIFY(w->minimumHeight() <= available.height());
}

void TstMainWindowGui::arrowKeysThroughFocus_data()
{
    // Each value is matched by string in arrowKeysThroughFocus to decide which widget to create or
    // find.
    QTest::addColumn<QString>("focus"); // the widget that has the keyboard focus
    // True where Left and Right change the page, false where the focused widget keeps the arrow
    // keys for itself.
    QTest::addColumn<bool>("changesPage");
    QTest::newRow("window itself") << "window" << true;
    QTest::newRow("button on the Switch page") << "page button" << true;
    QTest::newRow("push button") << "push button" << true;
    QTest::newRow("check box") << "check box" << true;
    QTest::newRow("line edit") << "line edit" << false;
    QTest::newRow("text edit") << "text edit" << false;
    QTest::newRow("editable combo box") << "editable combo" << false;
    QTest::newRow("combo box") << "combo" << false;
    QTest::newRow("spin box") << "spin box" << false;
    QTest::newRow("list") << "list" << false;
    QTest::newRow("tree") << "tree" << false;
}

void TstMainWindowGui::arrowKeysThroughFocus()
{
    // The keys come in through the window as the window system delivers
    // them: to whatever widget has the focus.
    QFETCH(QString, focus);
    QFETCH(bool, changesPage);
    MainWindow *w = MainWindow::getInstance();
    w->show();
    CenterWindow *center = CenterWindow::getInstance();
    // The start-up sequence's busy mask takes the keys while it shows.
    QTRY_VERIFY_WITH_TIMEOUT(center->startupDone(), 20000);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    FNavgationBar *bar = center->getNavgationBar();
    // Seven pages is what the wrap-around checks below rely on: Left from page 0 goes to page 6.
    QCOMPARE(bar->count(), 7);
    bar->clickButton(0);

    QWidget *target = nullptr;
    if (focus == "page button") {
        // Picks the first focusable button on the Switch page that usesArrowKeys does not claim,
        // so the keys should still change the page.
        for (QPushButton *b : MCenterMainWindow::getInstance()->findChildren<QPushButton *>()) {
            if (b->isVisible() && b->isEnabled() && b->focusPolicy() != Qt::NoFocus &&
                !MainWindow::usesArrowKeys(b)) {
                target = b;
                break;
            }
        }
        QVERIFY(target);
    } else if (focus != "window") {
        if (focus == "push button") {
            // Created as children of the centre window so the key events pass through the same
            // window, and deleted at the end of the test.
            target = new QPushButton("x", center);
        } else if (focus == "check box") {
            target = new QCheckBox("x", center);
        } else if (focus == "line edit") {
            target = new QLineEdit("some text", center);
        } else if (focus == "text edit") {
            target = new QTextEdit("some text", center);
        } else if (focus == "editable combo" || focus == "combo") {
            auto *combo = new QComboBox(center);
            combo->addItems({"a", "b", "c"});
            combo->setEditable(focus == "editable combo");
            target = combo;
        } else if (focus == "spin box") {
            target = new QSpinBox(center);
        } else if (focus == "list") {
            auto *list = new QListWidget(center);
            list->addItems({"a", "b"});
            list->setViewMode(QListView::IconMode);
            target = list;
        } else if (focus == "tree") {
            auto *tree = new QTreeWidget(center);
            auto *item = new QTreeWidgetItem(tree, {"a"});
            new QTreeWidgetItem(item, {"b"});
            target = tree;
        }
        // Placed in the top-left corner and raised above the page's own widgets so the widget can
        // really take the focus.
        target->setGeometry(10, 60, 200, 80);
        target->show();
        target->raise();
    }
    if (target) {
        target->setFocusPolicy(Qt::StrongFocus);
        target->setFocus(Qt::TabFocusReason);
        // A combo box or spin box may hand the focus to an inner child, such as its line edit, so
        // a focused descendant also counts.
        QTRY_VERIFY(target->hasFocus() || target->isAncestorOf(QApplication::focusWidget()));
    } else {
        // In the window row nothing holds the focus, so the keys reach the window itself.
        if (QWidget *f = QApplication::focusWidget())
            f->clearFocus();
        QTRY_VERIFY(!QApplication::focusWidget() || QApplication::focusWidget() == w);
    }

    QWindow *window = w->windowHandle();
    QTest::keyClick(window, Qt::Key_Left);
    // With a page-changing focus the indices go 0, Left to 6, Right to 0, Right to 1. Otherwise
    // all stay at 0.
    QCOMPARE(bar->currentIndex(), changesPage ? 6 : 0);
    QTest::keyClick(window, Qt::Key_Right);
    QCOMPARE(bar->currentIndex(), 0);
    QTest::keyClick(window, Qt::Key_Right);
    QCOMPARE(bar->currentIndex(), changesPage ? 1 : 0);
    // With a modifier the keys are not page keys.
    QTest::keyClick(window, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(bar->currentIndex(), changesPage ? 1 : 0);
    // The page button belongs to the page and must not be deleted. Only widgets this test created
    // are removed.
    if (target && focus != "page button")
        delete target;
}

void TstMainWindowGui::pageChangesKeepTheWindowSize()
{
    MainWindow *w = MainWindow::getInstance();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_COMPARE(w->geometry(), w->screen()->geometry());
    FNavgationBar *bar = CenterWindow::getInstance()->getNavgationBar();
    for (int i = 0; i < 6; ++i) {
        bar->clickButton(i % bar->count());
        QCoreApplication::processEvents();
    }
    QTest::qWait(200);
    QCOMPARE(w->size(), w->screen()->geometry().size());
    // Folding and unfolding the Switch page's panels relayouts the same way.
    MCenterMainWindow *page = MCenterMainWindow::getInstance();
    for (int mode : {1, 2, 4, 1, 2, 4}) {
        page->onSignalModeChanged(mode);
        QCoreApplication::processEvents();
    }
    QTest::qWait(200);
    QCOMPARE(w->size(), w->screen()->geometry().size());
}

void TstMainWindowGui::closeDeclinedThenConfirmed()
{
    MainWindow *w = MainWindow::getInstance();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    {
        Answer no(0);
        w->close();
        QCOMPARE(no.texts, QStringList({"您确定要退出吗？"}));
        QVERIFY(w->isVisible());
    }
    Answer yes(1);
    QSignalSpy closed(w, &MainWindow::Closed);
    QElapsedTimer clock;
    clock.start();
    emit w->Close(); // the title bar's close button
    QTRY_VERIFY_WITH_TIMEOUT(!MainWindow::existingInstance(), 5000);
    QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(yes.texts.size(), 1); // one question only, the fade's close does not ask
    QCOMPARE(closed.count(), 1);
}

void TstMainWindowGui::logoutEndsLoopWith773()
{
    MainWindow *w = MainWindow::getInstance();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    Answer yes(1);
    QTimer::singleShot(0, [w] {
        w->settingMenu()->action(QStringLiteral("注销"))->trigger();
    });
    const int code = QCoreApplication::exec();
    QCOMPARE(code, 773);
    QCOMPARE(yes.texts, QStringList({"您确定要注销吗？"}));
    QVERIFY(!MainWindow::existingInstance());
    QSettings s(SettingsKeys::Client::File, QSettings::IniFormat);
    QCOMPARE(s.value(SettingsKeys::Client::AutoLogin).toString(), QString("false"));
}

// A program folder with the shipped command templates, the main window
// placed at 1400 x 900, the operator logged in, and the link connected to a
// simulated matrix of model ports whose cards are all HDMI.
bool TstMainWindowGui::connectToSimulatedMatrix(SimThread &sim, int model)
{
    // The folder from init is replaced, because this one must carry the command templates.
    delete m_folder;
    m_folder = new TestProgramFolder; // the shipped command templates
    // Every ping succeeds, so the window treats the address as reachable. The two tests that call
    // this reset the function at their end.
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
    VortanHelper::lLoginID = 1;
    // One character per four ports, so model 8 gives two characters and model 16 gives four.
    VortanHelper::strInCardTypeList = QString(model / 4, QLatin1Char('a'));
    VortanHelper::strOutCardTypeList = QString(model / 4, QLatin1Char('a'));
    {
        QSettings s(SettingsKeys::Main::File, QSettings::IniFormat);
        s.setValue(SettingsKeys::Main::FullScreen, false);
        s.setValue(SettingsKeys::Main::LastWidth, 1400);
        s.setValue(SettingsKeys::Main::LastHeight, 900);
        // Position (0, 0) with the 1400 x 900 size above keeps the window off full screen, so
        // xdotool can reach its widgets at known places.
        s.setValue(SettingsKeys::Main::LastLeft, 0);
        s.setValue(SettingsKeys::Main::LastTop, 0);
    }
    MatrixOptions options;
    options.dataDir = m_folder->filePath("data");
    options.model = model;
    if (!sim.start(options))
        return false;
    CCHelper *link = CCHelper::getInstance();
    // Turned off so a dropped link fails the test instead of reconnecting behind it.
    link->setAutoReconnect(false);
    link->connectToDevice(0, QStringLiteral("127.0.0.1"), sim.port(), QString());
    QDeadlineTimer deadline(5000);
    // qWait keeps the event loop running so the link can finish connecting. The deadline allows 5
    // s.
    while (!link->isConnected() && !deadline.hasExpired())
        QTest::qWait(10);
    return link->isConnected();
}

void TstMainWindowGui::keysWaitOutASceneRecall()
{
    // On the Switch page the operator chooses scene 1 and recalls it; the
    // matrix answers late, and Right is pressed twice meanwhile. The page
    // stays: keys pressed during a wait never act, then or later.
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed");
    SimThread sim;
    QVERIFY(connectToSimulatedMatrix(sim, 8));
    CCHelper *link = CCHelper::getInstance();

    MainWindow *w = MainWindow::getInstance();
    w->show();
    CenterWindow *center = CenterWindow::getInstance();
    QTRY_VERIFY_WITH_TIMEOUT(center->startupDone(), 20000);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    FNavgationBar *bar = center->getNavgationBar();
    bar->clickButton(0);
    MSenceListWidget *scenes = MCenterMainWindow::getInstance()->senceList();
    QTRY_VERIFY(scenes->callButton()->isVisible());
    // Gives the page time to finish laying out before xdotool reads widget positions from it.
    QTest::qWait(300);

    QString reply;
    // Sent before the delay plan is set, so this save is answered at once.
    QVERIFY(link->sendData(QStringLiteral("Save0."), reply, true)); // scene 1 holds a routing

    SimFailurePlan late;
    late.mode = SimFailure::Delay;
    late.key = QStringLiteral("SceneCall");
    late.count = 1;
    late.delayMs = 2000;
    sim.setFailure(late);
    // Cleared here so the check on the recall command below only sees what this click sequence
    // caused.
    sim.clearReceived();
    // Accepts the result box. Its text shows that the recall completed.
    Answer ok(1);
    // The keys come 0.6 s and 0.9 s into the 2 s wait.
    QStringList args = clickAt(scenes->sceneButton(0));
    args << QStringLiteral("sleep") << QStringLiteral("0.3") << clickAt(scenes->callButton())
         << QStringLiteral("sleep") << QStringLiteral("0.6") << QStringLiteral("key")
         << QStringLiteral("Right") << QStringLiteral("sleep") << QStringLiteral("0.3")
         << QStringLiteral("key") << QStringLiteral("Right");
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(xdotool(args), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ok.texts, QStringList{QStringLiteral("调用场景成功！")}, 10000);
    // At least 2000 ms shows the recall really waited out the simulated delay, so both Right keys
    // came during the wait.
    QVERIFY2(clock.elapsed() >= 2000, qPrintable(QString::number(clock.elapsed())));
    // Gives any key held back during the wait a chance to act before the page is checked.
    QTest::qWait(500);
    QCOMPARE(bar->currentIndex(), 0);
    QVERIFY(sim.received().contains("Recall0."));

    // Outside a wait the same key does change the page.
    QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("Right")}), 0);
    QTRY_COMPARE(bar->currentIndex(), 1);

    // Each test that used the simulator ends by deleting the window without a question, then
    // disconnecting and resetting the ping function.
    w->setSkipExitConfirm(true);
    delete w;
    link->disConnectToDevice();
    VortanHelper::setPingFunction({});
}

void TstMainWindowGui::routingReReadUnderTheOperator()
{
    // The start-up reads the routing under the busy mask, which holds the
    // operator's input. After that, a recall made at the matrix's front panel
    // has the routing read again, without the mask: a click on 切换所有 made
    // through the window system while that read waits sends its command.
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed");
    // Set to match the 16-port model before the window reads it on start-up.
    VortanHelper::Device_Type = 16;
    SimThread sim;
    QVERIFY(connectToSimulatedMatrix(sim, 16));
    CCHelper *link = CCHelper::getInstance();

    // Counts the routing reads by the number of Status commands the simulator has received,
    // whitespace trimmed.
    auto queries = [&sim] {
        int n = 0;
        for (const QByteArray &raw : sim.received())
            n += raw.trimmed() == "Status.";
        return n;
    };
    auto maskUp = [] {
        const CWaitMaskWidget *mask = CWaitMaskWidget::existingInstance();
        return mask && mask->isActive();
    };
    // Ticks every 10 ms, inside the waits as well: notes what the console
    // shows while each routing read waits.
    QElapsedTimer clock;
    clock.start();
    int seenQueries = 0;
    QList<bool> maskDuringRead, modalDuringRead;
    qint64 secondReadAt = -1, switchedAt = -1;
    QTimer probe;
    // Each time the count rises, records whether the busy mask and the modal wait were up at that
    // moment. The time of the second read and of the first switch-all command is kept for the
    // timing check.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const int n = queries();
        if (n > seenQueries) {
            seenQueries = n;
            maskDuringRead << maskUp();
            modalDuringRead << VortanHelper::ModalWait::isActive();
            if (n == 2)
                secondReadAt = clock.elapsed();
        }
        if (switchedAt < 0 && sim.received().contains("2All."))
            switchedAt = clock.elapsed();
    });
    probe.start(10);

    MainWindow *w = MainWindow::getInstance();
    w->show();
    CenterWindow *center = CenterWindow::getInstance();
    QTRY_VERIFY_WITH_TIMEOUT(center->startupDone(), 20000);
    // Start-up made exactly one routing read, with both the mask and the modal wait up.
    QCOMPARE(maskDuringRead, QList<bool>{true});
    QCOMPARE(modalDuringRead, QList<bool>{true});
    QVERIFY(!maskUp());
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    FNavgationBar *bar = center->getNavgationBar();
    bar->clickButton(0);
    MCenterMainWindow *page = MCenterMainWindow::getInstance();
    QTRY_VERIFY(page->switchAllButton()->isVisible());
    QTest::qWait(300);
    // The operator picks input 2.
    MInputTreeList *tree = page->inputList()->treeList();
    // Port index 1 is input 2 in the list, which is why the current index below becomes 1.
    QTreeWidgetItem *item = tree->itemOfPort(1);
    QVERIFY(item);
    const QPoint onItem = tree->viewport()->mapToGlobal(tree->visualItemRect(item).center());
    QCOMPARE(xdotool({QStringLiteral("mousemove"), QString::number(onItem.x()),
                      QString::number(onItem.y()), QStringLiteral("click"), QStringLiteral("1")}),
             0);
    QTRY_COMPARE(page->inputList()->currentIndex(), 1);

    QString reply;
    QVERIFY(link->sendData(QStringLiteral("Save1."), reply, true)); // scene 1 holds a routing
    // Scene 1 recalled at the front panel; the operator clicks 切换所有 0.1 s
    // later.
    QProcess tool;
    QStringList args{QStringLiteral("sleep"), QStringLiteral("0.1")};
    args << clickAt(page->switchAllButton());
    // Runs on the simulator's thread. It starts the second routing read that the click must not
    // wait out.
    sim.run([](MatrixSimServer *s) { s->device()->frontPanelRecall(1); });
    tool.start(QStringLiteral("xdotool"), args);
    QVERIFY(tool.waitForStarted());
    // Waits for both the tool to end and the switch command to arrive. Either one alone could
    // leave the timing unchecked.
    QTRY_VERIFY_WITH_TIMEOUT(tool.state() == QProcess::NotRunning && switchedAt >= 0, 10000);
    QCOMPARE(tool.exitCode(), 0);
    probe.stop();
    // The second read ran with neither the mask nor the modal wait up, unlike the start-up read.
    QCOMPARE(maskDuringRead, (QList<bool>{true, false}));
    QCOMPARE(modalDuringRead, (QList<bool>{true, false}));
    // The command left while the read still waited (16 x 40 ms).
    QVERIFY(secondReadAt >= 0);
    // The switch command must arrive within 16 x 40 = 640 ms of the second read starting, that is,
    // while the read is still waiting.
    QVERIFY2(switchedAt - secondReadAt < 16 * 40,
             qPrintable(QString::number(switchedAt - secondReadAt)));

    w->setSkipExitConfirm(true);
    delete w;
    link->disConnectToDevice();
    VortanHelper::setPingFunction({});
}

QTEST_MAIN(TstMainWindowGui)
#include "tst_mainwindow_gui.moc"
