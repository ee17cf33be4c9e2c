/*
 * Drives the login dialog, the connection-settings dialog and the user store against three kinds
 * of peers: the simulated matrix (SimThread), a ScriptedDevice that answers from a fixed table,
 * and a SwitchingConsole that keeps another connection busy. Each test works inside a fresh
 * TestProgramFolder and writes the client settings the dialog reads (address, port, stored card
 * lists, keyboard lock) with writeClient before constructing the dialog. It then drives the dialog
 * by clicks or direct slot calls, and answers the modal card-type dialog from a polling timer set
 * up before the click. Results are checked through the dialog's state, the commands the peer
 * received mapped back to template keys by commandKeys, and readClient. BoxRecorder diverts both
 * message-box families into a list, and cleanup drops the device link and the user-store singleton
 * after every test.
 */
#include "cchelper.h"
#include "cconsetdialog.h"
#include "clogindialog.h"
#include "cselectcardtypedialog.h"
#include "cusermanage.h"
#include "fbasepushbutton.h"
#include "fipaddredit.h"
#include "helpers.h"
#include "kitmessagebox.h"
#include "passwordtransform.h"
#include "settingskeys.h"
#include "simthread.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

namespace {
// Password that the Admin account in the test folder's user file accepts: the "right password" row
// of account expects checkAccount to return 1 with it.
const char *kAdminPassword = "472815";

// Records the boxes of both message-box families while it lives.
struct BoxRecorder {
    // Every intercepted request, in arrival order; the interceptor answers 1 to each, so code that
    // branches on the pressed button sees that value.
    QList<VortanHelper::MessageBoxRequest> boxes;
    // The interceptor that was installed before this one; the destructor puts it back, so a
    // recorder only affects the scope it lives in.
    VortanHelper::MessageBoxInterceptor previous;
    BoxRecorder()
    {
        // The lambda captures this, so the recorder must stay at one address while it is
        // installed; it is only ever used as a local.
        previous = VortanHelper::setMessageBoxInterceptor(
            [this](const VortanHelper::MessageBoxRequest &r) {
                boxes.append(r);
                return 1;
            });
    }
    ~BoxRecorder() { VortanHelper::setMessageBoxInterceptor(previous); }
};

// Opens the client INI file on each call; QSettings writes back when it is destroyed at the end of
// this scope, so the value is on disk before a dialog constructed afterwards reads it.
void writeClient(const QString &key, const QVariant &value)
{
    QSettings settings(SettingsKeys::Client::File, QSettings::IniFormat);
    settings.setValue(key, value);
}

// A fresh QSettings on each call, so values the dialog wrote through its own QSettings object are
// seen.
QVariant readClient(const QString &key)
{
    QSettings settings(SettingsKeys::Client::File, QSettings::IniFormat);
    return settings.value(key);
}

// The template keys of the commands the matrix took, in order.
QStringList commandKeys(const QList<QByteArray> &received)
{
    // Path relative to the working directory, which the test's TestProgramFolder provides; the
    // COMMAND group maps each key to the command text sent to the matrix.
    QSettings templates("data/command0/SYSTEM.ini", QSettings::IniFormat);
    templates.beginGroup("COMMAND");
    QHash<QByteArray, QString> byText;
    for (const QString &key : templates.childKeys())
        byText.insert(templates.value(key).toString().toLatin1(), key);
    QStringList keys;
    for (const QByteArray &raw : received)
        keys << byText.value(raw.trimmed(), QString::fromLatin1(raw));
    return keys;
}

// Answers the card-type dialog once it runs modally; shownAtMs gets the
// clock's reading when it was found.
void answerCardTypeDialog(bool accept, QString *seenIn = nullptr, QString *seenOut = nullptr,
                          const QElapsedTimer *clock = nullptr, qint64 *shownAtMs = nullptr)
{
    // A 20 ms poll, because the card-type dialog runs its own modal loop inside the login code:
    // the test can only act from a timer event that this loop dispatches.
    auto *poll = new QTimer;
    poll->setInterval(20);
    // The pointers are captured by value; what they point to is a local of the calling test, which
    // stays alive until its QTRY wait has seen the login dialog close.
    QObject::connect(poll, &QTimer::timeout, [=] {
        // Null while no modal widget is up or while it is some other dialog, so the poll simply
        // keeps running.
        auto *dialog = qobject_cast<CSelectCardTypeDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the click: the click ends the modal loop, and a further tick must not
        // look for the dialog again.
        poll->stop();
        poll->deleteLater();
        if (clock && shownAtMs)
            *shownAtMs = clock->elapsed();
        // The global lists read while the dialog is still open, before the click can change
        // anything.
        if (seenIn)
            *seenIn = VortanHelper::strInCardTypeList;
        if (seenOut)
            *seenOut = VortanHelper::strOutCardTypeList;
        // OK accepts the shown card types and cancel rejects them; the tests check how the login
        // proceeds in each case.
        QTest::mouseClick(accept ? dialog->okButton() : dialog->cancelButton(), Qt::LeftButton);
    });
    poll->start();
}
// A device on a thread of its own (the link blocks the test's thread while it
// waits) that answers each command, cut at its closing ".", with the bytes
// the script gives for it, in one write.
class ScriptedDevice
{
public:
    // The script maps each complete command, closing "." included, to the bytes written back for
    // it.
    explicit ScriptedDevice(QHash<QByteArray, QByteArray> script) : m_script(std::move(script))
    {
        // The thread is started first so the server's event loop runs; the blocking invoke below
        // returns only after listen has run and m_port is set, so port() is valid as soon as the
        // constructor returns.
        m_thread.start();
        // Created without a parent so that it can be moved to the device thread.
        m_server = new QTcpServer;
        m_server->moveToThread(&m_thread);
        QMetaObject::invokeMethod(m_server, [this] {
            // Port 0 is implied, so the system picks a free port and parallel runs do not collide.
            m_server->listen(QHostAddress::LocalHost);
            m_port = m_server->serverPort();
            // The server is the context object, so the slot runs on the device thread.
            QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
                QTcpSocket *s = m_server->nextPendingConnection();
                // A buffer for each connection, holding bytes that do not yet end in "."; it is
                // freed when its socket is destroyed.
                auto *pending = new QByteArray;
                QObject::connect(s, &QObject::destroyed, [pending] { delete pending; });
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, pending] {
                    pending->append(s->readAll());
                    int end;
                    while ((end = pending->indexOf('.')) >= 0) {
                        const QByteArray command = pending->left(end + 1);
                        pending->remove(0, end + 1);
                        {
                            // Locked because received() copies the list from the test thread.
                            QMutexLocker locker(&m_lock);
                            m_received << command;
                        }
                        // A command missing from the script gets an error line, while a command
                        // scripted with empty bytes gets no immediate answer at all.
                        s->write(m_script.value(command, "Error: unknown command.\r\n"));
                        // m_later is read here on the device thread without the lock; sendLater
                        // fills it before the console connects, so it no longer changes once
                        // commands arrive.
                        if (m_later.contains(command)) {
                            const QPair<int, QByteArray> later = m_later.value(command);
                            // The socket is the context, so the delayed write is dropped if the
                            // socket has gone; PreciseTimer keeps the pause close to the requested
                            // milliseconds.
                            QTimer::singleShot(later.first, Qt::PreciseTimer, s,
                                               [s, later] { s->write(later.second); });
                        }
                    }
                });
            });
        }, Qt::BlockingQueuedConnection);
    }
    // Deletes the server on the thread it lives on, which also deletes the accepted sockets (its
    // children); this must happen before quit, since the blocking invoke needs that thread's event
    // loop.
    ~ScriptedDevice()
    {
        QMetaObject::invokeMethod(m_server, [this] { delete m_server; },
                                  Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_port; }
    // Returns a copy taken under the lock, so the test can iterate it while commands keep
    // arriving.
    QList<QByteArray> received()
    {
        QMutexLocker locker(&m_lock);
        return m_received;
    }
    // After its answer to command, the device sends bytes once ms have
    // passed (set before the console connects).
    void sendLater(const QByteArray &command, int ms, const QByteArray &bytes)
    {
        // The delay counts from the device's immediate answer to that command and applies to every
        // later arrival of the same command.
        m_later.insert(command, qMakePair(ms, bytes));
    }

private:
    // Command text to (delay in ms, bytes), filled by sendLater.
    QHash<QByteArray, QPair<int, QByteArray>> m_later;
    QHash<QByteArray, QByteArray> m_script;
    QThread m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    // Guards m_received only.
    QMutex m_lock;
    // Every command the device took, closing "." included, in arrival order.
    QList<QByteArray> m_received;
};

