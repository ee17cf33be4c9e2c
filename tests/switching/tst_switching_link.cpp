/*
 * Drives the console's switching views (port grid, Switch page screens and lists, scene panel,
 * password form) against a matrix simulator on a local link, and checks the commands the matrix
 * receives and what each view then shows. init gives every case a new program folder and user
 * store; cases set the VortanHelper globals the windows build from, then call startSim and
 * startCenter. cleanup deletes the windows, drops the link, restores the static pauses, wait limit
 * and ping function, and removes the simulator and folder last. Console route indexes are 0-based,
 * while command text and the device's routeOf are 1-based.
 */
#include "fcheckabelbutton.h"
#include "mainwindow.h"
#include "matrixswitchleftwidget.h"
#include "matrixswitchpage.h"
#include "matrixswitchrightwidget.h"
#include "mcentermainwindow.h"
#include "minputlistwidget.h"
#include "minputtreelist.h"
#include "msencelistwidget.h"
#include "passwordtransform.h"
#include "portdrag.h"
#include "publicclass.h"
#include "screenwidget.h"
#include "settingskeys.h"
#include "switchingfixture.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>

namespace {
// Builds the comma list used in commands, e.g. joined(1, 3) gives "1,2,3" and joined(33, 40) gives
// "33,34,35,36,37,38,39,40"; first greater than last gives an empty array.
QByteArray joined(int first, int last)
{
    QStringList n;
    for (int i = first; i <= last; ++i)
        n << QString::number(i);
    return n.join(',').toLatin1();
}

// Delivers a drop of the 0-based port index straight to the screen, with no window-system drag;
// the payload comes from PortDrag::createMimeData.
void dropPort(ScreenWidget *screen, int index)
{
    // The scoped pointer owns the mime data and deletes it once the event has returned; the event
    // only borrows it.
    QScopedPointer<QMimeData> data(PortDrag::createMimeData(index));
    QDropEvent drop(QPointF(5, 5), Qt::LinkAction, data.data(), Qt::LeftButton, Qt::NoModifier);
    // QWidget::event is protected, so the call goes through the public QObject::event, which still
    // dispatches virtually to the screen's own override.
    static_cast<QObject *>(screen)->event(&drop);
}
} // namespace

// Its private slots run as QtTest cases in declaration order, each between init and cleanup; both
// pointers are replaced per case, so no folder or simulator outlives one.
class TstSwitchingLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void panelChunks_data();
    void panelChunks();
    void failedChunkRestoresRoutes();
    void refusedCommandsShowTheMatrixRoutes_data();
    void refusedCommandsShowTheMatrixRoutes();
    void closeSelectedShowsRemainingMarks();
    void disabledInputThroughLeftList();
    void portPageSwitchesOnlyWhatIsTicked();
    void selectAllTakesRealOutputs_data();
    void selectAllTakesRealOutputs();
    void portMenu_data();
    void portMenu();
    void rightsFixtures_data();
    void rightsFixtures();
    void passwordChange_data();
    void passwordChange();
    void userNameAfterFileReplaced();
    void rightsFollowTheLoggedInRecord_data();
    void rightsFollowTheLoggedInRecord();
    void switchPagePaging_data();
    void switchPagePaging();
    void screenGestures();
    void everyViewRecordsOnceWritten_data();
    void everyViewRecordsOnceWritten();
    void noInputSendsNothing();
    void scenes_data();
    void scenes();
    void sceneRename();

private:
    QScopedPointer<TestProgramFolder> m_folder;
    QScopedPointer<SimThread> m_sim;
    // Replaces the simulator with a new one for the model, card lists and reply encoding given
    // (empty values are passed on as they are) and connects the shared link; false when the
    // simulator does not start or the link is not up within the fixture's 5 s deadline.
    bool startSim(int model, const QString &in = QString(), const QString &out = QString(),
                  const QByteArray &replyEncoding = QByteArray());
};

// Runs once before all cases: pins the default pause that cleanup restores, and makes every
// reachability check succeed until a case replaces the function.
void TstSwitchingLink::initTestCase()
{
    // The panel pauses 2000 ms after every command; the cases shorten it.
    QCOMPARE(MatrixSwitchRightWidget::chunkPauseMs(), 2000);
    // The simulator has answered the routing-status query within its own
    // wait: the central window's further second at start-up (checked by the
    // central window's suite) only makes every case a second longer.
    CenterWindow::setStartupSettleMs(50);
    // cleanup installs the same function again, so a case that makes pings fail does not reach the
    // next case.
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
}

void TstSwitchingLink::init()
{
    // A new folder per case, so a user list, card configuration or settings file written by one
    // case is gone in the next.
    m_folder.reset(new TestProgramFolder);
    // The next getInstance makes a new store, which reads the user file of this case's folder.
    CUserManage::deleteInstance();
    VortanHelper::bIsAdmin = true;
    logIn(1, "Admin");
    // Model 8 with one card letter per four ports: letters(8) is "aa", which these lines spell
    // out.
    VortanHelper::Device_Type = 8;
    VortanHelper::strInCardTypeList = "aa";
    VortanHelper::strOutCardTypeList = "aa";
}

void TstSwitchingLink::cleanup()
{
    // existingInstance leaves a window no case made uncreated; setSkipExitConfirm goes before the
    // delete so ending the main window does not stop on its exit confirmation.
    if (MainWindow *main = MainWindow::existingInstance()) {
        main->setSkipExitConfirm(true);
        delete main;
    }
    // The windows go before the link, the simulator and the folder, so none outlives what it reads
    // from or talks to.
    delete CenterWindow::existingInstance();
    // A non-administrator's central window does not host the Switch page,
    // but the reply parser may have made it.
    delete MCenterMainWindow::existingInstance();
    delete MatrixSwitchPage::existingInstance();
    CCHelper::getInstance()->disConnectToDevice();
    // Restores the statics cases change: pings succeed again, the pause returns to the 2000 ms
    // initTestCase checked, and the reply wait limit goes back to 0.
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
    MatrixSwitchRightWidget::setChunkPauseMs(2000);
    CCHelper::setReplyWaitLimitMs(0);
    // The simulator goes after the link is dropped, and the user store before the folder it was
    // made in.
    m_sim.reset();
    CUserManage::deleteInstance();
    m_folder.reset();
}

bool TstSwitchingLink::startSim(int model, const QString &in, const QString &out,
                                const QByteArray &replyEncoding)
{
    // Any earlier simulator is destroyed here first; one runs at a time.
    m_sim.reset(new SimThread);
    MatrixOptions options;
    options.dataDir = m_folder->filePath("data");
    options.model = model;
    options.inCards = in;
    options.outCards = out;
    options.replyEncoding = replyEncoding;
    if (!m_sim->start(options))
        return false;
    return connectLink(m_sim->port());
}

// A command carries at most 32 outputs, so 33 ticked outputs split into "3V1..32." and "3V33.",
// and 40 into 1-32 and 33-40.
void TstSwitchingLink::panelChunks_data()
{
    QTest::addColumn<int>("count");  // outputs 1..count selected
    QTest::addColumn<int>("denied"); // output index without right, -1 none
    QTest::addColumn<QList<QByteArray>>("commands");

    QTest::newRow("1") << 1 << -1 << QList<QByteArray>{"3V1."};
    QTest::newRow("32") << 32 << -1 << QList<QByteArray>{"3V" + joined(1, 32) + "."};
    QTest::newRow("33") << 33 << -1 << QList<QByteArray>{"3V" + joined(1, 32) + ".", "3V33."};
    QTest::newRow("40") << 40 << -1
                        << QList<QByteArray>{"3V" + joined(1, 32) + ".",
                                             "3V" + joined(33, 40) + "."};
    // Output index 5 is denied, so output number 6 drops out of the one command.
    QTest::newRow("one without right") << 8 << 5 << QList<QByteArray>{"3V1,2,3,4,5,7,8."};
}

