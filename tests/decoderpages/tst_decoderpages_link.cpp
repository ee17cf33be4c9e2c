/*
 * Tests the decoder-box panel and its wall widget against a simulated decoder box and a simulated
 * matrix. For each action it checks the requests the box receives, the boxes the operator is shown
 * and what each tab shows afterwards. initTestCase starts both simulators and the central window
 * once. Before every test, init resets the simulated box's state, failures, history and
 * credentials and clears the saved settings, and after it cleanup closes every listed link. Most
 * tests take a logged-in panel from connectedPanel, script a failure rule on the simulator, call a
 * panel slot or click its button, then compare the texts recorded by KitBoxes or MaskWatch and the
 * requests counted through requestsOf.
 */
#include "DecoderProto.pb.h"
#include "LogProto.pb.h"
#include "cchelper.h"
#include "centerwindow.h"
#include "cwaitmaskwidget.h"
#include "decoderconfigwidget.h"
#include "decoderpagesfixture.h"
#include "decodersimhost.h"
#include "finputdialog.h"
#include "hisliconconfigdialog.h"
#include "screenipwidget.h"
#include "settingskeys.h"
#include "simthread.h"
#include "testprogramfolder.h"
#include "videosourceconfigdialog.h"
#include "vortanhelper.h"
#include "waitguard.h"

#include "fbasepushbutton.h"
#include "helpers.h"
#include "modalwait.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDrag>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCodec>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace com::zem::protobuf;

namespace {
// Reads the address that the central window's card map holds for port id, under its in-card
// object. Tests take it for ids 0 to 7 before an action and compare afterwards, to see which ports
// a save or change touched.
QString inCardIp(int id)
{
    return CenterWindow::getInstance()
        ->cardInfo(id)
        .value(QStringLiteral("in-card"))
        .toObject()
        .value(QStringLiteral("ip"))
        .toString();
}

// Answers the next file question with path, remembering what was asked.
struct FileAnswer
{
    // One record of the last file question the panel put: whether it was a save question, with its
    // title and filter. Tests read it after an export or import to check which question was asked.
    bool save = false;
    QString title;
    QString filter;
};
// Global, so the chooser lambda, which has no test object to write into, can leave the last
// question here for the test to read.
FileAnswer g_asked;
void chooseFile(const QString &path)
{
    // The chooser answers one question only: it records the question in g_asked, then empties the
    // installed chooser before returning. A second file question in the same test therefore never
    // gets a stale path.
    HisliconConfigDialog::setFileChooser(
        [path](QWidget *, bool save, const QString &title, const QString &filter) {
            g_asked = {save, title, filter};
            const QString answer = path; // the chooser (and path) die just below
            HisliconConfigDialog::setFileChooser({});
            return answer;
        });
}

// Counts the requests the simulated box saw with this operation and sub-operation. Tests that pass
// no sub-operation count a whole operation, as requestsOf(m_sim, 4) == 0 does to show that nothing
// was written to the box.
int requestsOf(DecoderSimServer *sim, int op, int sub = -1)
{
    return sim->box()->requestCount(op, sub);
}

// count cameras in one group whose stream addresses make the list
// bytes long (as near as the last camera's address allows, never above).
VideoSourceGroupManage longCameraList(int count, int bytes)
{
    VideoSourceGroupManage groups;
    VideoSourceGroup *group = groups.add_videosourcegroups();
    group->set_groupname("G");
    for (int i = 0; i < count; ++i) {
        // Every camera starts from the same fixed stream address, so the padding added below is
        // the only thing that sets the list's size.
        VideoSource source = camera("C", i + 1);
        source.set_mainstreamuri("rtsp://admin:pw@10.0.0.9:554/");
        *group->add_videosources() = source;
    }
    // Spread what is missing over the addresses (less a byte each for the
    // longer length fields), then bring the last one to the size asked.
    const int each = (bytes - int(groups.ByteSizeLong())) / count - 1;
    // each shares the shortfall over count cameras, less one byte. For example, 200 cameras short
    // by 20 000 bytes get 20000 / 200 - 1 = 99 bytes each. A negative share, when the list is
    // already too long, adds nothing.
    for (VideoSource &source : *group->mutable_videosources())
        source.mutable_mainstreamuri()->append(size_t(qMax(each, 0)), 'a');
    VideoSource *last = group->mutable_videosources(count - 1);
    // Grows the last address a byte at a time until the list reaches the size asked. A length
    // field can gain a byte at a boundary, so this loop can overshoot.
    while (groups.ByteSizeLong() < size_t(bytes))
        last->mutable_mainstreamuri()->push_back('a');
    // Trims the overshoot back. If a length field shrinks on the way, the list can end one byte
    // below the target, so the result is never above the size asked but may be short of it.
    while (groups.ByteSizeLong() > size_t(bytes) && !last->mainstreamuri().empty())
        last->mutable_mainstreamuri()->pop_back();
    return groups;
}

// Writes content in full or fails the running test. QVERIFY in a void helper returns only from the
// helper, so callers go on and fail again on their own later checks.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives a marker text that no expected content equals, so the
    // comparison fails instead of matching an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

mode_t fileMode(const QString &path)
{
    struct stat st;
    // Keeps only the permission bits, so 0100600 for a plain file gives 0600. A failed stat gives
    // 0, which no expected mode equals.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The operator's click on a button of the panel: its tab is chosen first
// by a click on the tab bar when the button sits on one.
void clickButton(HisliconConfigDialog *panel, const char *objectName)
{
    // Finds the button by object name anywhere under the panel, including on the wall widget; an
    // unknown name fails the test with that name.
    auto *button = panel->findChild<QAbstractButton *>(QLatin1String(objectName));
    QVERIFY2(button, objectName);
    QTabWidget *tabs = panel->tabs();
    for (int i = 0; i < tabs->count(); ++i) {
        // A button on a tab other than the current one is reached by clicking that tab's header,
        // as an operator would. The switch is checked before the button itself is clicked.
        if (tabs->widget(i)->isAncestorOf(button) && tabs->currentIndex() != i) {
            QTabBar *bar = tabs->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
            QCOMPARE(tabs->currentIndex(), i);
        }
    }
    // A hidden button would take a synthetic click that no operator could make, so the button has
    // to be visible first.
    QVERIFY2(button->isVisible(), objectName);
    QTest::mouseClick(button, Qt::LeftButton);
}

QByteArray gbk(const char *utf8)
{
    // Encodes the text as GB18030. For the Chinese names used here those are the same bytes as
    // GBK, and tests compare them in hex with what the simulator stored.
    return QTextCodec::codecForName("GB18030")->fromUnicode(QString::fromUtf8(utf8));
}

// The text the panel is expected to show when a source list would be too large to send to the box;
// several tests compare against exactly this string.
const QString kTooLarge =
    QStringLiteral("视频源列表超出设备可接收的大小，请删减视频源或缩短码流地址！");

// The busy mask over a stand-in main window, raised and lowered by the wait
// guards as the main window does; every box of both families is recorded
// with whether the mask was up when it opened.
struct MaskWatch
{
    QWidget window;
    // Texts of every box opened while the watch lives, in the order they were opened.
    QStringList texts;
    // For each recorded box, whether a mask instance existed and was active or visible when the
    // box opened. Tests expect false every time, meaning each box came after the mask was gone.
    QList<bool> underMask;
    VortanHelper::MessageBoxInterceptor previous;

    MaskWatch()
    {
        window.resize(640, 480);
        window.show();
        // These are the hooks WaitGuard calls to raise and lower the main window's mask.
        // processEvents lets the mask really show before the guarded work starts.
        WaitGuard::setMainWindowHooks(
            [this] {
                CWaitMaskWidget *mask = CWaitMaskWidget::getInstance(&window);
                mask->resize(window.size());
                mask->showWait();
                QCoreApplication::processEvents();
            },
            [] { CWaitMaskWidget::hideExisting(); });
        g_mainWindowReady = true;
        previous = VortanHelper::setMessageBoxInterceptor(
            [this](const VortanHelper::MessageBoxRequest &request) {
                texts << request.text;
                const CWaitMaskWidget *mask = CWaitMaskWidget::existingInstance();
                underMask << (mask && (mask->isActive() || mask->isVisible()));
                return 1;
            });
    }
    // Undoes the constructor in reverse order: the previous interceptor comes back, the hooks are
    // cleared and any mask still up is hidden. A test that fails half-way therefore leaves no mask
    // over the next one.
    ~MaskWatch()
    {
        VortanHelper::setMessageBoxInterceptor(previous);
        g_mainWindowReady = false;
        WaitGuard::setMainWindowHooks(nullptr, nullptr);
        CWaitMaskWidget::hideExisting();
    }
};
} // namespace

// Each slot with a _data twin runs once per row of that table. The members hold the simulators and
// the file folder for the whole run, and m_sim is the server taken from m_host in initTestCase.
class TestDecoderPagesLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void connect_data();
    void connect();
    void connectFillsEveryTab();
    void reuseListedLink();
    void networkSave_data();
    void networkSave();
    void restartAndFactoryReset();
    void groupsSaveAndReadBack();
    void backupRestoreRoundTrip();
    void logSearchPaging();
    void upgrade_data();
    void upgrade();
    void viewModeStoreAndApply();
    void refreshFollowsAppliedMode();
    void panTiltPressRelease();
    void cardAddressOverMatrix();
    void cardAddressReadTakesItsPair_data();
    void cardAddressReadTakesItsPair();
    void cardAddressChangeOnEachPort_data();
    void cardAddressChangeOnEachPort();
    void cardAddressChangeWithLinkDown();
    void networkSaveAfterFailedRead();
    void switchingBoxesThenSavingSources();
    void restoreRefusesHostileFiles_data();
    void restoreRefusesHostileFiles();
    void firmwareNameOutsideLatin1();
    void wallNeedsACheckedMode();
    void busyMaskCoversTheWholeRead_data();
    void busyMaskCoversTheWholeRead();
    void failuresToldAfterTheMask_data();
    void failuresToldAfterTheMask();
    void listTooLargeForTheBox();
    void backupKeepsTheOldFile_data();
    void backupKeepsTheOldFile();
    void keysAndClicksWaitOutALateBox();
    void readsBelongToTheirBox();
    void boxThatClosesLeavesThePageAtOnce();
    void namesInGbkAreReadAndKept();
    void unreadableAnswerIsAFailedRead_data();
    void unreadableAnswerIsAFailedRead();
    void wallTellsAnUnreadableList();
    void wallKeepsWhatItCouldNotRead_data();
    void wallKeepsWhatItCouldNotRead();
    void failedSourcesReadKeepsTheTree_data();
    void failedSourcesReadKeepsTheTree();
    void wallWritesOnlyWhatItRead_data();
    void wallWritesOnlyWhatItRead();
    void successToldAfterTheMask_data();
    void successToldAfterTheMask();
    void cameraTextsInGbkAreReadAndKept();
    void restoreNamesTheEntry_data();
    void restoreNamesTheEntry();

private:
    // A panel logged in to the simulator; null when that failed.
    std::unique_ptr<HisliconConfigDialog> connectedPanel(int cardIndex = 4);
    // A panel of port index 4 shown on screen, logged in to the simulator or
    // only pointed at it (the test connects); null when that failed.
    std::unique_ptr<HisliconConfigDialog> shownPanel(bool loggedIn);

    // Every test writes under this program folder; it lives from initTestCase to the end of the
    // run.
    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<DecoderSimHost> m_host;
    DecoderSimServer *m_sim = nullptr;
    // The simulated matrix that the central window and the card-address tests talk to over the
    // matrix link.
    std::unique_ptr<SimThread> m_matrix;
    // Holds the backup, firmware and restore files that the tests write; QTemporaryDir removes it
    // when the test object is destroyed.
    QTemporaryDir m_files;
};

