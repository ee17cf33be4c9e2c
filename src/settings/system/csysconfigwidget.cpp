#include "csysconfigwidget.h"
#include "settingswrite.h"

#include "cchelper.h"
#include "credentials.h"
#include "cusermanage.h"
#include "fipaddredit.h"
#include "helpers.h"
#include "kitmessagebox.h"
#include "passwordtransform.h"
#include "settingskeys.h"
#include "vortanhelper.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QRegExpValidator>
#include <QScrollBar>
#include <QSettings>
#include <QTextCursor>
#include <QTextEdit>
#include <QTime>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcSysConfig, "orvix.settings.system")

namespace {
// Lines in the log view since it was last emptied; shared by the process.
int s_lineCount = 0;

const char *const kLocales[] = {"zh_CN", "zh_TW", "en_US"};
} // namespace

CSysConfigWidget *CSysConfigWidget::s_instance = nullptr;

CSysConfigWidget *CSysConfigWidget::getInstance()
{
    static QMutex mutex;
    if (!s_instance) {
        QMutexLocker locker(&mutex);
        if (!s_instance)
            s_instance = new CSysConfigWidget;
    }
    return s_instance;
}

CSysConfigWidget *CSysConfigWidget::existingInstance()
{
    return s_instance;
}

int CSysConfigWidget::lineCount()
{
    return s_lineCount;
}

CSysConfigWidget::CSysConfigWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CSysConfigWidget"));
    setProperty("Type", QStringLiteral("MainPage"));
    initData();
}

CSysConfigWidget::~CSysConfigWidget()
{
    if (isVisible())
        writeSettings();
    if (s_instance == this)
        s_instance = nullptr;
}