void TstSwitchingLink::panelChunks()
{
    QFETCH(int, count);
    QFETCH(int, denied);
    QFETCH(QList<QByteArray>, commands);

    // Model 64 gives 16 card letters a side and 64 usable outputs, enough for two 32-output
    // commands.
    VortanHelper::Device_Type = 64;
    VortanHelper::strInCardTypeList = letters(64);
    VortanHelper::strOutCardTypeList = letters(64);
    VortanHelper::bIsAdmin = false;
    // Every output is granted but the denied one, which addOperator also stores as an explicit
    // false right.
    QList<int> outs;
    for (int i = 0; i < 64; ++i)
        if (i != denied)
            outs << i;
    logIn(addOperator("op", {0, 1, 2}, outs, denied >= 0 ? QList<int>{denied} : QList<int>{}),
          "op");
    // The operator is logged in before startSim and startCenter so the grid is built from this
    // user's rights.
    QVERIFY(startSim(64));
    CenterWindow *center = startCenter();
    QVERIFY(center);
    // The start-up traffic is cleared so wire() holds only what the OK button sends.
    m_sim->clearReceived();

    MatrixSwitchRightWidget *right = MatrixSwitchPage::getInstance()->rightWidget();
    // An operator's grid hides the close-all button; rightsFixtures checks it shows only for an
    // administrator.
    QVERIFY(!right->buttonCloseAll()->isVisibleTo(right));
    right->inputButton(2)->click(); // marks the outputs input 3 shows now
    right->on_pushButtonUnchecked_clicked();
    // Outputs 0 to count-1 are ticked directly on their buttons.
    for (int o = 0; o < count; ++o)
        right->outputButton(o)->setChecked(true); // a denied one stays unusable

    // What the route map says at the moment each command reaches the matrix.
    QList<QList<int>> routesAtWrite;
    // Context object of the connection: it lives in the test thread, and, declared after
    // routesAtWrite, it is destroyed first, which cuts the connection before the captured locals
    // go.
    QObject receiver;
    // The connection is made inside run, which hands over the server; Qt::QueuedConnection posts
    // each commandReceived to the test thread, so the snapshot is taken in its event loop, which
    // turns while the panel pauses.
    m_sim->run([&](MatrixSimServer *server) {
        connect(
            server, &MatrixSimServer::commandReceived, &receiver,
            [&] {
                QList<int> r;
                for (int o = 0; o < count; ++o)
                    r << center->routeOf(o);
                routesAtWrite << r;
            },
            Qt::QueuedConnection);
    });

    // Returning 1 for every box keeps a box from blocking the send, and an empty record proves
    // none came.
    KitBoxRecorder boxes;
    // Long enough to tell one pause from two, short enough for the suite.
    const int pause = 600;
    // With 600 ms per pause one command takes about 600 ms and two about 1200 ms, so the bounds
    // below tell them apart.
    MatrixSwitchRightWidget::setChunkPauseMs(pause);
    QElapsedTimer clock;
    clock.start();
    // The slot is called directly and returns only after every command and its pause, so elapsed
    // covers the whole send.
    right->on_pushButtonOk_clicked();
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(wire(*m_sim), commands);
    QVERIFY(boxes.boxes.isEmpty());
    // Every command is followed by its pause, the last one included.
    QVERIFY2(elapsed >= commands.size() * pause - 50, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < commands.size() * pause + 550, qPrintable(QString::number(elapsed)));

    // One snapshot per command shows the route map was read once at each write.
    QCOMPARE(routesAtWrite.size(), commands.size());
    for (int k = 0; k < routesAtWrite.size(); ++k) {
        for (int o = 0; o < count; ++o) {
            // After command k (counted from 0), outputs below (k+1)*32 show input index 2; with 40
            // outputs the first snapshot has 0-31 on 2 and 32-39 on their own index, the second
            // has all on 2.
            const bool sentByNow = o != denied && o < (k + 1) * 32;
            if (sentByNow)
                QCOMPARE(routesAtWrite.at(k).at(o), 2);
            else
                QCOMPARE(routesAtWrite.at(k).at(o), o); // the matrix's own route
        }
    }
}

// 40 ticked outputs on model 64 make two commands; the ping before the second one fails, so only
// the first is written.
void TstSwitchingLink::failedChunkRestoresRoutes()
{
    VortanHelper::Device_Type = 64;
    VortanHelper::strInCardTypeList = letters(64);
    VortanHelper::strOutCardTypeList = letters(64);
    QVERIFY(startSim(64));
    CenterWindow *center = startCenter();
    QVERIFY(center);
    // Before any switch the matrix routes each output from the input of the same index, e.g. 35
    // from 35.
    QCOMPARE(center->routeOf(35), 35);
    m_sim->clearReceived();
    // A short pause keeps the case quick; the failure comes from the reachability check, not from
    // timing.
    MatrixSwitchRightWidget::setChunkPauseMs(50);

    MatrixSwitchRightWidget *right = MatrixSwitchPage::getInstance()->rightWidget();
    right->inputButton(2)->click();
    right->on_pushButtonUnchecked_clicked();
    for (int o = 0; o < 40; ++o)
        right->outputButton(o)->setChecked(true);
    // The device stops answering the reachability check after the first command.
    int pings = 0;
    // pings counts calls: the first returns true, every later one false; cleanup replaces this
    // function, which captures a local by reference.
    VortanHelper::setPingFunction([&](const QString &, int) { return ++pings <= 1; });
    KitBoxRecorder boxes;
    MessageBoxRecorder linkBoxes;
    right->on_pushButtonOk_clicked();
    // Only the first 32-output chunk reached the matrix.
    QCOMPARE(wire(*m_sim), QList<QByteArray>{"3V" + joined(1, 32) + "."});
    // Exactly one box for the whole action, not one per chunk.
    QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("切换失败！")});
    // The chunk that was sent keeps input index 2 on its 32 outputs; outputs 32-39, never sent,
    // still show the matrix's own routes.
    for (int o = 0; o < 32; ++o)
        QCOMPARE(center->routeOf(o), 2);
    for (int o = 32; o < 40; ++o)
        QCOMPARE(center->routeOf(o), o);
}

// Each row gives the gesture, the template key the simulator refuses and how often, what the
// gesture sends, one touched output with the input the matrix keeps on it, and the single status
// text expected.
void TstSwitchingLink::refusedCommandsShowTheMatrixRoutes_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("key");                // the template key the matrix refuses
    QTest::addColumn<int>("refusals");               // how many of those it refuses
    QTest::addColumn<QList<QByteArray>>("commands"); // what the gesture sends
    QTest::addColumn<int>("output");                 // index of an output it touched
    QTest::addColumn<int>("route");                  // the input index the matrix routes there
    QTest::addColumn<QString>("message");

    QTest::newRow("screen click, switch refused")
        << 16 << "click"
        << "SwitchIO" << 1 << QList<QByteArray>{"2V1."} << 0 << 0
        << QString::fromUtf8("设备拒绝了命令: 2V1.");
    // The matrix routes input 12 to output 6; closing it is refused.
    QTest::newRow("screen double click, close refused")
        << 16 << "double click"
        << "CloseOut" << 1 << QList<QByteArray>{"Close6."} << 5 << 11
        << QString::fromUtf8("设备拒绝了命令: Close6.");
    // Both commands of one action refused: told once, read once.
    const QByteArray first = "3V" + joined(1, 32) + ".", second = "3V33,34,35,36,37,38,39,40.";
    // Both 32-output chunks refused: the status text has one prefix and lists the two commands
    // separated by a space.
    QTest::newRow("port page, both chunks refused")
        << 64 << "port page"
        << "SwitchIO" << 2 << QList<QByteArray>{first, second} << 7 << 7
        << QString::fromUtf8("设备拒绝了命令: %1 %2")
               .arg(QString::fromLatin1(first), QString::fromLatin1(second));
}

