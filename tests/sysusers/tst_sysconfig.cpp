/*
 * Tests for the system settings page, the CSysConfigWidget singleton, run against the matrix
 * simulator. They cover how name and model edits reach the wire, the raw command log, the log's
 * limit and colours, password changes (including after the user file is replaced by hand) and
 * where the language is stored. init gives each test a fresh program folder and a reset user
 * store, sets the login globals as Admin (Id 1, administrator, Device_Type 8) and builds the page
 * with initConnections. cleanup deletes the page, disconnects the shared link and stops the
 * simulator before the folder goes. Tests that need a matrix call startSim, which also connects
 * CCHelper; child<> finds widgets on the page by object name.
 */
#include "cchelper.h"
#include "devicereplyparser.h"
#include "clogindialog.h"
#include "csysconfigwidget.h"
#include "cusermanage.h"
#include "fipaddredit.h"
#include "helpers.h"
#include "matrixswitchleftwidget.h"
#include "messageboxrecorder.h"
#include "passwordtransform.h"
#include "settingskeys.h"
#include "simthread.h"
#include "sysusersfixture.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QComboBox>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QValidator>

namespace {

template <typename T> T *child(const char *name)
{
    // getInstance creates the page if none exists, and findChild returns null when no child has
    // that name.
    return CSysConfigWidget::getInstance()->findChild<T *>(QLatin1String(name));
}

QTextEdit *logView()
{
    return child<QTextEdit>("textEditLog");
}

QStringList logLines()
{
    // Empty parts are skipped, so the count is of lines that hold text.
    return logView()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The client INI file is opened by its relative name. A key that is absent reads back as an empty
// string, which the tests use to mean "not stored".
QString clientValue(const char *key)
{
    QSettings settings(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat);
    return settings.value(QLatin1String(key)).toString();
}

QString nativeLanguage()
{
    QSettings native(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromLatin1(VortanHelper::applicationTitle()));
    return native.value(QLatin1String(SettingsKeys::Native::Language)).toString();
}

bool connectLink(quint16 port)
{
    CCHelper *link = CCHelper::getInstance();
    // Auto-reconnect is turned off so that a failed connection does not keep retrying behind the
    // test. The wait polls every 20 ms for up to 5 s.
    link->setAutoReconnect(false);
    link->connectToDevice(0, QStringLiteral("127.0.0.1"), port, QString());
    QDeadlineTimer deadline(5000);
    while (!link->isConnected() && !deadline.hasExpired())
        QTest::qWait(20);
    return link->isConnected();
}

} // namespace

class TstSysConfig : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void deviceCommandsOnWire_data();
    void deviceCommandsOnWire();
    void deviceTextWaitsForAnswer();
    void unchangedNameSentOnce();
    void nameNotStoredWithoutLink();
    void nameValidator_data();
    void nameValidator();
    void rawCommand();
    void rawCommandAnsweredInGbk();
    void rawCommandWithoutLink();
    void rawCommandAnsweredWithReports_data();
    void rawCommandAnsweredWithReports();
    void logLimitAndClear();
    void linkStateLines();
    void logShowsPlainText();
    void passwordChange_data();
    void passwordChange();
    void passwordChangeStoreFails();
    void passwordChangeAfterFileReplaced_data();
    void passwordChangeAfterFileReplaced();
    void passwordChangeOnlyForLoggedInUser_data();
    void passwordChangeOnlyForLoggedInUser();
    void ownPasswordChangeReachesTheLogin_data();
    void ownPasswordChangeReachesTheLogin();
    void languageWritten_data();
    void languageWritten();
    void settingsReadOnShow();
    void nothingBeforeInit();

private:
    bool startSim(const MatrixOptions &more = MatrixOptions());
    QList<QByteArray> wire();

    // m_native holds the native-format settings for the whole run, m_folder is rebuilt for each
    // test, and m_sim exists only after startSim.
    QTemporaryDir m_native;
    QScopedPointer<TestProgramFolder> m_folder;
    QScopedPointer<SimThread> m_sim;
};

void TstSysConfig::initTestCase()
{
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
    // The per-user language value goes to a throw-away folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_native.path());
}

void TstSysConfig::init()
{
    m_folder.reset(new TestProgramFolder);
    // The user store is dropped so that no test inherits another's. The native settings are
    // cleared so that no language value carries over.
    CUserManage::deleteInstance();
    VortanHelper::strUserName = QStringLiteral("Admin");
    VortanHelper::lLoginID = 1;
    VortanHelper::bIsAdmin = true;
    VortanHelper::Device_Type = 8;
    VortanHelper::strDevAddr = QStringLiteral("127.0.0.1");
    VortanHelper::nDevTcpPort = 4001;
    QSettings(QSettings::NativeFormat, QSettings::UserScope,
              QString::fromLatin1(VortanHelper::applicationTitle()))
        .clear();
    CSysConfigWidget::getInstance()->initConnections();
}

void TstSysConfig::cleanup()
{
    // existingInstance may be null, and deleting null does nothing. The folder is reset last
    // because the simulator's data directory lives inside it.
    delete CSysConfigWidget::existingInstance();
    CCHelper::getInstance()->disConnectToDevice();
    m_sim.reset();
    CUserManage::deleteInstance();
    m_folder.reset();
}

bool TstSysConfig::startSim(const MatrixOptions &more)
{
    m_sim.reset(new SimThread);
    // The options let a test set things such as the reply encoding, but dataDir and model are
    // always overwritten; model 8 matches Device_Type 8 from init.
    MatrixOptions options = more;
    options.dataDir = m_folder->filePath("data");
    options.model = 8;
    // Returns false if the simulator fails to start or the link is not up within 5 s.
    return m_sim->start(options) && connectLink(m_sim->port());
}

// What the matrix took, in order, without the queries of the link itself.
QList<QByteArray> TstSysConfig::wire()
{
    QList<QByteArray> out;
    // Copies everything the simulator has received since the last clearReceived, in order.
    for (const QByteArray &raw : m_sim->received())
        out << raw;
    return out;
}