void CSysConfigWidget::initData()
{
    // Latin, Greek and most Cyrillic letters pass; everything from U+04BB up
    // (Chinese, Japanese, ...) is refused.
    auto *validator = new QRegExpValidator(QRegExp(QStringLiteral("[^\\x04BB-\\xFFFD]+")), this);
    const QString modelText =
        QStringLiteral("%1x%2").arg(VortanHelper::Device_Type).arg(VortanHelper::Device_Type);

    modelEdit = new QLineEdit(this);
    modelEdit->setObjectName(QStringLiteral("lineEditModel"));
    modelEdit->setValidator(validator);
    modelEdit->setText(modelText);

    // The name field shows the name last given to the matrix; a field that
    // showed anything else would rename the matrix when merely left.
    QSettings settings(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat);
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("lineEditName"));
    nameEdit->setValidator(validator);
    nameEdit->setText(settings.value(QLatin1String(SettingsKeys::Client::DevName)).toString());

    accountEdit = new QLineEdit(this);
    accountEdit->setObjectName(QStringLiteral("lineEditAccount"));
    accountEdit->setReadOnly(true);

    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName(QStringLiteral("lineEditPassword"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setMaxLength(12);

    changePasswordButton = new QPushButton(tr("修改密码"), this);
    changePasswordButton->setObjectName(QStringLiteral("pushButtonChangePassword"));

    ipEdit = new FIpAddrEdit(this);
    ipEdit->setObjectName(QStringLiteral("ipAddrEdit"));
    ipEdit->setEnabled(false);

    languageCombo = new QComboBox(this);
    languageCombo->setObjectName(QStringLiteral("comboBoxLanguage"));
    languageCombo->addItems({tr("中文简体"), tr("中文繁體"), tr("English")});

    portEdit = new QLineEdit(this);
    portEdit->setObjectName(QStringLiteral("lineEditPort"));
    portEdit->setEnabled(false);

    codeEdit = new QLineEdit(this);
    codeEdit->setObjectName(QStringLiteral("lineEditCode"));

    sendButton = new QPushButton(tr("发送"), this);
    sendButton->setObjectName(QStringLiteral("pushButtonSendCode"));

    logView = new QTextEdit(this);
    logView->setObjectName(QStringLiteral("textEditLog"));
    logView->setReadOnly(true);

    clearButton = new QPushButton(tr("清除窗口"), this);
    clearButton->setObjectName(QStringLiteral("pushButtonClearLog"));
}

void CSysConfigWidget::initLayout()
{
    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    grid->setContentsMargins(10, 0, 10, 0);

    auto addRow = [&](int row, const QString &label, QWidget *field, int fieldSpan) {
        auto *text = new QLabel(label, this);
        text->setProperty("Type", QStringLiteral("SysConfigLabel"));
        // The log's label stays level with the log's first line.
        grid->addWidget(text, row, 0, field == logView ? Qt::AlignTop : Qt::Alignment());
        grid->addWidget(field, row, 1, 1, fieldSpan);
    };
    addRow(0, tr("型号："), modelEdit, 2);
    addRow(1, tr("名称："), nameEdit, 2);
    addRow(2, tr("管理账号："), accountEdit, 2);
    addRow(3, tr("管理员密码："), passwordEdit, 2);
    grid->addWidget(changePasswordButton, 3, 4);
    addRow(6, tr("IP地址："), ipEdit, 2);
    addRow(7, tr("端口号："), portEdit, 2);
    addRow(8, tr("语言："), languageCombo, 2);
    addRow(9, tr("发送代码："), codeEdit, 7);
    grid->addWidget(sendButton, 9, 9);
    addRow(10, tr("反馈信息："), logView, 7);
    grid->addWidget(clearButton, 10, 9, Qt::AlignTop);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addLayout(grid);
    row->addStretch(5);

    auto *page = new QVBoxLayout(this);
    page->addSpacing(10);
    page->addLayout(row);
    page->addStretch();
}

void CSysConfigWidget::initConnections()
{
    if (initialised)
        return;
    initLayout();

    CCHelper *link = CCHelper::getInstance();
    connect(link, &CCHelper::clientDisConnected, this, &CSysConfigWidget::clientDisConnected);
    connect(link, &CCHelper::clientConnectTimeout, this, &CSysConfigWidget::clientConnectTimeout);
    connect(link, &CCHelper::clientConnected, this, &CSysConfigWidget::clientConnected);
    connect(link, &CCHelper::message, this, &CSysConfigWidget::displayMessage);

    connect(changePasswordButton, &QPushButton::clicked, this,
            &CSysConfigWidget::on_pushButtonChangePassword_clicked);
    connect(sendButton, &QPushButton::clicked, this,
            &CSysConfigWidget::on_pushButtonSendCode_clicked);
    connect(clearButton, &QPushButton::clicked, this,
            &CSysConfigWidget::on_pushButtonClearLog_clicked);
    connect(nameEdit, &QLineEdit::editingFinished, this, &CSysConfigWidget::onDeviceNameChanged);
    connect(modelEdit, &QLineEdit::editingFinished, this, &CSysConfigWidget::onDeviceTypeChanged);

    initialised = true;
    if (isVisible())
        readSettings();
}

void CSysConfigWidget::readSettings()
{
    accountEdit->setText(VortanHelper::strUserName);
    ipEdit->setText(VortanHelper::strDevAddr);
    portEdit->setText(QString::number(VortanHelper::nDevTcpPort));
    QSettings settings(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat);
    const int index = settings
                          .value(QLatin1String(SettingsKeys::Client::Language),
                                 SettingsKeys::Client::LanguageDefault)
                          .toInt();
    languageCombo->setCurrentIndex(index >= 0 && index < languageCombo->count() ? index : 0);
}

void CSysConfigWidget::writeSettings()
{
    const int index = languageCombo->currentIndex();
    if (index < 0 || index > 2)
        return;
    {
        QSettings settings(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat);
        settings.setValue(QLatin1String(SettingsKeys::Client::Language), index);
        VortanHelper::commitSettings(settings);
    }
    // Read at the next start, which then loads this language.
    QSettings native(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromLatin1(VortanHelper::applicationTitle()));
    native.setValue(QLatin1String(SettingsKeys::Native::Language),
                    QString::fromLatin1(kLocales[index]));
    VortanHelper::commitSettings(native);
}

void CSysConfigWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (initialised)
        readSettings();
}

void CSysConfigWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (initialised)
        writeSettings();
}