// The matrix refuses what the operator asked for: the console had already
// shown the new routes, and now reads the routing again so that every view
// shows what the matrix does, and says so once on the status bar.
void TstSwitchingLink::refusedCommandsShowTheMatrixRoutes()
{
    QFETCH(int, model);
    QFETCH(QString, gesture);
    QFETCH(QString, key);
    QFETCH(int, refusals);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(int, output);
    QFETCH(int, route);
    QFETCH(QString, message);

    VortanHelper::Device_Type = model;
    VortanHelper::strInCardTypeList = letters(model);
    VortanHelper::strOutCardTypeList = letters(model);
    QVERIFY(startSim(model));
    MainWindow *main = MainWindow::getInstance();
    CCHelper::getInstance()->setAutoReconnect(false);
    CenterWindow *center = startCenter();
    QVERIFY(center);
    // Input 12 onto output 6 at the front panel; the QTRY waits until the console holds it as
    // input index 11 on output index 5 before failures are armed.
    m_sim->run([](MatrixSimServer *s) { s->device()->frontPanelSwitch(12, {6}); });
    QTRY_COMPARE(center->routeOf(5), 11);
    MatrixSwitchRightWidget::setChunkPauseMs(50);
    // The simulator refuses commands of the row's key, as many as refusals, e.g. both SwitchIO
    // commands of the port page row.
    SimFailurePlan plan;
    plan.mode = SimFailure::Refuse;
    plan.key = key;
    plan.count = refusals;
    m_sim->setFailure(plan);
    // Cleared after the plan is set, so wire() holds only the gesture's commands and the read that
    // follows.
    m_sim->clearReceived();
    // Attached before the gesture so every status bar change it causes is kept.
    QSignalSpy shown(main->getStatusBar(), &QStatusBar::messageChanged);
    // The count before the gesture, so exactly one more read can be checked afterwards.
    const int reads = center->statusQueryCount();

    MCenterMainWindow *page = MCenterMainWindow::getInstance();
    // The Switch page has 16 screens per page; output indexes 0, 5 and 7 are the screens of those
    // indexes on the first page.
    ScreenWidget *screen = page->screens().at(output % 16);
    if (gesture == "click") {
        MInputTreeList *tree = page->inputList()->treeList();
        // Makes input 2 current by clicking its item, so that the screen click sends "2V1." for
        // screen 0.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(tree->itemOfPort(1)).center());
        QCOMPARE(page->inputList()->currentIndex(), 1);
        QTest::mouseClick(screen, Qt::LeftButton);
    } else if (gesture == "double click") {
        QTest::mouseDClick(screen, Qt::LeftButton);
    } else {
        MatrixSwitchRightWidget *right = MatrixSwitchPage::getInstance()->rightWidget();
        right->inputButton(2)->click();
        right->on_pushButtonUnchecked_clicked();
        for (int o = 0; o < 40; ++o)
            right->outputButton(o)->setChecked(true);
        // The port page is driven through its real OK button, with 40 outputs making the row's two
        // chunks.
        QTest::mouseClick(right->findChild<QPushButton *>("pushButtonOk"), Qt::LeftButton);
    }

    // The gesture's commands come first, then a single routing read set off by the refusal.
    QTRY_COMPARE(wire(*m_sim), commands + QList<QByteArray>{"Status."});
    // The route returns to what the matrix keeps, e.g. 11 on output index 5, shown 1-based as
    // "-12" on the screen.
    QTRY_COMPARE(center->routeOf(output), route);
    QTRY_COMPARE(screen->sourceText(), cardTypeName(1, 0) + QString("-%1").arg(route + 1));
    // Nothing more comes of it: one read, one message.
    QTest::qWait(MatrixSession::statusWaitMs() + 300);
    QCOMPARE(wire(*m_sim), commands + QList<QByteArray>{"Status."});
    // One read for the action, even when both chunks were refused.
    QCOMPARE(center->statusQueryCount(), reads + 1);
    QStringList refusalMessages;
    // Only texts containing the refusal word count; other status messages are left out.
    for (const QList<QVariant> &args : qAsConst(shown)) {
        if (args.value(0).toString().contains(QString::fromUtf8("拒绝")))
            refusalMessages << args.value(0).toString();
    }
    QCOMPARE(refusalMessages, QStringList{message});
}

void TstSwitchingLink::closeSelectedShowsRemainingMarks()
{
    QVERIFY(startSim(8));
    CenterWindow *center = startCenter();
    QVERIFY(center);
    MatrixSwitchRightWidget::setChunkPauseMs(50);
    m_sim->clearReceived();
    // setRoute changes only the console's route map, never the simulator; with its own output 1,
    // input index 1 now has outputs 1, 4 and 6.
    center->setRoute(4, 1);
    center->setRoute(6, 1);
    MatrixSwitchRightWidget *right = MatrixSwitchPage::getInstance()->rightWidget();
    // Clicking input 2 marks the outputs the route map gives it.
    right->inputButton(1)->click();
    QCOMPARE(right->selectedOutputs(), QList<int>({1, 4, 6}));
    // Unticking 4 and ticking 0 leaves {0, 1, 6}, sent 1-based as "Close1,2,7.".
    right->outputButton(4)->setChecked(false);
    right->outputButton(0)->setChecked(true);
    right->on_pushButtonClose_clicked();
    QCOMPARE(wire(*m_sim), QList<QByteArray>{"Close1,2,7."});
    QVERIFY(center->routeOf(6) < 0); // -1, or -2 once the device reported it
    // The marks show what the route map still gives to input 2.
    QTRY_COMPARE(right->selectedOutputs(), center->outputsOfInput(1));
    QCOMPARE(right->selectedOutputs(), QList<int>{4});
}

namespace {
// Clicks a port item of a list, as the operator does: the item becomes
// current, then the list reports the click.
void clickPort(MInputTreeList *tree, int port)
{
    // A failing QVERIFY here returns from this helper only; the failure is logged and the calling
    // case carries on.
    QTreeWidgetItem *item = tree->itemOfPort(port);
    QVERIFY(item);
    tree->setCurrentItem(item);
    // Qt signals are public, so the test emits the list's click itself, after making the item
    // current as a real click would.
    emit tree->itemClicked(item, 0);
}
} // namespace

// The operator may use input indexes 0-1 and output indexes 0-2.
void TstSwitchingLink::disabledInputThroughLeftList()
{
    VortanHelper::bIsAdmin = false;
    logIn(addOperator("op", {0, 1}, {0, 1, 2}), "op");
    QVERIFY(startSim(8));
    CenterWindow *center = startCenter();
    QVERIFY(center);
    m_sim->clearReceived();
    MatrixSwitchPage *page = MatrixSwitchPage::getInstance();
    MatrixSwitchRightWidget *right = page->rightWidget();
    MInputTreeList *inputs = page->leftWidget()->inputList()->treeList();
    QVERIFY(!right->inputButton(5)->isEnabled());
    // The left list follows the click even on a port without right; only the grid refuses it.
    clickPort(inputs, 5);
    QCOMPARE(inputs->currentPortIndex(), 5);
    QCOMPARE(right->inputGroup()->checkedId(), -1); // no right on input 6
    clickPort(inputs, 1);
    QCOMPARE(right->inputGroup()->checkedId(), 1);
    // Beyond the model the list has no port, and the grid ignores it.
    right->getInputSelectCardIndexChanged(9);
    QCOMPARE(right->inputGroup()->checkedId(), 1);

    right->outputButton(2)->setChecked(true);
    right->outputButton(3)->setChecked(true); // no right: not sent
    MatrixSwitchRightWidget::setChunkPauseMs(50);
    right->on_pushButtonOk_clicked();
    // Input 2 to output 3 only; output index 3 was ticked but dropped.
    QCOMPARE(wire(*m_sim), QList<QByteArray>{"2V3."});
}

void TstSwitchingLink::portPageSwitchesOnlyWhatIsTicked()
{
    VortanHelper::Device_Type = 16;
    VortanHelper::strInCardTypeList = letters(16);
    VortanHelper::strOutCardTypeList = letters(16);
    QVERIFY(startSim(16));
    CenterWindow *center = startCenter();
    QVERIFY(center);
    m_sim->clearReceived();
    MatrixSwitchPage *page = MatrixSwitchPage::getInstance();
    MatrixSwitchRightWidget *right = page->rightWidget();
    MInputTreeList *inputs = page->leftWidget()->inputList()->treeList();
    MInputTreeList *outputs = page->leftWidget()->outputList()->treeList();

    // Both lists made their first port current while they filled; the grid
    // has nothing ticked.
    QCOMPARE(inputs->currentPortIndex(), 0);
    QCOMPARE(outputs->currentPortIndex(), 0);
    QCOMPARE(right->inputGroup()->checkedId(), -1);
    QVERIFY(right->selectedOutputs().isEmpty());
    page->initConfig(true); // choosing the page again ticks nothing either
    QVERIFY(right->selectedOutputs().isEmpty());

    clickPort(inputs, 2); // HDMI-3
    QCOMPARE(right->inputGroup()->checkedId(), 2);
    for (int o = 8; o < 12; ++o)
        right->outputButton(o)->setChecked(true);
    MatrixSwitchRightWidget::setChunkPauseMs(50);
    right->on_pushButtonOk_clicked();
    // Output indexes 8 to 11 go out 1-based as 9 to 12, in one command well under the 32-output
    // limit.
    QCOMPARE(wire(*m_sim), QList<QByteArray>{"3V9,10,11,12."});
    QCOMPARE(center->routeOf(0), 0); // output 1 untouched
}

