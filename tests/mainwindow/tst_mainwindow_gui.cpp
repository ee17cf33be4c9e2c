#include "cchelper.h"
#include "centerwindow.h"
#include "fnavgationbar.h"
#include "kitmessagebox.h"
#include "mainwindow.h"
#include "mcentermainwindow.h"
#include "settingmenu.h"
#include "settingskeys.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"
#include "waitguard.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

namespace {
// Answers every box with a fixed reply and counts them.
struct Answer {
    int reply;
    QStringList texts;
    VortanHelper::MessageBoxInterceptor previous;
    explicit Answer(int r)
        : reply(r)
    {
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
    void arrowKeysThroughFocus_data();
    void arrowKeysThroughFocus();
    void pageChangesKeepTheWindowSize();
    void closeDeclinedThenConfirmed();
    void logoutEndsLoopWith773();

private:
    TestProgramFolder *m_folder = nullptr;
};

void TstMainWindowGui::init()
{
    m_folder = new TestProgramFolder(false);
    QDir().mkpath(m_folder->filePath("data"));
    VortanHelper::bIsAdmin = true;
    VortanHelper::Device_Type = 8;
    VortanHelper::screenWidth = 1920;
    VortanHelper::screenHeight = 1080;
}

void TstMainWindowGui::cleanup()
{
    if (MainWindow *w = MainWindow::existingInstance()) {
        w->setSkipExitConfirm(true);
        delete w;
    }
    QVERIFY(!MainWindow::existingInstance());
    QVERIFY(!CenterWindow::existingInstance());
    QVERIFY(!g_mainWindowReady);
    delete m_folder;
}

void TstMainWindowGui::firstStartIsCentredAndFullScreen()
{
    MainWindow *w = MainWindow::getInstance();
    QVERIFY(g_mainWindowReady);
    QVERIFY(CCHelper::getInstance()->autoReconnect());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // FullScreen defaults to true: the window covers the screen.
    QTRY_COMPARE(w->geometry(), w->screen()->geometry());
    delete w;
    QCOMPARE(mainSetting(SettingsKeys::Main::FullScreen).toBool(), true);
    QVERIFY(!mainSetting(SettingsKeys::Main::LastWidth).isValid());
}

void TstMainWindowGui::geometryStoredWithMinimum()
{
    {
        QSettings s(SettingsKeys::Main::File, QSettings::IniFormat);
        s.setValue(SettingsKeys::Main::FullScreen, false);
        s.setValue(SettingsKeys::Main::LastWidth, 1300);
        s.setValue(SettingsKeys::Main::LastHeight, 800);
    }
    MainWindow *w = MainWindow::getInstance();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->size(), QSize(1300, 800));
    QCOMPARE(w->pos(), QPoint((1920 - 1300) / 2, (1080 - 800) / 2));
    w->setMinimumSize(100, 100);
    w->resize(800, 600);
    QTRY_COMPARE(w->size(), QSize(800, 600));
    delete w;
    QCOMPARE(mainSetting(SettingsKeys::Main::LastWidth).toInt(), 960);
    QCOMPARE(mainSetting(SettingsKeys::Main::LastHeight).toInt(), 720);
    QCOMPARE(mainSetting(SettingsKeys::Main::FullScreen).toBool(), false);
}

void TstMainWindowGui::arrowKeysThroughFocus_data()
{
    QTest::addColumn<QString>("focus"); // the widget that has the keyboard focus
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
    QCOMPARE(bar->count(), 7);
    bar->clickButton(0);

    QWidget *target = nullptr;
    if (focus == "page button") {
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
        target->setGeometry(10, 60, 200, 80);
        target->show();
        target->raise();
    }
    if (target) {
        target->setFocusPolicy(Qt::StrongFocus);
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus() || target->isAncestorOf(QApplication::focusWidget()));
    } else {
        if (QWidget *f = QApplication::focusWidget())
            f->clearFocus();
        QTRY_VERIFY(!QApplication::focusWidget() || QApplication::focusWidget() == w);
    }

    QWindow *window = w->windowHandle();
    QTest::keyClick(window, Qt::Key_Left);
    QCOMPARE(bar->currentIndex(), changesPage ? 6 : 0);
    QTest::keyClick(window, Qt::Key_Right);
    QCOMPARE(bar->currentIndex(), 0);
    QTest::keyClick(window, Qt::Key_Right);
    QCOMPARE(bar->currentIndex(), changesPage ? 1 : 0);
    // With a modifier the keys are not page keys.
    QTest::keyClick(window, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(bar->currentIndex(), changesPage ? 1 : 0);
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

QTEST_MAIN(TstMainWindowGui)
#include "tst_mainwindow_gui.moc"
