// Behaviour that needs a real X server: full-screen geometry and the keyboard
// focus of message boxes and input dialogs.
#include "cmeetingmessageboxdialog.h"
#include "finputdialog.h"
#include "fmainwindow.h"
#include "fmessageboxdialog.h"
#include "ftitlebar.h"
#include "kitmessagebox.h"
#include "modaldriver.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QLineEdit>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

class TestKitGui : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fullScreenCoversTheScreen();
    void messageBoxesTakeKeyboardFocus_data();
    void messageBoxesTakeKeyboardFocus();
    void inputDialogTyping();

private:
    TestProgramFolder *m_folder = nullptr;
};

void TestKitGui::initTestCase()
{
    m_folder = new TestProgramFolder;
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    VortanHelper::screenWidth = desktop.width();
    VortanHelper::screenHeight = desktop.height();
}

void TestKitGui::fullScreenCoversTheScreen()
{
    QVERIFY(m_folder->writeFile(QStringLiteral("data/MainConfig.dat"),
                                "[MainWindow]\nsize=@Size(900 600)\npos=@Point(120 80)\n"));
    FMainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(w.geometry(), QRect(120, 80, 900, 600));
    QTest::keyClick(&w, Qt::Key_F11);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTRY_COMPARE(w.geometry(), screen);
    QVERIFY(w.isFullScreen());
    QTest::keyClick(&w, Qt::Key_F11);
    QTRY_COMPARE(w.geometry(), QRect(120, 80, 900, 600));
    QVERIFY(!w.isFullScreen());
    // Double click on the title does the same.
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    QTRY_COMPARE(w.geometry(), screen);
}

void TestKitGui::messageBoxesTakeKeyboardFocus_data()
{
    QTest::addColumn<bool>("meeting");
    QTest::newRow("console box") << true;
    QTest::newRow("kit box") << false;
}

void TestKitGui::messageBoxesTakeKeyboardFocus()
{
    QFETCH(bool, meeting);
    bool active = false;
    bool onTop = false;
    onNextModal([&](QDialog *dialog) {
        // The box window itself receives the keys: Enter triggers OK.
        QTRY_VERIFY(QGuiApplication::focusWindow() == dialog->windowHandle());
        active = dialog->isActiveWindow();
        onTop = dialog->windowFlags() & Qt::WindowStaysOnTopHint;
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, Qt::Key_Return);
    });
    const int result = meeting ? VortanHelper::showMeetingMessage(QString(), QStringLiteral("?"), 1)
                               : showKitMessage(QString(), QStringLiteral("?"), 1);
    QVERIFY(active);
    QVERIFY(onTop);
    QCOMPARE(result, 1);
}

void TestKitGui::inputDialogTyping()
{
    FInputDialog dialog;
    onNextModal([&](QDialog *) {
        QTRY_VERIFY(QGuiApplication::focusWindow() == dialog.windowHandle());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.lineEdit()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" cam 1 "));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(dialog.getText(), QStringLiteral("cam 1"));
}

QTEST_MAIN(TestKitGui)
#include "tst_kit_gui.moc"