// Every output of the model on input 1; 160 outputs need five 32-output commands.
void TstSwitchingLink::selectAllTakesRealOutputs_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::newRow("16") << 16 << QList<QByteArray>{"1V" + joined(1, 16) + "."};
    QTest::newRow("160") << 160
                         << QList<QByteArray>{"1V" + joined(1, 32) + ".", "1V" + joined(33, 64) + ".",
                                              "1V" + joined(65, 96) + ".",
                                              "1V" + joined(97, 128) + ".",
                                              "1V" + joined(129, 160) + "."};
}

void TstSwitchingLink::selectAllTakesRealOutputs()
{
    QFETCH(int, model);
    QFETCH(QList<QByteArray>, commands);
    VortanHelper::Device_Type = model;
    VortanHelper::strInCardTypeList = letters(model);
    VortanHelper::strOutCardTypeList = letters(model);
    QVERIFY(startSim(model));
    CenterWindow *center = startCenter();
    QVERIFY(center);
    m_sim->clearReceived();
    MatrixSwitchRightWidget *right = MatrixSwitchPage::getInstance()->rightWidget();
    // PortCount buttons exist whatever the model; on both sides those from index model up are
    // disabled.
    for (int i = 0; i < MatrixSwitchRightWidget::PortCount; ++i) {
        QCOMPARE(right->inputButton(i)->isEnabled(), i < model);
        QCOMPARE(right->outputButton(i)->isEnabled(), i < model);
    }
    right->inputButton(0)->click();
    // Select all takes exactly the model's outputs, e.g. 16 for model 16, not every built button.
    right->on_pushButtonCheckedAll_clicked();
    QCOMPARE(right->selectedOutputs().size(), model);
    MatrixSwitchRightWidget::setChunkPauseMs(50);
    KitBoxRecorder boxes;
    right->on_pushButtonOk_clicked();
    QCOMPARE(wire(*m_sim), commands);
    QVERIFY(boxes.boxes.isEmpty());
    // Only real outputs were recorded, and the matrix switched them all.
    QList<int> all;
    for (int o = 0; o < model; ++o)
        all << o;
    QTRY_COMPARE(center->outputsOfInput(0), all);
    // Console indexes are 0-based, so index model lies past the last output and has no route.
    QCOMPARE(center->routeOf(model), -1);
    int deviceRoute = 0;
    // The device's routeOf takes a 1-based output and gives a 1-based input, so routeOf(model) is
    // the last real output, now on input 1.
    m_sim->run([&](MatrixSimServer *server) { deviceRoute = server->device()->routeOf(model); });
    QCOMPARE(deviceRoute, 1);
}

// Rows give the login, which list, the 0-based port, the entries expected, the entry triggered,
// the command and dialog expected, and a stored input denial for the administrator.
void TstSwitchingLink::portMenu_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("outputList");
    QTest::addColumn<int>("port");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("trigger");        // entry to run, empty none
    QTest::addColumn<QByteArray>("command");     // what reaches the matrix
    QTest::addColumn<QString>("dialog");         // "read"/"write" and port, empty none
    QTest::addColumn<int>("deniedInput");        // an administrator's stored denial, -1 none

    const QStringList inputEntries{QString::fromUtf8("EDID写入"), QString::fromUtf8("端口备份"),
                                   QString::fromUtf8("关闭备份")};
    const QStringList outputEntries{QString::fromUtf8("EDID读取")};
    // Backup carries the 1-based port: port index 1 gives "Backup2.".
    QTest::newRow("operator, input with right")
        << false << false << 1 << inputEntries << QString::fromUtf8("端口备份")
        << QByteArray("Backup2.") << QString() << -1;
    QTest::newRow("operator, input without right")
        << false << false << 5 << QStringList() << QString() << QByteArray() << QString() << -1;
    // Turning backup off carries no port number.
    QTest::newRow("operator, turn off backup")
        << false << false << 0 << inputEntries << QString::fromUtf8("关闭备份")
        << QByteArray("BackupOff.") << QString() << -1;
    // The output list offers only the read entry; for port index 5 the handler gets port 6.
    QTest::newRow("operator, output list")
        << false << true << 5 << outputEntries << QString::fromUtf8("EDID读取") << QByteArray()
        << "read 6" << -1;
    // Port index 5 lies in the second input card, which "af" makes an IP input card; the write
    // handler gets port 6.
    QTest::newRow("administrator, IP input")
        << true << false << 5 << inputEntries << QString::fromUtf8("EDID写入") << QByteArray()
        << "write 6" << -1;
    // Nothing is triggered on this output list: no command and no dialog.
    QTest::newRow("administrator, output list")
        << true << true << 1 << outputEntries << QString() << QByteArray() << QString() << -1;
    // The port page disables a port an administrator's record denies; its
    // list's menu offers nothing on it either.
    QTest::newRow("administrator, input with a stored denial")
        << true << false << 2 << QStringList() << QString() << QByteArray() << QString() << 2;
    QTest::newRow("administrator with a stored denial, other input")
        << true << false << 1 << inputEntries << QString::fromUtf8("端口备份")
        << QByteArray("Backup2.") << QString() << 2;
}

void TstSwitchingLink::portMenu()
{
    QFETCH(bool, admin);
    QFETCH(bool, outputList);
    QFETCH(int, port);
    QFETCH(QStringList, entries);
    QFETCH(QString, trigger);
    QFETCH(QByteArray, command);
    QFETCH(QString, dialog);
    QFETCH(int, deniedInput);

    VortanHelper::bIsAdmin = admin;
    VortanHelper::strInCardTypeList = "af"; // inputs 5-8: an IP input card
    // The operator has input and output indexes 0-1 only.
    if (!admin)
        logIn(addOperator("op", {0, 1}, {0, 1}), "op");
    if (deniedInput >= 0) {
        // The shipped administrator, with the right of one input set false.
        User_Info record = CUserManage::getInstance()->getUserByName(QStringLiteral("Admin"));
        // The Admin record exists in the new folder's user file, with a non-negative Id and group
        // 0.
        QVERIFY(record.Id >= 0);
        QCOMPARE(record.Group, 0);
        record.InputRights.insert(deniedInput, false);
        // edit stores the changed record; the login then takes its Id and name so the denial
        // applies to this session.
        QVERIFY(CUserManage::getInstance()->edit(record, true));
        logIn(record.Id, record.userName());
    }
    // The simulator gets the console's input card list "af" and plain output cards.
    QVERIFY(startSim(8, "af", "aa"));
    CenterWindow *center = startCenter();
    QVERIFY(center);
    // In place of the EDID dialogs (installed by the EDID page at start-up).
    QString opened;
    // Each handler records "write" or "read", the port number and the item text, so the check
    // below compares with dialog plus the item's text.
    ScreenWidget::setEdidWriteHandler([&opened](QWidget *, int p, const QString &text) {
        opened = QStringLiteral("write %1 %2").arg(p).arg(text);
    });
    MInputTreeList::setEdidReadHandler([&opened](QWidget *, int p, const QString &text) {
        opened = QStringLiteral("read %1 %2").arg(p).arg(text);
    });
    m_sim->clearReceived();
    if (deniedInput >= 0)
        QVERIFY(
            !MatrixSwitchPage::getInstance()->rightWidget()->inputButton(deniedInput)->isEnabled());
    MatrixSwitchLeftWidget *left = MatrixSwitchPage::getInstance()->leftWidget();
    MInputTreeList *tree = (outputList ? left->outputList() : left->inputList())->treeList();
    QTreeWidgetItem *item = tree->itemOfPort(port);
    QVERIFY(item);
    tree->setCurrentItem(item);
    // An absent menu leaves texts empty, so rows without entries pass whether no menu or an empty
    // one is made.
    QScopedPointer<QMenu> menu(tree->createPortMenu(item));
    QStringList texts;
    if (menu) {
        for (QAction *action : menu->actions())
            texts << action->text();
    }
    QCOMPARE(texts, entries);

    KitBoxRecorder boxes;
    if (!trigger.isEmpty()) {
        for (QAction *action : menu->actions())
            if (action->text() == trigger)
                action->trigger();
    } else if (!outputList) {
        // Reached by name, the backup slots still refuse a port without right.
        QVERIFY(QMetaObject::invokeMethod(tree, "portBackup"));
        QVERIFY(QMetaObject::invokeMethod(tree, "TurnOffBackup"));
        QVERIFY(QMetaObject::invokeMethod(tree, "onEDIDWrite"));
    }
    // The read slot on an input list must open no dialog and send nothing, whoever is logged in.
    if (!outputList)
        QVERIFY(QMetaObject::invokeMethod(tree, "onEDIDRead")); // never on an input list
    // QTRY gives a triggered command time to arrive; an empty expectation is met at once.
    QTRY_COMPARE(wire(*m_sim), command.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{command});
    if (dialog.isEmpty())
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
    else
        QCOMPARE(opened, dialog + QLatin1Char(' ') + item->text(0));
    // Cleared so no later case calls a lambda that captures this case's local opened.
    ScreenWidget::setEdidWriteHandler({});
    MInputTreeList::setEdidReadHandler({});
}