void TestDecoderPagesLink::initTestCase()
{
    m_folder = std::make_unique<TestProgramFolder>();
    // Everything later writes under this folder, so an invalid folder ends the run at once.
    QVERIFY(m_folder->isValid());
    // The link's own boxes ("未连接") go to the kit's boxes, as in the console.
    installKitMessageBoxes();
    m_host = std::make_unique<DecoderSimHost>();
    QVERIFY(m_host->isListening());
    m_sim = m_host->server();

    // The matrix with an IP input card in slot 2 (ports 4 to 7), and the
    // central window that holds the card map.
    m_matrix = std::make_unique<SimThread>();
    // Model 8 with in-card list "af" and out-card list "aa" are the same values set on
    // VortanHelper below, so the console and the simulated matrix agree on which cards exist.
    MatrixOptions options;
    options.dataDir = m_folder->filePath(QStringLiteral("data"));
    options.model = 8;
    options.inCards = QStringLiteral("af");
    options.outCards = QStringLiteral("aa");
    QVERIFY(m_matrix->start(options));
    // The simulated matrix is on this machine; reachability is not the subject.
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
    CCHelper *link = CCHelper::getInstance();
    // Auto reconnect is off, so the link is restored only when a test asks for it, as
    // cardAddressChangeWithLinkDown does at its end.
    link->setAutoReconnect(false);
    link->connectToDevice(0, QStringLiteral("127.0.0.1"), m_matrix->port(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(link->isConnected(), 5000);
    VortanHelper::bIsAdmin = false;
    VortanHelper::Device_Type = 8;
    VortanHelper::strInCardTypeList = QStringLiteral("af");
    VortanHelper::strOutCardTypeList = QStringLiteral("aa");
    // Boxes raised while the central window starts are recorded and answered with 1, so startup
    // never waits on an operator.
    KitBoxes boxes;
    CenterWindow *center = CenterWindow::getInstance();
    // Startup may take up to 30 s. The card map that inCardIp reads, and the card pages, come from
    // the central window once startup is done.
    QTRY_VERIFY_WITH_TIMEOUT(center->startupDone(), 30000);
}

void TestDecoderPagesLink::init()
{
    m_sim->clearFailures();
    // Each test starts from the box's default state and default credentials, with no scripted
    // failures and no recorded requests. The main settings file is cleared as well, so a decoder
    // password stored by one connect row cannot reach the next test.
    m_sim->box()->resetToDefaults();
    m_sim->box()->clearHistory();
    m_sim->setDropOnRestart(false);
    m_sim->box()->setCredentials(QStringLiteral("vondu"), QStringLiteral("vondu"));
    QSettings(QString::fromLatin1(SettingsKeys::Main::File), QSettings::IniFormat).clear();
}

void TestDecoderPagesLink::cleanup()
{
    // Links die with their panels and leave the list.
    for (DeviceToHisilicon *link : connectedDeviceList())
        link->closeConnect();
    // A link left open would let the next test find a listed link and skip its login, as
    // reuseListedLink shows happens for a listed address.
    QVERIFY(connectedDeviceList().isEmpty());
}

// Torn down in reverse order of construction: first the central window, then the matrix link, then
// the matrix simulator.
void TestDecoderPagesLink::cleanupTestCase()
{
    delete CenterWindow::existingInstance();
    CCHelper::destroyInstance();
    m_matrix.reset();
}

std::unique_ptr<HisliconConfigDialog> TestDecoderPagesLink::connectedPanel(int cardIndex)
{
    auto panel = std::make_unique<HisliconConfigDialog>(QStringLiteral("127.0.0.1"));
    panel->setCardIndex(cardIndex);
    // The simulator listens on a port of its own, so the panel's port spin is pointed at it before
    // connecting.
    panel->portSpin()->setValue(m_host->port());
    if (!panel->onClickConnect())
        return nullptr;
    // The connect's own reads are cleared from the box's history, so a test that counts requests
    // counts only those it caused.
    m_sim->box()->clearHistory();
    return panel;
}

std::unique_ptr<HisliconConfigDialog> TestDecoderPagesLink::shownPanel(bool loggedIn)
{
    std::unique_ptr<HisliconConfigDialog> panel;
    if (loggedIn) {
        panel = connectedPanel(4);
        if (!panel)
            return nullptr;
    } else {
        panel = std::make_unique<HisliconConfigDialog>(QStringLiteral("127.0.0.1"));
        panel->setCardIndex(4);
        panel->portSpin()->setValue(m_host->port());
    }
    panel->resize(900, 640);
    panel->show();
    // Waits for exposure because the click helpers click real on-screen positions of tab bars and
    // buttons.
    if (!QTest::qWaitForWindowExposed(panel.get()))
        return nullptr;
    return panel;
}

void TestDecoderPagesLink::connect_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("boxPassword");     // the box's account password
    QTest::addColumn<QString>("settingPassword"); // the console's setting, empty: none
    QTest::addColumn<QString>("rule");            // scripted failure
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("connections"); // TCP connections the box saw
    QTest::addColumn<bool>("stateRead");  // version and sources read after the network

    // A failure rule names a kind, then @ and the operation/sub-operation it hits; result-code:N
    // makes the box answer that request with code N. A trailing *2 or *all, used further down,
    // makes it hit more than one request.
    QTest::newRow("factory account") << "127.0.0.1" << "vondu" << "" << "" << true << "" << 1
                                     << true;
    QTest::newRow("account from the settings")
        << "127.0.0.1" << "s3cret" << "s3cret" << "" << true << "" << 1 << true;
    QTest::newRow("login refused")
        << "127.0.0.1" << "s3cret" << "" << "" << false << "登录失败!" << 1 << false;
    QTest::newRow("box failure code on login")
        << "127.0.0.1" << "vondu" << "" << "result-code:9@1/0" << false << "登录失败!" << 1
        << false;
    // A part above 255 makes the address malformed. It is refused before any connection is made,
    // so the box sees 0 connections.
    QTest::newRow("malformed address")
        << "127.0.0.300" << "vondu" << "" << "" << false << "IP格式错误!" << 0 << false;
    // The panel is up, but its fields are empty: the operator is told why.
    QTest::newRow("network read fails, connect still succeeds")
        << "127.0.0.1" << "vondu" << "" << "result-code:7@3/1" << true
        << "读取网络配置失败，错误码7" << 1 << false;
}

void TestDecoderPagesLink::connect()
{
    QFETCH(QString, address);
    QFETCH(QString, boxPassword);
    QFETCH(QString, settingPassword);
    QFETCH(QString, rule);
    QFETCH(bool, result);
    QFETCH(QString, box);
    QFETCH(int, connections);
    QFETCH(bool, stateRead);

    m_sim->box()->setCredentials(QStringLiteral("vondu"), boxPassword);
    if (!settingPassword.isEmpty())
        QSettings(QString::fromLatin1(SettingsKeys::Main::File), QSettings::IniFormat)
            .setValue(QLatin1String(SettingsKeys::Main::DecoderPassword), settingPassword);
    if (!rule.isEmpty()) {
        DecoderSimServer::Failure failure;
        QVERIFY(DecoderSimServer::parseFailure(rule, &failure));
        m_sim->addFailure(failure);
    }

    // Built with no address so that setDeviceIp supplies it, which is the path the
    // malformed-address row has to go through.
    HisliconConfigDialog panel{QString()};
    panel.setDeviceIp(address);
    panel.portSpin()->setValue(m_host->port());
    QSignalSpy connected(&panel, &HisliconConfigDialog::HisliconIsConnect);
    KitBoxes boxes;
    // onClickConnect returns whether the panel logged in. A failed network read still returns true
    // with the panel up, as the last row expects.
    QCOMPARE(panel.onClickConnect(), result);

    QCOMPARE(boxes.texts(), box.isEmpty() ? QStringList() : QStringList{box});
    // QTRY, because the simulator may count the connection only after the panel's call has
    // returned.
    QTRY_COMPARE(m_sim->box()->connectionCount(), connections);
    QCOMPARE(connectedDeviceList().size(), result ? 1 : 0);
    // Page 1 is the configuration page shown after a login, and page 0 the connect page.
    QCOMPARE(panel.currentPage(), result ? 1 : 0);
    QCOMPARE(panel.stateLabel()->text(), result ? QStringLiteral("已连接") : QStringLiteral("未连接"));
    QCOMPARE(connected.count(), result ? 1 : 0);
    // Rows that read the state expect exactly one 3/7 read but only some 3/3 reads. The 3/3 read
    // is made by both the tab and the wall, so its count is not fixed.
    QCOMPARE(requestsOf(m_sim, 3, 7), stateRead ? 1 : 0);
    QCOMPARE(requestsOf(m_sim, 3, 3) > 0, stateRead);
}

void TestDecoderPagesLink::connectFillsEveryTab()
{
    // The box's settings are taken before the connect, to compare field by field with what the
    // panel shows afterwards.
    const NetworkConfig net = m_sim->box()->networkConfig();
    auto panel = connectedPanel();
    QVERIFY(panel);
    QCOMPARE(panel->netIpEdit()->text(), QString::fromStdString(net.hostaddr()));
    QCOMPARE(panel->netMaskEdit()->text(), QString::fromStdString(net.submask()));
    QCOMPARE(panel->netGatewayEdit()->text(), QString::fromStdString(net.gateway()));
    QCOMPARE(panel->netMacEdit()->text(), QString::fromStdString(net.mac()));
    QCOMPARE(panel->netDns2Edit()->text(), QString::fromStdString(net.dns2()));
    QCOMPARE(panel->netTcpPortSpin()->value(), net.tcpport());
    QCOMPARE(panel->netHttpPortSpin()->value(), net.httpport());
    // The version and update time are the simulator's defaults, restored by resetToDefaults in
    // init.
    QCOMPARE(panel->versionLabel()->text(), QStringLiteral("V2.1.6"));
    QCOMPARE(panel->updateTimeLabel()->text(), QStringLiteral("2023-09-18 14:30:00"));

    // Both source trees show the box's groups; the wall read its four layouts.
    QTreeWidget *tree = panel->videoSourceTree();
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("会议室"));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QCOMPARE(panel->channelList().size(), 3);
    DecoderConfigWidget *wall = panel->decoderConfigWidget();
    QCOMPARE(wall->sourceTree()->topLevelItemCount(), 2);
    QCOMPARE(wall->sourceTree()->topLevelItem(1)->child(0)->text(0), QStringLiteral("Entrance"));
    QCOMPARE(wall->storedLayoutCount(), 4);
    QCOMPARE(wall->device(), panel->device());

    // Reading the network again after the operator changed a field.
    panel->netIpEdit()->setText(QStringLiteral("1.2.3.4"));
    // Reading again overwrites the field the operator edited, so a typed value does not survive a
    // read of the network settings.
    panel->onNetWorkUpdate();
    QCOMPARE(panel->netIpEdit()->text(), QString::fromStdString(net.hostaddr()));
}

void TestDecoderPagesLink::reuseListedLink()
{
    auto first = connectedPanel();
    QVERIFY(first);
    // Another panel selecting the same box finds the listed link: no login.
    HisliconConfigDialog second{QString()};
    second.setDeviceIp(QStringLiteral("127.0.0.1"));
    // setDeviceIp alone finds the link the first panel left in the list, so the state label shows
    // connected before any action on the second panel.
    QCOMPARE(second.stateLabel()->text(), QStringLiteral("已连接"));
    QCOMPARE(second.device(), first->device());
    QVERIFY(second.onClickConfig());
    QCOMPARE(second.currentPage(), 1);
    // Compared against the history cleared after the first panel's login: the second panel caused
    // no login of its own.
    QCOMPARE(m_sim->box()->loginCount(), 0);

    // A box address nobody is logged in to clears the link.
    second.setDeviceIp(QStringLiteral("127.0.0.2"));
    QCOMPARE(second.stateLabel()->text(), QStringLiteral("未连接"));
    QVERIFY(!second.device());
}

void TestDecoderPagesLink::networkSave_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("cardIndex");

    // Ports 0 and 1, or 2 and 3, of a card share one box, whichever of the
    // two is selected.
    QTest::newRow("new address, first port of the first pair")
        << "192.168.1.77" << "255.255.255.0" << "192.168.1.1" << "保存成功！" << true << 4;
    QTest::newRow("new address, second port of the first pair")
        << "192.168.1.78" << "255.255.255.0" << "192.168.1.1" << "保存成功！" << true << 5;
    QTest::newRow("new address, first port of the second pair")
        << "192.168.1.79" << "255.255.255.0" << "192.168.1.1" << "保存成功！" << true << 6;
    QTest::newRow("new address, second port of the second pair")
        << "192.168.1.80" << "255.255.255.0" << "192.168.1.1" << "保存成功！" << true << 7;
    QTest::newRow("gateway elsewhere, whatever the mask")
        << "192.168.2.10" << "255.255.0.0" << "192.168.1.1" << "IP地址与网关不一致!" << false << 4;
    // A mask of three parts is not an address at all, so it gets its own refusal text.
    QTest::newRow("mask not an address")
        << "192.168.1.77" << "255.255.255" << "192.168.1.1" << "IP地址无效!" << false << 4;
}

void TestDecoderPagesLink::networkSave()
{
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QString, box);
    QFETCH(bool, saved);
    QFETCH(int, cardIndex);

    auto panel = connectedPanel(cardIndex);
    QVERIFY(panel);
    QStringList before;
    // The card map entries of ids 0 to 7 are taken first, to show afterwards which entries the
    // save changed.
    for (int id = 0; id < 8; ++id)
        before << inCardIp(id);
    QSignalSpy dropped(panel->device(), &DeviceToHisilicon::disconnectSignal);
    panel->netIpEdit()->setText(ip);
    panel->netMaskEdit()->setText(mask);
    panel->netGatewayEdit()->setText(gateway);
    KitBoxes boxes;
    panel->onNetWorkSave();

    QCOMPARE(boxes.texts(), QStringList{box});
    // Refused input never reaches the box: the 4/1 save goes out only for the valid rows.
    QCOMPARE(requestsOf(m_sim, 4, 1), saved ? 1 : 0);
    if (!saved) {
        for (int id = 0; id < 8; ++id)
            QCOMPARE(inCardIp(id), before.at(id));
        QCOMPARE(panel->currentPage(), 1);
        return;
    }
    const NetworkConfig net = m_sim->box()->networkConfig();
    QCOMPARE(QString::fromStdString(net.hostaddr()), ip);
    // The MAC and TCP port stay the box's own defaults; the save sends back what was read for
    // them, whatever the display fields hold.
    QCOMPARE(QString::fromStdString(net.mac()), QStringLiteral("00:1C:27:5A:10:01"));
    QCOMPARE(net.tcpport(), 4002);
    for (int id = 0; id < 8; ++id) {
        // cardIndex & ~1 and cardIndex | 1 are the two ports of the pair: for 6 they are 6 and 7,
        // and for 5 they are 4 and 5. Only those two entries take the new address.
        const bool ofThePair = id == (cardIndex & ~1) || id == (cardIndex | 1);
        QCOMPARE(inCardIp(id), ofThePair ? ip : before.at(id));
    }
    QCOMPARE(panel->ipEdit()->text(), ip);
    // The link is closed: the box answers at its new address from now on.
    QCOMPARE(dropped.count(), 1);
    QVERIFY(connectedDeviceList().isEmpty());
    // Back on the connect page with no link left in the list, because the box is no longer at the
    // address that was logged in to.
    QCOMPARE(panel->currentPage(), 0);
    QCOMPARE(panel->stateLabel()->text(), QStringLiteral("未连接"));
}

void TestDecoderPagesLink::restartAndFactoryReset()
{
    auto panel = connectedPanel();
    QVERIFY(panel);
    QSignalSpy going(panel.get(), &HisliconConfigDialog::signalHisliconDisconnect);
    KitBoxes boxes;
    boxes.reply = 0; // "no" to the question
    panel->onResDevice();
    // Answering 0 to the question stops before any restart request is sent.
    QCOMPARE(m_sim->box()->restartCount(), 0);
    boxes.reply = 1;
    panel->onResDevice();
    QCOMPARE(m_sim->box()->restartCount(), 1);
    QCOMPARE(boxes.texts(), QStringList({"确定要重新启动设备吗？", "确定要重新启动设备吗？",
                                         "重启成功！"}));
    QCOMPARE(going.count(), 1);
    // The disconnect signal carries the address of the box that is going away.
    QCOMPARE(going.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));

    // Only the recorded boxes are cleared. The spy keeps counting, so the factory reset's
    // disconnect makes the count 2.
    boxes.boxes.clear();
    panel->onFactoryDevice();
    QCOMPARE(m_sim->box()->factoryResetCount(), 1);
    QCOMPARE(boxes.texts(), QStringList({"确定要恢复设备参数到出厂设置吗？", "恢复出厂设置成功！"}));
    QCOMPARE(going.count(), 2);
    // Nothing read before the reset is shown as the box's any longer.
    QVERIFY(panel->netIpEdit()->text().isEmpty());
    QVERIFY(panel->netMacEdit()->text().isEmpty());
    QVERIFY(panel->versionLabel()->text().isEmpty());
    QCOMPARE(panel->videoSourceTree()->topLevelItemCount(), 0);
    QCOMPARE(panel->decoderConfigWidget()->sourceTree()->topLevelItemCount(), 0);
    QCOMPARE(panel->decoderConfigWidget()->storedLayoutCount(), 0);

    // A failure code of the box is not reported and emits nothing.
    DecoderSimServer::Failure failure;
    QVERIFY(DecoderSimServer::parseFailure(QStringLiteral("result-code:6@2/1"), &failure));
    m_sim->addFailure(failure);
    boxes.boxes.clear();
    // The restart fails with code 6 after the question: only the question is recorded, and the
    // disconnect count stays at 2.
    panel->onResDevice();
    QCOMPARE(boxes.texts(), QStringList({"确定要重新启动设备吗？"}));
    QCOMPARE(going.count(), 2);
}

void TestDecoderPagesLink::groupsSaveAndReadBack()
{
    auto panel = connectedPanel();
    QVERIFY(panel);
    VideoSourceGroupManage groups;
    VideoSourceGroup *group = groups.add_videosourcegroups();
    group->set_groupname("走廊");
    *group->add_videosources() = camera("C1", 1, "10.0.0.11");
    *group->add_videosources() = camera("C2", 2, "10.0.0.12");
    QList<int> channels;
    // The tree is filled straight from a message, as a read would fill it, so the save must send
    // exactly these bytes.
    DecoderItems::fillTree(panel->videoSourceTree(), groups, &channels);

    QSignalSpy refreshed(panel.get(), &HisliconConfigDialog::refreshIpVideoSourceSignal);
    KitBoxes boxes;
    panel->onVideoManageSave();
    QVERIFY(boxes.boxes.isEmpty());
    // The box stores byte for byte what was built, and the save raises no box.
    QCOMPARE(m_sim->box()->videoSourceGroups().SerializeAsString(), groups.SerializeAsString());
    // Read back: one group with two cameras whose bytes are the same sources.
    QCOMPARE(refreshed.count(), 1);
    QTreeWidget *tree = panel->videoSourceTree();
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->child(1)->data(0, DecoderItems::SourceRole).toByteArray(),
             DecoderItems::toBytes(groups.videosourcegroups(0).videosources(1)));
    QCOMPARE(panel->decoderConfigWidget()->sourceTree()->topLevelItem(0)->childCount(), 2);

    // A box that refuses the save: the code is shown, the tree stays.
    DecoderSimServer::Failure failure;
    QVERIFY(DecoderSimServer::parseFailure(QStringLiteral("result-code:3@4/3"), &failure));
    m_sim->addFailure(failure);
    // Deleting the only group leaves an empty tree. The refused save shows code 3, and the box
    // keeps the earlier groups while the tree stays empty.
    delete tree->topLevelItem(0);
    panel->onVideoManageSave();
    QCOMPARE(boxes.texts(), QStringList{"失败，错误码3"});
    QCOMPARE(tree->topLevelItemCount(), 0);
    QCOMPARE(m_sim->box()->videoSourceGroups().SerializeAsString(), groups.SerializeAsString());
}

void TestDecoderPagesLink::backupRestoreRoundTrip()
{
    auto panel = connectedPanel();
    QVERIFY(panel);
    QTreeWidget *tree = panel->videoSourceTree();
    // The tree's list serialised is the reference for both the exported file and the restored
    // tree.
    const QByteArray original = DecoderItems::toBytes(DecoderItems::groupsFromTree(tree));
    QVERIFY(!original.isEmpty());

    const QString path = m_files.filePath(QStringLiteral("sources.dat"));
    // An earlier export of it that was killed left its temporary file.
    QFile leftover(path + QStringLiteral(".KqWzXe"));
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.write("\x0a\x05");
    QVERIFY(leftover.flush());
    // Its modification time is set a minute in the past before the export, and the test then
    // expects the file to be gone.
    QVERIFY(leftover.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                 QFileDevice::FileModificationTime));
    leftover.close();
    chooseFile(path);
    panel->onPopVideoSourceConfig();
    QVERIFY(!leftover.exists());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), original); // the message's bytes, nothing else
    QCOMPARE(fileMode(path), mode_t(0600)); // camera passwords are in it
    QVERIFY(g_asked.save);
    QCOMPARE(g_asked.title, QStringLiteral("导出"));
    QCOMPARE(g_asked.filter, QStringLiteral("备份文件(*.dat)"));
    file.close();

    // The tree is emptied before the import, so only the file can rebuild it.
    tree->clear();
    chooseFile(path);
    panel->onPushVideoSourceConfig();
    QCOMPARE(DecoderItems::toBytes(DecoderItems::groupsFromTree(tree)), original);
    QVERIFY(!g_asked.save);
    QCOMPARE(g_asked.title, QStringLiteral("导入"));
    QCOMPARE(panel->channelList().size(), 3);
    QCOMPARE(requestsOf(m_sim, 4), 0); // nothing goes to the box

    // A file that is not a backup is refused and the tree stays.
    const QString bad = m_files.filePath(QStringLiteral("bad.dat"));
    QFile badFile(bad);
    QVERIFY(badFile.open(QIODevice::WriteOnly));
    badFile.write(QByteArray("\x0a\xff\xff\xff", 4));
    badFile.close();
    KitBoxes boxes;
    chooseFile(bad);
    panel->onPushVideoSourceConfig();
    QCOMPARE(boxes.texts(), QStringList{"备份文件格式错误！"});
    QCOMPARE(DecoderItems::toBytes(DecoderItems::groupsFromTree(tree)), original);
}

