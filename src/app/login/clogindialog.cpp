#include "clogindialog.h"
#include "settingswrite.h"

#include "cacceptdialog.h"
#include "cardletters.h"
#include "cchelper.h"
#include "cconsetdialog.h"
#include "credentials.h"
#include "cselectcardtypedialog.h"
#include "cusermanage.h"
#include "devicereplyparser.h"
#include "fbasepushbutton.h"
#include "helpers.h"
#include "kitmessagebox.h"
#include "passwordtransform.h"
#include "publicclass.h"
#include "settingskeys.h"
#include "vortanhelper.h"

#include <QAbstractSocket>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

CLoginDialog::CLoginDialog(QWidget *parent) : CMeetingBaseDialog(parent)
{
    initUi();
    initLayout();
    connect(m_okButton, &QPushButton::clicked, this, &CLoginDialog::onOkButtonClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &CLoginDialog::animationClose);
    connect(m_conSetButton, &QPushButton::clicked, this, &CLoginDialog::onConSetButtonClicked);
    CCHelper *link = CCHelper::getInstance();
    // Another console's switching on the same matrix must not stretch the
    // device query's replies to their deadlines; a query the matrix left
    // unanswered (it may well ignore the card initialisation) costs the
    // next one a routing-status read, not its answer.
    DeviceReplyParser::teachLink(link);
    connect(link, &CCHelper::clientConnectTimeout, this, &CLoginDialog::clientConnectTimeout);
    connect(link, &CCHelper::clientConnected, this, &CLoginDialog::clientConnected);
    connect(link, &CCHelper::clientDisConnected, this, [this] { m_linkLost = true; });
    initConfig();
}

CLoginDialog::~CLoginDialog()
{
    if (m_busy)
        QApplication::restoreOverrideCursor();
}

void CLoginDialog::initUi()
{
    setObjectName(QStringLiteral("Login"));
    setFixedSize(640, 480);
    setDialogSize(QSize(640, 480));
    setTitle(tr("登录"));
    setWindowTitle(tr("登录"));

    m_okButton = new FBasePushButton(tr("确定"), this);
    m_okButton->setDefault(true);
    m_cancelButton = new FBasePushButton(tr("取消"), this);
    m_conSetButton = new FBasePushButton(tr("连接设置"), this);

    m_titleLabel = new QLabel(tr("Orvix"), this);
    m_titleLabel->setObjectName(QStringLiteral("LabelTitleName"));
    m_titleLabel->setAlignment(Qt::AlignCenter);

    m_accountEdit = new QLineEdit(this);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_modelCombo = new QComboBox(this);

    m_messageLabel = new QLabel(this);
    m_messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_messageLabel->setObjectName(QStringLiteral("LoginMessage"));

    m_versionLabel = new QLabel(QStringLiteral("2.0.5"), this);
    m_versionLabel->setObjectName(QStringLiteral("Version"));

    m_rememberCheck = new QCheckBox(tr("记住密码"), this);
    m_rememberCheck->setStyleSheet(QStringLiteral(
        "QCheckBox{color:white;font-size:20px;}QCheckBox::indicator{width:30px;height:30px;}"));
    // 140 x 40, wider where the translated text needs it.
    m_rememberCheck->ensurePolished();
    m_rememberCheck->setFixedSize(qMax(140, m_rememberCheck->sizeHint().width()), 40);

    // Only a change by the operator counts as editing the remembered password.
    connect(m_passwordEdit, &QLineEdit::textEdited, this,
            [this](const QString &) { m_passwordEdited = true; });
}