void TstSysConfig::deviceCommandsOnWire_data()
{
    QTest::addColumn<QString>("field"); // object name of the edited field
    QTest::addColumn<QString>("text");
    // Three outcomes are covered: refused by the page before sending, sent and accepted, or sent
    // and refused by the matrix.
    QTest::addColumn<QByteArray>("bytes"); // empty: refused with a box, nothing sent
    QTest::addColumn<QString>("simName");  // name or model as the matrix holds it after
    QTest::addColumn<bool>("accepted");    // the matrix takes it

    QTest::newRow("name AB") << "lineEditName"
                             << "AB" << QByteArray("/#\x66\x67;") << "AB" << true;
    QTest::newRow("name with space") << "lineEditName"
                                     << "A b" << QByteArray("/#\x66\x45\x87;") << "A b" << true;
    // 255 + 37 = 292 -> 36 ("$").
    QTest::newRow("name wraps past 255")
        << "lineEditName" << QString::fromUtf8("Aÿ") << QByteArray("/#\x66\x24;")
        << QString::fromUtf8("Aÿ") << true;
    // Characters whose shifted code would be a control byte on the wire:
    // 233 + 37 = 270 -> 14; 219 + 37 = 256 -> 0; "Z" 90 + 37 = 127 (DEL);
    // "è" 232 + 37 -> 13 (CR), "å" 229 + 37 -> 10 (LF).
    QTest::newRow("name é -> 0x0E")
        << "lineEditName" << QString::fromUtf8("éA") << QByteArray() << QString() << false;
    QTest::newRow("name Û -> 0x00")
        << "lineEditName" << QString::fromUtf8("Û") << QByteArray() << QString() << false;
    QTest::newRow("name Zèå -> DEL CR LF")
        << "lineEditName" << QString::fromUtf8("Zèå") << QByteArray() << QString() << false;
    // No Latin-1 code at all.
    QTest::newRow("greek letter") << "lineEditName" << QString::fromUtf8("α") << QByteArray()
                                  << QString() << false;
    // The model command wraps its shifted text in "/?NewModel!" and ";", just as the name command
    // uses "/#" and ";".
    QTest::newRow("model 8x8") << "lineEditModel"
                               << "8x8" << QByteArray("/?NewModel!\x64\xa4\x64;") << "8x8" << true;
    QTest::newRow("model 16x16") << "lineEditModel"
                                 << "16x16" << QByteArray("/?NewModel!\x5d\x62\xa4\x5d\x62;")
                                 << "16x16" << true;
    // A model the matrix does not know: "Error: unknown model.".
    QTest::newRow("model unknown to the matrix")
        << "lineEditModel"
        << "12x12" << QByteArray("/?NewModel!\x5d\x5e\xa4\x5d\x5e;") << QString() << false;
    // 252 + 44 = 296 -> 40; sent whole, and refused by the matrix.
    QTest::newRow("model wraps past 255") << "lineEditModel" << QString::fromUtf8("ü")
                                          << QByteArray("/?NewModel!\x28;") << QString() << false;
    // "S" 83 + 44 = 127 (DEL).
    QTest::newRow("model S -> DEL") << "lineEditModel"
                                    << "S8" << QByteArray() << QString() << false;
}

void TstSysConfig::deviceCommandsOnWire()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, simName);
    QFETCH(bool, accepted);
    QVERIFY(startSim());
    m_sim->clearReceived();
    BoxRecorder boxes;

    // One body serves both fields; the key, the success and failure texts, and what held() reads
    // all follow from which field is named.
    auto *edit = child<QLineEdit>(field.toLatin1().constData());
    QVERIFY(edit);
    const bool name = field == QLatin1String("lineEditName");
    const char *key = name ? SettingsKeys::Client::DevName : SettingsKeys::Client::DevModel;
    // Reads the name or the model as the simulator's device holds it, through m_sim->run.
    auto held = [&] {
        QString value;
        m_sim->run([&](MatrixSimServer *server) {
            value = name ? server->device()->deviceName() : server->device()->modelText();
        });
        return value;
    };
    const QString heldBefore = held();
    const QString before = edit->text();
    edit->setText(text);
    // The field counts as typed only when it is modified; an untouched field sends nothing (see
    // unchangedNameSentOnce).
    edit->setModified(true); // as typed by the operator
    emit edit->editingFinished();
    if (bytes.isEmpty()) {
        // A refused character gives exactly one box. After a 200 ms wait the wire is still empty,
        // nothing is stored and the field goes back to its earlier text.
        QCOMPARE(boxes.texts(), QStringList{name ? QStringLiteral("名称含有不支持的字符！")
                                                 : QStringLiteral("型号含有不支持的字符！")});
        QTest::qWait(200);
        QCOMPARE(wire(), QList<QByteArray>());
        QCOMPARE(clientValue(key), QString());
        QCOMPARE(edit->text(), before); // the refused text does not stay
        return;
    }
    // The answer is awaited: when the slot returns the outcome is known.
    QCOMPARE(wire(), QList<QByteArray>{bytes});
    // Accepted: the client file and the field hold the text, the modified flag is cleared so
    // leaving the field again sends nothing, and the simulator holds the new value.
    if (accepted) {
        QCOMPARE(boxes.texts(), QStringList{name ? QStringLiteral("修改名称成功！")
                                                 : QStringLiteral("修改型号成功！")});
        QCOMPARE(clientValue(key), text);
        QCOMPARE(edit->text(), text);
        QVERIFY(!edit->isModified());
        QCOMPARE(held(), simName);
    } else {
        // Refused by the matrix: nothing stored, the field shows what the
        // matrix holds, and the operator is told.
        QCOMPARE(boxes.last(),
                 QStringLiteral("error: ") +
                     (name ? QStringLiteral("修改名称失败！") : QStringLiteral("修改型号失败！")));
        // Refused by the matrix: exactly one error box, the key is absent rather than empty, and
        // neither the field nor the simulator changes.
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY(!QSettings(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat)
                     .contains(QLatin1String(key)));
        QCOMPARE(edit->text(), before);
        QCOMPARE(held(), heldBefore);
    }
}