void TestDecoderPagesLink::logSearchPaging()
{
    auto panel = connectedPanel();
    QVERIFY(panel);
    panel->logStartEdit()->setDateTime(QDateTime(QDate(2023, 12, 1), QTime(0, 0)));
    panel->logEndEdit()->setDateTime(QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
    panel->onFindLog();
    // 37 entries at 16 rows a page make 3 pages, of 16, 16 and 5 rows.
    QCOMPARE(panel->logCountLabel()->text(), QStringLiteral("37"));
    QCOMPARE(panel->logPageLabel()->text(), QStringLiteral("1/3"));
    QCOMPARE(panel->logTable()->rowCount(), 16);
    QCOMPARE(panel->logTable()->item(0, 1)->text(), QStringLiteral("Exception"));
    QCOMPARE(panel->logTable()->item(0, 3)->text(), QStringLiteral("解码异常 #1"));
    QCOMPARE(panel->logTable()->item(0, 0)->textAlignment(), int(Qt::AlignCenter));

    // Three presses from page 1 would pass page 3. The label reads 3/3, so paging stops at the
    // last page.
    panel->onSwicthDownPage();
    panel->onSwicthDownPage();
    panel->onSwicthDownPage();
    QCOMPARE(panel->logPageLabel()->text(), QStringLiteral("3/3"));
    QCOMPARE(panel->logTable()->rowCount(), 5);
    // Row 4 of page 3 is entry 37, that is 32 + 5. Column 0 numbers the rows within the page, so
    // it reads 5.
    QCOMPARE(panel->logTable()->item(4, 0)->text(), QStringLiteral("5"));
    QCOMPARE(panel->logTable()->item(4, 3)->text(), QStringLiteral("解码异常 #37"));
    QCOMPARE(requestsOf(m_sim, 3, 5), 1); // paging never asks the box again

    // Type "操作" (2) only: every third entry.
    panel->logTypeCombo()->setCurrentIndex(2);
    panel->onFindLog();
    // Only that type is kept: 12 entries out of 37 fit on one page.
    QCOMPARE(panel->logCountLabel()->text(), QStringLiteral("12"));
    QCOMPARE(panel->logPageLabel()->text(), QStringLiteral("1/1"));

    DecoderSimServer::Failure failure;
    QVERIFY(DecoderSimServer::parseFailure(QStringLiteral("result-code:7@3/5"), &failure));
    m_sim->addFailure(failure);
    KitBoxes boxes;
    panel->onFindLog();
    QCOMPARE(boxes.texts(), QStringList{"失败，错误码7"});
    // The failure is told on the console's own family of boxes, not the kit's.
    QCOMPARE(boxes.boxes.at(0).family, VortanHelper::MessageBoxFamily::Meeting);
    // A failed search clears the count, the page label and the table instead of keeping the
    // earlier result.
    QCOMPARE(panel->logCountLabel()->text(), QStringLiteral("0"));
    QCOMPARE(panel->logPageLabel()->text(), QStringLiteral("0/0"));
    QCOMPARE(panel->logTable()->rowCount(), 0);
}

void TestDecoderPagesLink::upgrade_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QList<int>>("pieceLengths"); // body lengths of the pieces sent
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("progress"); // -1: hidden

    // Each piece body is 4 bytes longer than the file part it carries, 10240 bytes of file at
    // most. So 25000 bytes go as 10240, 10240 and 4520, and the bodies are 10244, 10244 and 4524.
    QTest::newRow("25000 bytes") << 25000 << "" << QList<int>({10244, 10244, 4524})
                                 << "升级成功,设备稍后自动重启！" << -1;
    QTest::newRow("exactly one piece")
        << 10240 << "" << QList<int>({10244}) << "升级成功,设备稍后自动重启！" << -1;
    // 10241 bytes make one full piece and a one-byte piece with a body of 5. The box fails the
    // end, so the bar stays up at 10241, the byte count sent.
    QTest::newRow("box fails the end")
        << 10241 << "result-code:9@2/5" << QList<int>({10244, 5}) << "设备升级失败，错误码9"
        << 10241;
    // The first piece is refused, so only its head is recorded, no end follows and the bar stays
    // at 0.
    QTest::newRow("failing piece ends the upgrade with its code, no end")
        << 25000 << "result-code:3@2/3" << QList<int>({10244}) << "设备升级失败，错误码3" << 0;
    // A refused start sends no piece at all.
    QTest::newRow("start refused") << 25000 << "result-code:5@2/4" << QList<int>()
                                   << "失败，错误码5" << 0;
}

void TestDecoderPagesLink::upgrade()
{
    QFETCH(int, size);
    QFETCH(QString, rule);
    QFETCH(QList<int>, pieceLengths);
    QFETCH(QString, box);
    QFETCH(int, progress);

    // A fixed pattern that depends on position, so the stored firmware equals the file only if
    // every piece arrived whole and in order.
    QByteArray firmware(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        firmware[i] = char((i * 7 + i / 251) & 0xFF);
    const QString path = m_files.filePath(QStringLiteral("fw-%1.bin").arg(size));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(firmware);
    file.close();

    auto panel = connectedPanel();
    QVERIFY(panel);
    if (!rule.isEmpty()) {
        DecoderSimServer::Failure failure;
        QVERIFY(DecoderSimServer::parseFailure(rule, &failure));
        m_sim->addFailure(failure);
    }
    QSignalSpy going(panel.get(), &HisliconConfigDialog::signalHisliconDisconnect);
    // Spaces around the path: the panel is expected to trim them, and the box must get only the
    // file's base name.
    panel->upgradeFileEdit()->setText(QStringLiteral("  %1 ").arg(path));
    KitBoxes boxes;
    panel->onUpdate();

    QCOMPARE(boxes.texts(), QStringList{box});
    QList<int> pieces;
    int ends = 0;
    for (const _ZEM_MSG_HEAD_T &head : m_sim->box()->receivedHeads()) {
        if (head.opType == 2 && head.subType == 3) {
            pieces << head.bodyLen;
            QCOMPARE(int(head.flag), 2);
        }
        ends += head.opType == 2 && head.subType == 5;
    }
    QCOMPARE(pieces, pieceLengths);
    // No end request after a refused start or a failed piece: the box has no
    // whole file to install.
    QCOMPARE(ends, rule.contains(QLatin1String("2/4")) || rule.contains(QLatin1String("2/3")) ? 0 : 1);
    // Rows with -1 are the successes: the bar is hidden, the box holds the whole file under its
    // base name, and one disconnect follows.
    if (progress < 0) {
        QVERIFY(panel->upgradeProgress()->isHidden());
        QCOMPARE(m_sim->box()->firmware(), firmware);
        QCOMPARE(m_sim->box()->firmwareName(), QStringLiteral("fw-%1.bin").arg(size));
        QCOMPARE(going.count(), 1);
    } else {
        QVERIFY(!panel->upgradeProgress()->isHidden());
        QCOMPARE(panel->upgradeProgress()->value(), progress);
        QCOMPARE(going.count(), 0);
    }
}

void TestDecoderPagesLink::viewModeStoreAndApply()
{
    auto panel = connectedPanel(5); // port index 5: channel 1
    QVERIFY(panel);
    DecoderConfigWidget *wall = panel->decoderConfigWidget();
    QCOMPARE(wall->channel(), 1);

    // Mode 1 (1 x 2): cells 0 and 1 side by side, the rest hidden.
    wall->viewModeGroup()->button(1)->setChecked(true);
    // Mode 1 lays the cells out as one row of two.
    QCOMPARE(wall->rows(), 1);
    QCOMPARE(wall->cols(), 2);
    // CellCount cells exist whatever the mode; the mode only decides how many of them are visible.
    for (int k = 0; k < DecoderConfigWidget::CellCount; ++k)
        QCOMPARE(wall->cells().at(k)->isVisibleTo(wall), k < 2);

    // Mode 2 (2 x 2) with two cameras: four sources stored, two default.
    wall->viewModeGroup()->button(2)->setChecked(true);
    // Cells 0 and 3 get cameras. Cells 1 and 2 have no property and go to the box as empty
    // sources, four in all for the 2 x 2 mode.
    wall->cells().at(0)->setProperty("VideoSource", DecoderItems::toBytes(camera("W0", 1)));
    wall->cells().at(3)->setProperty("VideoSource", DecoderItems::toBytes(camera("W3", 2)));
    KitBoxes boxes;
    wall->on_pushButtonOk_clicked();
    QCOMPARE(boxes.texts(), QStringList{"保存成功！"});
    const Decoder stored = m_sim->box()->layout(1, 2);
    QCOMPARE(stored.portindex(), 1);
    QCOMPARE(stored.viewmode(), 2);
    QCOMPARE(stored.videosources_size(), 4);
    QCOMPARE(stored.videosources(0).name(), std::string("W0"));
    // An empty source serialises to no bytes.
    QCOMPARE(stored.videosources(1).SerializeAsString(), std::string());
    QCOMPARE(stored.videosources(3).name(), std::string("W3"));
    // The wall keeps a copy identical to what the box stored for mode 2.
    QCOMPARE(wall->storedLayout(2).SerializeAsString(), stored.SerializeAsString());

    // Apply mode 2: the index of the last 3/8 reply (channel 1) goes back.
    boxes.boxes.clear();
    wall->onUseView();
    QCOMPARE(boxes.texts(), QStringList{"更新成功！"});
    QCOMPARE(m_sim->box()->appliedViewMode(1).viewmode(), 2);

    // Every request named channel 1.
    for (const _ZEM_MSG_HEAD_T &head : m_sim->box()->receivedHeads())
        QVERIFY(head.opType != 4 || head.subType != 4 || head.bodyLen > 0);

    // A refused store shows the code and keeps the stored copy.
    DecoderSimServer::Failure failure;
    QVERIFY(DecoderSimServer::parseFailure(QStringLiteral("result-code:3@4/4"), &failure));
    m_sim->addFailure(failure);
    boxes.boxes.clear();
    // Cell 0 is cleared before the refused store, and the kept copy still names W0, so a refused
    // store does not change the copy.
    wall->cells().at(0)->setProperty("VideoSource", QByteArray());
    wall->on_pushButtonOk_clicked();
    QCOMPARE(boxes.texts(), QStringList{"失败，错误码3"});
    QCOMPARE(wall->storedLayout(2).videosources(0).name(), std::string("W0"));
}

void TestDecoderPagesLink::refreshFollowsAppliedMode()
{
    // The box holds a 4-camera layout for mode 3 and 2 cameras for mode 2 on
    // channel 0, with mode 2 applied; set through a first panel.
    {
        auto setup = connectedPanel(4);
        QVERIFY(setup);
        DecoderConfigWidget *wall = setup->decoderConfigWidget();
        wall->viewModeGroup()->button(3)->setChecked(true);
        // Cameras named 0 to 3 on channels 0 to 3 fill the first four of mode 3's nine cells.
        for (int k = 0; k < 4; ++k)
            wall->cells().at(k)->setProperty(
                "VideoSource", DecoderItems::toBytes(camera(QByteArray::number(k).constData(), k)));
        KitBoxes boxes;
        wall->on_pushButtonOk_clicked();
        wall->viewModeGroup()->button(2)->setChecked(true);
        wall->cells().at(0)->setProperty("VideoSource", DecoderItems::toBytes(camera("M2", 9)));
        wall->on_pushButtonOk_clicked();
        wall->onUseView();
        // Two stores and one apply, each answered with its success text, with nothing else told.
        QCOMPARE(boxes.texts(), QStringList({"保存成功！", "保存成功！", "更新成功！"}));
        QCOMPARE(m_sim->box()->appliedViewMode(0).viewmode(), 2);
    }

    auto panel = connectedPanel(4);
    QVERIFY(panel);
    DecoderConfigWidget *wall = panel->decoderConfigWidget();
    // radioButton_3 is mode 2, since the radio names run radioButton, _2, _3 and _4 for modes 0 to
    // 3. A fresh panel checks the mode the box has applied.
    QVERIFY(wall->findChild<QRadioButton *>(QStringLiteral("radioButton_3"))->isChecked());
    QCOMPARE(wall->rows(), 2);
    QCOMPARE(wall->cols(), 2);
    // Cell 0 shows the mode-2 layout's camera, not mode 3's.
    QCOMPARE(DecoderItems::sourceFromBytes(wall->cells().at(0)->property("VideoSource").toByteArray())
                 .name(),
             std::string("M2"));
    for (int k = 0; k < DecoderConfigWidget::CellCount; ++k)
        QCOMPARE(wall->cells().at(k)->isVisibleTo(wall), k < 4);

    // Mode 3 shows the four stored cameras and five empty visible cells.
    wall->viewModeGroup()->button(3)->setChecked(true);
    for (int k = 0; k < 9; ++k) {
        QVERIFY(wall->cells().at(k)->isVisibleTo(wall));
        const QByteArray bytes = wall->cells().at(k)->property("VideoSource").toByteArray();
        // Cells 0 to 3 hold cameras and cells 4 to 8 are empty but visible; cell 9 is hidden in
        // mode 3.
        QCOMPARE(bytes.isEmpty(), k >= 4);
    }
    QVERIFY(!wall->cells().at(9)->isVisibleTo(wall));

    // A layout read the box refuses is no empty layout: the mode keeps what
    // the page showed and is unread, as is the view mode whose read failed;
    // the first failure is told, once.
    DecoderSimServer::Failure failure;
    // *all makes every 3/4 layout read fail, and the 3/8 read fails as well. Nothing of the
    // refresh is read, yet only the first failure is told.
    QVERIFY(DecoderSimServer::parseFailure(QStringLiteral("result-code:3@3/4*all"), &failure));
    m_sim->addFailure(failure);
    QVERIFY(DecoderSimServer::parseFailure(QStringLiteral("result-code:8@3/8"), &failure));
    m_sim->addFailure(failure);
    KitBoxes boxes;
    wall->on_pushButtonRefrush_clicked();
    QCOMPARE(boxes.texts(), QStringList{"读取画面布局失败，错误码3"});
    // All four layouts from the previous read remain, and the one for mode 3 equals the box's.
    QCOMPARE(wall->storedLayoutCount(), 4);
    QCOMPARE(wall->storedLayout(3).SerializeAsString(),
             m_sim->box()->layout(0, 3).SerializeAsString());
    // Every mode is marked unread, so a later store of any of them is refused until a read
    // succeeds.
    for (int mode = 0; mode < DecoderConfigWidget::ViewModeCount; ++mode)
        QVERIFY(wall->layoutUnread(mode));
    QVERIFY(wall->viewModeUnread());
}

void TestDecoderPagesLink::panTiltPressRelease()
{
    auto panel = connectedPanel();
    QVERIFY(panel);
    DecoderConfigWidget *wall = panel->decoderConfigWidget();
    wall->resize(916, 575);
    wall->show();
    QTreeWidget *tree = wall->sourceTree();
    QTreeWidgetItem *front = tree->topLevelItem(0)->child(0);
    tree->setCurrentItem(front);
    fCloudButton *pad = wall->ptzPad();
    const QPoint up(50, 12);
    // Point (50, 12) must fall in the pad's up zone; this is checked first, so the commands below
    // are sent for the direction the test means.
    QCOMPARE(pad->hitTest(up), fCloudButton::up);

    QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, up);
    // A press sends its direction's command with the selected camera. A release sends 100 whatever
    // its direction, as the left release after the down-right press shows.
    QCOMPARE(m_sim->box()->lastPanTiltCommand(), 101);
    QCOMPARE(m_sim->box()->lastPanTiltSource().name(), std::string("前门"));
    QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, up);
    QCOMPARE(m_sim->box()->lastPanTiltCommand(), 100);
    wall->onCloudPress(fCloudButton::downright);
    QCOMPARE(m_sim->box()->lastPanTiltCommand(), 108);
    wall->onCloudRelease(fCloudButton::left);
    QCOMPARE(m_sim->box()->lastPanTiltCommand(), 100);
    // Two presses and two releases give four requests of operation 2.
    QCOMPARE(requestsOf(m_sim, 2), 4);

    // A group selected: nothing is sent and nothing said.
    tree->setCurrentItem(tree->topLevelItem(0));
    KitBoxes boxes;
    // With a group current there is no camera to steer, so press and release send nothing and
    // raise no box.
    wall->onCloudPress(fCloudButton::up);
    wall->onCloudRelease(fCloudButton::up);
    QCOMPARE(requestsOf(m_sim, 2), 4);
    QVERIFY(boxes.boxes.isEmpty());
}