void TstSwitchingLink::rightsFixtures_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("record");
    QTest::addColumn<QList<int>>("inputs");
    QTest::addColumn<QList<int>>("outputs");
    QTest::addColumn<QList<int>>("deniedOutputs");
    QTest::addColumn<int>("enabledInputs");
    QTest::addColumn<int>("enabledOutputs");

    // Indexes 0 to 159, a right on every button the grid builds.
    QList<int> every;
    for (int i = 0; i < 160; ++i)
        every << i;
    // The model has 8 ports a side: no button beyond it is usable.
    QTest::newRow("administrator")
        << true << false << QList<int>{} << QList<int>{} << QList<int>{} << 8 << 8;
    // The record under the login Id denies output 3, so even an administrator ends with 8 minus 1
    // outputs.
    QTest::newRow("administrator with a stored denial")
        << true << true << QList<int>{} << QList<int>{} << QList<int>{3} << 8 << 7;
    QTest::newRow("rights beyond the model")
        << false << true << every << every << QList<int>{} << 8 << 8;
    // Rights on indexes 0-1 and 0 only: 2 inputs and 1 output usable.
    QTest::newRow("short arrays")
        << false << true << QList<int>{0, 1} << QList<int>{0} << QList<int>{} << 2 << 1;
    QTest::newRow("empty rights")
        << false << true << QList<int>{} << QList<int>{} << QList<int>{} << 0 << 0;
    // Login Id 999 names no record in the store: no button is usable.
    QTest::newRow("missing record")
        << false << false << QList<int>{} << QList<int>{} << QList<int>{} << 0 << 0;
}

void TstSwitchingLink::rightsFixtures()
{
    QFETCH(bool, admin);
    QFETCH(bool, record);
    QFETCH(QList<int>, inputs);
    QFETCH(QList<int>, outputs);
    QFETCH(QList<int>, deniedOutputs);
    QFETCH(int, enabledInputs);
    QFETCH(int, enabledOutputs);
    VortanHelper::bIsAdmin = admin;
    logIn(record ? addOperator("op", inputs, outputs, deniedOutputs) : 999, "op");
    // The grid is built alone, without simulator or central window, from the globals and the user
    // store.
    MatrixSwitchRightWidget right;
    int in = 0, out = 0;
    // Counts over all 160 buttons; adding the bool adds 1 per enabled button.
    for (int i = 0; i < 160; ++i) {
        in += right.inputButton(i)->isEnabled();
        out += right.outputButton(i)->isEnabled();
    }
    QCOMPARE(in, enabledInputs);
    QCOMPARE(out, enabledOutputs);
    QCOMPARE(right.buttonCloseAll()->isVisibleTo(&right), admin);
    // "全选" takes only usable outputs.
    QMetaObject::invokeMethod(&right, "on_pushButtonCheckedAll_clicked");
    QCOMPARE(right.selectedOutputs().size(), enabledOutputs);
}

void TstSwitchingLink::passwordChange_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("changed");

    // Two spaces trim to nothing and are refused as empty.
    QTest::newRow("empty") << "secret"
                           << "  " << QString::fromUtf8("密码不能为空！") << false;
    QTest::newRow("wrong old") << "guess"
                               << "fresh1" << QString::fromUtf8("旧密码错误！") << false;
    // A 49-character password is refused as too long.
    QTest::newRow("too long") << "secret" << QString(49, 'x') << QString::fromUtf8("新密码过长！")
                              << false;
    // Characters outside Latin-1 are refused.
    QTest::newRow("outside Latin-1") << "secret" << QString::fromUtf8("密码")
                                     << QString::fromUtf8("新密码含有不支持的字符！") << false;
    QTest::newRow("accepted") << "secret"
                              << "fresh1" << QString::fromUtf8("修改密码成功！") << true;
}

void TstSwitchingLink::passwordChange()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, box);
    QFETCH(bool, changed);
    VortanHelper::bIsAdmin = false;
    // Operator Id 42, password "secret", no port rights.
    logIn(addOperator("op", {}, {}), "op");
    const QString before = CUserManage::getInstance()->getUserById(42).passWord();
    // The session's password is set to the stored value, so the check at the end can see whether
    // it was replaced.
    VortanHelper::strUserPassword = before;

    MatrixSwitchLeftWidget left;
    left.lineEditPasswordOld()->setText(oldPassword);
    left.lineEditPasswordNew()->setText(newPassword);
    KitBoxRecorder boxes;
    left.pushButtonChangePassword()->click();
    // One box per attempt, accepted or refused.
    QCOMPARE(boxes.texts(), QStringList{box});
    QVERIFY(left.lineEditPasswordOld()->text().isEmpty());
    QVERIFY(left.lineEditPasswordNew()->text().isEmpty());

    CUserManage::deleteInstance(); // read the file again
    const QString stored = CUserManage::getInstance()->getUserById(42).passWord();
    // The expected stored form is the trimmed new password transformed with the key of the user
    // name.
    const QString expected =
        VortanHelper::transformPassword(newPassword.trimmed(), VortanHelper::passwordKey("op"));
    // Accepted rows change both the file and the session; refused rows leave both as they were.
    QCOMPARE(stored == expected, changed);
    QCOMPARE(stored == before, !changed);
    QCOMPARE(VortanHelper::strUserPassword, changed ? expected : before);
}

// The user file is replaced by hand while "op" is logged in, and the store
// takes the new file in; choosing the page again never shows the account that
// now holds op's Id as the logged-in user.
void TstSwitchingLink::userNameAfterFileReplaced()
{
    VortanHelper::bIsAdmin = false;
    logIn(addOperator("op", {0}, {0}), "op");
    QVERIFY(startSim(8));
    QVERIFY(startCenter());
    MatrixSwitchPage *page = MatrixSwitchPage::getInstance();
    QLineEdit *name = page->leftWidget()->lineEditUserName();
    QCOMPARE(name->text(), QStringLiteral("op"));

    // A user record as the store's file holds it, with a fixed stored password.
    auto record = [](qint64 id, const QString &userName, int group) {
        return QJsonObject{{"Id", double(id)},
                           {"Group", group},
                           {"UserName", userName},
                           {"PassWord", "B0557E55B0557E55"}};
    };
    // The file now gives Id 42 to Boss, group 0, and no longer has op.
    QVERIFY(m_folder->writeFile(
        CUserManage::configFilePath(),
        QJsonDocument(
            QJsonObject{{"user-list", QJsonArray{record(1, "Admin", 0), record(42, "Boss", 0)}}})
            .toJson()));
    User_Info u1;
    u1.Id = 50;
    QVERIFY(u1.setUserName("u1"));
    // Adding a user makes the store notice its file changed and read it again, which fileWasReread
    // confirms.
    QVERIFY(CUserManage::getInstance()->add(u1));
    QVERIFY(CUserManage::getInstance()->fileWasReread());

    page->initConfig(true); // what choosing the page in the navigation does
    // Id 42 is now Boss's while the session's name is op, so no name is shown.
    QCOMPARE(name->text(), QString());
}