void TstSysConfig::deviceTextWaitsForAnswer()
{
    QVERIFY(startSim());
    m_sim->clearReceived();
    BoxRecorder boxes;
    auto *name = child<QLineEdit>("lineEditName");
    auto *model = child<QLineEdit>("lineEditModel");

    // A matrix that answers late: nothing is stored before the answer, and
    // leaving the field again meanwhile sends nothing more.
    SimFailurePlan late;
    // The simulator answers 600 ms late. The timer at 200 ms fires while the first editingFinished
    // is still waiting, which is why storedDuringWait must read empty and not keep "unset".
    late.mode = SimFailure::Delay;
    late.delayMs = 600;
    m_sim->setFailure(late);
    QString storedDuringWait = QStringLiteral("unset");
    QTimer::singleShot(200, [&] {
        storedDuringWait = clientValue(SettingsKeys::Client::DevName);
        emit name->editingFinished();
    });
    name->setText(QStringLiteral("Hall"));
    name->setModified(true);
    emit name->editingFinished();
    QCOMPARE(storedDuringWait, QString());
    // Only one message reaches the wire, so the editingFinished emitted during the wait sends
    // nothing more.
    QCOMPARE(wire(), QList<QByteArray>{QByteArray("/#\x6d\x86\x91\x91;")});
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("修改名称成功！")});
    QCOMPARE(clientValue(SettingsKeys::Client::DevName), QStringLiteral("Hall"));

    // A matrix that never answers the model: it is not stored, the field
    // goes back and the operator is told.
    m_sim->clearReceived();
    boxes.boxes.clear();
    SimFailurePlan silent;
    // Drop with key "DeviceModel" leaves the model command unanswered. The slot still returns with
    // a failure box, and the field goes back to "8x8".
    silent.mode = SimFailure::Drop;
    silent.key = QStringLiteral("DeviceModel");
    m_sim->setFailure(silent);
    model->setText(QStringLiteral("16x16"));
    model->setModified(true);
    emit model->editingFinished();
    QCOMPARE(wire(), QList<QByteArray>{QByteArray("/?NewModel!\x5d\x62\xa4\x5d\x62;")});
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("修改型号失败！")});
    QCOMPARE(model->text(), QStringLiteral("8x8"));
    QVERIFY(!QSettings(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat)
                 .contains(QLatin1String(SettingsKeys::Client::DevModel)));
}

void TstSysConfig::unchangedNameSentOnce()
{
    // The name field starts from the name last given to the matrix.
    {
        QSettings settings(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat);
        settings.setValue(QLatin1String(SettingsKeys::Client::DevName), QStringLiteral("Hall"));
    }
    // The page is rebuilt after writing DevName so that it reads the stored name when it is built.
    // The model field shows "8x8" from Device_Type 8, since DevModel stays empty.
    delete CSysConfigWidget::existingInstance();
    CSysConfigWidget::getInstance()->initConnections();
    QVERIFY(startSim());
    m_sim->clearReceived();
    auto *name = child<QLineEdit>("lineEditName");
    auto *model = child<QLineEdit>("lineEditModel");
    QCOMPARE(name->text(), QStringLiteral("Hall"));
    QCOMPARE(model->text(), QStringLiteral("8x8"));

    // Leaving the fields untouched renames nothing, however often.
    for (int i = 0; i < 2; ++i) {
        emit name->editingFinished();
        emit model->editingFinished();
    }
    QTest::qWait(200);
    QCOMPARE(wire(), QList<QByteArray>());
    QCOMPARE(clientValue(SettingsKeys::Client::DevName), QStringLiteral("Hall"));
    QCOMPARE(clientValue(SettingsKeys::Client::DevModel), QString());

    // An edit goes out once; leaving the field again sends nothing more.
    BoxRecorder boxes;
    name->setText(QStringLiteral("AB"));
    name->setModified(true);
    emit name->editingFinished();
    // Two editingFinished signals after one edit give one box and one message, because the first
    // clears the modified flag.
    emit name->editingFinished();
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("修改名称成功！")});
    QTRY_COMPARE(wire().size(), 1);
    QTest::qWait(200);
    QCOMPARE(wire(), QList<QByteArray>{QByteArray("/#\x66\x67;")});
    QCOMPARE(clientValue(SettingsKeys::Client::DevName), QStringLiteral("AB"));
}

void TstSysConfig::nameNotStoredWithoutLink()
{
    // No matrix: the link refuses the send with its own box. While that box
    // is open the field loses focus and reports the end of its edit again.
    QStringList boxes;
    auto *name = child<QLineEdit>("lineEditName");
    const auto previous = VortanHelper::setMessageBoxHandler(
        [&](VortanHelper::MessageKind, const QString &text, const QString &) {
            boxes << text;
            emit name->editingFinished();
            return true;
        });
    // The page's own boxes.
    const auto previousInterceptor =
        VortanHelper::setMessageBoxInterceptor([&](const VortanHelper::MessageBoxRequest &r) {
            boxes << r.text;
            emit name->editingFinished();
            return 1;
        });
    name->setText(QStringLiteral("AB"));
    name->setModified(true);
    emit name->editingFinished();
    auto *model = child<QLineEdit>("lineEditModel");
    model->setText(QStringLiteral("16x16"));
    model->setModified(true);
    emit model->editingFinished();
    // The previous handlers are restored before the assertions so that a failing check does not
    // leave these lambdas, which capture locals, installed.
    VortanHelper::setMessageBoxHandler(previous);
    VortanHelper::setMessageBoxInterceptor(previousInterceptor);

    // The link says why; the page says what did not happen.
    QCOMPARE(boxes, (QStringList{QStringLiteral("未连接"), QStringLiteral("修改名称失败！"),
                                 QStringLiteral("未连接"), QStringLiteral("修改型号失败！")}));
    QSettings settings(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat);
    QVERIFY(!settings.contains(QLatin1String(SettingsKeys::Client::DevName)));
    QVERIFY(!settings.contains(QLatin1String(SettingsKeys::Client::DevModel)));
    // The name field ends at its starting text, which is empty, and the model field at "8x8".
    QCOMPARE(name->text(), QString());
    QCOMPARE(model->text(), QStringLiteral("8x8"));
}