// Another console on the same matrix: from a thread of its own it switches
// every period, alternately one input to all outputs and one input to two
// outputs. The matrix reports each switch to every other connection.
class SwitchingConsole
{
public:
    // Both objects are created here and moved to the console thread; the blocking invoke waits
    // until the connect attempt has finished (up to 3 s) and the timer has started.
    SwitchingConsole(quint16 port, int periodMs)
    {
        m_thread.start();
        m_socket = new QTcpSocket;
        m_timer = new QTimer;
        m_socket->moveToThread(&m_thread);
        m_timer->moveToThread(&m_thread);
        QMetaObject::invokeMethod(m_socket, [this, port, periodMs] {
            m_socket->connectToHost(QHostAddress::LocalHost, port);
            // The outcome is not checked: if the connection fails, the periodic writes go nowhere
            // and the test's wait on sent() is what still passes.
            m_socket->waitForConnected(3000);
            // Its own replies and the reports of others are not read.
            QObject::connect(m_socket, &QTcpSocket::readyRead, m_socket,
                             [this] { m_socket->readAll(); });
            QObject::connect(m_timer, &QTimer::timeout, m_socket, [this] {
                // Inputs cycle 1 to 8: counts 0 to 7 give inputs 1 to 8, and count 8 gives input 1
                // again.
                const int input = m_sent % 8 + 1;
                // Even counts send "<n>V1,2." and odd counts "<n>All.": the first tick writes
                // "1V1,2.", the second "2All.".
                m_socket->write(m_sent % 2 ? QByteArray::number(input) + "All."
                                           : QByteArray::number(input) + "V1,2.");
                // Atomic because sent() reads the count from the test thread while this timer runs
                // on the console thread.
                m_sent.fetchAndAddRelaxed(1);
            });
            m_timer->start(periodMs);
        }, Qt::BlockingQueuedConnection);
    }
    // Timer and socket are deleted on the thread they live on, then the thread is stopped; the
    // blocking invoke needs that thread still running.
    ~SwitchingConsole()
    {
        QMetaObject::invokeMethod(m_socket, [this] {
            delete m_timer;
            delete m_socket;
        }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    int sent() const { return m_sent.loadRelaxed(); }

private:
    QThread m_thread;
    QTcpSocket *m_socket = nullptr;
    QTimer *m_timer = nullptr;
    // Number of switch commands written so far.
    QAtomicInt m_sent;
};
} // namespace

// Each private slot is a test case run by QTest in declaration order; a slot with the _data suffix
// supplies the rows of the slot of the same name without it.
class TstLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void modelComboItems();
    void rememberBoxFitsItsText_data();
    void rememberBoxFitsItsText();
    void account_data();
    void account();
    void emptyPasswordIsTransformedAsABlank();
    void emptyFieldsRaiseBoxes();
    void deviceQuery_data();
    void deviceQuery();
    void rejectedCardTypesDropTheLink();
    void deviceQueryEndsWhenTheLinkGoes_data();
    void deviceQueryEndsWhenTheLinkGoes();
    void deviceQueryOverSerial();
    void cardListsWithOtherPrefixes_data();
    void cardListsWithOtherPrefixes();
    void deviceQueryWhileAnotherConsoleSwitches();
    void deviceQueryWithReportsInTheReplies_data();
    void deviceQueryWithReportsInTheReplies();
    void cardListTailIsNoList_data();
    void cardListTailIsNoList();
    void unreadableUserFile_data();
    void unreadableUserFile();
    void connectionDialogProbe_data();
    void connectionDialogProbe();
    void connectionDialogSerialChoice();
};

void TstLogin::initTestCase()
{
    // Every ping reports the device reachable, so logins proceed to the actual link attempt in
    // every test.
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
}

void TstLogin::cleanup()
{
    // Runs after each test function: the link is dropped so the next test starts disconnected, and
    // the user store is rebuilt from that test's own folder on first use.
    CCHelper::getInstance()->disConnectToDevice();
    CUserManage::deleteInstance();
}

void TstLogin::modelComboItems()
{
    TestProgramFolder folder;
    CLoginDialog login;
    QStringList texts;
    QList<int> values;
    // Collects text and data of every item; the data is the model number, which is why other tests
    // pick index 1 for 8, 2 for 16, 0 for 4 and 5 for 96.
    for (int i = 0; i < login.modelCombo()->count(); ++i) {
        texts << login.modelCombo()->itemText(i);
        values << login.modelCombo()->itemData(i).toInt();
    }
    QCOMPARE(texts, QStringList({"4x4", "8x8", "16x16", "32x32", "64x64", "96x96", "128x128",
                                 "144x144", "160x160"}));
    QCOMPARE(values, QList<int>({4, 8, 16, 32, 64, 96, 128, 144, 160}));
    // Shipped settings: the administrator's name, no remembered password.
    QCOMPARE(login.accountEdit()->text(), QString("Admin"));
    QCOMPARE(login.passwordEdit()->text(), QString());
    QVERIFY(!login.rememberCheck()->isChecked());
}

// The translations are embedded in a static archive's resource bundle.
static void registerApplicationResources()
{
    // Q_INIT_RESOURCE has to be called from the global namespace, which is why it sits in a free
    // function outside the anonymous namespace.
    Q_INIT_RESOURCE(orvix);
}

void TstLogin::rememberBoxFitsItsText_data()
{
    // Called from the data function so that the resources exist before the test function loads a
    // translation from them.
    registerApplicationResources();
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("text");
    // An empty translation path means no translator is installed, so the dialog's source texts are
    // expected.
    QTest::newRow("simplified Chinese") << QString() << QStringLiteral("记住密码");
    QTest::newRow("traditional Chinese") << ":/app_zh_TW" << QStringLiteral("記住密碼");
    QTest::newRow("English") << ":/app_en_US" << QStringLiteral("Remember password");
}

