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
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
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
    void arrowKeysWrapAround();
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

void TstMainWindowGui::arrowKeysWrapAround()
{
    MainWindow *w = MainWindow::getInstance();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    FNavgationBar *bar = CenterWindow::getInstance()->getNavgationBar();
    QCOMPARE(bar->count(), 7);
    bar->clickButton(0);
    QTest::keyClick(w, Qt::Key_Left);
    QCOMPARE(bar->currentIndex(), 6);
    QTest::keyClick(w, Qt::Key_Right);
    QCOMPARE(bar->currentIndex(), 0);
    QTest::keyClick(w, Qt::Key_Right);
    QCOMPARE(bar->currentIndex(), 1);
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
