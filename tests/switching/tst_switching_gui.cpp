#include "mcentermainwindow.h"
#include "minputlistwidget.h"
#include "minputtreelist.h"
#include "publicclass.h"
#include "screenwidget.h"
#include "switchingfixture.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

// Real windows under Xvfb: an operator's drag from the input list onto an
// output screen, carried out by the window system.
class TstSwitchingGui : public QObject
{
    Q_OBJECT
private slots:
    void realDragSwitchesInput();
};

void TstSwitchingGui::realDragSwitchesInput()
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        QSKIP("xdotool is not installed");
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
    TestProgramFolder folder;
    VortanHelper::bIsAdmin = true;
    VortanHelper::lLoginID = 1;
    VortanHelper::Device_Type = 8;
    VortanHelper::strInCardTypeList = "aa";
    VortanHelper::strOutCardTypeList = "aa";
    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    options.model = 8;
    QVERIFY(sim.start(options));
    QVERIFY(connectLink(sim.port()));
    CenterWindow *center = startCenter();
    QVERIFY(center);
    sim.clearReceived();

    QFile skin(folder.filePath("skin/qss/default.qss"));
    QVERIFY(skin.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
    center->resize(1600, 900);
    center->move(0, 0);
    center->show();
    QVERIFY(QTest::qWaitForWindowExposed(center));
    center->activateWindow();
    QTest::qWait(300);

    MCenterMainWindow *page = MCenterMainWindow::getInstance();
    MInputTreeList *tree = page->inputList()->treeList();
    QTreeWidgetItem *item = tree->itemOfPort(2);
    QVERIFY(item);
    const QPoint from = tree->viewport()->mapToGlobal(tree->visualItemRect(item).center());
    ScreenWidget *screen = page->screens().at(5);
    const QPoint to = screen->mapToGlobal(screen->rect().center());

    QProcess xdotool;
    const QStringList args{"mousemove",
                           QString::number(from.x()),
                           QString::number(from.y()),
                           "sleep",
                           "0.3",
                           "mousedown",
                           "1",
                           "sleep",
                           "0.3",
                           "mousemove",
                           QString::number(from.x() + 15),
                           QString::number(from.y() + 15),
                           "sleep",
                           "0.3",
                           "mousemove",
                           QString::number(to.x() - 10),
                           QString::number(to.y() - 10),
                           "sleep",
                           "0.3",
                           "mousemove",
                           QString::number(to.x()),
                           QString::number(to.y()),
                           "sleep",
                           "0.5",
                           "mouseup",
                           "1"};
    xdotool.start("xdotool", args);
    QVERIFY(xdotool.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(xdotool.state() == QProcess::NotRunning, 10000);
    QCOMPARE(xdotool.exitCode(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(wire(sim), QList<QByteArray>{"3V6."}, 5000);
    int deviceRoute = 0;
    sim.run([&](MatrixSimServer *server) { deviceRoute = server->device()->routeOf(6); });
    QCOMPARE(deviceRoute, 3);
    QCOMPARE(center->routeOf(5), 2);
    QTRY_COMPARE(screen->sourceText(), cardTypeName(1, 0) + "-3");

    delete center;
    CCHelper::getInstance()->disConnectToDevice();
}

QTEST_MAIN(TstSwitchingGui)
#include "tst_switching_gui.moc"