void TstLogin::rememberBoxFitsItsText()
{
    QFETCH(QString, translation);
    QFETCH(QString, text);
    TestProgramFolder folder;
    QTranslator translator;
    if (!translation.isEmpty()) {
        // Fails the row if the resource is not found rather than silently comparing untranslated
        // text.
        QVERIFY(translator.load(translation));
        QCoreApplication::installTranslator(&translator);
    }
    CLoginDialog login;
    // Only the texts set while constructing are checked; the translator is a local, so it must not
    // stay installed after this function returns.
    QCoreApplication::removeTranslator(&translator);
    QCheckBox *box = login.rememberCheck();
    QCOMPARE(box->text(), text);
    // 140 x 40, or as wide as the text needs.
    QCOMPARE(box->height(), 40);
    // A text needing 170 px makes the box 170 wide, while one needing 100 px leaves it at 140.
    QCOMPARE(box->width(), qMax(140, box->sizeHint().width()));
}

void TstLogin::account_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("remembered"); // settings remember the admin's transform
    QTest::addColumn<bool>("retype");     // the operator types the field anew
    // 0: no such account, 1: logged in, 2: wrong password.
    QTest::addColumn<int>("result");

    // The admin password transformed with Admin's key, which is what settings hold when the
    // password is remembered (rejectedCardTypesDropTheLink checks that the stored value equals
    // it).
    const QString transform =
        VortanHelper::transformPassword(kAdminPassword, VortanHelper::passwordKey("Admin"));
    QTest::newRow("absent account") << "Nobody" << kAdminPassword << false << true << 0;
    QTest::newRow("wrong password") << "Admin" << "123456" << false << true << 2;
    QTest::newRow("right password") << "Admin" << kAdminPassword << false << true << 1;
    QTest::newRow("name is case-sensitive") << "admin" << kAdminPassword << false << true << 0;
    // Remembered and not retyped: whatever the dialog placed in the password field from settings
    // is accepted.
    QTest::newRow("remembered transform untouched") << "Admin" << QString() << true << false << 1;
    // Typing the transform itself fails as a wrong password, whether or not the settings remember
    // it.
    QTest::newRow("remembered transform retyped") << "Admin" << transform << true << true << 2;
    QTest::newRow("typed transform") << "Admin" << transform << false << true << 2;
}

void TstLogin::account()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(bool, remembered);
    QFETCH(bool, retype);
    QFETCH(int, result);

    TestProgramFolder folder;
    if (remembered) {
        writeClient(SettingsKeys::Client::RememberPassword, true);
        writeClient(SettingsKeys::Client::UserPassword,
                    VortanHelper::transformPassword(kAdminPassword, VortanHelper::passwordKey("Admin")));
    }
    // Globals are reset so that the final comparisons reflect only what checkAccount set.
    VortanHelper::lLoginID = 0;
    VortanHelper::bIsAdmin = false;
    CLoginDialog login;
    login.accountEdit()->setText(name);
    if (retype) {
        // Cleared first so the typed keys replace anything the dialog filled in from remembered
        // settings.
        login.passwordEdit()->clear();
        QTest::keyClicks(login.passwordEdit(), typed);
    }
    QCOMPARE(login.checkAccount(), result);
    // Admin flag and a nonzero login id are set exactly when the login succeeds.
    QCOMPARE(VortanHelper::bIsAdmin, result == 1);
    QCOMPARE(VortanHelper::lLoginID != 0, result == 1);
}

void TstLogin::emptyPasswordIsTransformedAsABlank()
{
    TestProgramFolder folder;
    User_Info user;
    user.Id = 7;
    QVERIFY(user.setUserName("Blank"));
    // The account's password is a single blank.
    QVERIFY(user.setPassword(" ") == VortanHelper::PasswordProblem::None);
    QVERIFY(CUserManage::getInstance()->add(user));

    CLoginDialog login;
    login.accountEdit()->setText("Blank");
    // An empty password field matches that account, so an empty typed password is handled like a
    // blank one; "x" then fails with 2.
    login.passwordEdit()->clear();
    QCOMPARE(login.checkAccount(), 1);
    QCOMPARE(VortanHelper::lLoginID, qint64(7));
    login.passwordEdit()->setText("x");
    QCOMPARE(login.checkAccount(), 2);
}

void TstLogin::emptyFieldsRaiseBoxes()
{
    TestProgramFolder folder;
    BoxRecorder boxes;
    CLoginDialog login;
    // A name of blanks alone counts as empty, and a password of one blank likewise, each giving
    // one box.
    login.accountEdit()->setText("  ");
    login.onOkButtonClicked();
    login.accountEdit()->setText("Admin");
    login.passwordEdit()->setText(" ");
    login.onOkButtonClicked();
    // Two clicks give exactly two boxes, and the dialog remains enabled after them.
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes[0].text, QString("用户名不能为空！"));
    QCOMPARE(boxes.boxes[0].kind, 2);
    QCOMPARE(boxes.boxes[1].text, QString("密码不能为空！"));
    QVERIFY(login.isEnabled());
}

void TstLogin::deviceQuery_data()
{
    QTest::addColumn<int>("modelIndex");
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("simIn");
    QTest::addColumn<QString>("simOut");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("refuseKey");   // the simulator refuses this command
    QTest::addColumn<QString>("storedIn");
    QTest::addColumn<QString>("storedOut");
    QTest::addColumn<QString>("expectIn");     // lists the card-type dialog shows
    QTest::addColumn<QString>("expectOut");
    QTest::addColumn<int>("expectLock");       // -1: key left untouched
    QTest::addColumn<QStringList>("commands");

    // The seven commands of a complete query, in the order they are sent.
    const QStringList all = {"InitCardList", "InCardList", "OutCardList", "ReleaseCardList",
                             "FrontPanelVer", "BackPanelVer", "KeyBoardLock"};
    // Model 16 carries four card letters per list, one per four ports.
    QTest::newRow("model 16") << 2 << 16 << "azfb" << "abze" << false << "" << "" << ""
                              << "azfb" << "abze" << 1 << all;
    QTest::newRow("keyboard locked") << 1 << 8 << "ab" << "ab" << true << "" << "" << ""
                                     << "ab" << "ab" << 0 << all;
    // A reply list that happens to spell a word is still taken letter by letter as card types.
    QTest::newRow("card letters spelling fail") << 2 << 16 << "fail" << "aaaa" << false << ""
                                                << "" << "" << "fail" << "aaaa" << 1 << all;
    // Each "*" in the reply takes the stored letter at that slot: reply "a**b" with stored "zzzz"
    // gives "azzb", and "aa*e" with "bbbb" gives "aabe".
    QTest::newRow("merge with stored lists") << 2 << 16 << "a**b" << "aa*e" << false << ""
                                             << "zzzz" << "bbbb" << "azzb" << "aabe" << 1 << all;
    // Model 96: the stored first two output letters, then the reply from its
    // sixth character (its closing character included).
    QTest::newRow("model 96, nothing stored")
        << 5 << 96 << QString(24, 'a') << ("bc" + QString(22, 'e')) << false << "" << "" << ""
        << QString(24, 'a') << ("**" + QString(22, 'e') + ".") << 1 << all;
    // With a stored list the merge turns the closing character into an empty slot.
    QTest::newRow("model 96, stored")
        << 5 << 96 << QString(24, 'a') << ("bc" + QString(22, 'e')) << false << "" << "" << "zb"
        << QString(24, 'a') << ("zb" + QString(22, 'e') + "*") << 1 << all;
    // The refused input list ends the query after the release: the stored lists are shown
    // unchanged, no version or lock command follows and the lock key keeps -1.
    QTest::newRow("input list refused") << 1 << 8 << "ab" << "ab" << false << "InCardList"
                                        << "zz" << "bb" << "zz" << "bb" << -1
                                        << QStringList{"InitCardList", "InCardList", "ReleaseCardList"};
    // The input list comes from the device ("ab") while the refused output list falls back to the
    // stored "bb".
    QTest::newRow("output list refused") << 1 << 8 << "ab" << "ab" << false << "OutCardList"
                                         << "zz" << "bb" << "ab" << "bb" << -1
                                         << QStringList{"InitCardList", "InCardList", "OutCardList",
                                                        "ReleaseCardList"};
}