void TstSysConfig::nameValidator_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    // The accepted set includes Latin-1 and runs up to U+04BA; U+04BB, Chinese, a mix holding a
    // refused character, and U+FFFD are refused.
    QTest::newRow("latin") << "Matrix-01" << true;
    QTest::newRow("latin-1 accent") << QString::fromUtf8("é") << true;
    QTest::newRow("cyrillic below U+04BB") << QString(QChar(0x04BA)) << true;
    QTest::newRow("U+04BB") << QString(QChar(0x04BB)) << false;
    QTest::newRow("chinese") << QString::fromUtf8("矩阵") << false;
    QTest::newRow("mixed") << QString::fromUtf8("A中") << false;
    QTest::newRow("U+FFFD") << QString(QChar(0xFFFD)) << false;
}

void TstSysConfig::nameValidator()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    // Both fields must carry a validator with the same rule.
    for (const char *name : {"lineEditName", "lineEditModel"}) {
        const QValidator *validator = child<QLineEdit>(name)->validator();
        QVERIFY(validator);
        QString copy = text;
        int pos = 0;
        QCOMPARE(validator->validate(copy, pos) == QValidator::Acceptable, accepted);
    }
    // Typed into the field (as an input method commits it), a refused
    // character does not arrive.
    auto *edit = child<QLineEdit>("lineEditName");
    edit->clear();
    // An input method commit goes through the validator too, so a refused character never reaches
    // the field's text.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(edit, &commit);
    QCOMPARE(edit->text() == text, accepted);
}

void TstSysConfig::rawCommand()
{
    QVERIFY(startSim());
    m_sim->clearReceived();
    child<QPushButton>("pushButtonClearLog")->click();
    // The command is sent trimmed, while the field keeps the spaces.
    child<QLineEdit>("lineEditCode")->setText(QStringLiteral("  /^FrontVer.  "));
    QTest::mouseClick(child<QPushButton>("pushButtonSendCode"), Qt::LeftButton);

    QCOMPARE(wire(), QList<QByteArray>{"/^FrontVer."});
    QStringList lines = logLines();
    // The log holds three lines: the clear line, the sent line and the received line. Each starts
    // with a time stamp in the form 时间[hh:mm:ss zzz].
    QCOMPARE(lines.size(), 3);
    lines.removeFirst(); // the clear line
    QVERIFY2(lines.at(0).endsWith(QStringLiteral(" 发送: /^FrontVer.")), qPrintable(lines.at(0)));
    // The reply's line end is dropped: one line.
    QVERIFY2(lines.at(1).endsWith(QStringLiteral(" 接收: Front panel version V1.20")),
             qPrintable(lines.at(1)));
    QVERIFY(QRegularExpression(QStringLiteral("^时间\\[\\d\\d:\\d\\d:\\d\\d \\d{3}\\] 发送: "))
                .match(lines.at(0))
                .hasMatch());
    // The field keeps the command.
    QCOMPARE(child<QLineEdit>("lineEditCode")->text(), QStringLiteral("  /^FrontVer.  "));
}

void TstSysConfig::rawCommandAnsweredInGbk()
{
    MatrixOptions chinese;
    // The simulator answers in GB18030, and the log must show the Chinese version text correctly
    // decoded in its received line (index 2).
    chinese.replyEncoding = "GB18030";
    chinese.frontVersion = QString::fromUtf8("前面板 V1.20");
    QVERIFY(startSim(chinese));
    child<QPushButton>("pushButtonClearLog")->click();
    child<QLineEdit>("lineEditCode")->setText(QStringLiteral("/^FrontVer."));
    QTest::mouseClick(child<QPushButton>("pushButtonSendCode"), Qt::LeftButton);
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(2).endsWith(QString::fromUtf8(" 接收: Front panel version 前面板 V1.20")),
             qPrintable(lines.at(2)));
}

void TstSysConfig::rawCommandAnsweredWithReports_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("shown"); // the received line, as a pattern
    QTest::addColumn<QString>("before"); // a command the matrix answers first
    QTest::newRow("status read") << "Status." << "^(\\d+V [\\d ]+|Out\\d+ Closed\\.)"
                                 << "";
    QTest::newRow("switch") << "1V2." << "^AV:1->2" << "";
    QTest::newRow("switch all") << "1All." << "^1 To All\\." << "";
    QTest::newRow("recall") << "Recall1." << "Recall" << "Save1.";
}

void TstSysConfig::rawCommandAnsweredWithReports()
{
    // A typed command whose answer is one of the matrix's reports shows
    // that answer, and leaves nothing owed that a next command would pay for.
    QFETCH(QString, command);
    QFETCH(QString, shown);
    QFETCH(QString, before);
    QVERIFY(startSim());
    if (!before.isEmpty())
        QVERIFY(CCHelper::getInstance()->sendData(before, true));
    // The link knows the matrix's reports, as in the console.
    DeviceReplyParser::teachLink(CCHelper::getInstance());
    struct Untaught
    {
        ~Untaught()
        {
            CCHelper::getInstance()->setReportLineFilter({});
            CCHelper::getInstance()->setStatusRead(QString(), LinkAnswerForm());
        }
    } untaught;
    child<QPushButton>("pushButtonClearLog")->click();
    child<QLineEdit>("lineEditCode")->setText(command);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(child<QPushButton>("pushButtonSendCode"), Qt::LeftButton);
    // The send must finish in under 3 s. Every line from index 2 on must be a received line, and
    // Status must give more than one.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    const QStringList lines = logLines();
    // The answer first, then every other line the matrix sent within the
    // reply, one entry each.
    QVERIFY2(lines.size() >= 3, qPrintable(lines.join('\n')));
    for (int i = 2; i < lines.size(); ++i)
        QVERIFY2(lines.at(i).contains(QStringLiteral(" 接收: ")), qPrintable(lines.at(i)));
    if (command == QLatin1String("Status."))
        QVERIFY2(lines.size() > 3, qPrintable(lines.join('\n')));
    // The part after the first " 接收: " marker is the received text, matched against the row's
    // pattern.
    const QString received = lines.at(2).section(QStringLiteral(" 接收: "), 1);
    QVERIFY2(QRegularExpression(shown).match(received).hasMatch(), qPrintable(lines.at(2)));
    clock.restart();
    QString reply;
    // A following Save2 must get its own reply promptly, which shows that no answer from the typed
    // command was left to be taken for it.
    QVERIFY(CCHelper::getInstance()->sendData(QStringLiteral("Save2."), reply, true));
    QVERIFY2(reply.contains(QLatin1String("Scene 2 saved.")), qPrintable(reply));
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
}