void TestDecoderPagesLink::cardAddressOverMatrix()
{
    HisliconConfigDialog panel{QString()};
    panel.setCardIndex(4); // slot 2, first pair
    m_matrix->clearReceived();
    // With no box connected, the address is read through the matrix link.
    panel.onClickUpdateIp();
    QList<QByteArray> wire;
    for (const QByteArray &raw : m_matrix->received())
        wire << raw.trimmed();
    // The card's pairs are selected first, as at start-up.
    QCOMPARE(wire, QList<QByteArray>({"USER/I/5:0862%;", "/VIP1:2."}));
    QVERIFY(VortanHelper::isIpAddress(panel.ipEdit()->text()));
    QVERIFY(panel.ipEdit()->text().startsWith(QLatin1String("192.168.0.")));
    // Both ports of the first pair take the address just read in the card map.
    QCOMPARE(inCardIp(4), panel.ipEdit()->text());
    QCOMPARE(inCardIp(5), panel.ipEdit()->text());

    // Change it: an invalid answer is refused and asked again.
    m_matrix->clearReceived();
    KitBoxes boxes;
    // The first dialog gets an invalid address. Before clicking OK it arms a second watcher that
    // skips this dialog, passed as exclude, so that watcher answers the dialog the panel opens
    // again after its refusal.
    whenModal<FInputDialog>([](FInputDialog *input) {
        input->setText(QStringLiteral("10.0.0.500"));
        whenModal<FInputDialog>(
            [](FInputDialog *second) {
                second->setText(QStringLiteral("10.0.0.5"));
                second->okButton()->click();
            },
            input);
        input->okButton()->click();
    });
    panel.onChangeIp();
    QCOMPARE(boxes.texts(), QStringList({"IP地址无效", "修改IP成功,请重新连接!"}));
    // The card's own address is reported on the console's boxes, not the kit's.
    QCOMPARE(boxes.boxes.at(0).family, VortanHelper::MessageBoxFamily::Meeting);
    QCOMPARE(boxes.boxes.at(0).kind, 2);
    QCOMPARE(boxes.boxes.at(1).family, VortanHelper::MessageBoxFamily::Meeting);
    QCOMPARE(boxes.boxes.at(1).kind, 0);
    QTRY_COMPARE(m_matrix->received().size(), 1);
    // The new address goes out as four raw bytes, one per dotted part, inside the command. The
    // expected array is built with an explicit length of 15 so its zero bytes are kept.
    QCOMPARE(m_matrix->received().at(0), QByteArray("USER/I/5:\x0a\x00\x00\x05%;", 15));
    QCOMPARE(panel.ipEdit()->text(), QStringLiteral("10.0.0.5"));
    QCOMPARE(inCardIp(4), QStringLiteral("10.0.0.5"));
    QCOMPARE(inCardIp(5), QStringLiteral("10.0.0.5"));
    QCOMPARE(panel.stateLabel()->text(), QStringLiteral("未连接"));
}

void TestDecoderPagesLink::cardAddressReadTakesItsPair_data()
{
    QTest::addColumn<int>("cardIndex");
    QTest::newRow("port 0 of the card") << 4;
    QTest::newRow("port 1 of the card") << 5;
    QTest::newRow("port 2 of the card") << 6;
    QTest::newRow("port 3 of the card") << 7;
}

void TestDecoderPagesLink::cardAddressReadTakesItsPair()
{
    QFETCH(int, cardIndex);
    // pair is 0 for ports 4 and 5 and 1 for ports 6 and 7: for example (6 % 4) / 2 = 1.
    const int pair = (cardIndex % 4) / 2;
    QString expected[2];
    // The expected addresses are read from the simulated matrix's own state through run. They must
    // differ, or the test could not tell which pair was read.
    m_matrix->run([&](MatrixSimServer *server) {
        for (int p = 0; p < 2; ++p)
            expected[p] = server->device()->ipCardAddress(2, p);
    });
    QVERIFY(expected[0] != expected[1]);

    HisliconConfigDialog panel{QString()};
    panel.setCardIndex(cardIndex);
    // Pressed twice: the same pair's address both times.
    for (int press = 0; press < 2; ++press) {
        m_matrix->clearReceived();
        panel.onClickUpdateIp();
        QList<QByteArray> wire;
        for (const QByteArray &raw : m_matrix->received())
            wire << raw.trimmed();
        QList<QByteArray> sent{"USER/I/5:0862%;"};
        // One query per pair up to the one wanted: twice for ports 6 and 7, once for ports 4 and
        // 5.
        for (int k = 0; k <= pair; ++k)
            sent << "/VIP1:2.";
        QCOMPARE(wire, sent);
        QCOMPARE(panel.ipEdit()->text(), expected[pair]);
        // Both ports of that pair show the same address in the card map, after the first press and
        // the second.
        QCOMPARE(inCardIp(cardIndex & ~1), expected[pair]);
        QCOMPARE(inCardIp(cardIndex | 1), expected[pair]);
    }
}

void TestDecoderPagesLink::cardAddressChangeOnEachPort_data()
{
    QTest::addColumn<int>("cardIndex");
    QTest::addColumn<QString>("address");
    QTest::newRow("port 1: first pair") << 5 << "10.0.1.5";
    QTest::newRow("port 2: second pair") << 6 << "10.0.2.6";
    QTest::newRow("port 3: second pair") << 7 << "10.0.3.7";
}

void TestDecoderPagesLink::cardAddressChangeOnEachPort()
{
    QFETCH(int, cardIndex);
    QFETCH(QString, address);
    const int pair = (cardIndex % 4) / 2;
    QStringList before;
    for (int id = 0; id < 8; ++id)
        before << inCardIp(id);
    QString otherPair;
    m_matrix->run([&](MatrixSimServer *server) {
        // pair ^ 1 is the card's other pair, whose address has to survive the change.
        otherPair = server->device()->ipCardAddress(2, pair ^ 1);
    });

    HisliconConfigDialog panel{QString()};
    panel.setCardIndex(cardIndex);
    m_matrix->clearReceived();
    KitBoxes boxes;
    whenModal<FInputDialog>([address](FInputDialog *input) {
        input->setText(address);
        input->okButton()->click();
    });
    panel.onChangeIp();
    QCOMPARE(boxes.texts(), QStringList{"修改IP成功,请重新连接!"});
    // The port index plus one goes into the command: index 7 gives 8, and index 4 gives the 5 seen
    // in cardAddressOverMatrix.
    QByteArray command = QStringLiteral("USER/I/%1:").arg(cardIndex + 1).toLatin1();
    for (const QString &part : address.split(QLatin1Char('.')))
        command.append(char(part.toInt()));
    command.append("%;");
    QTRY_COMPARE(m_matrix->received().size(), 1);
    QCOMPARE(m_matrix->received().at(0), command);
    // The card took it for the pair of the port, and so does the card map.
    QString nowPair;
    QString nowOther;
    m_matrix->run([&](MatrixSimServer *server) {
        nowPair = server->device()->ipCardAddress(2, pair);
        nowOther = server->device()->ipCardAddress(2, pair ^ 1);
    });
    QCOMPARE(nowPair, address);
    QCOMPARE(nowOther, otherPair);
    for (int id = 0; id < 8; ++id) {
        const bool ofThePair = id == (cardIndex & ~1) || id == (cardIndex | 1);
        QCOMPARE(inCardIp(id), ofThePair ? address : before.at(id));
    }
}