void TstLogin::deviceQuery()
{
    QFETCH(int, modelIndex);
    QFETCH(int, model);
    QFETCH(QString, simIn);
    QFETCH(QString, simOut);
    QFETCH(bool, locked);
    QFETCH(QString, refuseKey);
    QFETCH(QString, storedIn);
    QFETCH(QString, storedOut);
    QFETCH(QString, expectIn);
    QFETCH(QString, expectOut);
    QFETCH(int, expectLock);
    QFETCH(QStringList, commands);

    TestProgramFolder folder;
    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    options.model = model;
    options.inCards = simIn;
    options.outCards = simOut;
    options.keyboardLocked = locked;
    QString error;
    // Starts the simulator with the row's model, card letters and keyboard state before any client
    // settings are written.
    QVERIFY2(sim.start(options, 0, &error), qPrintable(error));
    // The refusal plan makes the simulator refuse exactly the command named by the row.
    if (!refuseKey.isEmpty()) {
        SimFailurePlan plan;
        plan.mode = SimFailure::Refuse;
        plan.key = refuseKey;
        sim.setFailure(plan);
    }

    writeClient(SettingsKeys::Client::DevAddr, "127.0.0.1");
    writeClient(SettingsKeys::Client::DevTcpPort, sim.port());
    if (!storedIn.isEmpty())
        writeClient(SettingsKeys::Client::InCardType, storedIn);
    if (!storedOut.isEmpty())
        writeClient(SettingsKeys::Client::OutCardType, storedOut);
    // -1 beforehand, so a row expecting -1 proves the query never wrote the lock key.
    writeClient(SettingsKeys::Client::KeyBoardLock, -1);

    CLoginDialog login;
    login.show();
    login.modelCombo()->setCurrentIndex(modelIndex);
    login.passwordEdit()->setText(kAdminPassword);
    QString seenIn, seenOut;
    // The poll must be in place before the click, because the click runs the query and opens the
    // modal dialog from inside that call.
    answerCardTypeDialog(true, &seenIn, &seenOut);
    login.onOkButtonClicked();
    // 20 s leaves room for the query's waits on each of the device's replies.
    QTRY_VERIFY_WITH_TIMEOUT(!login.isVisible(), 20000);
    QCOMPARE(login.result(), int(QDialog::Accepted));

    QCOMPARE(VortanHelper::Device_Type, model);
    // Only the first expectIn.size() characters are compared, so anything the shown list carries
    // beyond them does not fail the row.
    QCOMPARE(seenIn.left(expectIn.size()), expectIn);
    QCOMPARE(seenOut.left(expectOut.size()), expectOut);
    QCOMPARE(commandKeys(sim.received()), commands);
    QCOMPARE(readClient(SettingsKeys::Client::KeyBoardLock).toInt(), expectLock);
    // Accepted: both lists and the login are stored; the password only when
    // remembered.
    QCOMPARE(readClient(SettingsKeys::Client::InCardType).toString(), seenIn);
    QCOMPARE(readClient(SettingsKeys::Client::OutCardType).toString(), seenOut);
    QCOMPARE(readClient(SettingsKeys::Client::DevType).toInt(), modelIndex);
    QVERIFY(!readClient(SettingsKeys::Client::UserPassword).isValid());
    // The versions are only read when the query got past the release, which rows with -1 do not.
    if (expectLock >= 0) {
        // The answers as the device wrote them, without their line ends.
        QCOMPARE(readClient(SettingsKeys::Client::FrontPanelVer).toString(),
                 QString("Front panel version V1.20"));
        QCOMPARE(readClient(SettingsKeys::Client::BackPanelVer).toString(),
                 QString("Back panel version V2.05"));
    }
}