void TstSysConfig::rawCommandWithoutLink()
{
    MessageBoxRecorder coreBoxes;
    child<QLineEdit>("lineEditCode")->setText(QStringLiteral("Status."));
    QTest::mouseClick(child<QPushButton>("pushButtonSendCode"), Qt::LeftButton);
    const QStringList lines = logLines();
    // Without a link, the log shows the sent line and an empty received line, and the link itself
    // shows exactly one box.
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).endsWith(QStringLiteral(" 发送: Status.")));
    QVERIFY2(lines.at(1).endsWith(QStringLiteral(" 接收: ")), qPrintable(lines.at(1)));
    QCOMPARE(coreBoxes.entries.size(), 1); // the link's own "not connected" box
}

void TstSysConfig::logLimitAndClear()
{
    CSysConfigWidget *page = CSysConfigWidget::getInstance();
    page->append(2, QStringLiteral("start"), true);
    // Together with "start", the loop brings the count to exactly 1000 lines, the most the log
    // keeps.
    for (int i = 2; i <= 1000; ++i)
        page->append(2, QStringLiteral("line %1").arg(i));
    QCOMPARE(CSysConfigWidget::lineCount(), 1000);
    QCOMPARE(logLines().size(), 1000);
    QVERIFY(logLines().last().endsWith(QStringLiteral("line 1000")));

    // The 1001st empties the log first.
    page->append(1, QStringLiteral("a\r\nb\n"));
    QCOMPARE(CSysConfigWidget::lineCount(), 1);
    QCOMPARE(logLines().size(), 1);
    QVERIFY2(logLines().first().endsWith(QStringLiteral(" 接收: ab")),
             qPrintable(logLines().first()));
    QCOMPARE(logView()->textColor(), QColor(QStringLiteral("red")));

    // Type 0 sets the colour to dark green. Type 7 keeps the current colour and is written in the
    // "] : " form.
    page->append(0, QStringLiteral("x"));
    QCOMPARE(logView()->textColor(), QColor(QStringLiteral("darkgreen")));
    page->append(7, QStringLiteral("other type keeps the colour"));
    QCOMPARE(logView()->textColor(), QColor(QStringLiteral("darkgreen")));
    QVERIFY(logLines().last().contains(QStringLiteral("] : other type")));

    QTest::mouseClick(child<QPushButton>("pushButtonClearLog"), Qt::LeftButton);
    // Clearing leaves a single time-stamped clear line and resets the count to 1.
    QCOMPARE(logLines().size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^时间\\[[0-9: ]+\\] : 清除窗口$"))
                .match(logLines().first())
                .hasMatch());
    QCOMPARE(CSysConfigWidget::lineCount(), 1);
}

void TstSysConfig::linkStateLines()
{
    CCHelper *link = CCHelper::getInstance();
    // Each of the four link signals adds one line, while clientReceived adds none. The disconnect
    // line leaves the colour red.
    emit link->clientConnected();
    emit link->message(QStringLiteral("hello\r\n"));
    emit link->clientConnectTimeout();
    emit link->clientDisConnected();
    // Lines arriving on the link are not this page's business.
    emit link->clientReceived(QStringLiteral("Closed."));
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(0).endsWith(QStringLiteral("] : 连接设备成功")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral("] : hello")));
    QVERIFY(lines.at(2).endsWith(QStringLiteral("] : 连接设备超时")));
    QVERIFY(lines.at(3).endsWith(QStringLiteral("] : 设备连接已断开")));
    QCOMPARE(logView()->textColor(), QColor(QStringLiteral("red")));
}

void TstSysConfig::logShowsPlainText()
{
    // A reply or typed command holding markup is shown as the text it is:
    // no image is loaded and later lines keep their size.
    CSysConfigWidget *page = CSysConfigWidget::getInstance();
    page->append(2, QStringLiteral("start"), true);
    const QString hostile =
        QStringLiteral("<font size=7>BIG</font><img src=\"/etc/hostname\"><b>x</b>");
    page->append(1, hostile);
    page->append(0, QStringLiteral("after"));
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 3);
    // Markup is shown as literal text: the HTML holds no <img, the last block keeps the first
    // block's point size, and its end is dark green.
    QVERIFY2(lines.at(1).endsWith(QStringLiteral(" 接收: ") + hostile), qPrintable(lines.at(1)));
    QVERIFY(!logView()->document()->toHtml().contains(QStringLiteral("<img")));
    const QTextBlock first = logView()->document()->firstBlock();
    const QTextBlock last = logView()->document()->lastBlock();
    QCOMPARE(last.charFormat().fontPointSize(), first.charFormat().fontPointSize());
    QTextCursor at(last);
    at.movePosition(QTextCursor::EndOfBlock);
    QCOMPARE(at.charFormat().foreground().color(), QColor(QStringLiteral("darkgreen")));
    QCOMPARE(at.charFormat().fontPointSize(), QTextCursor(first).charFormat().fontPointSize());
}