// How a row has the store take in the replaced file: readConfig directly, or a later add that
// finds the file changed.
enum class Reread { AsImport, ByAChange };
// Registers the enum with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(Reread)

void TstSwitchingLink::rightsFollowTheLoggedInRecord_data()
{
    QTest::addColumn<bool>("admin");                 // logged in as Admin (Id 1), else op (Id 42)
    QTest::addColumn<QString>("ownerOfId");          // who holds the login Id in the new file
    QTest::addColumn<Reread>("reread");              // how the store takes the new file in
    QTest::addColumn<bool>("rightsOnPort8");         // the session may use input and output 8
    QTest::addColumn<QList<QByteArray>>("commands"); // what reaches the matrix

    const QList<QByteArray> none;
    // "Backup8." is input 8's backup from the menu, "8V8." input 8 onto output 8, the only output
    // the new record allows.
    const QList<QByteArray> own{"Backup8.", "8V8."};
    // op had ports 1-2; the file now gives op's Id to Boss, who has port 8.
    // Boss's rights are not op's: neither pane offers anything.
    QTest::newRow("Id now another user's, imported")
        << false << "Boss" << Reread::AsImport << false << none;
    QTest::newRow("Id now another user's, found by a change")
        << false << "Boss" << Reread::ByAChange << false << none;
    // Id 1 now belongs to Boss, also an administrator, while the session's name is Admin, so the
    // administrator loses every port too.
    QTest::newRow("administrator's Id now another administrator's")
        << true << "Boss" << Reread::ByAChange << false << none;
    // The same user with new rights: both panes apply them at once.
    QTest::newRow("same user, rights changed") << false << "op" << Reread::AsImport << true << own;
    QTest::newRow("same user, rights changed, found by a change")
        << false << "op" << Reread::ByAChange << true << own;
}

// The user file is replaced while a user is logged in. The port grid and the
// input list's menu both apply the rights of the record under the login Id
// and name as the store now holds it, and no rights when that Id names
// another user.
void TstSwitchingLink::rightsFollowTheLoggedInRecord()
{
    QFETCH(bool, admin);
    QFETCH(QString, ownerOfId);
    QFETCH(Reread, reread);
    QFETCH(bool, rightsOnPort8);
    QFETCH(QList<QByteArray>, commands);
    VortanHelper::bIsAdmin = admin;
    if (admin)
        logIn(1, "Admin");
    else
        logIn(addOperator("op", {0, 1}, {0, 1}), "op");
    QVERIFY(startSim(8));
    QVERIFY(startCenter());
    MatrixSwitchPage *page = MatrixSwitchPage::getInstance();
    MatrixSwitchRightWidget *right = page->rightWidget();
    MInputTreeList *inputs = page->leftWidget()->inputList()->treeList();
    // Before the new file, input 1 is usable by both logins, input 8 only by the administrator.
    QVERIFY(right->inputButton(0)->isEnabled());
    QVERIFY(admin == right->inputButton(7)->isEnabled());
    // In place of the EDID dialog (installed by the EDID page at start-up).
    ScreenWidget::setEdidWriteHandler([](QWidget *, int, const QString &) {});
    // The guard clears the handler whenever the case returns, through a failed check as well.
    const auto noHandler = qScopeGuard([] { ScreenWidget::setEdidWriteHandler({}); });

    // The new file: the login Id under ownerOfId, with rights on port 8 only.
    auto record = [](qint64 id, const QString &name, int group, const QJsonArray &rights) {
        return QJsonObject{{"Id", double(id)},       {"Group", group},
                           {"UserName", name},       {"PassWord", "B0557E55B0557E55"},
                           {"input-rights", rights}, {"output-rights", rights}};
    };
    // Eight rights, only index 7 true: input and output 8.
    const QJsonArray port8{false, false, false, false, false, false, false, true};
    // The record under the session's Id gets the row's owner, group 0 in the administrator row and
    // group 1 otherwise.
    QJsonArray list{record(VortanHelper::lLoginID, ownerOfId, admin ? 0 : 1, port8)};
    // Operator rows keep Admin under Id 1, with no rights listed.
    if (!admin)
        list.prepend(record(1, "Admin", 0, QJsonArray{}));
    QVERIFY(m_folder->writeFile(CUserManage::configFilePath(),
                                QJsonDocument(QJsonObject{{"user-list", list}}).toJson()));
    CUserManage *store = CUserManage::getInstance();
    if (reread == Reread::AsImport) {
        // readConfig reads the new file at once, as an import would.
        QVERIFY(store->readConfig());
    } else {
        User_Info other;
        other.Id = 50;
        QVERIFY(other.setUserName("other"));
        // Id 50 is free in the new file; the add finds the file changed and the store reads it
        // again.
        QVERIFY(store->add(other));
        QVERIFY(store->fileWasReread());
    }

    // Collects every enabled button index over the 160 built.
    QList<int> enabledIn, enabledOut;
    for (int i = 0; i < 160; ++i) {
        if (right->inputButton(i)->isEnabled())
            enabledIn << i;
        if (right->outputButton(i)->isEnabled())
            enabledOut << i;
    }
    const QList<int> expected = rightsOnPort8 ? QList<int>{7} : QList<int>{};
    QCOMPARE(enabledIn, expected);
    QCOMPARE(enabledOut, expected);
    // In the administrator row the record no longer matches, so close-all is disabled too.
    if (admin)
        QVERIFY(!right->buttonCloseAll()->isEnabled());
    // The name the left pane shows comes from the same record.
    QCOMPARE(page->leftWidget()->lineEditUserName()->text(),
             rightsOnPort8 ? VortanHelper::strUserName : QString());

    // The input list's menu on inputs 1 and 8.
    auto menuOf = [inputs](int port) {
        QTreeWidgetItem *item = inputs->itemOfPort(port);
        inputs->setCurrentItem(item);
        QScopedPointer<QMenu> menu(inputs->createPortMenu(item));
        QStringList texts;
        if (menu) {
            for (QAction *action : menu->actions())
                texts << action->text();
        }
        return texts;
    };
    // In every row the session has no right on input 1 now, so its menu is empty.
    QCOMPARE(menuOf(0), QStringList());
    const QStringList inputEntries{QString::fromUtf8("EDID写入"), QString::fromUtf8("端口备份"),
                                   QString::fromUtf8("关闭备份")};
    QCOMPARE(menuOf(7), rightsOnPort8 ? inputEntries : QStringList());

    m_sim->clearReceived();
    KitBoxRecorder boxes;
    MatrixSwitchRightWidget::setChunkPauseMs(50);
    // The backup of input 8, from the menu when it offers it, else reached by
    // name: refused without the right.
    inputs->setCurrentItem(inputs->itemOfPort(7));
    if (rightsOnPort8) {
        QScopedPointer<QMenu> menu(inputs->createPortMenu(inputs->itemOfPort(7)));
        // Entry 1 is the backup: the entries come as EDID write, backup, turn off backup.
        menu->actions().at(1)->trigger();
    } else {
        // Without the right the slot sends nothing.
        QVERIFY(QMetaObject::invokeMethod(inputs, "portBackup"));
    }
    // Input 8 and every output the grid lets the operator pick, switched.
    QTest::keyClick(right->inputButton(7), Qt::Key_Space);
    // Select all takes only usable outputs: output 8, or none.
    QTest::mouseClick(right->findChild<QPushButton *>("pushButtonCheckedAll"), Qt::LeftButton);
    QTest::mouseClick(right->findChild<QPushButton *>("pushButtonOk"), Qt::LeftButton);
    // The administrator row also clicks close-all, disabled as checked above.
    if (admin)
        QTest::mouseClick(right->buttonCloseAll(), Qt::LeftButton);
    QTRY_COMPARE(wire(*m_sim), commands);
    // A short wait and a second comparison show nothing arrives late.
    QTest::qWait(100);
    QCOMPARE(wire(*m_sim), commands);
}