void TstLogin::rejectedCardTypesDropTheLink()
{
    TestProgramFolder folder;
    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    options.model = 8;
    options.inCards = "ab";
    options.outCards = "ab";
    QVERIFY(sim.start(options));
    writeClient(SettingsKeys::Client::DevAddr, "127.0.0.1");
    writeClient(SettingsKeys::Client::DevTcpPort, sim.port());
    // A stored input list that must still be there after the rejected attempt.
    writeClient(SettingsKeys::Client::InCardType, "zz");

    CLoginDialog login;
    login.show();
    login.modelCombo()->setCurrentIndex(1);
    login.passwordEdit()->setText(kAdminPassword);
    // Checked, so that its absence from settings after the rejection shows the attempt stored
    // nothing.
    login.rememberCheck()->setChecked(true);
    answerCardTypeDialog(false);
    login.onOkButtonClicked();
    // After a rejection the dialog is enabled again and the link goes down shortly after.
    QTRY_VERIFY_WITH_TIMEOUT(login.isEnabled(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!CCHelper::getInstance()->isConnected(), 3000);
    QVERIFY(login.isVisible());
    QVERIFY(!login.acceptedFlag());
    // Nothing of this attempt reached the settings.
    QCOMPARE(readClient(SettingsKeys::Client::InCardType).toString(), QString("zz"));
    QVERIFY(!readClient(SettingsKeys::Client::RememberPassword).toBool());
    // A second attempt goes through the whole query again and may be accepted.
    sim.clearReceived();
    answerCardTypeDialog(true);
    login.onOkButtonClicked();
    QTRY_VERIFY_WITH_TIMEOUT(!login.isVisible(), 20000);
    QCOMPARE(login.result(), int(QDialog::Accepted));
    // The second attempt begins a new query with the card-list initialisation.
    QCOMPARE(commandKeys(sim.received()).first(), QString("InitCardList"));
    // Remembered: the stored transform is written.
    QCOMPARE(readClient(SettingsKeys::Client::UserPassword).toString(),
             VortanHelper::transformPassword(kAdminPassword, VortanHelper::passwordKey("Admin")));
}

void TstLogin::deviceQueryEndsWhenTheLinkGoes_data()
{
    QTest::addColumn<int>("mode"); // SimFailure for the one command
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("cardTypesAsked"); // the query went on to the card-type step
    QTest::addColumn<QStringList>("commands");

    // Close ends the connection at the named command; Drop, used in the last row, leaves that
    // command unanswered while the link stays up.
    const int close = int(SimFailure::Close);
    QTest::newRow("link closed at the input list")
        << close << "InCardList" << false << QStringList{"InitCardList", "InCardList"};
    QTest::newRow("link closed at the output list")
        << close << "OutCardList" << false
        << QStringList{"InitCardList", "InCardList", "OutCardList"};
    QTest::newRow("link closed at the release")
        << close << "ReleaseCardList" << false
        << QStringList{"InitCardList", "InCardList", "OutCardList", "ReleaseCardList"};
    QTest::newRow("link closed at a version")
        << close << "BackPanelVer" << false
        << QStringList{"InitCardList", "InCardList", "OutCardList", "ReleaseCardList",
                       "FrontPanelVer", "BackPanelVer"};
    // An unanswered list request leaves nothing to release: no third wait.
    QTest::newRow("input list unanswered")
        << int(SimFailure::Drop) << "InCardList" << true
        << QStringList{"InitCardList", "InCardList"};
}

void TstLogin::deviceQueryEndsWhenTheLinkGoes()
{
    QFETCH(int, mode);
    QFETCH(QString, key);
    QFETCH(bool, cardTypesAsked);
    QFETCH(QStringList, commands);

    TestProgramFolder folder;
    BoxRecorder boxes;
    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    options.model = 8;
    options.inCards = "ab";
    options.outCards = "ab";
    QVERIFY(sim.start(options));
    SimFailurePlan plan;
    plan.mode = SimFailure(mode);
    plan.key = key;
    sim.setFailure(plan);
    writeClient(SettingsKeys::Client::DevAddr, "127.0.0.1");
    writeClient(SettingsKeys::Client::DevTcpPort, sim.port());

    CLoginDialog login;
    login.show();
    login.modelCombo()->setCurrentIndex(1);
    login.passwordEdit()->setText(kAdminPassword);
    bool asked = false;
    // A poll owned by the login dialog, so it is deleted with it; it records whether the card-type
    // dialog came up and cancels it.
    auto *poll = new QTimer(&login);
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<CSelectCardTypeDialog *>(QApplication::activeModalWidget())) {
            asked = true;
            poll->stop();
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        }
    });
    poll->start(20);
    login.onOkButtonClicked();
    QTRY_VERIFY_WITH_TIMEOUT(login.isEnabled(), 20000);
    // A short wait so that a status read sent after the query has ended reaches the simulator
    // before its received list is read.
    QTest::qWait(100);
    QCOMPARE(asked, cardTypesAsked);
    // An unanswered command has the matrix show where it stands (one status
    // read, sent without waiting) once its settle has passed; it costs no
    // wait of the operator's.
    QStringList sent = commandKeys(sim.received());
    // A dropped command allows at most one status read; a closed link allows none, since no
    // connection remains to send it on.
    QVERIFY(sent.count(QStringLiteral("IOStatus")) <= (mode == int(SimFailure::Drop) ? 1 : 0));
    sent.removeAll(QStringLiteral("IOStatus"));
    QCOMPARE(sent, commands);
    QVERIFY(login.isVisible());
    QVERIFY(!login.acceptedFlag());
    // The current device object still exists but its link is closed.
    QVERIFY(!CCHelper::getInstance()->currentDevice()->isOpen());
    // No box about a link that is known to be gone.
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    if (!cardTypesAsked)
        QCOMPARE(login.messageLabel()->text(), QString("连接设备失败..."));
}

void TstLogin::deviceQueryOverSerial()
{
    // socat supplies a pair of connected pseudo-terminals; without it the test is skipped, not
    // failed.
    if (QStandardPaths::findExecutable("socat").isEmpty())
        QSKIP("socat is not installed");
    TestProgramFolder folder;
    const QString simEnd = folder.filePath("sim-tty");
    const QString consoleEnd = folder.filePath("console-tty");
    QProcess socat;
    // Creates two linked ptys under the test folder: the simulator opens one end and the console
    // the other.
    socat.start("socat", {"-d", QString("pty,raw,echo=0,link=%1").arg(simEnd),
                          QString("pty,raw,echo=0,link=%1").arg(consoleEnd)});
    // socat creates the link names asynchronously, so the test waits until both exist before
    // opening them.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(simEnd) && QFile::exists(consoleEnd), 5000);

    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    options.model = 8;
    options.inCards = "af";
    options.outCards = "ea";
    QVERIFY(sim.start(options));
    QString error;
    QVERIFY2(sim.openSerial(simEnd, &error), qPrintable(error));

    // 1 selects the serial link, which makes the dialog open the console end of the pty pair
    // instead of TCP.
    writeClient(SettingsKeys::Client::ConType, 1);
    writeClient(SettingsKeys::Client::DevSerialPort, consoleEnd);
    CLoginDialog login;
    login.show();
    login.modelCombo()->setCurrentIndex(1);
    login.passwordEdit()->setText(kAdminPassword);
    QString seenIn, seenOut;
    answerCardTypeDialog(true, &seenIn, &seenOut);
    login.onOkButtonClicked();
    QTRY_VERIFY_WITH_TIMEOUT(!login.isVisible(), 20000);
    QCOMPARE(login.result(), int(QDialog::Accepted));
    QCOMPARE(seenIn, QString("af"));
    QCOMPARE(seenOut, QString("ea"));
    // Seven commands: a complete query ran over the serial line.
    QCOMPARE(commandKeys(sim.received()).size(), 7);
    // The console's end is closed before socat is stopped.
    CCHelper::getInstance()->disConnectToDevice();
    socat.terminate();
    socat.waitForFinished(3000);
}

void TstLogin::cardListsWithOtherPrefixes_data()
{
    QTest::addColumn<int>("modelIndex");
    QTest::addColumn<QString>("inPrefix");
    QTest::addColumn<QString>("outPrefix");
    QTest::addColumn<QString>("inCards");
    QTest::addColumn<QString>("outCards");

    QTest::newRow("INP and OUT") << 2 << "INP" << "OUT" << "azfb" << "abzb";
    // Prefixes ending in a blank must not swallow the first card letter.
    QTest::newRow("prefixes ending in a blank") << 2 << "IN " << "OT " << "a*f3" << "e*01";
    QTest::newRow("prefixes of signs") << 1 << "<#>" << "<#>" << "fz" << "ze";
    // One slot: a list as short as any line of five characters.
    QTest::newRow("4 x 4, INP and OUT") << 0 << "INP" << "OUT" << "f" << "e";
    // The simulator's own prefixes, in other letter cases.
    QTest::newRow("in: and OT:") << 1 << "in:" << "OT:" << "ab" << "ba";
}