void TestDecoderPagesLink::cardAddressChangeWithLinkDown()
{
    auto panel = connectedPanel(4);
    QVERIFY(panel);
    QStringList before;
    for (int id = 0; id < 8; ++id)
        before << inCardIp(id);
    const QString shown = panel->ipEdit()->text();

    // The matrix stops answering its ping: the link counts as down.
    VortanHelper::setPingFunction([](const QString &, int) { return false; });
    m_matrix->clearReceived();
    KitBoxes boxes;
    whenModal<FInputDialog>([](FInputDialog *input) {
        input->setText(QStringLiteral("10.0.0.5"));
        input->okButton()->click();
    });
    panel->onChangeIp();
    // Ping is made to succeed again straight after the call and before any check, so a failing
    // check cannot leave later tests with a matrix that counts as down.
    VortanHelper::setPingFunction([](const QString &, int) { return true; });

    // Told once, and nothing changed: not the card map, the field, nor the
    // box link.
    QCOMPARE(boxes.texts(), QStringList{"未连接"});
    for (int id = 0; id < 8; ++id)
        QCOMPARE(inCardIp(id), before.at(id));
    QCOMPARE(panel->ipEdit()->text(), shown);
    QCOMPARE(panel->stateLabel()->text(), QStringLiteral("已连接"));
    QCOMPARE(connectedDeviceList().size(), 1);
    QVERIFY(m_matrix->received().isEmpty());

    // The test reconnects the matrix link itself, since auto reconnect is off.
    CCHelper *link = CCHelper::getInstance();
    link->connectToDevice(0, QStringLiteral("127.0.0.1"), m_matrix->port(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(link->isConnected(), 5000);
}

void TestDecoderPagesLink::networkSaveAfterFailedRead()
{
    auto panel = connectedPanel(4);
    QVERIFY(panel);
    const NetworkConfig original = m_sim->box()->networkConfig();

    // A read that fails empties the fields instead of keeping the old ones.
    DecoderSimServer::Failure failure;
    QVERIFY(DecoderSimServer::parseFailure(QStringLiteral("result-code:7@3/1"), &failure));
    m_sim->addFailure(failure);
    KitBoxes boxes;
    panel->onNetWorkUpdate();
    QCOMPARE(boxes.texts(), QStringList{"读取网络配置失败，错误码7"});
    QVERIFY(panel->netIpEdit()->text().isEmpty());
    QVERIFY(panel->netMacEdit()->text().isEmpty());

    // Typed in by hand: still no settings of this box to send back.
    panel->netIpEdit()->setText(QStringLiteral("192.168.1.50"));
    panel->netMaskEdit()->setText(QStringLiteral("255.255.255.0"));
    panel->netGatewayEdit()->setText(QStringLiteral("192.168.1.1"));
    panel->netDns1Edit()->setText(QStringLiteral("8.8.8.8"));
    panel->netDns2Edit()->setText(QStringLiteral("8.8.4.4"));
    panel->netMacEdit()->setText(QStringLiteral("AA:BB:CC:DD:EE:FF"));
    boxes.boxes.clear();
    panel->onNetWorkSave();
    // No save without a successful read of this box's settings, however completely the fields are
    // filled.
    QCOMPARE(boxes.texts(), QStringList{"请先读取网络配置！"});
    QCOMPARE(requestsOf(m_sim, 4, 1), 0);
    QCOMPARE(m_sim->box()->networkConfig().SerializeAsString(), original.SerializeAsString());

    // After a good read the box's own MAC and ports go back, whatever the
    // (display-only) fields say.
    panel->onNetWorkUpdate();
    panel->netIpEdit()->setText(QStringLiteral("192.168.1.50"));
    panel->netGatewayEdit()->setText(QStringLiteral("192.168.1.1"));
    panel->netMacEdit()->setText(QStringLiteral("AA:BB:CC:DD:EE:FF"));
    // The TCP port spin is set to 1, and the box still keeps its own port after the save.
    panel->netTcpPortSpin()->setValue(1);
    boxes.boxes.clear();
    panel->onNetWorkSave();
    QCOMPARE(boxes.texts(), QStringList{"保存成功！"});
    const NetworkConfig saved = m_sim->box()->networkConfig();
    QCOMPARE(saved.hostaddr(), std::string("192.168.1.50"));
    QCOMPARE(saved.mac(), original.mac());
    QCOMPARE(saved.tcpport(), original.tcpport());
    QCOMPARE(saved.httpport(), original.httpport());
}

void TestDecoderPagesLink::switchingBoxesThenSavingSources()
{
    // Box A is the usual simulator; box B a second one with its own cameras,
    // whose network read fails.
    DecoderSimHost hostB;
    QVERIFY(hostB.isListening());
    DecoderSimServer *simB = hostB.server();
    simB->setDropOnRestart(false);
    VideoSourceGroupManage camerasB;
    VideoSourceGroup *group = camerasB.add_videosourcegroups();
    group->set_groupname("B");
    *group->add_videosources() = camera("B1", 1, "10.0.9.1");
    simB->box()->setVideoSourceGroups(camerasB);
    DecoderSimServer::Failure failure;
    // *all makes every network read of box B fail, both the connect's and any later one.
    QVERIFY(DecoderSimServer::parseFailure(QStringLiteral("result-code:7@3/1*all"), &failure));
    simB->addFailure(failure);

    auto panel = connectedPanel(4);
    QVERIFY(panel);
    QVERIFY(panel->videoSourceTree()->topLevelItemCount() > 0);
    QVERIFY(!panel->netMacEdit()->text().isEmpty());
    DecoderConfigWidget *wall = panel->decoderConfigWidget();
    QCOMPARE(wall->storedLayoutCount(), 4);

    // Another port: every tab forgets box A at once.
    panel->portSpin()->setValue(hostB.port());
    // Changing the port alone empties every tab and unchecks the wall's mode, before any connect
    // to box B.
    QCOMPARE(panel->videoSourceTree()->topLevelItemCount(), 0);
    QVERIFY(panel->netMacEdit()->text().isEmpty());
    QVERIFY(panel->versionLabel()->text().isEmpty());
    QCOMPARE(wall->sourceTree()->topLevelItemCount(), 0);
    QCOMPARE(wall->storedLayoutCount(), 0);
    QCOMPARE(wall->viewModeGroup()->checkedId(), -1);

    KitBoxes boxes;
    QVERIFY(panel->onClickConnect());
    QCOMPARE(boxes.texts(), QStringList{"读取网络配置失败，错误码7"});
    QCOMPARE(simB->box()->loginCount(), 1);
    QCOMPARE(panel->videoSourceTree()->topLevelItemCount(), 0); // not read: network failed
    boxes.boxes.clear();

    // Saving would have given box B box A's cameras; it is refused.
    panel->onVideoManageSave();
    QCOMPARE(boxes.texts(), QStringList{"请先读取视频源配置！"});
    QCOMPARE(simB->box()->requestCount(4, 3), 0);
    QCOMPARE(simB->box()->videoSourceGroups().SerializeAsString(), camerasB.SerializeAsString());
    boxes.boxes.clear();
    panel->onNetWorkSave();
    QCOMPARE(boxes.texts(), QStringList{"请先读取网络配置！"});
    QCOMPARE(simB->box()->requestCount(4, 1), 0);

    // Read from box B: its own cameras, and a save writes them back.
    panel->onVideoManageUpdate();
    QCOMPARE(panel->videoSourceTree()->topLevelItem(0)->text(0), QStringLiteral("B"));
    boxes.boxes.clear();
    panel->onVideoManageSave();
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(simB->box()->videoSourceGroups().SerializeAsString(), camerasB.SerializeAsString());
    QCOMPARE(m_sim->box()->requestCount(4, 3), 0);

    // A failed read of the sources is told and keeps box B's own list,
    // which a save then writes back unchanged.
    QVERIFY(DecoderSimServer::parseFailure(QStringLiteral("result-code:9@3/3"), &failure));
    simB->addFailure(failure);
    boxes.boxes.clear();
    panel->onVideoManageUpdate();
    QCOMPARE(boxes.texts(), QStringList{"读取视频源配置失败，错误码9"});
    QCOMPARE(panel->videoSourceTree()->topLevelItem(0)->text(0), QStringLiteral("B"));
    boxes.boxes.clear();
    panel->onVideoManageSave();
    QVERIFY(boxes.boxes.isEmpty());
    // Box B got two source saves in all, the one after its good read and this one, while box A got
    // none.
    QCOMPARE(simB->box()->requestCount(4, 3), 2);
    QCOMPARE(simB->box()->videoSourceGroups().SerializeAsString(), camerasB.SerializeAsString());
    QCOMPARE(m_sim->box()->requestCount(4, 3), 0);
    // Box B's link is closed here because hostB is destroyed when this test returns, before
    // cleanup runs.
    panel->device()->closeConnect();
}

void TestDecoderPagesLink::restoreRefusesHostileFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message"); // empty: "备份文件格式错误！" and the entry

    VideoSourceGroupManage longGroup;
    // Eight Chinese characters make 24 bytes in UTF-8, three bytes each.
    longGroup.add_videosourcegroups()->set_groupname("一二三四五六七八");
    VideoSourceGroupManage longCamera;
    *longCamera.add_videosourcegroups()->add_videosources() = camera("一二三四五六七八", 1);
    VideoSourceGroupManage nameless;
    *nameless.add_videosourcegroups()->add_videosources() = camera("", 1);
    VideoSourceGroupManage hugeChannel;
    VideoSourceGroup *g = hugeChannel.add_videosourcegroups();
    g->set_groupname("G");
    *g->add_videosources() = camera("C", 2147483647);
    VideoSourceGroupManage negativeChannel;
    *negativeChannel.add_videosourcegroups()->add_videosources() = camera("C", -1);
    VideoSourceGroupManage unknownType;
    VideoSource odd = camera("C", 1);
    // Type 42 is forced into the enum's type by a cast.
    odd.set_type(VideoSource_E_DeviceType(42));
    *unknownType.add_videosourcegroups()->add_videosources() = odd;
    VideoSourceGroupManage emptyGroups;
    // Two groups with neither a name nor a camera.
    emptyGroups.add_videosourcegroups();
    emptyGroups.add_videosourcegroups();

    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("unknown fields only") << QByteArray("\x08\x01\x10\x02", 4) << QString();
    QTest::newRow("truncated") << QByteArray("\x0a\xff\xff\xff", 4) << QString();
    QTest::newRow("groups without name or camera") << DecoderItems::toBytes(emptyGroups) << QString();
    QTest::newRow("group name of 24 bytes") << DecoderItems::toBytes(longGroup) << QString();
    QTest::newRow("camera name of 24 bytes") << DecoderItems::toBytes(longCamera) << QString();
    QTest::newRow("camera without a name") << DecoderItems::toBytes(nameless) << QString();
    // A camera channel at the int32 limit, 2147483647.
    QTest::newRow("channel 2147483647") << DecoderItems::toBytes(hugeChannel) << QString();
    QTest::newRow("negative channel") << DecoderItems::toBytes(negativeChannel) << QString();
    QTest::newRow("unknown device type") << DecoderItems::toBytes(unknownType) << QString();

    // What the video-source dialog refuses, a backup may not bring in either.
    const auto oneCamera = [](void (*change)(VideoSource *)) {
        VideoSourceGroupManage groups;
        VideoSourceGroup *group = groups.add_videosourcegroups();
        group->set_groupname("G");
        *group->add_videosources() = camera("C1", 1);
        VideoSource *odd = group->add_videosources();
        *odd = camera("C2", 2);
        // Only C2 is changed by change, so the refusal has to come from the second camera while C1
        // stays valid.
        change(odd);
        return DecoderItems::toBytes(groups);
    };
    QTest::newRow("password outside ASCII")
        << oneCamera([](VideoSource *c) { c->set_password("pässwörd"); }) << "";
    QTest::newRow("address not an address")
        << oneCamera([](VideoSource *c) { c->set_addr("not-an-ip"); }) << "";
    QTest::newRow("line feed in a stream address")
        << oneCamera([](VideoSource *c) {
               c->set_mainstreamuri("rtsp://10.0.0.9:554/main\n");
           })
        << "";
    QTest::newRow("line feed inside the sub stream address")
        << oneCamera([](VideoSource *c) { c->set_substreamuri("rtsp://10.0.0.9/a\r\nb"); })
        << "";
    QTest::newRow("user name in Chinese")
        << oneCamera([](VideoSource *c) { c->set_username("管理员"); }) << "";
    QTest::newRow("blank camera name")
        << oneCamera([](VideoSource *c) { c->set_name("   "); }) << "";
    QTest::newRow("control character in a camera name")
        << oneCamera([](VideoSource *c) { c->set_name("En\x19rance"); }) << "";
    QTest::newRow("line feed in a group name") << [] {
        VideoSourceGroupManage groups;
        VideoSourceGroup *group = groups.add_videosourcegroups();
        group->set_groupname("Gate\nA");
        *group->add_videosources() = camera("C1", 1);
        return DecoderItems::toBytes(groups);
    }() << "";
    // Values the dialog's fields cannot hold would be changed by opening the
    // camera and confirming it unchanged.
    QTest::newRow("transport 7") << oneCamera([](VideoSource *c) { c->set_sockettype(7); }) << "";
    QTest::newRow("transport -1") << oneCamera([](VideoSource *c) { c->set_sockettype(-1); })
                                  << "";
    QTest::newRow("media port 70000")
        << oneCamera([](VideoSource *c) { c->set_mediaport(70000); }) << "";
    QTest::newRow("media port -5") << oneCamera([](VideoSource *c) { c->set_mediaport(-5); })
                                   << "";
    QTest::newRow("ONVIF port 65536")
        << oneCamera([](VideoSource *c) { c->set_onvifport(65536); }) << "";

    // Sound cameras, but more than one request to the box can carry.
    const VideoSourceGroupManage tooLong = longCameraList(256, 65993);
    QTest::newRow("256 cameras, 65993 bytes") << DecoderItems::toBytes(tooLong) << kTooLarge;
    QTest::newRow("one byte over the limit")
        << DecoderItems::toBytes(longCameraList(200, 65536)) << kTooLarge;
}

void TestDecoderPagesLink::restoreRefusesHostileFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    // Which entry is named is restoreNamesTheEntry's matter.
    const bool refused = message.isEmpty();
    // Rows without a message must be refused with a text that starts with the format error,
    // possibly followed by the entry's name. Rows with a message are the oversize ones, whose
    // content is first checked to be over MaxBodyBytes.
    if (refused)
        message = QStringLiteral("备份文件格式错误！");
    else
        QVERIFY(content.size() > DecoderItems::MaxBodyBytes);
    auto panel = connectedPanel();
    QVERIFY(panel);
    QTreeWidget *tree = panel->videoSourceTree();
    const QByteArray shown = DecoderItems::toBytes(DecoderItems::groupsFromTree(tree));
    const QList<int> channels = panel->channelList();

    const QString path = m_files.filePath(QStringLiteral("hostile.dat"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    KitBoxes boxes;
    chooseFile(path);
    panel->onPushVideoSourceConfig();
    // Exactly one box, whatever the reason for the refusal.
    QCOMPARE(boxes.boxes.size(), 1);
    if (refused)
        QVERIFY2(boxes.texts().at(0).startsWith(message), qPrintable(boxes.texts().at(0)));
    else
        QCOMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(DecoderItems::toBytes(DecoderItems::groupsFromTree(tree)), shown);
    QCOMPARE(panel->channelList(), channels);

    // The box keeps its cameras at the next save.
    const std::string onBox = m_sim->box()->videoSourceGroups().SerializeAsString();
    // The save after a refused restore sends the tree as it is shown, so the box's list does not
    // change.
    panel->onVideoManageSave();
    QCOMPARE(m_sim->box()->videoSourceGroups().SerializeAsString(), onBox);
}

void TestDecoderPagesLink::firmwareNameOutsideLatin1()
{
    auto panel = connectedPanel();
    QVERIFY(panel);
    const QString path = m_files.filePath(QStringLiteral("固件升级.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'x'));
    file.close();
    panel->upgradeFileEdit()->setText(path);
    KitBoxes boxes;
    panel->onUpdate();
    // The name is checked before any upgrade request, so no operation-2 request reaches the box.
    QCOMPARE(boxes.texts(), QStringList{"升级文件名含有设备无法识别的字符！"});
    QCOMPARE(requestsOf(m_sim, 2), 0);

    // A Latin-1 name goes out byte for byte.
    const QString latin1 = m_files.filePath(QStringLiteral("mise-à-jour.bin"));
    QVERIFY(QFile::copy(path, latin1));
    panel->upgradeFileEdit()->setText(latin1);
    boxes.boxes.clear();
    panel->onUpdate();
    QCOMPARE(boxes.texts(), QStringList{"升级成功,设备稍后自动重启！"});
    QCOMPARE(m_sim->box()->firmwareName(), QStringLiteral("mise-à-jour.bin"));
}

void TestDecoderPagesLink::wallNeedsACheckedMode()
{
    // The box's 3/8 fails at connect: no mode is checked.
    DecoderSimServer::Failure failure;
    QVERIFY(DecoderSimServer::parseFailure(QStringLiteral("result-code:8@3/8"), &failure));
    m_sim->addFailure(failure);
    KitBoxes boxes;
    auto panel = connectedPanel(5);
    QVERIFY(panel);
    DecoderConfigWidget *wall = panel->decoderConfigWidget();
    QCOMPARE(wall->viewModeGroup()->checkedId(), -1);

    boxes.boxes.clear();
    wall->on_pushButtonOk_clicked();
    wall->onUseView();
    // With no mode checked, store and apply each refuse with the same text, and nothing is
    // written.
    QCOMPARE(boxes.texts(), QStringList({"请选择画面模式！", "请选择画面模式！"}));
    QCOMPARE(requestsOf(m_sim, 4), 0);

    // A mode checked by hand is not the box's: applying waits for a read.
    wall->viewModeGroup()->button(3)->setChecked(true);
    boxes.boxes.clear();
    wall->onUseView();
    QCOMPARE(boxes.texts(), QStringList{"未能读取设备当前的画面模式，请先更新配置！"});
    QCOMPARE(requestsOf(m_sim, 4), 0);

    // Once read, the apply names the channel shown (port index 5: channel
    // 1), whatever index the reply carried.
    DecoderApply stray;
    // The stored applied mode carries index 7. After the refresh the apply must still name channel
    // 1, and channel 0 stays at mode 0.
    stray.set_index(7);
    m_sim->box()->setAppliedViewMode(1, stray);
    boxes.boxes.clear();
    wall->on_pushButtonRefrush_clicked();
    wall->viewModeGroup()->button(3)->setChecked(true);
    wall->onUseView();
    QCOMPARE(boxes.texts(), QStringList{"更新成功！"});
    QCOMPARE(m_sim->box()->appliedViewMode(1).viewmode(), 3);
    QCOMPARE(m_sim->box()->appliedViewMode(1).index(), 1);
    QCOMPARE(m_sim->box()->appliedViewMode(0).viewmode(), 0);
}

void TestDecoderPagesLink::busyMaskCoversTheWholeRead_data()
{
    QTest::addColumn<bool>("connectFirst"); // true: connect, false: show a connected box
    QTest::newRow("connect") << true;
    QTest::newRow("show the configuration") << false;
}

void TestDecoderPagesLink::busyMaskCoversTheWholeRead()
{
    QFETCH(bool, connectFirst);
    std::unique_ptr<HisliconConfigDialog> panel;
    if (connectFirst) {
        panel = std::make_unique<HisliconConfigDialog>(QStringLiteral("127.0.0.1"));
        panel->portSpin()->setValue(m_host->port());
    } else {
        panel = connectedPanel();
        QVERIFY(panel);
    }

    // The mask over a stand-in main window, as the main window shows it.
    QWidget window;
    window.resize(640, 480);
    window.show();
    int shows = 0;
    QList<int> requestsAtHide; // requests the box had seen at each hide
    WaitGuard::setMainWindowHooks(
        [&] {
            ++shows;
            CWaitMaskWidget *mask = CWaitMaskWidget::getInstance(&window);
            mask->resize(window.size());
            mask->showWait();
            QCoreApplication::processEvents();
        },
        [&] {
            // Records how many requests the box had seen when the mask went, to show that it went
            // after the last one.
            requestsAtHide << m_sim->box()->receivedHeads().size();
            CWaitMaskWidget::hideExisting();
        });
    g_mainWindowReady = true;
    // The local struct's destructor undoes the hooks and the flag even when a QVERIFY returns
    // early.
    struct Restore
    {
        ~Restore()
        {
            g_mainWindowReady = false;
            WaitGuard::setMainWindowHooks(nullptr, nullptr);
            CWaitMaskWidget::hideExisting();
        }
    } restore;

    // While the read waits for the box, the mask is up at every look.
    int looks = 0, missing = 0;
    QTimer probe;
    // The 1 ms probe samples the mask while the call runs; it fires only while the call runs the
    // event loop during its waits.
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        ++looks;
        CWaitMaskWidget *mask = CWaitMaskWidget::existingInstance();
        if (!mask || !mask->isActive() || !mask->isVisible())
            ++missing;
    });
    probe.start();
    QVERIFY(connectFirst ? panel->onClickConnect() : panel->onClickConfig());
    probe.stop();

    QVERIFY(looks > 0);
    // Every sample saw the mask both active and visible.
    QCOMPARE(missing, 0);
    // One mask for the whole read: the inner reads (version, sources, wall)
    // neither hid it nor showed a new one, and it went after the last request.
    QCOMPARE(shows, 1);
    QCOMPARE(requestsAtHide, QList<int>{m_sim->box()->receivedHeads().size()});
    QVERIFY(requestsOf(m_sim, 3, 7) == 1 && requestsOf(m_sim, 3, 3) > 0);
    // No mask instance remains once the read is over.
    QCOMPARE(CWaitMaskWidget::existingInstance(), nullptr);
}

void TestDecoderPagesLink::failuresToldAfterTheMask_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("rule"); // scripted failure, after the connect
    QTest::addColumn<QString>("message");

    QTest::newRow("save refused by the box") << "save" << "result-code:3@4/3" << "失败，错误码3";
    QTest::newRow("save of a list too large for the box") << "save large" << "" << kTooLarge;
    QTest::newRow("save before a read") << "save unread" << "" << "请先读取视频源配置！";
    // close@3/5 makes the box close its connection at the log search, and the text then carries
    // code 18.
    QTest::newRow("log search, the box goes away")
        << "log" << "close@3/5" << "失败：设备无应答或连接已断开（错误码18）";
    QTest::newRow("upgrade start refused") << "upgrade" << "result-code:5@2/4" << "失败，错误码5";
    QTest::newRow("update of the network settings refused")
        << "network" << "result-code:6@3/1" << "读取网络配置失败，错误码6";
    QTest::newRow("connect, network read refused")
        << "connect" << "result-code:7@3/1" << "读取网络配置失败，错误码7";
    QTest::newRow("connect, the box goes away at the network read")
        << "connect" << "close@3/1" << "读取网络配置失败：设备无应答或连接已断开（错误码18）";
    QTest::newRow("connect, login refused") << "connect refused" << "result-code:9@1/0" << "登录失败!";
    // A success case in the same table: its box must come after the mask as well.
    QTest::newRow("network settings saved") << "network save" << "" << "保存成功！";
    // The card page runs the connect inside a wait of its own.
    QTest::newRow("connect inside an outer wait")
        << "connect nested" << "result-code:7@3/1" << "读取网络配置失败，错误码7";
}

void TestDecoderPagesLink::failuresToldAfterTheMask()
{
    QFETCH(QString, action);
    QFETCH(QString, rule);
    QFETCH(QString, message);

    const bool connecting = action.startsWith(QLatin1String("connect"));
    std::unique_ptr<HisliconConfigDialog> panel;
    if (connecting) {
        panel = std::make_unique<HisliconConfigDialog>(QStringLiteral("127.0.0.1"));
        panel->portSpin()->setValue(m_host->port());
    } else {
        panel = connectedPanel();
        QVERIFY(panel);
    }
    if (!rule.isEmpty()) {
        DecoderSimServer::Failure failure;
        QVERIFY(DecoderSimServer::parseFailure(rule, &failure));
        m_sim->addFailure(failure);
    }
    if (action == QLatin1String("save large")) {
        QList<int> channels;
        DecoderItems::fillTree(panel->videoSourceTree(), longCameraList(256, 65993), &channels);
    } else if (action == QLatin1String("save unread")) {
        panel->portSpin()->setValue(m_host->port() + 1); // another box: nothing read from it
    } else if (action == QLatin1String("upgrade")) {
        const QString path = m_files.filePath(QStringLiteral("firmware.bin"));
        writeFile(path, QByteArray(100, 'x'));
        panel->upgradeFileEdit()->setText(path);
    }

    // The watch is built after the set-up, so only the boxes of the action itself are recorded.
    MaskWatch watch;
    if (action.startsWith(QLatin1String("save")))
        panel->onVideoManageSave();
    else if (action == QLatin1String("log"))
        panel->onFindLog();
    else if (action == QLatin1String("upgrade"))
        panel->onUpdate();
    else if (action == QLatin1String("network"))
        panel->onNetWorkUpdate();
    else if (action == QLatin1String("connect"))
        QVERIFY(panel->onClickConnect());
    else if (action == QLatin1String("connect refused"))
        QVERIFY(!panel->onClickConnect());
    else if (action == QLatin1String("network save"))
        panel->onNetWorkSave(); // the settings as read: a valid set
    else if (action == QLatin1String("connect nested")) {
        // The outer guard lives until the end of this block. The expected underMask of false means
        // the box did not open while that guard held the mask either.
        WaitGuard outer;
        QVERIFY(panel->onClickConnect());
    }

    QCOMPARE(watch.texts, QStringList{message});
    QCOMPARE(watch.underMask, QList<bool>{false});
    if (action == QLatin1String("save large"))
        QCOMPARE(requestsOf(m_sim, 4, 3), 0);
}

void TestDecoderPagesLink::listTooLargeForTheBox()
{
    auto panel = connectedPanel();
    QVERIFY(panel);
    QTreeWidget *tree = panel->videoSourceTree();

    // A list three bytes short of the limit restores, and the box takes it.
    const VideoSourceGroupManage full = longCameraList(250, DecoderItems::MaxBodyBytes - 3);
    // Three bytes short of MaxBodyBytes and no more than ten, confirming that longCameraList came
    // close to its target.
    QVERIFY(full.ByteSizeLong() > size_t(DecoderItems::MaxBodyBytes - 10));
    const QString path = m_files.filePath(QStringLiteral("full.dat"));
    writeFile(path, DecoderItems::toBytes(full));
    KitBoxes boxes;
    chooseFile(path);
    // Restore and save both pass without a box, and the box takes the full list.
    panel->onPushVideoSourceConfig();
    QCOMPARE(boxes.texts(), QStringList());
    panel->onVideoManageSave();
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(m_sim->box()->videoSourceGroups().SerializeAsString(), full.SerializeAsString());
    const QByteArray shown = DecoderItems::toBytes(DecoderItems::groupsFromTree(tree));
    const QList<int> channels = panel->channelList();

    // One more camera, or one more group, would make it unsendable: refused
    // at once, the list stays as it was.
    tree->setCurrentItem(tree->topLevelItem(0));
    // The add dialog is answered with a camera named new. The panel must refuse it as too large
    // before the tree changes.
    whenModal<VideoSourceConfigDialog>([](VideoSourceConfigDialog *dialog) {
        dialog->nameEdit()->setText(QStringLiteral("new"));
        dialog->addressEdit()->setText(QStringLiteral("10.0.0.77"));
        dialog->okButton()->click();
    });
    panel->onAddVideoSource();
    // The group dialog is confirmed as soon as it opens.
    whenModal<FInputDialog>([](FInputDialog *input) { input->okButton()->click(); });
    panel->onAddGroup();
    QCOMPARE(boxes.texts(), QStringList({kTooLarge, kTooLarge}));
    QCOMPARE(DecoderItems::toBytes(DecoderItems::groupsFromTree(tree)), shown);
    QCOMPARE(panel->channelList(), channels);

    // Editing a camera into a longer one is refused the same way.
    QTreeWidgetItem *first = tree->topLevelItem(0)->child(0);
    whenModal<VideoSourceConfigDialog>([](VideoSourceConfigDialog *dialog) {
        dialog->nameEdit()->setText(QStringLiteral("a longer name"));
        dialog->okButton()->click();
    });
    boxes.boxes.clear();
    panel->openEdit(first, 0);
    QCOMPARE(boxes.texts(), QStringList{kTooLarge});
    QCOMPARE(DecoderItems::toBytes(DecoderItems::groupsFromTree(tree)), shown);
    QCOMPARE(first->text(0), QStringLiteral("C"));
    // Only the save made earlier in this test reached the box.
    QCOMPARE(requestsOf(m_sim, 4, 3), 1);
}

void TestDecoderPagesLink::backupKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message"); // empty: written
    // The tree still holds this box's list, as last read.
    QTest::newRow("after a failed read") << "failed read" << "";
    QTest::newRow("another box, not read") << "other box" << "请先读取视频源配置！";
    QTest::newRow("box without cameras") << "no cameras" << "没有可导出的视频源！";
    QTest::newRow("disk full while writing") << "full disk" << "备份文件写入失败，原文件未改动！";
    QTest::newRow("replacing a world-readable backup") << "replace" << "";
}