void TstSwitchingLink::switchPagePaging_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QList<int>>("firstOutputs"); // screen 0's output index after each page down

    // Model 8 has one page, so each page down stays on 0.
    QTest::newRow("8") << 8 << QList<int>{0, 0};
    // 36 outputs take three pages of 16, 16 and 4; the third press wraps to the first page.
    QTest::newRow("36") << 36 << QList<int>{16, 32, 0};
    // 160 outputs fill ten pages; the tenth press wraps to 0.
    QTest::newRow("160") << 160 << QList<int>{16, 32, 48, 64, 80, 96, 112, 128, 144, 0};
}

void TstSwitchingLink::switchPagePaging()
{
    QFETCH(int, model);
    QFETCH(QList<int>, firstOutputs);
    VortanHelper::Device_Type = model;
    VortanHelper::strInCardTypeList = letters(model);
    // Slot 1 is a preview card: its screens are disabled.
    VortanHelper::strOutCardTypeList = "ae" + letters(model).mid(2);
    // Names one output card "Wall"; the screen at index 2 shows that name in place of its numbered
    // text.
    m_folder->writeFile("data/CardConfig.dat",
                        R"({"card-list":[{"id":2,"out-card":{"name":"Wall"}}]})");
    MessageBoxRecorder linkBoxes; // no device: the link reports itself down
    // No simulator is started, and the window still finishes start-up.
    CenterWindow *center = startCenter();
    QVERIFY(center);
    MCenterMainWindow *page = MCenterMainWindow::getInstance();
    const QList<ScreenWidget *> &screens = page->screens();
    // At most 16 screens: 8 for model 8, 16 otherwise.
    QCOMPARE(screens.size(), qMin(model, 16));
    QCOMPARE(page->currentPage(), 0);
    QCOMPARE(screens.at(2)->outputText(), QString("Wall"));
    // Screen 1 shows the card type text with its 1-based output, "-2".
    QCOMPARE(screens.at(1)->outputText(), cardTypeName(2, 0) + "-2");
    QVERIFY(screens.at(0)->isEnabled());
    // Screen 4 is output 5, the first port of slot 1 at four ports per slot.
    QVERIFY(!screens.at(4)->isEnabled()); // preview card
    QCOMPARE(screens.at(0)->sourceText(), QString::fromUtf8("无"));

    for (int first : firstOutputs) {
        page->pageDownButton()->click();
        // Each press puts the new page's first output on screen 0, e.g. 16 after one press on
        // model 36.
        QCOMPARE(screens.at(0)->index(), first);
        QCOMPARE(screens.at(0)->outputText(), cardTypeName(2, 0) + QString("-%1").arg(first + 1));
    }
    if (model == 36) {
        // Page 2 shows outputs 33-36; later screens keep page 1's outputs.
        page->refreshScreens(1);
        page->refreshScreens(2);
        QCOMPARE(screens.at(3)->index(), 35);
        QCOMPARE(screens.at(4)->index(), 20);
    }
    page->refreshScreens(0);
    // From page 0, page up wraps to the last page, (model - 1) / 16: 0 for 8, 2 for 36, 9 for 160.
    page->pageUpButton()->click();
    QCOMPARE(page->currentPage(), (model - 1) / 16);
}

void TstSwitchingLink::screenGestures()
{
    QVERIFY(startSim(8));
    CenterWindow *center = startCenter();
    QVERIFY(center);
    m_sim->clearReceived();
    MCenterMainWindow *page = MCenterMainWindow::getInstance();
    ScreenWidget *screen = page->screens().at(4);
    // Input index 0 is current from the start; the plain clicks below send it.
    QCOMPARE(page->inputList()->currentIndex(), 0);

    // Input index 6 dropped onto screen 4 goes out 1-based as "7V5.".
    dropPort(screen, 6);
    QTRY_COMPARE(wire(*m_sim), QList<QByteArray>{"7V5."});
    QCOMPARE(center->routeOf(4), 6);
    QCOMPARE(screen->sourceText(), cardTypeName(1, 0) + "-7");
    int deviceRoute = 0;
    // The device counts from 1: output 5 is now on input 7.
    m_sim->run([&](MatrixSimServer *server) { deviceRoute = server->device()->routeOf(5); });
    QCOMPARE(deviceRoute, 7);

    m_sim->clearReceived();
    // A click switches the current input, index 0, onto the screen's output: "1V5.".
    QTest::mouseClick(screen, Qt::LeftButton);
    QTRY_COMPARE(wire(*m_sim), QList<QByteArray>{"1V5."});
    QCOMPARE(center->routeOf(4), 0);

    m_sim->clearReceived();
    QTest::mouseDClick(page->screens().at(2), Qt::LeftButton);
    // A double click clears the route map at once, before its command arrives.
    QCOMPARE(center->routeOf(2), -1);
    QTRY_COMPARE(wire(*m_sim), QList<QByteArray>{"Close3."});
    // Waiting past the click delay shows the double click's first press sent no switch as well.
    QTest::qWait(ScreenWidget::ClickDelayMs + 100);
    QCOMPARE(wire(*m_sim), QList<QByteArray>{"Close3."}); // no click after the double click

    // "关闭所有" leaves the screens to the device's "Closed." report.
    m_sim->clearReceived();
    // The route clears only once the device's report arrives, hence the QTRY.
    page->closeAllButton()->click();
    QTRY_COMPARE(wire(*m_sim), QList<QByteArray>{"CloseAll."});
    QTRY_COMPARE(center->routeOf(4), -1);
    QTRY_COMPARE(screen->sourceText(), QString::fromUtf8("无"));

    m_sim->clearReceived();
    // Switch all sends the current input to every output as "1All.".
    page->switchAllButton()->click();
    QTRY_COMPARE(wire(*m_sim), QList<QByteArray>{"1All."});
    QTRY_COMPARE(center->routeOf(7), 0);
}

// Seven actions, each run once with the link up and once after it is dropped; with the link down,
// output index 4 must keep route 4.
void TstSwitchingLink::everyViewRecordsOnceWritten_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("linkUp");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("route"); // what output 5 (index 4) then shows, -1 closed
    const struct {
        const char *view;
        QByteArray command;
        int route;
    } rows[] = {
        {"port page switch", "3V5.", 2},   {"port page close", "Close5.", -1},
        {"port page close all", "CloseAll.", -1}, {"screen drop", "3V5.", 2},
        {"screen close", "Close5.", -1},   {"switch page close all", "CloseAll.", -1},
        {"switch page to all", "3All.", 2},
    };
    for (const auto &row : rows) {
        QTest::addRow("%s, written", row.view) << row.view << true << row.command << row.route;
        // addRow puts the view text into the row name.
        QTest::addRow("%s, link down", row.view) << row.view << false << row.command << 4;
    }
}

void TstSwitchingLink::everyViewRecordsOnceWritten()
{
    QFETCH(QString, view);
    QFETCH(bool, linkUp);
    QFETCH(QByteArray, command);
    QFETCH(int, route);

    QVERIFY(startSim(8));
    CenterWindow *center = startCenter();
    QVERIFY(center);
    // Output index 4 starts on input index 4.
    QCOMPARE(center->routeOf(4), 4);
    MatrixSwitchRightWidget::setChunkPauseMs(50);
    MCenterMainWindow *page = MCenterMainWindow::getInstance();
    MatrixSwitchRightWidget *right = MatrixSwitchPage::getInstance()->rightWidget();
    MInputTreeList *inputs = page->inputList()->treeList();
    // Input 3 is made current in the Switch page's list and on the port grid, so every view puts
    // input 3 onto output 5.
    inputs->setCurrentItem(inputs->itemOfPort(2));
    right->inputButton(2)->click();
    right->on_pushButtonUnchecked_clicked();
    right->outputButton(4)->setChecked(true);
    m_sim->clearReceived();
    // With the link dropped before the action, no view has anything to write to.
    if (!linkUp)
        CCHelper::getInstance()->disConnectToDevice();

    KitBoxRecorder boxes;
    MessageBoxRecorder linkBoxes;
    if (view == QLatin1String("port page switch"))
        right->on_pushButtonOk_clicked();
    else if (view == QLatin1String("port page close"))
        right->on_pushButtonClose_clicked();
    else if (view == QLatin1String("port page close all"))
        right->on_pushButtonCloseAll_clicked();
    else if (view == QLatin1String("screen drop"))
        dropPort(page->screens().at(4), 2);
    else if (view == QLatin1String("screen close"))
        page->onCloseSwicthStatus(4);
    else if (view == QLatin1String("switch page close all"))
        page->closeAllButton()->click();
    else if (view == QLatin1String("switch page to all"))
        page->switchAllButton()->click();

    if (!linkUp) {
        // Nothing left, so nothing is recorded, whichever view asked.
        QTest::qWait(100);
        // The simulator received nothing, and the route and screen still show input 5.
        QVERIFY(m_sim->received().isEmpty());
        QCOMPARE(center->routeOf(4), 4);
        QCOMPARE(page->screens().at(4)->sourceText(), cardTypeName(1, 0) + "-5");
        return;
    }
    // Recorded as soon as the command was written, before any report...
    QCOMPARE(center->routeOf(4) < 0 ? -1 : center->routeOf(4), route);
    QCOMPARE(page->screens().at(4)->sourceText(),
             route < 0 ? QString::fromUtf8("无") : cardTypeName(1, 0) + "-3");
    // value(0) gives an empty array while nothing has arrived, so the QTRY keeps polling until the
    // first command is there.
    QTRY_COMPARE(wire(*m_sim).value(0), command);
    // ... and the device's own report corrects it.
    m_sim->run([](MatrixSimServer *s) { s->device()->frontPanelSwitch(7, {5}); });
    QTRY_COMPARE(center->routeOf(4), 6);
    QTRY_COMPARE(page->screens().at(4)->sourceText(), cardTypeName(1, 0) + "-7");
}