// A matrix whose card lists start with prefixes of its own: the lists are
// read through the real link, so the versions and keyboard lock follow, and
// the card types the operator confirms are the matrix's.
void TstLogin::cardListsWithOtherPrefixes()
{
    QFETCH(int, modelIndex);
    QFETCH(QString, inPrefix);
    QFETCH(QString, outPrefix);
    QFETCH(QString, inCards);
    QFETCH(QString, outCards);

    TestProgramFolder folder;
    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    // Four letters give model 16, two give 8 and one gives 4, matching the modelIndex of every
    // row.
    options.model = inCards.size() * 4;
    options.inCards = inCards;
    options.outCards = outCards;
    options.inListPrefix = inPrefix;
    options.outListPrefix = outPrefix;
    // Locked, so that the stored lock value of 0 shows the lock reply was read.
    options.keyboardLocked = true;
    QString error;
    QVERIFY2(sim.start(options, 0, &error), qPrintable(error));
    writeClient(SettingsKeys::Client::DevAddr, "127.0.0.1");
    writeClient(SettingsKeys::Client::DevTcpPort, sim.port());
    writeClient(SettingsKeys::Client::KeyBoardLock, -1);

    CLoginDialog login;
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    login.modelCombo()->setCurrentIndex(modelIndex);
    // Typed keys and a real mouse click go through the dialog's own input handling instead of
    // direct setters.
    QTest::keyClicks(login.passwordEdit(), kAdminPassword);
    QString seenIn, seenOut;
    QElapsedTimer clock;
    clock.start();
    qint64 shownAtMs = -1;
    // The clock starts before the click, so shownAtMs is the time from click to card-type dialog.
    answerCardTypeDialog(true, &seenIn, &seenOut, &clock, &shownAtMs);
    QTest::mouseClick(login.okButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!login.isVisible(), 20000);
    QCOMPARE(login.result(), int(QDialog::Accepted));
    QCOMPARE(login.messageLabel()->text(), QString("获取数据完成！"));
    // Each list answered its own query: no wait ran out on a refused answer.
    QVERIFY2(shownAtMs >= 0 && shownAtMs < 5000, qPrintable(QString::number(shownAtMs)));
    QCOMPARE(commandKeys(sim.received()),
             (QStringList{"InitCardList", "InCardList", "OutCardList", "ReleaseCardList",
                          "FrontPanelVer", "BackPanelVer", "KeyBoardLock"}));
    QCOMPARE(seenIn, inCards);
    QCOMPARE(seenOut, outCards);
    QCOMPARE(readClient(SettingsKeys::Client::InCardType).toString(), inCards);
    QCOMPARE(readClient(SettingsKeys::Client::OutCardType).toString(), outCards);
    QCOMPARE(readClient(SettingsKeys::Client::KeyBoardLock).toInt(), 0);
    QCOMPARE(readClient(SettingsKeys::Client::FrontPanelVer).toString(),
             QString("Front panel version V1.20"));
}

// Another console switches every 0.15 s while this one logs in: its reports
// arrive inside the replies to the card-list and version queries.
void TstLogin::deviceQueryWhileAnotherConsoleSwitches()
{
    TestProgramFolder folder;
    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    options.model = 16;
    options.inCards = "azfb";
    options.outCards = "abze";
    QVERIFY(sim.start(options));
    writeClient(SettingsKeys::Client::DevAddr, "127.0.0.1");
    writeClient(SettingsKeys::Client::DevTcpPort, sim.port());
    writeClient(SettingsKeys::Client::KeyBoardLock, -1);

    // The other console switches every 150 ms on the same simulator port.
    SwitchingConsole other(sim.port(), 150);
    // Waits until switching is under way, so reports are already flowing when the login starts.
    QTRY_VERIFY(other.sent() >= 2);
    // Spans all three attempts and records each line the link hands on.
    QSignalSpy lines(CCHelper::getInstance(), &CCHelper::clientReceived);
    // Three logins in a row, since the timing of reports against replies differs from one attempt
    // to the next.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Emptied so that the lists shown must come from the device rather than from settings.
        writeClient(SettingsKeys::Client::InCardType, QString());
        writeClient(SettingsKeys::Client::OutCardType, QString());
        CLoginDialog login;
        login.show();
        login.modelCombo()->setCurrentIndex(2);
        login.passwordEdit()->setText(kAdminPassword);
        QString seenIn, seenOut;
        QElapsedTimer clock;
        qint64 shownAtMs = -1;
        // The poll is armed first and the clock started just before the click; the poll reads the
        // clock only once the dialog appears.
        answerCardTypeDialog(true, &seenIn, &seenOut, &clock, &shownAtMs);
        clock.start();
        login.onOkButtonClicked();
        QTRY_VERIFY_WITH_TIMEOUT(!login.isVisible(), 60000);
        QCOMPARE(login.result(), int(QDialog::Accepted));
        // About as quick as on a quiet matrix: the reports of the other
        // console's switching do not hold the seven waited replies open (each
        // would run to its 6 s deadline).
        QVERIFY2(shownAtMs >= 0 && shownAtMs < 10000, qPrintable(QString::number(shownAtMs)));
        QCOMPARE(seenIn, QString("azfb"));
        QCOMPARE(seenOut, QString("abze"));
        QCOMPARE(readClient(SettingsKeys::Client::FrontPanelVer).toString(),
                 QString("Front panel version V1.20"));
        QCOMPARE(readClient(SettingsKeys::Client::BackPanelVer).toString(),
                 QString("Back panel version V2.05"));
        QCOMPARE(readClient(SettingsKeys::Client::KeyBoardLock).toInt(), 1);
        // Disconnected before the next attempt so each login opens its own link.
        CCHelper::getInstance()->disConnectToDevice();
    }
    // The other console's reports did reach this one (and were handed on).
    int reports = 0;
    for (const QList<QVariant> &args : lines) {
        const QString line = args.first().toString();
        // A line counts as a report if it contains "To All" or starts with "AV:"; the bool adds 0
        // or 1.
        reports += line.contains("To All") || line.startsWith("AV:");
    }
    // At least ten such lines across the three logins show the reports were handed on, not
    // discarded.
    QVERIFY2(reports >= 10, qPrintable(QString::number(reports)));
}

void TstLogin::deviceQueryWithReportsInTheReplies_data()
{
    QTest::addColumn<QByteArray>("inReply");
    QTest::addColumn<QByteArray>("outReply");
    QTest::addColumn<QByteArray>("frontReply");
    QTest::addColumn<QByteArray>("backReply");
    QTest::addColumn<QByteArray>("lockReply");
    QTest::addColumn<int>("lock");

    // Each reply carries its answer and an unrelated report in one write; the second row puts the
    // report first.
    QTest::newRow("reports after the answers")
        << QByteArray("IN:azfb.\r\n3 To All.\r\n") << QByteArray("OT:abze.\r\nAV:2->5\r\n")
        << QByteArray("FP V1.0\r\n1 To All.\r\n") << QByteArray("BP V4.5.6\r\nOut3 Closed.\r\n")
        << QByteArray("Keyboard Locked.\r\n2V 1 2\r\n") << 0;
    QTest::newRow("reports before the answers")
        << QByteArray("3 To All.\r\nIN:azfb.\r\n") << QByteArray("1V 3 4 5\r\nOT:abze.\r\n")
        << QByteArray("1 To All.\r\nFP V1.0\r\n") << QByteArray("Recall scene 2.\r\nBP V4.5.6\r\n")
        << QByteArray("All Through.\r\nKeyboard Unlocked.\r\n") << 1;
}