void CLoginDialog::initLayout()
{
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("LoginContent"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(60, 10, 60, 10);
    layout->setSpacing(10);
    layout->addWidget(m_titleLabel);

    auto *grid = new QGridLayout;
    grid->setSpacing(20);
    grid->addWidget(new QLabel(tr("账号："), content), 0, 0, Qt::AlignRight);
    grid->addWidget(m_accountEdit, 0, 1);
    grid->addWidget(new QLabel(tr("密码："), content), 1, 0, Qt::AlignRight);
    grid->addWidget(m_passwordEdit, 1, 1);
    grid->addWidget(new QLabel(tr("型号："), content), 2, 0, Qt::AlignRight);
    grid->addWidget(m_modelCombo, 2, 1);
    grid->addWidget(m_rememberCheck, 3, 1);
    layout->addLayout(grid);
    layout->addWidget(m_messageLabel);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->setContentsMargins(20, 20, 20, 20);
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_conSetButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(m_versionLabel, 0, Qt::AlignRight);
    mainLayout()->addWidget(content, 1);
}

void CLoginDialog::initConfig()
{
    const QMetaEnum models = QMetaEnum::fromType<PublicClass::eDEVICE_TYPE>();
    for (int i = 0; i < models.keyCount(); ++i) {
        QString text = QString::fromLatin1(models.key(i)).mid(1);
        text.replace(QLatin1Char('_'), QLatin1Char('-'));
        m_modelCombo->addItem(text, models.value(i));
    }
    readSettings();
}

void CLoginDialog::readSettings()
{
    using namespace SettingsKeys::Client;
    QSettings settings(QString::fromLatin1(File), QSettings::IniFormat);
    VortanHelper::strUserName =
        settings.value(QLatin1String(UserName), QString::fromLatin1(UserNameDefault)).toString();
    // The factory password comes with the shipped settings file, not from code.
    VortanHelper::strUserPassword = settings.value(QLatin1String(UserPassword)).toString();
    const int modelIndex = settings.value(QLatin1String(DevType), DevTypeDefault).toInt();
    const bool remember =
        settings.value(QLatin1String(RememberPassword), RememberPasswordDefault).toBool();

    VortanHelper::nConnectType = settings.value(QLatin1String(ConType), ConTypeDefault).toInt();
    VortanHelper::strDevAddr =
        settings.value(QLatin1String(DevAddr), QString::fromLatin1(DevAddrDefault)).toString();
    VortanHelper::nDevTcpPort =
        settings.value(QLatin1String(DevTcpPort), DevTcpPortDefault).toInt();
    VortanHelper::strSerialPort =
        settings.value(QLatin1String(DevSerialPort), QString::fromLatin1(DevSerialPortDefault))
            .toString();
    VortanHelper::strInCardTypeList = settings.value(QLatin1String(InCardType)).toString();
    VortanHelper::strOutCardTypeList = settings.value(QLatin1String(OutCardType)).toString();

    m_accountEdit->setText(VortanHelper::strUserName);
    m_modelCombo->setCurrentIndex(modelIndex);
    m_rememberCheck->setChecked(remember);
    m_rememberedName.clear();
    m_rememberedPassword.clear();
    if (remember) {
        m_passwordEdit->setText(VortanHelper::strUserPassword);
        m_rememberedName = VortanHelper::strUserName;
        m_rememberedPassword = VortanHelper::strUserPassword;
    }
    m_passwordEdited = false;
}

void CLoginDialog::writeSettings()
{
    using namespace SettingsKeys::Client;
    QSettings settings(QString::fromLatin1(File), QSettings::IniFormat);
    settings.setValue(QLatin1String(UserName), VortanHelper::strUserName);
    // The stored transform is kept only for a remembered login.
    if (m_rememberCheck->isChecked())
        settings.setValue(QLatin1String(UserPassword), VortanHelper::strUserPassword);
    else
        settings.remove(QLatin1String(UserPassword));
    settings.setValue(QLatin1String(DevType), m_modelCombo->currentIndex());
    settings.setValue(QLatin1String(RememberPassword), m_rememberCheck->isChecked());
    settings.setValue(QLatin1String(InCardType), VortanHelper::strInCardTypeList);
    settings.setValue(QLatin1String(OutCardType), VortanHelper::strOutCardTypeList);
    VortanHelper::commitSettings(settings);
    // It may hold the remembered transform.
    VortanHelper::keepOwnerOnly(QString::fromLatin1(File));
}

int CLoginDialog::checkAccount()
{
    const QString name = m_accountEdit->text().trimmed();
    const QString password = m_passwordEdit->text().trimmed();
    // An empty password is transformed as a single blank.
    const QString transformed = VortanHelper::transformPassword(
        password.isEmpty() ? QStringLiteral(" ") : password, VortanHelper::passwordKey(name));
    CUserManage *store = CUserManage::getInstance();
    // A user file that could not be read may have been mended meanwhile.
    if (store->fileUnreadable())
        store->readConfig();
    if (store->fileUnreadable())
        return 3;
    const User_Info record = store->getUserByName(name);
    if (record.Id == -1)
        return 0;

    const QString stored = record.passWord();
    bool match = !stored.isEmpty() && stored == transformed;
    if (!match) {
        // A remembered login holds the stored transform itself; it counts only
        // while the field is untouched and the account is the remembered one.
        match = !m_passwordEdited && !m_rememberedPassword.isEmpty() && name == m_rememberedName &&
                password == m_rememberedPassword && password == stored;
    }
    if (!match)
        return 2;

    VortanHelper::lLoginID = record.Id;
    VortanHelper::bIsAdmin = record.Group == 0;
    VortanHelper::strUserName = name;
    VortanHelper::strUserPassword = stored;
    return 1;
}

void CLoginDialog::onOkButtonClicked()
{
    if (m_accountEdit->text().trimmed().isEmpty()) {
        VortanHelper::showError(tr("用户名不能为空！"));
        m_accountEdit->setFocus();
        return;
    }
    if (m_passwordEdit->text().trimmed().isEmpty()) {
        VortanHelper::showError(tr("密码不能为空！"));
        m_passwordEdit->setFocus();
        return;
    }
    switch (checkAccount()) {
    case 0:
        displayMessage(tr("账号不存在..."));
        m_accountEdit->setFocus();
        return;
    case 2:
        displayMessage(tr("密码不正确..."));
        m_passwordEdit->setFocus();
        return;
    case 3: {
        displayMessage(tr("用户文件无法读取..."));
        // The operator can mend the file only knowing which record is wrong
        // and how, or what the system said.
        const QString file = QDir::toNativeSeparators(
            QDir::cleanPath(QFileInfo(CUserManage::configFilePath()).absoluteFilePath()));
        VortanHelper::showError(tr("用户文件无法读取，修复后才能登录。\n%1：%2")
                                    .arg(file, CUserManage::getInstance()->readProblem()));
        return;
    }
    default:
        displayMessage(tr("账号密码验证通过"));
        break;
    }
    displayMessage(tr("正在登录..."));
    VortanHelper::Device_Type = m_modelCombo->currentData().toInt();

    if (!m_busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_busy = true;
    }
    setEnabled(false);
    CCHelper::getInstance()->connectToDevice(VortanHelper::nConnectType, VortanHelper::strDevAddr,
                                             VortanHelper::nDevTcpPort,
                                             VortanHelper::strSerialPort);
}

void CLoginDialog::onConSetButtonClicked()
{
    CConSetDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        readSettings();
}

void CLoginDialog::onTypeButtonGroup(int) {}

void CLoginDialog::displayMessage(QString msg)
{
    qDebug() << msg;
    m_messageLabel->setText(msg);
    QCoreApplication::processEvents();
}

void CLoginDialog::restoreForm()
{
    setEnabled(true);
    if (m_busy) {
        QApplication::restoreOverrideCursor();
        m_busy = false;
    }
}

void CLoginDialog::clientConnectTimeout()
{
    displayMessage(tr("连接设备失败..."));
    CCHelper::getInstance()->disConnectToDevice();
    restoreForm();
}

void CLoginDialog::clientConnected()
{
    // Only a connection this dialog asked for starts the query (the link also
    // reports reconnections).
    if (!m_busy || isVisible() == false)
        return;
    m_linkLost = false;
    displayMessage(tr("连接设备成功"));
    // The query runs once the connection's own signal handling has returned.
    QTimer::singleShot(0, this, [this] {
        VortanHelper::sleepMs(200);
        getDeviceInfo();
    });
}

bool CLoginDialog::isCardListReply(const QString &trimmedReply, int slotCount)
{
    // A card list is the matrix's three-character prefix, whatever it is
    // ("In:", "OUT", "INP"), one character per slot and one closing
    // character: mid(3, length - 4). A line of that length is a list only
    // when it reads as one:
    // - every slot character is a card letter of the table, "*" (an empty
    //   slot) or a blank (a slot the matrix left empty), at least one not a
    //   blank;
    // - it names at least two slotCount when the chosen model has two or more:
    //   a line such as "Done." ("Don" + "e"), the late end of an earlier
    //   reply, is then no list. On a 4 x 4 matrix (one slot) it has a list's
    //   shape; there the card-list read lets the device finish its reply
    //   first (kListSettleMs);
    // - it is none of the matrix's reports ("Out3 Closed.", "1V 3 4 5").
    // A longer list than the chosen model's is still the matrix's whole list.
    if (trimmedReply.size() < 5)
        return false;
    int named = 0;
    bool letter = false;
    for (int i = 3; i < trimmedReply.size() - 1; ++i) {
        const QChar c = trimmedReply.at(i);
        if (c != QLatin1Char(' ') && c != QLatin1Char('*') && !CardLetters::isValidLetter(c))
            return false;
        letter = letter || c != QLatin1Char(' ');
        ++named;
    }
    if (!letter || named < qMin(2, qMax(1, slotCount)))
        return false;
    return !DeviceReplyParser::isReport(trimmedReply);
}

QString CLoginDialog::cardListLine(const QString &reply, int slotCount)
{
    // Another console's switch may be reported inside the reply: those lines
    // are the matrix's reports (they reach the reply parser on their own), and
    // the card list is the first line that reads as one.
    const QStringList lines = reply.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (isCardListReply(line, slotCount))
            return line;
    }
    return QString();
}