void TestDecoderPagesLink::backupKeepsTheOldFile()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);

    if (situation == QLatin1String("no cameras"))
        m_sim->box()->setVideoSourceGroups(VideoSourceGroupManage());
    auto panel = connectedPanel();
    QVERIFY(panel);
    const QByteArray onBox = m_sim->box()->videoSourceGroups().SerializeAsString().c_str();

    // An existing backup, readable by everyone.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cameras.dat"));
    const QByteArray old = QByteArray("an older backup of this box");
    writeFile(path, old);
    // The old backup is made readable by group and others; a successful export must still end at
    // 0600.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther));

    if (situation == QLatin1String("failed read")) {
        DecoderSimServer::Failure failure;
        QVERIFY(DecoderSimServer::parseFailure(QStringLiteral("result-code:9@3/3"), &failure));
        m_sim->addFailure(failure);
        KitBoxes told;
        panel->onVideoManageUpdate();
        QCOMPARE(told.texts(), QStringList{"读取视频源配置失败，错误码9"});
        QVERIFY(panel->videoSourceTree()->topLevelItemCount() > 0);
    } else if (situation == QLatin1String("other box")) {
        panel->portSpin()->setValue(m_host->port() + 1);
    }

    KitBoxes boxes;
    g_asked = {};
    chooseFile(path); // the operator would answer 是 to the replace question
    // The file size limit is saved and SIGXFSZ ignored, so a write over the limit fails with an
    // error instead of ending the process. Both are put back straight after the export.
    struct rlimit saved = {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    if (situation == QLatin1String("full disk")) {
        // Writes past 8 bytes fail, as on a full disk, once the buffer goes out.
        struct rlimit small = saved;
        small.rlim_cur = 8;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    panel->onPopVideoSourceConfig();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousSignal);
    HisliconConfigDialog::setFileChooser({});

    // Nothing left beside it (no temporary file).
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("cameras.dat")});
    if (!message.isEmpty()) {
        // Refusals and the failed write leave the old backup byte for byte.
        QCOMPARE(readFile(path), old);
        QCOMPARE(boxes.texts(), QStringList{message});
        return;
    }
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(readFile(path), onBox);
    // It holds the cameras' passwords: owner only, whatever the old file allowed.
    QCOMPARE(fileMode(path), mode_t(0600));
}

void TestDecoderPagesLink::keysAndClicksWaitOutALateBox()
{
    // The box answers its network read late. Meanwhile the operator presses
    // Up three times in the input list (each would choose another port and
    // read its box) and clicks the panel's next tab: neither acts, then or
    // after; the read ends on the box it began with.
    auto panel = connectedPanel();
    QVERIFY(panel);
    panel->resize(900, 640);
    panel->move(0, 0);
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    QListWidget inputs;
    inputs.addItems({QStringLiteral("IP-9"), QStringLiteral("IP-10"), QStringLiteral("IP-11"),
                     QStringLiteral("IP-12")});
    inputs.setCurrentRow(3);
    inputs.move(950, 0);
    inputs.show();
    // The list is made the active window so the keys sent later go to it.
    QApplication::setActiveWindow(&inputs);
    inputs.setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&inputs));
    int reselected = 0;
    // Each row change reads the box again, as the card page would, and the test expects none to
    // happen during the wait.
    QObject::connect(&inputs, &QListWidget::currentRowChanged, [&] {
        ++reselected;
        panel->onClickConfig();
    });
    QTabWidget *tabs = panel->tabs();
    QCOMPARE(tabs->currentIndex(), 0);
    const int logins = m_sim->box()->loginCount();

    DecoderSimServer::Failure late;
    // The network read answers 1500 ms late, while the keys and the click are sent at 400 ms,
    // inside that wait.
    QVERIFY(DecoderSimServer::parseFailure(QStringLiteral("delay:1500@3/1"), &late));
    m_sim->addFailure(late);
    bool modal = false;
    QTimer::singleShot(400, &inputs, [&] {
        // Records whether the wait counted as modal when the events arrived.
        modal = VortanHelper::ModalWait::isActive();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(inputs.windowHandle(), Qt::Key_Up);
        QTabBar *bar = tabs->tabBar();
        const QPoint next = bar->tabRect(1).center();
        QTest::mouseClick(panel->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          bar->mapTo(panel.get(), next));
    });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(panel->onClickConfig());
    // onClickConfig returns only after the late answer, so at least 1500 ms have passed.
    QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(modal);
    // 200 ms more lets any queued key or click run; none may act after the wait either.
    QTest::qWait(200);
    QCOMPARE(reselected, 0);
    QCOMPARE(inputs.currentRow(), 3);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(requestsOf(m_sim, 3, 1), 1);
    QCOMPARE(m_sim->box()->loginCount(), logins);
    QVERIFY(!panel->netMacEdit()->text().isEmpty());

    // Once the wait is over the list takes the key.
    QObject::disconnect(&inputs, nullptr, nullptr, nullptr);
    QTest::keyClick(inputs.windowHandle(), Qt::Key_Up);
    // With the wait over, a single Up now moves the list from row 3 to row 2.
    QCOMPARE(inputs.currentRow(), 2);
}