void CSysConfigWidget::append(int type, QString data, bool clear)
{
    if (clear || s_lineCount >= MaxLogLines) {
        logView->clear();
        s_lineCount = 0;
    }
    data.remove(QLatin1Char('\r'));
    data.remove(QLatin1Char('\n'));

    QString label;
    switch (type) {
    case 0:
        label = tr("发送");
        logView->setTextColor(QColor(QStringLiteral("darkgreen")));
        break;
    case 1:
        label = tr("接收");
        logView->setTextColor(QColor(QStringLiteral("red")));
        break;
    case 2:
        logView->setTextColor(QColor(QStringLiteral("darkgreen")));
        break;
    case 3:
        logView->setTextColor(QColor(QStringLiteral("red")));
        break;
    default:
        break;
    }
    const QString line =
        tr("时间[%1] %2: %3")
            .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss zzz")), label, data);
    // Device replies and typed commands are shown as the text they are:
    // QTextEdit::append would take "<font ...>" or "<img ...>" as markup.
    QScrollBar *bar = logView->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor cursor(logView->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(logView->textColor());
    if (!logView->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), format);
    cursor.insertText(line, format);
    if (atEnd)
        bar->setValue(bar->maximum());
    ++s_lineCount;
}

void CSysConfigWidget::append(int type, QString data)
{
    append(type, data, false);
}

void CSysConfigWidget::clientConnected()
{
    append(2, tr("连接设备成功"));
}

void CSysConfigWidget::clientConnectTimeout()
{
    append(3, tr("连接设备超时"));
}

void CSysConfigWidget::clientDisConnected()
{
    append(3, tr("设备连接已断开"));
}

void CSysConfigWidget::clientReceived(QString line)
{
    append(1, line);
}

void CSysConfigWidget::displayMessage(QString text)
{
    append(2, text);
}

QString CSysConfigWidget::shiftText(const QString &text, int offset)
{
    QString shifted;
    shifted.reserve(text.size());
    for (const QChar c : text) {
        const int code = c.unicode() <= 0xFF ? c.unicode() : 0;
        shifted.append(QChar((code + offset) % 256));
    }
    return shifted;
}

QString CSysConfigWidget::deviceNameCommand(const QString &name)
{
    return QStringLiteral("/#%1;").arg(shiftText(name, NameOffset));
}

QString CSysConfigWidget::deviceModelCommand(const QString &model)
{
    return QStringLiteral("/?NewModel!%1;").arg(shiftText(model, ModelOffset));
}

bool CSysConfigWidget::sendableText(const QString &text, int offset)
{
    const QString shifted = shiftText(text, offset);
    for (int i = 0; i < text.size(); ++i) {
        // Outside Latin-1 a character has no code the matrix could take back.
        if (text.at(i).unicode() > 0xFF)
            return false;
        // The shifted code goes on the wire as one byte: a control byte (NUL,
        // line ends, DEL) or the command's own end, ";", would cut or corrupt
        // the command. Bytes from 0x80 up are plain data here (every
        // lower-case letter of a name lands there).
        const ushort code = shifted.at(i).unicode();
        if (code < 0x20 || code == 0x7F || code == ';')
            return false;
    }
    return true;
}