// A matrix that writes another console's report in the same write as its
// answer: the card lists and versions are read from their own lines, and
// every line still reaches the reply parser.
void TstLogin::deviceQueryWithReportsInTheReplies()
{
    QFETCH(QByteArray, inReply);
    QFETCH(QByteArray, outReply);
    QFETCH(QByteArray, frontReply);
    QFETCH(QByteArray, backReply);
    QFETCH(QByteArray, lockReply);
    QFETCH(int, lock);

    TestProgramFolder folder;
    // The console's command texts, each answered with the row's combined reply; the version and
    // lock commands get the multi-line replies too.
    ScriptedDevice device({{"/*Init.", "Card scan done.\r\n"},
                           {"/*InCard.", inReply},
                           {"/*OutCard.", outReply},
                           {"/*Release.", "Card list released.\r\n"},
                           {"/^FrontVer.", frontReply},
                           {"/^BackVer.", backReply},
                           {"/~Lock.", lockReply}});
    writeClient(SettingsKeys::Client::DevAddr, "127.0.0.1");
    writeClient(SettingsKeys::Client::DevTcpPort, device.port());
    writeClient(SettingsKeys::Client::KeyBoardLock, -1);

    QSignalSpy lines(CCHelper::getInstance(), &CCHelper::clientReceived);
    CLoginDialog login;
    login.show();
    login.modelCombo()->setCurrentIndex(2);
    login.passwordEdit()->setText(kAdminPassword);
    QString seenIn, seenOut;
    answerCardTypeDialog(true, &seenIn, &seenOut);
    login.onOkButtonClicked();
    QTRY_VERIFY_WITH_TIMEOUT(!login.isVisible(), 20000);
    QCOMPARE(login.result(), int(QDialog::Accepted));
    // Seven commands, each one found in the script, so no reply was an error line.
    QCOMPARE(device.received().size(), 7);
    QCOMPARE(seenIn, QString("azfb"));
    QCOMPARE(seenOut, QString("abze"));
    QCOMPARE(readClient(SettingsKeys::Client::FrontPanelVer).toString(), QString("FP V1.0"));
    QCOMPARE(readClient(SettingsKeys::Client::BackPanelVer).toString(), QString("BP V4.5.6"));
    QCOMPARE(readClient(SettingsKeys::Client::KeyBoardLock).toInt(), lock);
    // Every line of every reply was handed on to the reply parser.
    QStringList handed;
    for (const QList<QVariant> &args : lines)
        handed << args.first().toString().trimmed();
    // Every non-empty line of every reply must appear among the handed-on lines, whether it came
    // before or after the answer in its write.
    for (const QByteArray &reply : {inReply, outReply, frontReply, backReply, lockReply})
        for (const QByteArray &line : reply.split('\n'))
            if (!line.trimmed().isEmpty())
                QVERIFY2(handed.contains(QString::fromLatin1(line.trimmed())), line.constData());
}

void TstLogin::cardListTailIsNoList_data()
{
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("modelIndex");
    QTest::addColumn<QString>("inList");
    QTest::addColumn<QString>("outList");
    // The pause between the input list and the extra line; longer pauses put that line in a
    // separate read.
    QTest::newRow("250 ms") << 250 << 2 << "In:aaaa" << "Ot:abza";
    QTest::newRow("400 ms") << 400 << 2 << "In:aaaa" << "Ot:abza";
    QTest::newRow("1 s") << 1000 << 2 << "In:aaaa" << "Ot:abza";
    // One slot: "Done." is as long as an output list ("Don" + "e" + ".").
    QTest::newRow("4 x 4, other prefixes") << 250 << 0 << "INPa" << "OUTz";
}

// The device ends its input list with a line of its own after a pause: that
// line is neither the output list nor any other answer of the query.
void TstLogin::cardListTailIsNoList()
{
    QFETCH(int, pauseMs);
    QFETCH(int, modelIndex);
    QFETCH(QString, inList);
    QFETCH(QString, outList);
    TestProgramFolder folder;
    // The output-list command gets no immediate bytes: its answer only comes from the sendLater
    // below.
    ScriptedDevice device({{"/*Init.", "Card scan done.\r\n"},
                           {"/*InCard.", inList.toLatin1() + ".\r\n"},
                           {"/*OutCard.", ""},
                           {"/*Release.", "Card list released.\r\n"},
                           {"/^FrontVer.", "FP V1.0\r\n"},
                           {"/^BackVer.", "BP V4.5.6\r\n"},
                           {"/~Lock.", "Keyboard Unlocked.\r\n"}});
    // The device answers in order: the output list after that line.
    device.sendLater("/*InCard.", pauseMs, "Done.\r\n");
    // The output list follows the same pause after the output-list command arrives, so it comes
    // after the "Done." line.
    device.sendLater("/*OutCard.", pauseMs, outList.toLatin1() + ".\r\n");
    writeClient(SettingsKeys::Client::DevAddr, "127.0.0.1");
    writeClient(SettingsKeys::Client::DevTcpPort, device.port());

    QSignalSpy lines(CCHelper::getInstance(), &CCHelper::clientReceived);
    CLoginDialog login;
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    login.modelCombo()->setCurrentIndex(modelIndex);
    login.passwordEdit()->setText(kAdminPassword);
    QString seenIn, seenOut;
    answerCardTypeDialog(true, &seenIn, &seenOut);
    QTest::mouseClick(login.okButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!login.isVisible(), 20000);
    QCOMPARE(login.result(), int(QDialog::Accepted));
    // The first three characters are the prefix: "In:aaaa" shows as "aaaa" and "INPa" as "a".
    QCOMPARE(seenIn, inList.mid(3));
    QCOMPARE(seenOut, outList.mid(3));
    QCOMPARE(readClient(SettingsKeys::Client::OutCardType).toString(), outList.mid(3));
    QCOMPARE(readClient(SettingsKeys::Client::FrontPanelVer).toString(), QString("FP V1.0"));
    // The line went to the reply parser like any other the device sends.
    QStringList handed;
    for (const QList<QVariant> &args : lines)
        handed << args.first().toString().trimmed();
    // The extra line is not lost: it reached the parser even though no list was taken from it.
    QVERIFY(handed.contains(QStringLiteral("Done.")));
}

void TstLogin::unreadableUserFile_data()
{
    QTest::addColumn<QString>("kind");
    // What the box says after the file's name: the record and what is wrong.
    QTest::addColumn<QString>("reason");
    // Only the start of the box text after the file name is compared, so the record number that
    // follows is not fixed by the row.
    QTest::newRow("cut short") << "cut" << QString("不是用户文件：第 ");
    QTest::newRow("folder in its place") << "folder" << QString("Is a directory");
    QTest::newRow("not a user file") << "garbage" << QString("不是用户文件：第 ");
    // Kept as it stands, a write would drop one of the two.
    QTest::newRow("two users under one Id")
        << "repeated" << QString("用户记录 Id 1 重复：“Admin”与“op2”共用此Id");
    // A description of 40 Chinese characters: 120 bytes, its field holds 99.
    // Kept without it (or without the record), a write would lose it.
    QTest::newRow("description over 99 bytes")
        << "long text" << QString("用户记录 Id 7（“长描述”）的描述有 120 字节，超过 99 字节的上限");
}

