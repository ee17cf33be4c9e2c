#include "mcentermainwindow.h"
#include "minputlistwidget.h"
#include "minputtreelist.h"
#include "publicclass.h"
#include "screenwidget.h"
#include "switchingfixture.h"

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {
QStringList moveTo(const QPoint &at)
{
    return {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
            QStringLiteral("sleep"), QStringLiteral("0.1")};
}

// Presses on from and drags the port out of the list, towards to.
QStringList dragStart(const QPoint &from, const QPoint &to)
{
    return moveTo(from) + QStringList{"mousedown", "1", "sleep", "0.1"} +
           moveTo(from + QPoint(15, 15)) + moveTo((from + to) / 2);
}

// Carries a running drag onto to and drops it there.
QStringList dragEnd(const QPoint &to)
{
    return moveTo(to - QPoint(10, 10)) + moveTo(to) + QStringList{"mouseup", "1"};
}

// Qt's warnings (and worse) while it lives.
struct WarningLog
{
    static QMutex lock;
    static QStringList lines;
    static QtMessageHandler previous;
    WarningLog()
    {
        lines.clear();
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                if (type != QtDebugMsg && type != QtInfoMsg) {
                    QMutexLocker locker(&lock);
                    lines << text;
                }
                if (previous)
                    previous(type, context, text);
            });
    }
    ~WarningLog() { qInstallMessageHandler(previous); }
    QStringList matching(const QString &part) const
    {
        QMutexLocker locker(&lock);
        return lines.filter(part);
    }
};
QMutex WarningLog::lock;
QStringList WarningLog::lines;
QtMessageHandler WarningLog::previous = nullptr;
} // namespace

// Real windows under Xvfb: an operator's drag from the input list onto an
// output screen, carried out by the window system.
class TstSwitchingGui : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void realDragSwitchesInput_data();
    void realDragSwitchesInput();
    void dragAfterReportDuringDrag_data();
    void dragAfterReportDuringDrag();

private:
    // The administrator's console on a simulated matrix of model HDMI ports,
    // shown with the skin at the top left of the screen, scene 1 saved.
    CenterWindow *showConsole(int model);

    QScopedPointer<TestProgramFolder> m_folder;
    QScopedPointer<SimThread> m_sim;
};

void TstSwitchingGui::init()
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        QSKIP("xdotool is not installed");
    m_folder.reset(new TestProgramFolder);
    m_sim.reset(new SimThread);
}

void TstSwitchingGui::cleanup()
{
    // The console ends (whether the case passed or not) while its program
    // folder is still there.
    delete CenterWindow::existingInstance();
    delete MCenterMainWindow::existingInstance();
    CCHelper::getInstance()->disConnectToDevice();
    m_sim.reset();
    m_folder.reset();
}

CenterWindow *TstSwitchingGui::showConsole(int model)
{
    const TestProgramFolder &folder = *m_folder;
    SimThread &sim = *m_sim;
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
    VortanHelper::bIsAdmin = true;
    logIn(1, "Admin");
    VortanHelper::Device_Type = model;
    VortanHelper::strInCardTypeList = letters(model);
    VortanHelper::strOutCardTypeList = letters(model);
    CenterWindow::setStartupSettleMs(50);
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    options.model = model;
    if (!sim.start(options) || !connectLink(sim.port()))
        return nullptr;
    CenterWindow *center = startCenter();
    CenterWindow::setStartupSettleMs(1000);
    if (!center)
        return nullptr;
    QString reply;
    if (!CCHelper::getInstance()->sendData(QStringLiteral("Save1."), reply, true))
        return nullptr;
    sim.clearReceived();

    QFile skin(folder.filePath("skin/qss/default.qss"));
    if (!skin.open(QIODevice::ReadOnly))
        return nullptr;
    qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
    center->resize(1600, 900);
    center->move(0, 0);
    center->show();
    if (!QTest::qWaitForWindowExposed(center))
        return nullptr;
    center->activateWindow();
    QTest::qWait(300);
    return center;
}

void TstSwitchingGui::realDragSwitchesInput_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("duringReRead");
    QTest::newRow("model 8") << 8 << false;
    // A scene recalled at the matrix's front panel just before: the routing
    // is read again (64 x 40 ms) while the operator drags.
    QTest::newRow("model 64, while the routing is read again") << 64 << true;
}