void TstSwitchingLink::noInputSendsNothing()
{
    // With this input card list the Switch page's input list has no current port, -1 below.
    VortanHelper::strInCardTypeList = "**";
    QVERIFY(startSim(8));
    CenterWindow *center = startCenter();
    QVERIFY(center);
    m_sim->clearReceived();
    MCenterMainWindow *page = MCenterMainWindow::getInstance();
    QCOMPARE(page->inputList()->currentIndex(), -1);
    const int before = center->routeOf(1);
    // Neither a screen click, waited past its delay, nor switch all may send anything without a
    // current input.
    QTest::mouseClick(page->screens().at(1), Qt::LeftButton);
    QTest::qWait(ScreenWidget::ClickDelayMs + 100);
    page->switchAllButton()->click();
    QTest::qWait(100);
    QVERIFY(wire(*m_sim).isEmpty());
    QCOMPARE(center->routeOf(1), before);
}

void TstSwitchingLink::scenes_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("reply"); // ok, error, none, full (in Chinese, GBK)
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QVariant>("currentScene");

    // The same button index 2 goes out as scene 2 on model 8 and as scene 3 on model 160.
    const QList<QByteArray> model8{"Save2.", "Recall2.", "Clear2."};
    const QList<QByteArray> model160{"Save3.", "Recall3.", "Clear3."};
    const QStringList okBoxes{QString::fromUtf8("保存场景成功！"),
                              QString::fromUtf8("调用场景成功！"),
                              QString::fromUtf8("删除场景成功！")};
    const QStringList failBoxes{QString::fromUtf8("保存场景失败！"),
                                QString::fromUtf8("调用场景失败！"),
                                QString::fromUtf8("删除场景失败！")};
    // On success the client settings keep the scene number sent as current; on any failure the key
    // stays unset.
    QTest::newRow("8 ok") << 8 << "ok" << model8 << okBoxes << QVariant(2);
    QTest::newRow("8 error") << 8 << "error" << model8 << failBoxes << QVariant();
    // The refusal text comes back GB18030-encoded and still counts as a failure.
    QTest::newRow("8 scenes full, answered in GBK")
        << 8 << "full" << model8 << failBoxes << QVariant();
    // A matrix that answers nothing: the command after the first unanswered
    // one has the matrix show where it stands first (a status read); that
    // going unanswered as well, the matrix is silent, and later commands
    // cost their own wait only, until it is heard again.
    QTest::newRow("8 none") << 8 << "none"
                            << QList<QByteArray>{"Save2.", "Status.", "Recall2.", "Clear2."}
                            << failBoxes << QVariant();
    QTest::newRow("160 ok") << 160 << "ok" << model160 << okBoxes << QVariant(3);
    QTest::newRow("160 error") << 160 << "error" << model160 << failBoxes << QVariant();
}

void TstSwitchingLink::scenes()
{
    QFETCH(int, model);
    QFETCH(QString, reply);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QStringList, boxes);
    QFETCH(QVariant, currentScene);
    VortanHelper::Device_Type = model;
    // The full row is a refusal with its own text, encoded in GB18030.
    const bool chinese = reply == "full";
    QVERIFY(startSim(model, QString(), QString(), chinese ? "GB18030" : QByteArray()));
    SimFailurePlan plan;
    // error and full refuse, none drops the command unanswered, ok answers normally.
    plan.mode = reply == "error" || chinese ? SimFailure::Refuse
                : reply == "none"           ? SimFailure::Drop
                                            : SimFailure::None;
    if (chinese)
        plan.refuseText = QString::fromUtf8("錯誤:場景已滿");
    m_sim->setFailure(plan);
    // A matrix that never answers: each command fails when its wait runs
    // out; how long the wait is belongs to the link's own suite.
    if (reply == "none")
        CCHelper::setReplyWaitLimitMs(500);

    // The scene panel works on the shared link alone, without the central window.
    MSenceListWidget panel;
    KitBoxRecorder recorder;
    // Nothing is chosen yet: nothing is sent.
    panel.saveButton()->click();
    panel.callButton()->click();
    panel.deleteButton()->click();
    QVERIFY(wire(*m_sim).isEmpty());
    QVERIFY(recorder.boxes.isEmpty());

    // Button index 2 is checked before any command goes out.
    panel.sceneButton(2)->click();
    QCOMPARE(panel.checkedPosition(), 2);
    panel.saveButton()->click();
    panel.callButton()->click();
    // A recall not answered with success stays pending.
    QCOMPARE(panel.isRecallPending(), reply != "ok");
    panel.deleteButton()->click();
    QCOMPARE(wire(*m_sim), commands);
    QCOMPARE(recorder.texts(), boxes);
    // The client settings file holds the current scene the panel wrote.
    QSettings client(SettingsKeys::Client::File, QSettings::IniFormat);
    QCOMPARE(client.value(SettingsKeys::Client::CurrentScene), currentScene);
}

// Scene names live in the client settings: a rename made in one panel is read back by a new one.
void TstSwitchingLink::sceneRename()
{
    {
        MSenceListWidget panel;
        // Default names count from 1: button index 3 is the fourth scene.
        QCOMPARE(panel.sceneButton(3)->text(), QString::fromUtf8("场景4"));
        // Shown so that the double click reaches a visible button and the rename edit can appear.
        panel.show();
        QTest::mouseDClick(panel.sceneButton(3), Qt::LeftButton);
        QLineEdit *edit = panel.renameEdit(3);
        QVERIFY(!edit->isHidden());
        // Names are limited to 8 characters.
        QCOMPARE(edit->maxLength(), 8);
        edit->setText("Lobby");
        // invokeMethod emits the edit's signal, as finishing an edit would.
        QMetaObject::invokeMethod(edit, "editingFinished");
        QCOMPARE(panel.sceneButton(3)->text(), QString("Lobby"));
        // An emptied name keeps the name the scene had.
        QTest::mouseDClick(panel.sceneButton(5), Qt::LeftButton);
        panel.renameEdit(5)->setText("   ");
        QMetaObject::invokeMethod(panel.renameEdit(5), "editingFinished");
        QCOMPARE(panel.sceneButton(5)->text(), QString::fromUtf8("场景6"));
    }
    // The first panel is gone once its block ends; the key uses the 1-based scene number, 4 for
    // index 3.
    QSettings client(SettingsKeys::Client::File, QSettings::IniFormat);
    QCOMPARE(client.value("SCENE_INFO/4/Name").toString(), QString("Lobby"));
    // A new panel reads the stored name back; scenes never renamed keep their default.
    MSenceListWidget again;
    QCOMPARE(again.sceneButton(3)->text(), QString("Lobby"));
    QCOMPARE(again.sceneButton(0)->text(), QString::fromUtf8("场景1"));
}

// QTEST_MAIN makes the application and runs the private slots; the moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TstSwitchingLink)
#include "tst_switching_link.moc"