void TestDecoderPagesLink::readsBelongToTheirBox()
{
    // Two boxes behind the IP card in slot 1: ports 4 and 5 reach box A, 6
    // and 7 box B, which answers its network read 5 s late.
    DecoderSimHost hostB(QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(hostB.isListening());
    DecoderSimServer *simB = hostB.server();
    simB->setDropOnRestart(false);
    simB->box()->setCredentials(QStringLiteral("vondu"), QStringLiteral("vondu"));
    NetworkConfig netB = simB->box()->networkConfig();
    // Distinct addresses, gateways and MACs show which box's answer reached the page.
    netB.set_hostaddr("127.0.0.2");
    netB.set_gateway("127.0.0.1");
    netB.set_mac("BB:BB:BB:BB:BB:BB");
    simB->box()->setNetworkConfig(netB);
    VersionInfo versionB;
    versionB.set_version("B-9.9");
    simB->box()->setVersion(versionB);
    NetworkConfig netA = m_sim->box()->networkConfig();
    netA.set_hostaddr("127.0.0.1");
    netA.set_gateway("127.0.0.254");
    netA.set_mac("AA:AA:AA:AA:AA:AA");
    m_sim->box()->setNetworkConfig(netA);

    // Both boxes logged in, as the card page leaves them.
    HisliconConfigDialog panelB{QStringLiteral("127.0.0.2")};
    panelB.portSpin()->setValue(hostB.port());
    panelB.setCardIndex(6);
    QVERIFY(panelB.onClickConnect());
    auto panel = connectedPanel(4);
    QVERIFY(panel);
    QCOMPARE(connectedDeviceList().size(), 2);

    // What the card page does when the operator selects a port.
    auto select = [&](int port) {
        // Back to the connect page, then the new port and its box's address. The configuration is
        // read only when a listed link exists for that address.
        panel->setCurrentPage(0);
        panel->setCardIndex(port);
        panel->setDeviceIp(port < 6 ? QStringLiteral("127.0.0.1") : QStringLiteral("127.0.0.2"));
        if (panel->device())
            panel->onClickConfig();
    };
    select(4);
    QCOMPARE(panel->netMacEdit()->text(), QStringLiteral("AA:AA:AA:AA:AA:AA"));

    DecoderSimServer::Failure late;
    // Box B's network read answers 5 s late.
    QVERIFY(DecoderSimServer::parseFailure(QStringLiteral("delay:5000@3/1"), &late));
    simB->addFailure(late);
    m_sim->box()->clearHistory();
    simB->box()->clearHistory();
    // Port 7 (box B); a second into B's read the operator walks back up to
    // port 4 (box A): ports 6, 5 and 4.
    QList<QPair<int, QString>> seenDuringWait;
    // Port 6 asks box B while B's own read still waits: that read is refused
    // (busy) and told once the page's wait is over.
    KitBoxes walkBoxes;
    // After 1 s, while B's read is still pending, the timer walks through ports 6, 5 and 4.
    QTimer::singleShot(1000, [&] {
        for (int port : {6, 5, 4}) {
            select(port);
            seenDuringWait << qMakePair(port, panel->netMacEdit()->text());
        }
    });
    select(7);
    QCOMPARE(seenDuringWait.size(), 3);
    // By port 4 the page already shows box A's MAC.
    QCOMPARE(seenDuringWait.at(2).second, QStringLiteral("AA:AA:AA:AA:AA:AA"));
    // B's late answer is dropped: the page shows box A, the rest of B's read
    // never went out, and nothing of it reached box A's link.
    QTRY_COMPARE(simB->box()->requestCount(3, 1), 1);
    QCOMPARE(panel->cardIndex(), 4);
    QCOMPARE(panel->netIpEdit()->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(panel->netMacEdit()->text(), QStringLiteral("AA:AA:AA:AA:AA:AA"));
    QCOMPARE(panel->versionLabel()->text(),
             QString::fromStdString(m_sim->box()->version().version()));
    QCOMPARE(simB->box()->requestCount(3, 7), 0);
    QCOMPARE(simB->box()->requestCount(3, 3), 0);
    QCOMPARE(m_sim->box()->requestCount(3, 1), 2); // ports 5 and 4
    // The version and view-mode reads went to box A only for ports 5 and 4.
    QCOMPARE(m_sim->box()->requestCount(3, 7), 2);
    QCOMPARE(m_sim->box()->requestCount(3, 8), 2);
    // Port 6's read of box B, refused while B's own read was pending, is told once after the wait,
    // with code 19.
    QCOMPARE(walkBoxes.texts(), QStringList{"读取网络配置失败，错误码19"});

    // Saving sends box A its own settings and stores A's address for A's
    // pair of ports; box B and its ports are untouched.
    const QString ipOfB6 = inCardIp(6);
    const QString ipOfB7 = inCardIp(7);
    KitBoxes boxes;
    panel->onNetWorkSave();
    QCOMPARE(boxes.texts(), QStringList{"保存成功！"});
    QCOMPARE(m_sim->box()->networkConfig().mac(), std::string("AA:AA:AA:AA:AA:AA"));
    QCOMPARE(m_sim->box()->networkConfig().hostaddr(), std::string("127.0.0.1"));
    QCOMPARE(inCardIp(4), QStringLiteral("127.0.0.1"));
    QCOMPARE(inCardIp(5), QStringLiteral("127.0.0.1"));
    QCOMPARE(inCardIp(6), ipOfB6);
    QCOMPARE(inCardIp(7), ipOfB7);
    QCOMPARE(simB->box()->requestCount(4), 0);
    QCOMPARE(simB->box()->networkConfig().SerializeAsString(), netB.SerializeAsString());
}

void TestDecoderPagesLink::boxThatClosesLeavesThePageAtOnce()
{
    // A box that closes its connection (here while a read waits for it)
    // takes its tabs with it at once; no press meets a dead link.
    auto panel = connectedPanel();
    QVERIFY(panel);
    QCOMPARE(panel->currentPage(), 1);
    QSignalSpy dropped(panel->device(), &DeviceToHisilicon::disconnectSignal);
    DecoderSimServer::Failure close;
    // The box closes its connection when the 3/7 read reaches it.
    QVERIFY(DecoderSimServer::parseFailure(QStringLiteral("close@3/7"), &close));
    m_sim->addFailure(close);
    QElapsedTimer clock;
    clock.start();
    KitBoxes boxes;
    // readVersion reports the failure, and the page goes back to the connect page within 1 s.
    QVERIFY(!panel->readVersion());
    QTRY_COMPARE_WITH_TIMEOUT(panel->currentPage(), 0, 1000);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(panel->stateLabel()->text(), QStringLiteral("未连接"));
    QVERIFY(panel->connectButton()->isEnabled());
    QVERIFY(connectedDeviceList().isEmpty());
    // The dropped link raises no box of its own.
    QVERIFY(boxes.boxes.isEmpty());
}


void TestDecoderPagesLink::namesInGbkAreReadAndKept()
{
    // A box set up in Chinese elsewhere holds its names in GBK.
    VideoSourceGroupManage cameras;
    VideoSourceGroup *group = cameras.add_videosourcegroups();
    group->set_groupname("前门");
    *group->add_videosources() = camera("东门口", 1, "10.0.0.11");
    *group->add_videosources() = camera("大厅", 2, "10.0.0.12");
    m_sim->box()->setVideoSourceGroups(cameras);
    DecoderSimServer::Failure failure;
    // *2: both the tab's read and the wall's read come in GBK.
    QVERIFY(DecoderSimServer::parseFailure(QStringLiteral("gbk-names@3/3*2"), &failure));
    m_sim->addFailure(failure); // the tab's read and the wall's

    KitBoxes boxes;
    auto panel = connectedPanel();
    QVERIFY(panel);
    QCOMPARE(boxes.texts(), QStringList());
    panel->resize(900, 640);
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    QTreeWidget *tree = panel->videoSourceTree();
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("前门"));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("东门口"));
    QCOMPARE(tree->topLevelItem(0)->child(1)->text(0), QStringLiteral("大厅"));
    QTreeWidget *wallTree = panel->decoderConfigWidget()->sourceTree();
    QCOMPARE(wallTree->topLevelItem(0)->text(0), QStringLiteral("前门"));
    QCOMPARE(wallTree->topLevelItem(0)->child(0)->text(0), QStringLiteral("东门口"));

    // Saved untouched: every name goes back in the bytes it came in.
    clickButton(panel.get(), "SourcesSaveButton");
    QCOMPARE(boxes.texts(), QStringList());
    VideoSourceGroupManage onBox = m_sim->box()->videoSourceGroups();
    QCOMPARE(onBox.videosourcegroups_size(), 1);
    // Compared in hex, because the raw GBK bytes are what has to come back unchanged.
    QCOMPARE(QByteArray::fromStdString(onBox.videosourcegroups(0).groupname()).toHex(),
             gbk("前门").toHex());
    QCOMPARE(onBox.videosourcegroups(0).videosources_size(), 2);
    QCOMPARE(QByteArray::fromStdString(onBox.videosourcegroups(0).videosources(0).name()).toHex(),
             gbk("东门口").toHex());

    // The first camera opened and confirmed unchanged, the second renamed:
    // only the renamed one goes back in UTF-8.
    QTreeWidgetItem *first = tree->topLevelItem(0)->child(0);
    QTreeWidgetItem *second = tree->topLevelItem(0)->child(1);
    const auto openAndConfirm = [&](QTreeWidgetItem *item, const QString &newName) {
        whenModal<VideoSourceConfigDialog>([newName](VideoSourceConfigDialog *dialog) {
            if (!newName.isEmpty()) {
                // Ctrl+A and then typing replaces the whole name.
                QTest::keyClick(dialog->nameEdit(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(dialog->nameEdit(), newName);
            }
            QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        });
        tree->scrollToItem(item);
        const QPoint at = tree->visualItemRect(item).center();
        // A click and then a double click on the item's centre open its edit dialog.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    openAndConfirm(first, QString());
    openAndConfirm(second, QStringLiteral("Hall 2"));
    QCOMPARE(second->text(0), QStringLiteral("Hall 2"));
    QCOMPARE(first->text(0), QStringLiteral("东门口"));
    clickButton(panel.get(), "SourcesSaveButton");
    QCOMPARE(boxes.texts(), QStringList());
    onBox = m_sim->box()->videoSourceGroups();
    QCOMPARE(onBox.videosourcegroups(0).videosources_size(), 2);
    QCOMPARE(QByteArray::fromStdString(onBox.videosourcegroups(0).groupname()).toHex(),
             gbk("前门").toHex());
    // The untouched camera keeps its GBK bytes even after its dialog was confirmed.
    QCOMPARE(QByteArray::fromStdString(onBox.videosourcegroups(0).videosources(0).name()).toHex(),
             gbk("东门口").toHex());
    QCOMPARE(onBox.videosourcegroups(0).videosources(1).name(), std::string("Hall 2"));
    // And the tree read back shows the same names.
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("东门口"));
    QCOMPARE(tree->topLevelItem(0)->child(1)->text(0), QStringLiteral("Hall 2"));
}

void TestDecoderPagesLink::unreadableAnswerIsAFailedRead_data()
{
    QTest::addColumn<QString>("tab");  // "sources" or "network"
    QTest::addColumn<bool>("connect"); // the answer comes at the connect, else at 更新配置
    QTest::addColumn<QString>("message");

    const QString sources = QStringLiteral("读取视频源配置失败：设备返回的数据无法解析！");
    const QString network = QStringLiteral("读取网络配置失败：设备返回的数据无法解析！");
    QTest::newRow("camera list, 更新配置") << "sources" << false << sources;
    QTest::newRow("camera list, at the connect") << "sources" << true << sources;
    QTest::newRow("network settings, 更新配置") << "network" << false << network;
    QTest::newRow("network settings, at the connect") << "network" << true << network;
}

void TestDecoderPagesLink::unreadableAnswerIsAFailedRead()
{
    QFETCH(QString, tab);
    QFETCH(bool, connect);
    QFETCH(QString, message);
    const bool sources = tab == QLatin1String("sources");

    // At the connect the panel is only pointed at the box; otherwise it is logged in and shows
    // what it read.
    const auto panel = shownPanel(!connect);
    QVERIFY(panel);
    // shown() captures either the serialised source tree or the six network fields joined with |,
    // so six empty fields give |||||.
    const auto shown = [&] {
        if (sources)
            return DecoderItems::toBytes(DecoderItems::groupsFromTree(panel->videoSourceTree()));
        QStringList fields;
        for (QLineEdit *edit : {panel->netIpEdit(), panel->netMaskEdit(), panel->netGatewayEdit(),
                                panel->netDns1Edit(), panel->netDns2Edit(), panel->netMacEdit()})
            fields << edit->text();
        return fields.join(QLatin1Char('|')).toUtf8();
    };
    const QByteArray before = shown();
    if (!connect)
        QVERIFY(!before.isEmpty() && before != "|||||");

    DecoderSimServer::Failure failure;
    // unparseable makes the box's answer to that read impossible to decode, on 3/3 for sources or
    // 3/1 for the network.
    QVERIFY(DecoderSimServer::parseFailure(
        QStringLiteral("unparseable@3/%1").arg(sources ? 3 : 1), &failure));
    m_sim->addFailure(failure);
    {
        MaskWatch watch;
        clickButton(panel.get(), connect ? "DecoderConnectButton"
                                         : (sources ? "SourcesUpdateButton" : "NetUpdateButton"));
        QCOMPARE(watch.texts, QStringList{message});
        QCOMPARE(watch.underMask, QList<bool>{false});
    }
    // Nothing that was shown is lost, nor taken for an empty answer.
    QCOMPARE(shown(), before);

    // Nothing goes to the box or into a backup until a read succeeds.
    const char *save = sources ? "SourcesSaveButton" : "NetSaveButton";
    const QString readFirst =
        sources ? QStringLiteral("请先读取视频源配置！") : QStringLiteral("请先读取网络配置！");
    KitBoxes boxes;
    clickButton(panel.get(), save);
    QCOMPARE(boxes.texts(), QStringList{readFirst});
    QCOMPARE(requestsOf(m_sim, 4), 0);
    if (sources) {
        const QString path = m_files.filePath(QStringLiteral("unread.dat"));
        QFile::remove(path);
        chooseFile(path);
        boxes.boxes.clear();
        clickButton(panel.get(), "ExportSourcesButton");
        QCOMPARE(boxes.texts(), QStringList{readFirst});
        // The export is refused before any file is created.
        QVERIFY(!QFile::exists(path));
        HisliconConfigDialog::setFileChooser({});
    }

    // A read that succeeds lifts it.
    boxes.boxes.clear();
    clickButton(panel.get(), sources ? "SourcesUpdateButton" : "NetUpdateButton");
    QCOMPARE(boxes.texts(), QStringList());
    clickButton(panel.get(), save);
    QCOMPARE(boxes.texts(), sources ? QStringList() : QStringList{"保存成功！"});
    // Exactly one save reaches the box once the read has succeeded.
    QCOMPARE(requestsOf(m_sim, 4, sources ? 3 : 1), 1);
}

void TestDecoderPagesLink::wallTellsAnUnreadableList()
{
    auto panel = connectedPanel();
    QVERIFY(panel);
    panel->resize(900, 640);
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    DecoderSimServer::Failure failure;
    QVERIFY(DecoderSimServer::parseFailure(QStringLiteral("unparseable@3/3"), &failure));
    m_sim->addFailure(failure);
    QTreeWidget *wallTree = panel->decoderConfigWidget()->sourceTree();
    const QByteArray shown = DecoderItems::toBytes(DecoderItems::groupsFromTree(wallTree));
    QVERIFY(wallTree->topLevelItemCount() > 0);
    MaskWatch watch;
    clickButton(panel.get(), "pushButtonRefrush");
    QCOMPARE(watch.texts, QStringList{"读取视频源配置失败：设备返回的数据无法解析！"});
    QCOMPARE(watch.underMask, QList<bool>{false});
    // The refresh ends there, as on a failed request, and the list stays.
    QCOMPARE(requestsOf(m_sim, 3, 4), 0);
    // No 3/4 layout read follows the unreadable list, and the wall's list keeps its bytes.
    QCOMPARE(DecoderItems::toBytes(DecoderItems::groupsFromTree(wallTree)), shown);
}

void TestDecoderPagesLink::wallKeepsWhatItCouldNotRead_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("connect");    // the answer comes at the connect, else at 更新配置
    QTest::addColumn<bool>("viewMode");   // the applied mode is not read, else a layout
    QTest::addColumn<int>("mode");        // the mode whose layout or application is tried
    QTest::addColumn<QString>("message"); // told once

    const QString unreadable = QStringLiteral("读取画面布局失败：设备返回的数据无法解析！");
    QTest::newRow("layouts, 更新配置") << "unparseable@3/4*4" << false << false << 3 << unreadable;
    QTest::newRow("layouts, at the connect")
        << "unparseable@3/4*4" << true << false << 3 << unreadable;
    QTest::newRow("one-picture layout never answered")
        << "no-reply@3/4" << false << false << 0
        << "读取画面布局失败：设备无应答或连接已断开（错误码18）";
    QTest::newRow("view mode, 更新配置") << "unparseable@3/8" << false << true << 3 << unreadable;
    QTest::newRow("view mode, at the connect")
        << "unparseable@3/8" << true << true << 0 << unreadable;
}

void TestDecoderPagesLink::wallKeepsWhatItCouldNotRead()
{
    QFETCH(QString, rule);
    QFETCH(bool, connect);
    QFETCH(bool, viewMode);
    QFETCH(int, mode);
    QFETCH(QString, message);

    // Channel 0 of the box: nine pictures of which four are filled, applied,
    // and one picture of its own.
    Decoder nine;
    nine.set_viewmode(3);
    // Cameras N0 to N3 fill the first four of the nine pictures.
    for (int k = 0; k < 4; ++k)
        *nine.add_videosources() = camera(QByteArray("N").append(char('0' + k)).constData(), k);
    Decoder one;
    one.set_viewmode(0);
    *one.add_videosources() = camera("Solo", 7);
    // Layouts are set for mode 3 and mode 0 on channel 0, and mode 3 is set as applied.
    m_sim->box()->setLayout(0, nine);
    m_sim->box()->setLayout(0, one);
    DecoderApply applied;
    applied.set_viewmode(3);
    m_sim->box()->setAppliedViewMode(0, applied);

    const auto panel = shownPanel(!connect);
    QVERIFY(panel);
    DecoderConfigWidget *wall = panel->decoderConfigWidget();
    // The names on the tiles the operator sees.
    const auto tiles = [wall] {
        // Collects the names on the visible tiles, where an empty cell gives an empty name.
        QStringList names;
        for (ScreenIpWidget *cell : wall->cells()) {
            if (cell->isVisibleTo(wall))
                names << QString::fromStdString(
                    DecoderItems::sourceFromBytes(cell->property("VideoSource").toByteArray())
                        .name());
        }
        return names;
    };
    // Mode 3 shows nine tiles, four of them with cameras.
    const QStringList nineShown{"N0", "N1", "N2", "N3", "", "", "", "", ""};
    if (!connect) {
        QCOMPARE(wall->viewModeGroup()->checkedId(), 3);
        QCOMPARE(tiles(), nineShown);
    }

    DecoderSimServer::Failure failure;
    QVERIFY(DecoderSimServer::parseFailure(rule, &failure));
    m_sim->addFailure(failure);
    {
        MaskWatch watch;
        clickButton(panel.get(), connect ? "DecoderConnectButton" : "pushButtonRefrush");
        QCOMPARE(watch.texts, QStringList{message});
        QCOMPARE(watch.underMask, QList<bool>{false});
    }
    // Nothing made up is shown in place of what could not be read: what the
    // page showed stays, and a mode it never read is not taken for 单画面.
    if (!connect) {
        QCOMPARE(wall->viewModeGroup()->checkedId(), 3);
        QCOMPARE(tiles(), nineShown);
    } else if (viewMode) {
        // With the view mode unreadable at the connect, no mode is checked.
        QCOMPARE(wall->viewModeGroup()->checkedId(), -1);
    }

    // What was not read is not written back.
    const char *const radios[] = {"radioButton", "radioButton_2", "radioButton_3", "radioButton_4"};
    const char *action = viewMode ? "useBtn" : "pushButtonOk";
    const auto tryIt = [&] {
        // A radio is clicked only when its mode is not already checked.
        if (wall->viewModeGroup()->checkedId() != mode)
            clickButton(panel.get(), radios[mode]);
        QCOMPARE(wall->viewModeGroup()->checkedId(), mode);
        clickButton(panel.get(), action);
    };
    m_sim->box()->clearHistory();
    KitBoxes boxes;
    tryIt();
    QCOMPARE(boxes.texts(), QStringList{viewMode ? "未能读取设备当前的画面模式，请先更新配置！"
                                                 : "未能读取该画面模式的布局，请先更新配置！"});
    QCOMPARE(requestsOf(m_sim, 4), 0);
    // Both layouts and the applied mode on the box are unchanged, byte for byte.
    QCOMPARE(m_sim->box()->layout(0, 3).SerializeAsString(), nine.SerializeAsString());
    QCOMPARE(m_sim->box()->layout(0, 0).SerializeAsString(), one.SerializeAsString());
    QCOMPARE(m_sim->box()->appliedViewMode(0).viewmode(), 3);

    // A read that succeeds lifts it.
    boxes.boxes.clear();
    clickButton(panel.get(), "pushButtonRefrush");
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(wall->viewModeGroup()->checkedId(), 3);
    QCOMPARE(tiles(), nineShown);
    tryIt();
    QCOMPARE(boxes.texts(), QStringList{viewMode ? "更新成功！" : "保存成功！"});
    // One store (4/4) or one apply (4/8) reaches the box after the good read.
    QCOMPARE(requestsOf(m_sim, 4, viewMode ? 8 : 4), 1);
}

void TestDecoderPagesLink::failedSourcesReadKeepsTheTree_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("message");
    QTest::newRow("the box's failure code") << "result-code:9@3/3"
                                            << "读取视频源配置失败，错误码9";
    QTest::newRow("no answer") << "no-reply@3/3"
                               << "读取视频源配置失败：设备无应答或连接已断开（错误码18）";
}

void TestDecoderPagesLink::failedSourcesReadKeepsTheTree()
{
    QFETCH(QString, rule);
    QFETCH(QString, message);
    const auto panel = shownPanel(true);
    QVERIFY(panel);
    QTreeWidget *tree = panel->videoSourceTree();
    QTreeWidget *wallTree = panel->decoderConfigWidget()->sourceTree();
    const QByteArray shown = DecoderItems::toBytes(DecoderItems::groupsFromTree(tree));
    // Before the failure the tree matches the box's list.
    QCOMPARE(shown, DecoderItems::toBytes(m_sim->box()->videoSourceGroups()));
    const int wallItems = wallTree->topLevelItemCount();
    QVERIFY(wallItems > 0);

    DecoderSimServer::Failure failure;
    QVERIFY(DecoderSimServer::parseFailure(rule, &failure));
    m_sim->addFailure(failure);
    {
        MaskWatch watch;
        clickButton(panel.get(), "SourcesUpdateButton");
        QCOMPARE(watch.texts, QStringList{message});
        QCOMPARE(watch.underMask, QList<bool>{false});
    }
    // Both trees still show the box's cameras.
    QCOMPARE(DecoderItems::toBytes(DecoderItems::groupsFromTree(tree)), shown);
    QCOMPARE(wallTree->topLevelItemCount(), wallItems);

    // They are this box's list: a save gives the box its own cameras back.
    KitBoxes boxes;
    clickButton(panel.get(), "SourcesSaveButton");
    QCOMPARE(boxes.texts(), QStringList());
    // The save goes out because the failed read kept this box's own list.
    QCOMPARE(requestsOf(m_sim, 4, 3), 1);
    QCOMPARE(DecoderItems::toBytes(m_sim->box()->videoSourceGroups()), shown);
}

