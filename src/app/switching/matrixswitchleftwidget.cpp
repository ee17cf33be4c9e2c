/*
 * Builds the left pane of the switching page, with the logged-in user's name, a change-password
 * form and an input list and an output list that share one stacked area. Two exclusive check
 * buttons flip the stacked widget between the two lists. initConfig fills the name and both lists
 * from the card info that CenterWindow holds. showUserName runs again whenever the user store
 * reports a change. changePassword checks the old password against the session's stored form,
 * validates the new one, then writes the user's freshly fetched record back through CUserManage.
 */
#include "matrixswitchleftwidget.h"

#include "centerwindow.h"
#include "credentials.h"
#include "cusermanage.h"
#include "kitmessagebox.h"
#include "minputlistwidget.h"
#include "passwordtransform.h"
#include "publicclass.h"
#include "styledpanel.h"
#include "userstoreevents.h"
#include "vortanhelper.h"

#include <QButtonGroup>
#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

MatrixSwitchLeftWidget::MatrixSwitchLeftWidget(QWidget *parent) : QWidget(parent)
{
    auto *labelUser = new QLabel(tr("用户名："), this);
    m_lineEditUserName = new QLineEdit(this);
    m_lineEditUserName->setObjectName(QStringLiteral("lineEditUserName"));
    // Disabled and read-only: the name is only ever set by showUserName, never typed.
    m_lineEditUserName->setEnabled(false);
    m_lineEditUserName->setReadOnly(true);
    auto *labelOld = new QLabel(tr("原密码："), this);
    m_lineEditPasswordOld = new QLineEdit(this);
    m_lineEditPasswordOld->setObjectName(QStringLiteral("lineEditPasswordOld"));
    // PasswordEchoOnEdit shows the characters while the field is being edited and masks them once
    // focus leaves.
    m_lineEditPasswordOld->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    auto *labelNew = new QLabel(tr("新密码："), this);
    m_lineEditPasswordNew = new QLineEdit(this);
    m_lineEditPasswordNew->setObjectName(QStringLiteral("lineEditPasswordNew"));
    m_lineEditPasswordNew->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    m_pushButtonChangePassword = new QPushButton(tr("修改密码"), this);
    m_pushButtonChangePassword->setObjectName(QStringLiteral("pushButtonChangePassword"));

    m_pushButtonInput = new QPushButton(tr("输入列表"), this);
    m_pushButtonInput->setObjectName(QStringLiteral("pushButtonInput"));
    m_pushButtonInput->setCheckable(true);
    m_pushButtonOutput = new QPushButton(tr("输出列表"), this);
    m_pushButtonOutput->setObjectName(QStringLiteral("pushButtonOutput"));
    m_pushButtonOutput->setCheckable(true);
    // The exclusive group keeps exactly one of the two list buttons checked, mirroring which page
    // of the stacked widget is shown.
    m_buttonGroup = new QButtonGroup(this);
    m_buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
    m_buttonGroup->setExclusive(true);
    m_buttonGroup->addButton(m_pushButtonInput);
    m_buttonGroup->addButton(m_pushButtonOutput);

    m_stackedWidget = new QStackedWidget(this);
    m_stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    m_inputList = new MInputListWidget(m_stackedWidget);
    m_inputList->setTitle(tr("输入列表"));
    // The output list is the same widget class as the input list; the side argument 1 passed in
    // initConfig makes it read the "out-card" half.
    m_outputList = new MInputListWidget(m_stackedWidget);
    m_outputList->setTitle(tr("输出列表"));
    // Page order matters: index 0 is the input list and index 1 the output list, as the two click
    // slots assume.
    m_stackedWidget->addWidget(m_inputList);
    m_stackedWidget->addWidget(m_outputList);

    auto *form = new QFormLayout;
    form->setContentsMargins(6, 6, 6, 0);
    form->addRow(labelUser, m_lineEditUserName);
    form->addRow(labelOld, m_lineEditPasswordOld);
    form->addRow(labelNew, m_lineEditPasswordNew);
    auto *switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(0, 0, 0, 0);
    switchRow->setSpacing(0);
    switchRow->addWidget(m_pushButtonInput);
    switchRow->addWidget(m_pushButtonOutput);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(form);
    layout->addWidget(m_pushButtonChangePassword);
    layout->addSpacing(8);
    layout->addLayout(switchRow);
    layout->addWidget(m_stackedWidget, 1);

    connect(m_pushButtonChangePassword, &QPushButton::clicked, this,
            &MatrixSwitchLeftWidget::on_pushButtonChangePassword_clicked);
    connect(m_pushButtonInput, &QPushButton::clicked, this,
            &MatrixSwitchLeftWidget::on_pushButtonInput_clicked);
    connect(m_pushButtonOutput, &QPushButton::clicked, this,
            &MatrixSwitchLeftWidget::on_pushButtonOutput_clicked);
    // Clicked only after the connects above, so the slot runs and the stacked widget starts on the
    // input list with its button checked.
    m_pushButtonInput->click();
    // The name shown follows the record the port rights come from.
    connect(UserStoreEvents::instance(), &UserStoreEvents::usersChanged, this,
            &MatrixSwitchLeftWidget::showUserName);
}

void MatrixSwitchLeftWidget::showUserName()
{
    // The logged-in user's own record only: after the user file was replaced
    // the login's Id may name another account, whose name is not shown here.
    QString mismatch;
    // The record must match both the login Id and the login name; on a mismatch Id is negative and
    // mismatch carries the reason for the warning.
    const User_Info record = CUserManage::getInstance()->getUserByIdAndName(
        VortanHelper::lLoginID, VortanHelper::strUserName, &mismatch);
    if (record.Id < 0)
        qWarning() << CUserManage::withReason(tr("获取用户信息失败！"), mismatch);
    // Set even when the lookup failed, so a stale name from an earlier record is replaced by the
    // failed record's name.
    m_lineEditUserName->setText(record.userName());
}