QString CLoginDialog::answerLine(const QString &reply)
{
    const QStringList lines = reply.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (!line.isEmpty() && !DeviceReplyParser::isReport(line))
            return line;
    }
    return QString();
}

bool CLoginDialog::linkGone() const
{
    if (m_linkLost)
        return true;
    const QIODevice *device = CCHelper::getInstance()->currentDevice();
    if (!device || !device->isOpen())
        return true;
    if (const auto *socket = qobject_cast<const QAbstractSocket *>(device))
        return socket->state() != QAbstractSocket::ConnectedState;
    return false;
}

void CLoginDialog::abandonQuery()
{
    displayMessage(tr("连接设备失败..."));
    CCHelper::getInstance()->disConnectToDevice();
    restoreForm();
}

bool CLoginDialog::query(const QString &key, QString &reply, const LinkAnswerForm &answer)
{
    reply.clear();
    const QString cmd =
        VortanHelper::getCMD(PublicClass::eCARD_TYPE_SYSTEM, QStringLiteral("COMMAND"), key);
    if (cmd.isEmpty())
        return false;
    return CCHelper::getInstance()->sendData(cmd, reply, true, answer);
}

void CLoginDialog::getDeviceInfo()
{
    // The link may go at any step (and the dialog with it: every wait
    // processes events). A step that finds it gone ends the query there: the
    // form is usable again for another attempt.
    QPointer<CLoginDialog> self(this);
    auto stopped = [&] {
        if (!self)
            return true;
        if (!linkGone())
            return false;
        abandonQuery();
        return true;
    };
    QString reply;
    {
        QSettings settings(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("DEVICE_INFO"));

        displayMessage(tr("连接设备成功，正在获取数据..."));
        settings.setValue(QStringLiteral("BackPanelVer"), QString());
        settings.setValue(QStringLiteral("FrontPanelVer"), QString());

        displayMessage(tr("正在获取板卡信息！"));
        query(QStringLiteral("InitCardList"), reply);
        VortanHelper::sleepMs(400);
        if (stopped())
            return;

        bool listsRead = false;
        displayMessage(tr("正在获取输入板卡信息！"));
        // A card list is answered by a line that reads as one, the same rule
        // that picks the list out of the reply: a line that comes late after
        // the previous list ("Done.") is not the next list.
        // The device gets longer than the usual settle to finish a list
        // reply, so that a line it adds after a pause is not taken for the
        // next list (see isCardListReply).
        const int slotCount = VortanHelper::Device_Type / 4;
        const LinkAnswerForm listForm =
            LinkAnswerForm::lineOf([slotCount](const QByteArray &line) {
                return isCardListReply(CCHelper::replyText(line).trimmed(), slotCount);
            }).settlingFor(kListSettleMs);
        query(QStringLiteral("InCardList"), reply, listForm);
        if (stopped())
            return;
        // A device that answered the request holds its lists until released;
        // one that stayed silent has nothing to release.
        bool answered = !reply.trimmed().isEmpty();
        // A card list is judged by its shape: its letters may spell "fail".
        QString in = cardListLine(reply, slotCount);
        if (in.isEmpty()) {
            displayMessage(tr("获取输入板卡信息失败！"));
        } else {
            VortanHelper::strInCardTypeList = in.mid(3, in.length() - 4);
            displayMessage(tr("正在获取输出板卡信息！"));
            query(QStringLiteral("OutCardList"), reply, listForm);
            if (stopped())
                return;
            QString out = cardListLine(reply, slotCount);
            if (out.isEmpty()) {
                displayMessage(tr("获取输出板卡信息失败！"));
            } else {
                if (VortanHelper::Device_Type == 96) {
                    const QString head =
                        VortanHelper::strOutCardTypeList.left(2).leftJustified(2, QLatin1Char('*'));
                    VortanHelper::strOutCardTypeList = head + out.mid(5);
                } else {
                    VortanHelper::strOutCardTypeList = out.mid(3, out.length() - 4);
                }
                listsRead = true;
            }
        }
        // The device holds its card lists until released, whatever happened
        // after an answered request.
        if (answered) {
            query(QStringLiteral("ReleaseCardList"), reply);
            if (stopped())
                return;
        }

        if (listsRead) {
            displayMessage(tr("正在获取设备版本信息！"));
            const struct
            {
                const char *key;
                std::function<void(const QString &)> store;
            } steps[] = {
                {"FrontPanelVer",
                 [&](const QString &r) { settings.setValue(QStringLiteral("FrontPanelVer"), r); }},
                {"BackPanelVer",
                 [&](const QString &r) { settings.setValue(QStringLiteral("BackPanelVer"), r); }},
                {"KeyBoardLock",
                 [&](const QString &r) {
                     settings.setValue(QStringLiteral("KeyBoardLock"),
                                       r.contains(QLatin1String("Locked")) ? 0 : 1);
                 }},
            };
            for (const auto &step : steps) {
                query(QString::fromLatin1(step.key), reply);
                if (stopped())
                    return;
                // The device's answer is its own line of the reply, without
                // the line end; a report of another console's change is not.
                const QString answer = answerLine(reply);
                if (!answer.isEmpty() && !CCHelper::replyFails(answer))
                    step.store(answer);
            }
            displayMessage(tr("获取数据完成！"));
        }
        settings.endGroup();
        VortanHelper::commitSettings(settings);
    }
    selectCardType();
}

void CLoginDialog::selectCardType()
{
    CSelectCardTypeDialog dialog(this);
    restoreForm();
    if (dialog.exec() == QDialog::Accepted) {
        m_accepted = true;
        animationClose();
    } else {
        CCHelper::getInstance()->disConnectToDevice();
    }
}

void CLoginDialog::animationClose()
{
    if (sender() == m_okButton)
        m_accepted = true;
    else if (sender() == m_cancelButton)
        m_accepted = false;
    if (m_accepted)
        writeSettings();
    CMeetingBaseDialog::animationClose();
}

void CLoginDialog::closeEvent(QCloseEvent *event)
{
    closeByAcceptedFlag(this, m_accepted, event);
}

void CLoginDialog::showEvent(QShowEvent *event)
{
    dropInToCentre(this);
    event->accept();
}