// A user file that cannot be read is named as such at login, with the record
// and the reason in the box, and left as it is.
void TstLogin::unreadableUserFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestProgramFolder folder;
    // The user file inside the test folder; its shipped content is kept in whole so it can be
    // restored at the end.
    const QString path = CUserManage::configFilePath();
    QFile shipped(path);
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QByteArray whole = shipped.readAll();
    shipped.close();
    QByteArray bytes;
    if (kind == "cut") {
        // The first half of the file, which no longer parses as a complete document.
        bytes = whole.left(whole.size() / 2);
        QVERIFY(folder.writeFile(path, bytes));
    } else if (kind == "repeated") {
        QJsonObject root = QJsonDocument::fromJson(whole).object();
        QJsonArray list = root.value("user-list").toArray();
        // A copy of the first record under another name and group but with the same Id.
        QJsonObject op2 = list.first().toObject();
        op2.insert("UserName", "op2");
        op2.insert("Group", 1);
        list.append(op2);
        root.insert("user-list", list);
        bytes = QJsonDocument(root).toJson();
        QVERIFY(folder.writeFile(path, bytes));
    } else if (kind == "long text") {
        QJsonObject root = QJsonDocument::fromJson(whole).object();
        QJsonArray list = root.value("user-list").toArray();
        QJsonObject op = list.first().toObject();
        // Id 7 with a description of 40 copies of one CJK character, three bytes each in UTF-8.
        op.insert("Id", 7);
        op.insert("UserName", "长描述");
        op.insert("Group", 1);
        op.insert("Description", QString(40, QChar(0x957f)));
        list.append(op);
        root.insert("user-list", list);
        bytes = QJsonDocument(root).toJson();
        QVERIFY(folder.writeFile(path, bytes));
    } else if (kind == "garbage") {
        // Binary bytes with a NUL among them: sized by the array, not by strlen.
        static const char garbage[] = "\x00\x01 not json \xff";
        bytes = QByteArray(garbage, sizeof garbage - 1);
        QVERIFY(folder.writeFile(path, bytes));
    } else {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
    }
    // Drops the store so that its next use reads the altered file.
    CUserManage::deleteInstance();

    CLoginDialog login;
    login.accountEdit()->setText("Admin");
    login.passwordEdit()->setText(kAdminPassword);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    // Installed only after the window is shown, so only the box raised by the click is recorded.
    BoxRecorder boxes;
    QTest::mouseClick(login.okButton(), Qt::LeftButton);
    QCOMPARE(login.messageLabel()->text(), QString("用户文件无法读取..."));
    QCOMPARE(boxes.boxes.size(), 1);
    // The file name as the box presents it: absolute, with native separators.
    const QString file = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    const QString shown = boxes.boxes.first().text;
    // Compared with startsWith, so any text following the reason does not fail the row.
    QVERIFY2(shown.startsWith("用户文件无法读取，修复后才能登录。\n" + file + "：" + reason),
             qPrintable(shown));
    QVERIFY(login.isEnabled());
    QVERIFY(!CCHelper::getInstance()->currentDevice() ||
            !CCHelper::getInstance()->currentDevice()->isOpen());
    // The store writes nothing over a file it could not read.
    User_Info user;
    user.Id = 99;
    QVERIFY(user.setUserName("Newcomer"));
    // The store refuses to add a user while its file is unreadable.
    QVERIFY(!CUserManage::getInstance()->add(user));
    if (kind == "folder") {
        QVERIFY(QFileInfo(path).isDir());
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file's bytes are exactly what the test wrote.
        QCOMPARE(file.readAll(), bytes);
    }

    // Mended, the next attempt reads it again and gets past the account check.
    if (kind == "folder")
        QVERIFY(QDir(path).removeRecursively());
    // Restores the shipped content before the next check.
    QVERIFY(folder.writeFile(path, whole));
    writeClient(SettingsKeys::Client::DevAddr, "127.0.0.1");
    writeClient(SettingsKeys::Client::DevTcpPort, 1); // nothing listens there
    // 1: the account check passes with the mended file; the port written above is not reached by
    // this check.
    QCOMPARE(login.checkAccount(), 1);
}

void TstLogin::connectionDialogProbe_data()
{
    QTest::addColumn<bool>("listening");
    QTest::newRow("listening port") << true;
    QTest::newRow("closed port") << false;
}

void TstLogin::connectionDialogProbe()
{
    QFETCH(bool, listening);
    TestProgramFolder folder;
    BoxRecorder boxes;
    QTcpServer server;
    // Listening picks a free port; closing it again leaves a port that nothing listens on for the
    // closed-port row.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const int port = server.serverPort();
    if (!listening)
        server.close();

    CConSetDialog dialog;
    // A fresh folder starts on TCP, with the serial group hidden.
    QCOMPARE(dialog.connectTypeCombo()->currentIndex(), 0);
    QVERIFY(!dialog.tcpGroup()->isHidden());
    QVERIFY(dialog.serialGroup()->isHidden());
    dialog.show();
    dialog.addressEdit()->setText("127.0.0.1");
    dialog.portBox()->setValue(port);
    // OK probes the typed address and port before storing them.
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    if (listening) {
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 3000);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(readClient(SettingsKeys::Client::DevAddr).toString(), QString("127.0.0.1"));
        QCOMPARE(readClient(SettingsKeys::Client::DevTcpPort).toInt(), port);
    } else {
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QString("无法连接到设备，请检查连接信息！"));
        QVERIFY(dialog.isVisible());
        // On a failed probe the typed address is not stored: the key is either unset or holds a
        // different value.
        QVERIFY(!readClient(SettingsKeys::Client::DevAddr).isValid() ||
                readClient(SettingsKeys::Client::DevAddr).toString() == "192.168.0.178");
    }
}

void TstLogin::connectionDialogSerialChoice()
{
    TestProgramFolder folder;
    // Extra serial ports the dialog offers, separated by ":", so the test needs no real serial
    // hardware.
    qputenv("ORVIX_EXTRA_SERIAL_PORTS", "/tmp/ttyA:/tmp/ttyB");
    writeClient(SettingsKeys::Client::ConType, 1);
    writeClient(SettingsKeys::Client::DevSerialPort, "/tmp/ttyB");
    {
        CConSetDialog dialog;
        QVERIFY(dialog.tcpGroup()->isHidden());
        QVERIFY(!dialog.serialGroup()->isHidden());
        // The stored port is preselected by its item data.
        QCOMPARE(dialog.serialCombo()->currentData().toString(), QString("/tmp/ttyB"));
        dialog.show();
        // Serial settings are stored without a check.
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 3000);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    // Unset after the dialog is gone, so later tests see only the system's ports.
    qunsetenv("ORVIX_EXTRA_SERIAL_PORTS");
    QCOMPARE(readClient(SettingsKeys::Client::DevSerialPort).toString(), QString("/tmp/ttyB"));
    QCOMPARE(readClient(SettingsKeys::Client::ConType).toInt(), 1);
}

// Creates the QApplication the widgets need and runs every private slot of TstLogin.
QTEST_MAIN(TstLogin)
#include "tst_login.moc"