void CSysConfigWidget::sendDeviceText(QLineEdit *field, int offset, const char *key,
                                      const QString &command, const DeviceTextTexts &texts)
{
    // While a box of an attempt is open, or while the matrix is asked, the
    // field loses focus and reports the end of its edit again: that is still
    // the same attempt.
    if (m_sendingDeviceText)
        return;
    // Only what the operator typed is sent; leaving the field is not a rename.
    if (!field->isModified())
        return;
    const QString text = field->text();
    const QVariant stored =
        QSettings(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat)
            .value(QLatin1String(key));
    if (text == stored.toString()) {
        field->setModified(false);
        return;
    }
    // What the matrix did not take does not stay in the field.
    auto putBack = [&] {
        if (stored.isValid() || field == nameEdit)
            field->setText(stored.toString());
        else
            field->setText(QStringLiteral("%1x%2")
                               .arg(VortanHelper::Device_Type)
                               .arg(VortanHelper::Device_Type));
    };
    m_sendingDeviceText = true;
    if (!sendableText(text, offset)) {
        VortanHelper::showError(texts.unsendable);
        putBack();
        m_sendingDeviceText = false;
        return;
    }
    // The matrix answers these; only an accepted text is the matrix's now.
    QString reply;
    QByteArray replyBytes;
    const bool accepted = CCHelper::getInstance()->sendData(command, reply, replyBytes, true, true);
    if (accepted) {
        QSettings settings(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat);
        settings.setValue(QLatin1String(key), text);
        VortanHelper::commitSettings(settings);
        field->setModified(false);
        VortanHelper::showInfo(texts.accepted);
    } else {
        qCInfo(lcSysConfig) << key << "not accepted:" << text << reply.trimmed();
        putBack();
        VortanHelper::showError(texts.failed);
    }
    m_sendingDeviceText = false;
}

void CSysConfigWidget::onDeviceNameChanged()
{
    const QString name = nameEdit->text();
    sendDeviceText(nameEdit, NameOffset, SettingsKeys::Client::DevName, deviceNameCommand(name),
                   {tr("名称含有不支持的字符！"), tr("修改名称成功！"), tr("修改名称失败！")});
}

void CSysConfigWidget::onDeviceTypeChanged()
{
    const QString model = modelEdit->text();
    sendDeviceText(modelEdit, ModelOffset, SettingsKeys::Client::DevModel,
                   deviceModelCommand(model),
                   {tr("型号含有不支持的字符！"), tr("修改型号成功！"), tr("修改型号失败！")});
}

void CSysConfigWidget::on_pushButtonSendCode_clicked()
{
    const QString command = codeEdit->text().trimmed();
    append(0, command);
    QString reply;
    // Whatever the matrix says next is its answer, a report as well (it
    // reaches the parser too); the reply text (possibly empty) is logged.
    CCHelper::getInstance()->sendData(command, reply, true, LinkAnswerForm::any());
    // Every line the matrix sent within the reply, one entry each.
    const QStringList lines = reply.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        append(1, reply);
    for (const QString &line : lines)
        append(1, line);
}

void CSysConfigWidget::on_pushButtonClearLog_clicked()
{
    append(2, tr("清除窗口"), true);
}

void CSysConfigWidget::on_pushButtonChangePassword_clicked()
{
    const QString password = passwordEdit->text().trimmed();
    if (password.isEmpty()) {
        VortanHelper::showError(tr("密码不能为空！"));
        return;
    }
    // The transform would silently change a password it cannot keep.
    switch (VortanHelper::checkPassword(password)) {
    case VortanHelper::PasswordProblem::TooLong:
        VortanHelper::showError(tr("密码过长！"));
        return;
    case VortanHelper::PasswordProblem::BadCharacter:
        VortanHelper::showError(tr("密码含有不支持的字符！"));
        return;
    case VortanHelper::PasswordProblem::None:
        break;
    }
    // Only the logged-in user's own record: the user file may have been
    // replaced since the login, and its Id may now name someone else.
    QString mismatch;
    User_Info record = CUserManage::getInstance()->getUserByIdAndName(
        VortanHelper::lLoginID, VortanHelper::strUserName, &mismatch);
    if (record.Id < 0) {
        VortanHelper::showError(CUserManage::withReason(tr("获取用户信息失败！"), mismatch));
        return;
    }
    const QString stored = VortanHelper::transformPassword(
        password, VortanHelper::passwordKey(VortanHelper::strUserName));
    if (!record.setPassWord(stored) || !CUserManage::getInstance()->edit(record, true)) {
        // The store says why when the file stood in the way (changed on
        // disk, unreadable, not writable).
        VortanHelper::showError(
            CUserManage::getInstance()->withFailureReason(tr("修改密码失败！")));
        return;
    }
    VortanHelper::ownPasswordChanged(stored);
    qCInfo(lcSysConfig) << "管理员密码已修改：" << VortanHelper::strUserName;
    VortanHelper::showInfo(tr("修改密码成功！"));
}