void TestDecoderPagesLink::wallWritesOnlyWhatItRead_data()
{
    QTest::addColumn<QString>("connectRule"); // scripted failures at the connect
    QTest::addColumn<QString>("refreshRule"); // then at 更新配置; empty: no 更新配置
    QTest::addColumn<QStringList>("told");    // every box of the connect and the 更新配置
    QTest::addColumn<QString>("unread");      // the view modes whose layout was not read
    QTest::addColumn<bool>("viewModeRead");

    const QString layoutUnreadable = QStringLiteral("读取画面布局失败：设备返回的数据无法解析！");
    const QString layoutCode9 = QStringLiteral("读取画面布局失败，错误码9");
    QTest::newRow("connect, network settings refused")
        << "result-code:7@3/1"
        << "" << QStringList{"读取网络配置失败，错误码7"} << "0123" << false;
    QTest::newRow("connect, network settings unreadable")
        << "unparseable@3/1"
        << "" << QStringList{"读取网络配置失败：设备返回的数据无法解析！"} << "0123" << false;
    QTest::newRow("connect, camera list refused")
        << "result-code:9@3/3"
        << "" << QStringList{"读取视频源配置失败，错误码9"} << "0123" << false;
    QTest::newRow("connect, camera list unreadable")
        << "unparseable@3/3"
        << "" << QStringList{"读取视频源配置失败：设备返回的数据无法解析！"} << "0123" << false;
    QTest::newRow("connect, camera list with GBK user name, password and address")
        << "gbk-texts@3/3*2"
        << "" << QStringList() << "" << true;
    QTest::newRow("connect, every layout refused with code 9")
        << "result-code:9@3/4*all"
        << "" << QStringList{layoutCode9} << "0123" << true;
    QTest::newRow("connect, one-picture layout refused with code 9")
        << "result-code:9@3/4"
        << "" << QStringList{layoutCode9} << "0" << true;
    QTest::newRow("connect, layouts unreadable")
        << "unparseable@3/4*all"
        << "" << QStringList{layoutUnreadable} << "0123" << true;
    QTest::newRow("connect, one-picture layout never answered")
        << "no-reply@3/4"
        << "" << QStringList{"读取画面布局失败：设备无应答或连接已断开（错误码18）"} << "0" << true;
    QTest::newRow("connect, view mode refused")
        << "result-code:8@3/8"
        << "" << QStringList{"失败，错误码8"} << "" << false;
    QTest::newRow("connect, view mode unreadable")
        << "unparseable@3/8"
        << "" << QStringList{layoutUnreadable} << "" << false;

    QTest::newRow("更新配置, camera list refused")
        << ""
        << "result-code:9@3/3" << QStringList{"失败，错误码9"} << "" << true;
    QTest::newRow("更新配置, every layout refused with code 9")
        << ""
        << "result-code:9@3/4*all" << QStringList{layoutCode9} << "0123" << true;
    QTest::newRow("更新配置, three layouts refused with code 9")
        << ""
        << "result-code:9@3/4*3" << QStringList{layoutCode9} << "012" << true;
    QTest::newRow("更新配置, layouts unreadable")
        << ""
        << "unparseable@3/4*all" << QStringList{layoutUnreadable} << "0123" << true;
    QTest::newRow("更新配置, view mode refused")
        << ""
        << "result-code:8@3/8" << QStringList{"失败，错误码8"} << "" << false;
    QTest::newRow("更新配置, view mode unreadable")
        << ""
        << "unparseable@3/8" << QStringList{layoutUnreadable} << "" << false;
    // A wall left blank at the connect, then layouts read but not the mode:
    // the tiles show the layouts just read, not the blank of before.
    QTest::newRow("connect without network, then 更新配置 without view mode")
        << "result-code:7@3/1"
        << "result-code:8@3/8" << QStringList{"读取网络配置失败，错误码7", "失败，错误码8"} << ""
        << false;
}

void TestDecoderPagesLink::wallWritesOnlyWhatItRead()
{
    QFETCH(QString, connectRule);
    QFETCH(QString, refreshRule);
    QFETCH(QStringList, told);
    QFETCH(QString, unread);
    QFETCH(bool, viewModeRead);

    // Channel 0 of the box: every picture of every mode holds a camera, and
    // four pictures are applied.
    Decoder stored[DecoderConfigWidget::ViewModeCount];
    for (int mode = 0; mode < DecoderConfigWidget::ViewModeCount; ++mode) {
        // gridOf gives each mode's columns and rows. Every cell gets a camera named
        // M<mode>C<cell>, for example M3C8 for the last of nine.
        const QSize grid = DecoderConfigWidget::gridOf(mode);
        stored[mode].set_viewmode(mode);
        for (int k = 0; k < grid.width() * grid.height(); ++k)
            *stored[mode].add_videosources() =
                camera(QStringLiteral("M%1C%2").arg(mode).arg(k).toUtf8().constData(), k + 1);
        m_sim->box()->setLayout(0, stored[mode]);
    }
    DecoderApply applied;
    applied.set_viewmode(2);
    m_sim->box()->setAppliedViewMode(0, applied);
    // A camera whose texts are Chinese (sent in GBK where a rule says so).
    VideoSourceGroupManage cameras = m_sim->box()->videoSourceGroups();
    // A Chinese address, user name and password.
    VideoSource chinese = camera("前门", 9, "前门大道");
    chinese.set_username("管理员");
    chinese.set_password("密码");
    *cameras.mutable_videosourcegroups(0)->add_videosources() = chinese;
    m_sim->box()->setVideoSourceGroups(cameras);

    const auto addRule = [this](const QString &rule) {
        DecoderSimServer::Failure failure;
        QVERIFY2(DecoderSimServer::parseFailure(rule, &failure), qPrintable(rule));
        m_sim->addFailure(failure);
    };
    const auto panel = shownPanel(false);
    QVERIFY(panel);
    DecoderConfigWidget *wall = panel->decoderConfigWidget();
    const char *const radios[] = {"radioButton", "radioButton_2", "radioButton_3", "radioButton_4"};
    QStringList toldNow;
    {
        if (!connectRule.isEmpty())
            addRule(connectRule);
        MaskWatch watch;
        clickButton(panel.get(), "DecoderConnectButton");
        QCOMPARE(panel->currentPage(), 1);
        if (!refreshRule.isEmpty()) {
            // The operator picks a mode on whatever the wall shows, and asks
            // again.
            m_sim->clearFailures();
            // If the connect left no mode checked, mode 2 is clicked before the refresh.
            if (wall->viewModeGroup()->checkedId() < 0)
                clickButton(panel.get(), radios[2]);
            addRule(refreshRule);
            clickButton(panel.get(), "pushButtonRefrush");
        }
        toldNow = watch.texts;
        QVERIFY(!watch.underMask.contains(true));
    }
    QCOMPARE(toldNow, told);
    m_sim->clearFailures();
    m_sim->box()->clearHistory();

    // 应用 in every mode: a mode read gives the box its own layout back, a
    // mode not read is refused and the box keeps its layout, byte for byte.
    KitBoxes boxes;
    int stores = 0;
    for (int mode = 0; mode < DecoderConfigWidget::ViewModeCount; ++mode) {
        // unread lists mode digits, so "012" stands for modes 0 to 2.
        const bool modeRead = !unread.contains(QString::number(mode));
        QCOMPARE(wall->layoutUnread(mode), !modeRead);
        boxes.boxes.clear();
        clickButton(panel.get(), radios[mode]);
        QCOMPARE(wall->viewModeGroup()->checkedId(), mode);
        clickButton(panel.get(), "pushButtonOk");
        QCOMPARE(boxes.texts(),
                 QStringList{modeRead ? "保存成功！" : "未能读取该画面模式的布局，请先更新配置！"});
        stores += modeRead ? 1 : 0;
    }
    // The number of stores that reached the box equals the number of modes that were read.
    QCOMPARE(requestsOf(m_sim, 4, 4), stores);
    for (int mode = 0; mode < DecoderConfigWidget::ViewModeCount; ++mode)
        QCOMPARE(DecoderItems::toBytes(m_sim->box()->layout(0, mode)).toHex(),
                 DecoderItems::toBytes(stored[mode]).toHex());

    // 确定 only after the applied mode was read.
    boxes.boxes.clear();
    clickButton(panel.get(), radios[2]);
    clickButton(panel.get(), "useBtn");
    QCOMPARE(
        boxes.texts(),
        QStringList{viewModeRead ? "更新成功！" : "未能读取设备当前的画面模式，请先更新配置！"});
    QCOMPARE(requestsOf(m_sim, 4, 8), viewModeRead ? 1 : 0);
    // Whether or not the apply went out, the box's applied mode still equals what it held.
    QCOMPARE(DecoderItems::toBytes(m_sim->box()->appliedViewMode(0)).toHex(),
             DecoderItems::toBytes(applied).toHex());
}

void TestDecoderPagesLink::successToldAfterTheMask_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    QTest::newRow("应用") << "pushButtonOk"
                          << "保存成功！";
    QTest::newRow("确定") << "useBtn"
                          << "更新成功！";
    QTest::newRow("修改IP") << "DecoderChangeIpButton"
                            << "修改IP成功,请重新连接!";
}

void TestDecoderPagesLink::successToldAfterTheMask()
{
    QFETCH(QString, button);
    QFETCH(QString, message);
    const auto panel = shownPanel(true);
    QVERIFY(panel);
    const QByteArray name = button.toLatin1();
    if (button == QLatin1String("DecoderChangeIpButton")) {
        // The change-address button sits on page 0, and its input dialog is answered with
        // 10.0.1.5.
        panel->setCurrentPage(0);
        whenModal<FInputDialog>([](FInputDialog *input) {
            input->setText(QStringLiteral("10.0.1.5"));
            QTest::mouseClick(input->okButton(), Qt::LeftButton);
        });
    }
    MaskWatch watch;
    clickButton(panel.get(), name.constData());
    QCOMPARE(watch.texts, QStringList{message});
    QCOMPARE(watch.underMask, QList<bool>{false});
    QCOMPARE(CWaitMaskWidget::existingInstance(), nullptr);
}

void TestDecoderPagesLink::cameraTextsInGbkAreReadAndKept()
{
    // A box set up in Chinese elsewhere: a camera's address, user name,
    // password and stream addresses in GBK as well as its name.
    VideoSourceGroupManage cameras;
    VideoSourceGroup *group = cameras.add_videosourcegroups();
    group->set_groupname("前门");
    VideoSource chinese = camera("东门口", 1, "前门大道");
    chinese.set_username("管理员");
    chinese.set_password("密码");
    chinese.set_mainstreamuri("rtsp://前门/主");
    chinese.set_substreamuri("rtsp://前门/子");
    *group->add_videosources() = chinese;
    *group->add_videosources() = camera("Hall", 2, "10.0.0.12");
    m_sim->box()->setVideoSourceGroups(cameras);
    DecoderSimServer::Failure failure;
    // Both the tab's read and the wall's read come in GBK.
    QVERIFY(DecoderSimServer::parseFailure(QStringLiteral("gbk-texts@3/3*2"), &failure));
    m_sim->addFailure(failure); // the tab's read and the wall's

    KitBoxes boxes;
    auto panel = connectedPanel();
    QVERIFY(panel);
    QCOMPARE(boxes.texts(), QStringList());
    panel->resize(900, 640);
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    QTreeWidget *tree = panel->videoSourceTree();
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *first = tree->topLevelItem(0)->child(0);
    QCOMPARE(first->text(DecoderItems::ColName), QStringLiteral("东门口"));
    QCOMPARE(first->text(DecoderItems::ColAddr), QStringLiteral("前门大道"));
    QCOMPARE(first->text(DecoderItems::ColUser), QStringLiteral("管理员"));
    QCOMPARE(panel->decoderConfigWidget()->sourceTree()->topLevelItem(0)->childCount(), 2);
    // The wall read its layouts as well.
    for (int mode = 0; mode < DecoderConfigWidget::ViewModeCount; ++mode)
        QVERIFY(!panel->decoderConfigWidget()->layoutUnread(mode));
    // GBK texts do not fail the wall's read: no layout and no view mode is left unread.
    QVERIFY(!panel->decoderConfigWidget()->viewModeUnread());

    // The camera opened and confirmed unchanged, then the list saved: every
    // text goes back in the bytes it came in.
    whenModal<VideoSourceConfigDialog>([](VideoSourceConfigDialog *dialog) {
        QCOMPARE(dialog->userEdit()->text(), QStringLiteral("管理员"));
        QCOMPARE(dialog->addressEdit()->text(), QStringLiteral("前门大道"));
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    tree->scrollToItem(first);
    const QPoint at = tree->visualItemRect(first).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // Confirming the camera unchanged raises no box.
    QCOMPARE(boxes.texts(), QStringList());
    clickButton(panel.get(), "SourcesSaveButton");
    QCOMPARE(boxes.texts(), QStringList());
    const VideoSource onBox =
        m_sim->box()->videoSourceGroups().videosourcegroups(0).videosources(0);
    const auto hex = [](const std::string &bytes) {
        return QByteArray::fromStdString(bytes).toHex();
    };
    QCOMPARE(hex(onBox.name()), gbk("东门口").toHex());
    QCOMPARE(hex(onBox.addr()), gbk("前门大道").toHex());
    QCOMPARE(hex(onBox.username()), gbk("管理员").toHex());
    QCOMPARE(hex(onBox.password()), gbk("密码").toHex());
    QCOMPARE(hex(onBox.mainstreamuri()), gbk("rtsp://前门/主").toHex());
    QCOMPARE(hex(onBox.substreamuri()), gbk("rtsp://前门/子").toHex());
}

void TestDecoderPagesLink::restoreNamesTheEntry_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    // 50 cameras in two groups, one of them at fault.
    const auto fifty = [](int group, int index, const QString &name) {
        // Two groups of 25 cameras numbered 1 to 50, except that the camera at (group, index) gets
        // the given name.
        VideoSourceGroupManage groups;
        for (int g = 0; g < 2; ++g) {
            VideoSourceGroup *named = groups.add_videosourcegroups();
            named->set_groupname(QStringLiteral("组%1").arg(g + 1).toStdString());
            for (int c = 0; c < 25; ++c) {
                const QString cameraName = g == group && c == index
                                               ? name
                                               : QStringLiteral("摄像机%1").arg(g * 25 + c + 1);
                *named->add_videosources() =
                    camera(cameraName.toUtf8().constData(), g * 25 + c + 1);
            }
        }
        return DecoderItems::toBytes(groups);
    };
    const QString bad = QStringLiteral("备份文件格式错误！");
    // Camera 37 is group index 1, position 11. The message counts both from 1, so it names group
    // 2, item 12, and shows the separator as <U+2028>.
    QTest::newRow("line separator in camera 37")
        << fifty(1, 11, QStringLiteral("东门\u2028口"))
        << bad + "视频源“东门<U+2028>口”（第2组第12个）：设备名称不能包含控制字符！";
    QTest::newRow("paragraph separator in camera 1")
        << fifty(0, 0, QStringLiteral("东门\u2029口"))
        << bad + "视频源“东门<U+2029>口”（第1组第1个）：设备名称不能包含控制字符！";
    QTest::newRow("right-to-left override in camera 50")
        << fifty(1, 24, QStringLiteral("\u202E口门东"))
        << bad + "视频源“<U+202E>口门东”（第2组第25个）：设备名称不能包含控制字符！";
    QTest::newRow("isolate in camera 26")
        << fifty(1, 0, QStringLiteral("门\u2067口"))
        << bad + "视频源“门<U+2067>口”（第2组第1个）：设备名称不能包含控制字符！";
    QTest::newRow("name too long in camera 2")
        << fifty(0, 1, QStringLiteral("一二三四五六七八"))
        << bad + "视频源“一二三四五六七八”（第1组第2个）：设备名称超出最大长度！";

    VideoSourceGroupManage overridden;
    VideoSourceGroup *group = overridden.add_videosourcegroups();
    group->set_groupname(QStringLiteral("前\u202E门").toStdString());
    *group->add_videosources() = camera("C1", 1);
    QTest::newRow("override in a group name")
        << DecoderItems::toBytes(overridden)
        << bad + "分组“前<U+202E>门”（第1组）：名称不能包含控制字符！";
    VideoSourceGroupManage badPort;
    group = badPort.add_videosourcegroups();
    group->set_groupname("G");
    *group->add_videosources() = camera("C1", 1);
    VideoSource odd = camera("C2", 2);
    odd.set_mediaport(70000);
    *group->add_videosources() = odd;
    QTest::newRow("media port 70000 in camera 2")
        << DecoderItems::toBytes(badPort) << bad + "视频源“C2”（第1组第2个）：端口超出范围！";
    // Content that cannot be parsed gets the bare format text, without naming any entry.
    QTest::newRow("not a backup at all") << QByteArray("\x0a\xff\xff\xff", 4) << bad;
}

void TestDecoderPagesLink::restoreNamesTheEntry()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    auto panel = connectedPanel();
    QVERIFY(panel);
    QTreeWidget *tree = panel->videoSourceTree();
    const QByteArray shown = DecoderItems::toBytes(DecoderItems::groupsFromTree(tree));
    const QString path = m_files.filePath(QStringLiteral("named.dat"));
    writeFile(path, content);
    KitBoxes boxes;
    chooseFile(path);
    panel->onPushVideoSourceConfig();
    QCOMPARE(boxes.texts(), QStringList{message});
    // A refused restore leaves the tree exactly as it was.
    QCOMPARE(DecoderItems::toBytes(DecoderItems::groupsFromTree(tree)), shown);
}

QTEST_MAIN(TestDecoderPagesLink)
#include "tst_decoderpages_link.moc"