void MatrixSwitchLeftWidget::initConfig(bool update)
{
    showUserName();

    CenterWindow *center = CenterWindow::getInstance();
    // Returns the stored card object, or creates a minimal {"id": i} object and stores it in
    // CenterWindow. Every index below Device_Type therefore has an entry after the first fill.
    auto cardOf = [center](int i) {
        if (center->hasCard(i))
            return center->cardInfo(i);
        QJsonObject obj{{QStringLiteral("id"), i}};
        center->setCardInfo(i, obj);
        return obj;
    };
    // Reads obj[half]["card_type"]; a missing half or field yields 0 through the QJsonValue
    // defaults.
    auto typeOf = [](const QJsonObject &obj, const char *half) {
        return obj.value(QLatin1String(half)).toObject().value(QStringLiteral("card_type")).toInt();
    };
    for (int i = 0; i < VortanHelper::Device_Type; ++i) {
        const QJsonObject obj = cardOf(i);
        // Inputs on 4K HDBT input cards are listed only at odd indices: with that card type, i=4
        // is skipped and i=5 is listed.
        if (typeOf(obj, "in-card") == PublicClass::eCARD_TYPE_4K_HDBT_I && i % 2 == 0)
            continue;
        // Side 0 selects the "in-card" half. With update true, the list only renames rows that
        // already exist instead of adding new ones.
        m_inputList->setCardData(i, obj, 0, update);
    }
    for (int i = 0; i < VortanHelper::Device_Type; ++i) {
        const QJsonObject obj = cardOf(i);
        const int type = typeOf(obj, "out-card");
        // Preview output cards list only every fourth index: 8 is listed while 9, 10 and 11 are
        // skipped.
        if (type == PublicClass::eCARD_TYPE_Preview_O && i % 4 != 0)
            continue;
        // 4K HDBT output cards follow the same odd-index-only rule as their input counterpart.
        if (type == PublicClass::eCARD_TYPE_4K_HDBT_O && i % 2 == 0)
            continue;
        m_outputList->setCardData(i, obj, 1, update);
    }
}

void MatrixSwitchLeftWidget::on_pushButtonChangePassword_clicked()
{
    // The fields are cleared whatever the outcome, including after validation errors.
    changePassword();
    // The typed passwords never stay on screen after an attempt.
    m_lineEditPasswordOld->clear();
    m_lineEditPasswordNew->clear();
}

void MatrixSwitchLeftWidget::changePassword()
{
    // Trimmed before any check, so a field holding only spaces counts as empty and surrounding
    // spaces never reach the stored password.
    const QString oldPassword = m_lineEditPasswordOld->text().trimmed();
    const QString newPassword = m_lineEditPasswordNew->text().trimmed();
    if (oldPassword.isEmpty() || newPassword.isEmpty()) {
        VortanHelper::showError(tr("密码不能为空！"));
        return;
    }
    // The key is derived from the login name. The old password is accepted only if its transformed
    // form equals the session's strUserPassword, so the plain text is never compared directly.
    const QString key = VortanHelper::passwordKey(VortanHelper::strUserName);
    if (VortanHelper::transformPassword(oldPassword, key) != VortanHelper::strUserPassword) {
        VortanHelper::showError(tr("旧密码错误！"));
        return;
    }
    // All three PasswordProblem values are handled, so only None falls through to the save.
    switch (VortanHelper::checkPassword(newPassword)) {
    case VortanHelper::PasswordProblem::TooLong:
        VortanHelper::showError(tr("新密码过长！"));
        return;
    case VortanHelper::PasswordProblem::BadCharacter:
        VortanHelper::showError(tr("新密码含有不支持的字符！"));
        return;
    case VortanHelper::PasswordProblem::None:
        break;
    }
    QString mismatch;
    // Fetched again at save time rather than cached, so the edit applies to the record as the
    // store holds it now and fails if the login Id names another user.
    User_Info record = CUserManage::getInstance()->getUserByIdAndName(
        VortanHelper::lLoginID, VortanHelper::strUserName, &mismatch);
    if (record.Id < 0) {
        VortanHelper::showError(CUserManage::withReason(tr("获取用户信息失败！"), mismatch));
        return;
    }
    const QString stored = VortanHelper::transformPassword(newPassword, key);
    // Either a rejected value or a failed store write ends here. The reason comes from the store's
    // last failure, not from setPassWord.
    if (!record.setPassWord(stored) || !CUserManage::getInstance()->edit(record, true)) {
        // The store says why when the file stood in the way (changed on
        // disk, unreadable, not writable).
        VortanHelper::showError(
            CUserManage::getInstance()->withFailureReason(tr("修改密码失败！")));
        return;
    }
    // The new stored form is handed on only after the store accepted it.
    VortanHelper::ownPasswordChanged(stored);
    VortanHelper::showInfo(tr("修改密码成功！"));
}

void MatrixSwitchLeftWidget::on_pushButtonInput_clicked()
{
    m_stackedWidget->setCurrentIndex(0);
}

void MatrixSwitchLeftWidget::on_pushButtonOutput_clicked()
{
    m_stackedWidget->setCurrentIndex(1);
}

void MatrixSwitchLeftWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    paintStyledPanel(this);
}