void TstSysConfig::passwordChange_data()
{
    QTest::addColumn<qint64>("loginId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("changed");

    // Whitespace only counts as empty. A non-Latin-1 password is refused, login Id 777 has no
    // record, spaces around a password are trimmed, and twelve characters are accepted.
    QTest::newRow("empty") << qint64(1) << "   "
                           << "error: 密码不能为空！" << false;
    QTest::newRow("not latin-1") << qint64(1) << QString::fromUtf8("密码12")
                                 << "error: 密码含有不支持的字符！" << false;
    QTest::newRow("unknown user") << qint64(777) << "fresh1"
                                  << "error: 获取用户信息失败！" << false;
    QTest::newRow("accepted, trimmed") << qint64(1) << " fresh1 "
                                       << "info: 修改密码成功！" << true;
    QTest::newRow("twelve characters") << qint64(1) << "abcdefghijkl"
                                       << "info: 修改密码成功！" << true;
}

void TstSysConfig::passwordChange()
{
    QFETCH(qint64, loginId);
    QFETCH(QString, password);
    QFETCH(QString, box);
    QFETCH(bool, changed);

    VortanHelper::lLoginID = loginId;
    const QByteArray fileBefore = fileBytes(CUserManage::configFilePath());
    const User_Info before = CUserManage::getInstance()->getUserById(1);
    const QString globalBefore = VortanHelper::strUserPassword;

    BoxRecorder boxes;
    child<QLineEdit>("lineEditPassword")->setText(password);
    QTest::mouseClick(child<QPushButton>("pushButtonChangePassword"), Qt::LeftButton);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.last(), box);

    const User_Info after = CUserManage::getInstance()->getUserById(1);
    if (changed) {
        // The stored transform uses the user name "Admin" plus passwordSalt(), while the login
        // global is compared against passwordKey("Admin").
        const QString expected = VortanHelper::transformPassword(
            password.trimmed(), QStringLiteral("Admin") + VortanHelper::passwordSalt());
        QCOMPARE(after.passWord(), expected);
        QVERIFY(after.passWord() != before.passWord());
        // The file holds the new transform, the rest of the record is kept.
        CUserManage::deleteInstance();
        const User_Info reread = CUserManage::getInstance()->getUserById(1);
        QCOMPARE(reread.passWord(), expected);
        QCOMPARE(reread.Group, 0);
        QCOMPARE(reread.InputRights, before.InputRights);
        QCOMPARE(reread.OutputRights, before.OutputRights);
    } else {
        QCOMPARE(after.passWord(), before.passWord());
        // On refusal the file is unchanged byte for byte.
        QCOMPARE(fileBytes(CUserManage::configFilePath()), fileBefore);
    }
    // The login's own transform follows a change.
    QCOMPARE(VortanHelper::strUserPassword,
             changed ? VortanHelper::transformPassword(password.trimmed(),
                                                       VortanHelper::passwordKey("Admin"))
                     : globalBefore);
    // The field keeps the text it was given after the click.
    QCOMPARE(child<QLineEdit>("lineEditPassword")->text(), password.left(12));
}

void TstSysConfig::passwordChangeStoreFails()
{
    const QString before = CUserManage::getInstance()->getUserById(1).passWord();
    // A folder where the user file should be: the store cannot be written.
    QVERIFY(QFile::remove(CUserManage::configFilePath()));
    QVERIFY(QDir().mkpath(CUserManage::configFilePath()));

    BoxRecorder boxes;
    child<QLineEdit>("lineEditPassword")->setText(QStringLiteral("fresh1"));
    child<QPushButton>("pushButtonChangePassword")->click();
    QCOMPARE(boxes.last(), QStringLiteral("error: 修改密码失败！\n用户配置文件无法读取，未被改写：Is a directory"));
    QCOMPARE(CUserManage::getInstance()->getUserById(1).passWord(), before);
}

void TstSysConfig::passwordChangeAfterFileReplaced_data()
{
    QTest::addColumn<bool>("adminKept"); // the new file still holds Admin under Id 1
    QTest::newRow("file holds Boss and op2 only") << false;
    QTest::newRow("file holds Admin and op2") << true;
}

// While Admin is logged in, the user file is replaced by hand with another
// valid one. Changing the password on this page never writes over what the
// file holds now: it is applied to the Admin found there, or refused with
// the reason and the file is left as it is.
void TstSysConfig::passwordChangeAfterFileReplaced()
{
    QFETCH(bool, adminKept);

    const User_Info admin = CUserManage::getInstance()->getUserById(1);
    QCOMPARE(admin.userName(), QStringLiteral("Admin"));
    auto record = [](qint64 id, const QString &name, const QString &transform) {
        // Builds a record in the user file's format. Id goes in as a double because JSON numbers
        // are doubles.
        return QJsonObject{{"Id", double(id)},          {"Group", 0},
                           {"UserName", name},          {"PassWord", transform},
                           {"Description", "by hand"},  {"input-rights", QJsonArray{true}},
                           {"output-rights", QJsonArray{true}}};
    };
    // With adminKept, the first record is Admin under Id 1 with Admin's current transform;
    // otherwise the file holds only Boss (7) and op2 (8).
    const QJsonObject first = adminKept ? record(1, "Admin", admin.passWord())
                                        : record(7, "Boss", "boss-transform");
    const QByteArray replaced = QJsonDocument(QJsonObject{
        {"user-list", QJsonArray{first, record(8, "op2", "op2-transform")}}}).toJson();
    QVERIFY(m_folder->writeFile(CUserManage::configFilePath(), replaced));

    BoxRecorder boxes;
    QLineEdit *edit = child<QLineEdit>("lineEditPassword");
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("fresh1"));
    QTest::mouseClick(child<QPushButton>("pushButtonChangePassword"), Qt::LeftButton);
    QCOMPARE(boxes.boxes.size(), 1);
    const QJsonArray users = QJsonDocument::fromJson(fileBytes(CUserManage::configFilePath()))
                                 .object().value("user-list").toArray();
    // Refused: an error box that starts with the failure line, and the file is exactly as written.
    if (!adminKept) {
        QVERIFY2(boxes.last().startsWith(QStringLiteral("error: 修改密码失败！\n")),
                 qPrintable(boxes.last()));
        QCOMPARE(fileBytes(CUserManage::configFilePath()), replaced);
        return;
    }
    QCOMPARE(boxes.last(), QStringLiteral("info: 修改密码成功！"));
    // Accepted: only Admin's PassWord changes. Its "by hand" Description stays, and op2's record
    // is unchanged.
    QCOMPARE(users.size(), 2);
    const QJsonObject stored = users.at(0).toObject();
    QCOMPARE(stored.value("UserName").toString(), QStringLiteral("Admin"));
    QCOMPARE(stored.value("PassWord").toString(),
             VortanHelper::transformPassword("fresh1", VortanHelper::passwordKey("Admin")));
    QCOMPARE(stored.value("Description").toString(), QStringLiteral("by hand"));
    QCOMPARE(users.at(1).toObject(), record(8, "op2", "op2-transform"));
}

