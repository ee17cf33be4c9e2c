// Shows the input or output settings page against an in-process matrix-sim,
// for looking at them: cards-demo in|out <port index>
#include "cardsfixture.h"
#include "cchelper.h"
#include "centerwindow.h"
#include "fnavgationbar.h"
#include "helpers.h"
#include "minputcardsetting.h"
#include "minputlistwidget.h"
#include "minputtreelist.h"
#include "moutputcardsetting.h"
#include "simthread.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QtTest>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // "out" picks the output page, anything else the input page; the port defaults to 0, and toInt
    // gives 0 for text that is not a number.
    const bool output = argc > 1 && QString(argv[1]) == QLatin1String("out");
    const int port = argc > 2 ? QString(argv[2]).toInt() : 0;
    // Every ping answers true.
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
    TestProgramFolder folder;
    // The demo runs as an administrator with login Id 1, and the simulator gets the same model and
    // card type strings the program uses.
    VortanHelper::bIsAdmin = true;
    VortanHelper::lLoginID = 1;
    VortanHelper::Device_Type = 16;
    VortanHelper::strInCardTypeList = QStringLiteral("ac1t");
    VortanHelper::strOutCardTypeList = QStringLiteral("aetv");
    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    options.model = 16;
    options.inCards = VortanHelper::strInCardTypeList;
    options.outCards = VortanHelper::strOutCardTypeList;
    if (!sim.start(options))
        return 1;
    CCHelper::getInstance()->connectToDevice(0, QStringLiteral("127.0.0.1"), sim.port(), QString());
    // Waits at most 5 seconds for the connection, in 20 ms steps that keep processing events;
    // after that the demo goes on unconnected.
    QDeadlineTimer deadline(5000);
    while (!CCHelper::getInstance()->isConnected() && !deadline.hasExpired())
        QTest::qWait(20);
    QFile skin(folder.filePath("skin/qss/default.qss"));
    // Without the style sheet file the default style stays.
    if (skin.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(skin.readAll()));
    CenterWindow *center = CenterWindow::getInstance();
    // This wait has no deadline.
    while (!center->startupDone())
        QTest::qWait(10);
    center->resize(1600, 900);
    center->move(0, 0);
    center->show();
    // Navigation button 2 opens the output page and button 1 the input page.
    center->getNavgationBar()->clickButton(output ? 2 : 1);
    MInputTreeList *tree = output ? MOutputCardSetting::getInstance()->outputList()->treeList()
                                  : MInputCardSetting::getInstance()->inputList()->treeList();
    // A port with no tree item leaves the current item as it was.
    if (QTreeWidgetItem *item = tree->itemOfPort(port))
        tree->setCurrentItem(item);
    return app.exec();
}