void TstSwitchingGui::realDragSwitchesInput()
{
    QFETCH(int, model);
    QFETCH(bool, duringReRead);
    CenterWindow *center = showConsole(model);
    QVERIFY(center);
    SimThread &sim = *m_sim;

    MCenterMainWindow *page = MCenterMainWindow::getInstance();
    MInputTreeList *tree = page->inputList()->treeList();
    QTreeWidgetItem *item = tree->itemOfPort(2);
    QVERIFY(item);
    const QPoint from = tree->viewport()->mapToGlobal(tree->visualItemRect(item).center());
    ScreenWidget *screen = page->screens().at(5);
    const QPoint to = screen->mapToGlobal(screen->rect().center());

    // Notes when the drop's command and the routing query reach the matrix,
    // inside the console's waits as well.
    QElapsedTimer clock;
    clock.start();
    qint64 queried = -1, switched = -1;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const QList<QByteArray> commands = wire(sim);
        if (queried < 0 && commands.contains("Status."))
            queried = clock.elapsed();
        if (switched < 0 && commands.contains("3V6."))
            switched = clock.elapsed();
    });
    probe.start(10);
    if (duringReRead)
        sim.run([](MatrixSimServer *s) { s->device()->frontPanelRecall(1); });

    QProcess xdotool;
    const QStringList args = dragStart(from, to) + dragEnd(to);
    xdotool.start("xdotool", args);
    QVERIFY(xdotool.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(xdotool.state() == QProcess::NotRunning && switched >= 0, 10000);
    QCOMPARE(xdotool.exitCode(), 0);
    probe.stop();

    QList<QByteArray> expected{"3V6."};
    if (duringReRead) {
        expected.prepend("Status.");
        // The drop went out while the read still waited.
        QVERIFY(queried >= 0);
        QVERIFY2(switched - queried < model * 40, qPrintable(QString::number(switched - queried)));
    }
    QCOMPARE(wire(sim), expected);
    int deviceRoute = 0;
    sim.run([&](MatrixSimServer *server) { deviceRoute = server->device()->routeOf(6); });
    QCOMPARE(deviceRoute, 3);
    QCOMPARE(center->routeOf(5), 2);
    QTRY_COMPARE(screen->sourceText(), cardTypeName(1, 0) + "-3");
}

void TstSwitchingGui::dragAfterReportDuringDrag_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("report");
    QTest::newRow("model 64, front-panel recall") << 64 << "recall";
    QTest::newRow("model 64, outputs opened at the front panel") << 64 << "open";
}

// The matrix reports a change that makes the console read the routing again
// (a scene recalled, outputs opened) while the operator is dragging. The
// drop lands, and the next drag, made while the routing read still waits for
// its replies, lands as well: the read's wait does not run inside the first
// drag's own event loop.
void TstSwitchingGui::dragAfterReportDuringDrag()
{
    QFETCH(int, model);
    QFETCH(QString, report);
    CenterWindow *center = showConsole(model);
    QVERIFY(center);
    SimThread &sim = *m_sim;
    WarningLog warnings;

    MCenterMainWindow *page = MCenterMainWindow::getInstance();
    MInputTreeList *tree = page->inputList()->treeList();
    auto portAt = [tree](int port) {
        QTreeWidgetItem *item = tree->itemOfPort(port);
        return item ? tree->viewport()->mapToGlobal(tree->visualItemRect(item).center()) : QPoint();
    };
    auto screenAt = [page](int k) {
        ScreenWidget *screen = page->screens().at(k);
        return screen->mapToGlobal(screen->rect().center());
    };
    const QPoint firstFrom = portAt(2), secondFrom = portAt(4);
    QVERIFY(!firstFrom.isNull() && !secondFrom.isNull());
    // A drag refused by Qt is left behind by it; the probe below looks for
    // this case's drag only.
    qDeleteAll(tree->findChildren<QDrag *>());

    // Notes when the commands reach the matrix; once the first drag runs,
    // the matrix reports the change, which makes the console read the
    // routing again. It all happens inside the drag's own event loop.
    QElapsedTimer clock;
    clock.start();
    qint64 reported = -1, queried = -1, firstDropped = -1, secondDropped = -1;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (reported < 0 && tree->findChild<QDrag *>()) {
            reported = clock.elapsed();
            sim.run([report](MatrixSimServer *s) {
                if (report == "recall")
                    s->device()->frontPanelRecall(1);
                else
                    s->device()->reopen();
            });
        }
        const QList<QByteArray> commands = wire(sim);
        if (reported >= 0 && queried < 0 && commands.contains("Status."))
            queried = clock.elapsed();
        if (firstDropped < 0 && commands.contains("3V6."))
            firstDropped = clock.elapsed();
        if (secondDropped < 0 && commands.contains("5V8."))
            secondDropped = clock.elapsed();
    });
    probe.start(10);

    // Input 3 is dragged onto screen 6, the report coming meanwhile; then
    // input 5 onto screen 8.
    QProcess xdotool;
    xdotool.start("xdotool", dragStart(firstFrom, screenAt(5)) + QStringList{"sleep", "0.4"} +
                                 dragEnd(screenAt(5)) + QStringList{"sleep", "0.1"} +
                                 dragStart(secondFrom, screenAt(7)) + dragEnd(screenAt(7)));
    QVERIFY(xdotool.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(xdotool.state() == QProcess::NotRunning, 15000);
    QCOMPARE(xdotool.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(secondDropped >= 0 || clock.elapsed() - queried > model * 40 + 1000,
                             15000);
    probe.stop();
    qInfo("report at %lld ms, routing asked for at %lld ms, drops sent at %lld and %lld ms",
          reported, queried, firstDropped, secondDropped);
    QVERIFY(reported >= 0);
    QVERIFY(queried >= 0);
    QVERIFY2(firstDropped >= 0, "the first drop sent nothing");
    QVERIFY2(secondDropped >= 0, "the second drop sent nothing");
    QVERIFY2(warnings.matching("possibly invalid state").isEmpty(),
             qPrintable(warnings.matching("possibly invalid state").join('\n')));
    // Both drags ended while the routing read still waited for its replies.
    QVERIFY2(secondDropped - queried < model * 40,
             qPrintable(QString::number(secondDropped - queried)));
    QTRY_COMPARE(center->routeOf(7), 4);
    QTRY_COMPARE(page->screens().at(7)->sourceText(), cardTypeName(1, 0) + "-5");
}

QTEST_MAIN(TstSwitchingGui)
#include "tst_switching_gui.moc"