void TstSysConfig::passwordChangeOnlyForLoggedInUser_data()
{
    QTest::addColumn<bool>("onSwitchingPanel"); // else the system settings page
    // A value of -1 leaves that account out of the file.
    QTest::addColumn<qint64>("bossId");         // -1: no Boss in the file
    QTest::addColumn<qint64>("adminId");        // -1: no Admin in the file
    QTest::addColumn<bool>("changed");

    QTest::newRow("settings page, Boss under Admin's Id")
        << false << qint64(1) << qint64(-1) << false;
    QTest::newRow("switching panel, Boss under Admin's Id")
        << true << qint64(1) << qint64(-1) << false;
    QTest::newRow("settings page, Admin under another Id")
        << false << qint64(1) << qint64(5) << false;
    QTest::newRow("settings page, Admin kept") << false << qint64(7) << qint64(1) << true;
    QTest::newRow("switching panel, Admin kept") << true << qint64(7) << qint64(1) << true;
}

// Admin (Id 1) is logged in when the user file is replaced by hand; a later
// change by the user management page makes the store take the new file in.
// A password change then lands on Admin's own record (its Id and its name),
// never on another account that now holds Admin's Id.
void TstSysConfig::passwordChangeOnlyForLoggedInUser()
{
    QFETCH(bool, onSwitchingPanel);
    QFETCH(qint64, bossId);
    QFETCH(qint64, adminId);
    QFETCH(bool, changed);

    const QString key = VortanHelper::passwordKey("Admin");
    // The login global holds the transform of "472815", so the switching panel's old-password
    // check passes with it.
    const QString oldTransform = VortanHelper::transformPassword("472815", key);
    VortanHelper::strUserPassword = oldTransform;
    QCOMPARE(CUserManage::getInstance()->getUserById(1).passWord(), oldTransform);

    auto record = [](qint64 id, const QString &name, int group, const QString &transform) {
        return QJsonObject{{"Id", double(id)},
                           {"Group", group},
                           {"UserName", name},
                           {"PassWord", transform},
                           {"Description", "by hand"},
                           {"input-rights", QJsonArray{true}},
                           {"output-rights", QJsonArray{true}}};
    };
    QJsonArray list;
    if (bossId >= 0)
        list.append(record(bossId, "Boss", 0, "B0557E55B0557E55"));
    if (adminId >= 0)
        list.append(record(adminId, "Admin", 0, oldTransform));
    list.append(record(2, "op2", 1, "0B20B20B20B20B20"));
    QVERIFY(m_folder->writeFile(CUserManage::configFilePath(),
                                QJsonDocument(QJsonObject{{"user-list", list}}).toJson()));
    CUserManage *store = CUserManage::getInstance();
    // The store warns when it finds the file changed on disk. Adding u1 makes it take the replaced
    // file in, as fileWasReread confirms.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("已在磁盘上被修改")));
    QVERIFY(store->add(makeUser(3, QStringLiteral("u1"))));
    QVERIFY(store->fileWasReread());
    // The snapshot is taken after that add, so it already includes u1.
    const QByteArray before = fileBytes(CUserManage::configFilePath());

    BoxRecorder boxes;
    if (onSwitchingPanel) {
        MatrixSwitchLeftWidget left;
        QTest::keyClicks(left.lineEditPasswordOld(), QStringLiteral("472815"));
        QTest::keyClicks(left.lineEditPasswordNew(), QStringLiteral("newpw1"));
        QTest::mouseClick(left.pushButtonChangePassword(), Qt::LeftButton);
    } else {
        QLineEdit *edit = child<QLineEdit>("lineEditPassword");
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("newpw1"));
        QTest::mouseClick(child<QPushButton>("pushButtonChangePassword"), Qt::LeftButton);
    }
    QCOMPARE(boxes.boxes.size(), 1);
    if (!changed) {
        // Refused: the box names Id 1 as not belonging to the logged-in "Admin". The file, Boss's
        // password under Id 1 and the login global all stay as they were.
        QCOMPARE(boxes.last(),
                 QStringLiteral("error: 获取用户信息失败！\n"
                                "用户配置文件中Id 1 的用户不是当前登录的用户“Admin”。"));
        // Nothing of any record changed, Boss's password least of all.
        QCOMPARE(fileBytes(CUserManage::configFilePath()), before);
        QCOMPARE(store->getUserById(1).passWord(), QStringLiteral("B0557E55B0557E55"));
        QCOMPARE(VortanHelper::strUserPassword, oldTransform);
        return;
    }
    QCOMPARE(boxes.last(), QStringLiteral("info: 修改密码成功！"));
    const QString fresh = VortanHelper::transformPassword("newpw1", key);
    QCOMPARE(VortanHelper::strUserPassword, fresh);
    // Only Admin's password differs from what was on disk.
    auto users = [](const QByteArray &bytes) {
        QMap<QString, QJsonObject> byName;
        for (const QJsonValue &v :
             QJsonDocument::fromJson(bytes).object().value("user-list").toArray())
            byName.insert(v.toObject().value("UserName").toString(), v.toObject());
        return byName;
    };
    QMap<QString, QJsonObject> expected = users(before);
    expected["Admin"].insert("PassWord", fresh);
    QCOMPARE(users(fileBytes(CUserManage::configFilePath())), expected);
}

void TstSysConfig::ownPasswordChangeReachesTheLogin_data()
{
    QTest::addColumn<bool>("onSwitchingPanel"); // else the system settings page
    QTest::addColumn<bool>("remembered");
    QTest::addColumn<QString>("rememberedName");
    QTest::addColumn<QString>("keptPassword"); // CLIENT_INFO/user_password before the change
    // "new" means the stored password becomes the new transform, "before" that it keeps its value,
    // and "none" that the key is removed.
    QTest::addColumn<QString>("expectKept");   // afterwards: "new", "before" or "none"

    const QString oldTransform =
        VortanHelper::transformPassword("472815", VortanHelper::passwordKey("Admin"));
    QTest::newRow("settings page, remembered") << false << true << "Admin" << oldTransform << "new";
    QTest::newRow("switching panel, remembered") << true << true << "Admin" << oldTransform << "new";
    QTest::newRow("another user remembered") << false << true << "Other" << "xyz" << "before";
    QTest::newRow("not remembered: the kept password goes") << false << false << "Admin" << "472815"
                                                            << "none";
}

void TstSysConfig::ownPasswordChangeReachesTheLogin()
{
    QFETCH(bool, onSwitchingPanel);
    QFETCH(bool, remembered);
    QFETCH(QString, rememberedName);
    QFETCH(QString, keptPassword);
    QFETCH(QString, expectKept);

    const QString key = VortanHelper::passwordKey("Admin");
    VortanHelper::strUserPassword = VortanHelper::transformPassword("472815", key);
    {
        QSettings client(SettingsKeys::Client::File, QSettings::IniFormat);
        client.setValue(SettingsKeys::Client::UserName, rememberedName);
        client.setValue(SettingsKeys::Client::UserPassword, keptPassword);
        client.setValue(SettingsKeys::Client::RememberPassword, remembered);
    }
    // Group and other are allowed to read before the change, so the later mask check shows that
    // the change takes those bits away.
    QVERIFY(QFile::setPermissions(SettingsKeys::Client::File,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadOther | QFileDevice::ReadGroup));

    BoxRecorder boxes;
    if (onSwitchingPanel) {
        MatrixSwitchLeftWidget left;
        left.lineEditPasswordOld()->setText("472815");
        left.lineEditPasswordNew()->setText("fresh1");
        left.pushButtonChangePassword()->click();
    } else {
        child<QLineEdit>("lineEditPassword")->setText("fresh1");
        child<QPushButton>("pushButtonChangePassword")->click();
    }
    QCOMPARE(boxes.last(), QStringLiteral("info: 修改密码成功！"));
    const QString fresh = VortanHelper::transformPassword("fresh1", key);
    QCOMPARE(VortanHelper::strUserPassword, fresh);

    {
        QSettings client(SettingsKeys::Client::File, QSettings::IniFormat);
        const QVariant kept = client.value(SettingsKeys::Client::UserPassword);
        if (expectKept == "new")
            QCOMPARE(kept.toString(), fresh);
        else if (expectKept == "before")
            QCOMPARE(kept.toString(), keptPassword);
        else
            QVERIFY(!kept.isValid());
    }
    // The file that may hold the transform is the owner's only.
    QCOMPARE(QFileInfo(SettingsKeys::Client::File).permissions() & 0x0077, QFileDevice::Permissions());

    // The next login from the remembered form is accepted.
    if (expectKept == "new") {
        // A login dialog built from the remembered form shows the new transform, and checkAccount
        // returns 1.
        CLoginDialog login;
        QCOMPARE(login.passwordEdit()->text(), fresh);
        QCOMPARE(login.checkAccount(), 1);
    }
    // The switching panel's old-password check knows the new password.
    MatrixSwitchLeftWidget left;
    // The switching panel's old-password check must accept "fresh1", and a second change must
    // reach the store's record for Id 1.
    left.lineEditPasswordOld()->setText("fresh1");
    left.lineEditPasswordNew()->setText("fresh2");
    left.pushButtonChangePassword()->click();
    QCOMPARE(boxes.last(), QStringLiteral("info: 修改密码成功！"));
    QCOMPARE(CUserManage::getInstance()->getUserById(1).passWord(),
             VortanHelper::transformPassword("fresh2", key));
}

void TstSysConfig::languageWritten_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("locale");
    QTest::newRow("simplified") << 0 << "zh_CN";
    QTest::newRow("traditional") << 1 << "zh_TW";
    QTest::newRow("english") << 2 << "en_US";
}

void TstSysConfig::languageWritten()
{
    QFETCH(int, index);
    QFETCH(QString, locale);
    CSysConfigWidget *page = CSysConfigWidget::getInstance();
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));
    {
        QSettings native(QSettings::NativeFormat, QSettings::UserScope,
                         QString::fromLatin1(VortanHelper::applicationTitle()));
        native.setValue(QStringLiteral("Language"), QStringLiteral("unset"));
    }
    child<QComboBox>("comboBoxLanguage")->setCurrentIndex(index);
    // While the page is shown, changing the language writes nothing. Hiding it stores the locale
    // in native settings and the index, as text, in the client file.
    QCOMPARE(nativeLanguage(), QStringLiteral("unset")); // only when the page is hidden
    page->hide();
    QCOMPARE(nativeLanguage(), locale);
    QCOMPARE(clientValue(SettingsKeys::Client::Language), QString::number(index));
}

void TstSysConfig::settingsReadOnShow()
{
    {
        QSettings settings(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat);
        settings.setValue(QLatin1String(SettingsKeys::Client::Language), 2);
    }
    VortanHelper::strUserName = QStringLiteral("Boss");
    VortanHelper::strDevAddr = QStringLiteral("10.1.2.3");
    VortanHelper::nDevTcpPort = 5005;
    CSysConfigWidget *page = CSysConfigWidget::getInstance();
    page->show();
    // On show the page fills its fields from the login and device globals and from the stored
    // language: the account field is read-only, and index 2 shows "English".
    QCOMPARE(child<QLineEdit>("lineEditAccount")->text(), QStringLiteral("Boss"));
    QVERIFY(child<QLineEdit>("lineEditAccount")->isReadOnly());
    QCOMPARE(child<FIpAddrEdit>("ipAddrEdit")->text(), QStringLiteral("10.1.2.3"));
    QCOMPARE(child<QLineEdit>("lineEditPort")->text(), QStringLiteral("5005"));
    QCOMPARE(child<QComboBox>("comboBoxLanguage")->currentIndex(), 2);
    QCOMPARE(child<QComboBox>("comboBoxLanguage")->currentText(), QStringLiteral("English"));
    page->hide();
}

void TstSysConfig::nothingBeforeInit()
{
    // The page is rebuilt after Device_Type changes to 16, so the model field shows "16x16".
    delete CSysConfigWidget::existingInstance();
    VortanHelper::Device_Type = 16;
    CSysConfigWidget *page = CSysConfigWidget::getInstance();
    QCOMPARE(child<QLineEdit>("lineEditModel")->text(), QStringLiteral("16x16"));
    // No name given to the matrix yet: the name field starts empty.
    QCOMPARE(child<QLineEdit>("lineEditName")->text(), QString());
    page->show();
    // Showing and hiding without a change stores no language anywhere.
    page->hide();
    QCOMPARE(clientValue(SettingsKeys::Client::Language), QString());
    QCOMPARE(nativeLanguage(), QString());
    BoxRecorder boxes;
    // Clicking change password with the field left empty shows no box and adds no log line.
    child<QPushButton>("pushButtonChangePassword")->click();
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(logLines().isEmpty());
}

QTEST_MAIN(TstSysConfig)
#include "tst_sysconfig.moc"
