/*
 * Shows one check box per input port and one per output port for the operator the left widget
 * selects, and saves them as that operator's InputRights and OutputRights.
 * widgetLeft_UserItemSelected clears every box, then loads the record by Id and remembers its
 * name. on_pushButtonOk_clicked looks the record up again by both Id and name, so a record now
 * under that Id with another name is not overwritten. The range buttons take 1-based spin box
 * values, while checkRange works in 0-based button ids.
 */
#include "usermanagerightwidget.h"
#include "ui_usermanagerightwidget.h"

#include "cusermanage.h"
#include "kitmessagebox.h"
#include "usermanageleftwidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>

UserManageRightWidget::UserManageRightWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::UserManageRightWidget)
{
    ui->setupUi(this);
    m_inputGroup = makePortBoxes(ui->widgetInput, ui->gridLayoutInput);
    m_outputGroup = makePortBoxes(ui->widgetOutput, ui->gridLayoutOutput);
    connect(m_inputGroup, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            &UserManageRightWidget::buttonGroupInput_buttonClicked);
    connect(m_outputGroup, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            &UserManageRightWidget::buttonGroupOutput_buttonClicked);
}

UserManageRightWidget::~UserManageRightWidget()
{
    delete ui;
}

QButtonGroup *UserManageRightWidget::makePortBoxes(QWidget *host, QGridLayout *grid)
{
    auto *group = new QButtonGroup(this);
    // Not exclusive, so any number of ports can be checked; the button ids 0..PortCount-1 are also
    // the keys of the saved rights.
    group->setExclusive(false);
    for (int i = 0; i < PortCount; ++i) {
        auto *box = new QCheckBox(QString::number(i + 1), host);
        box->setProperty("Type", QStringLiteral("MatrixSwitch"));
        group->addButton(box, i);
        // Twenty boxes per row: the 160 ports make 8 rows, and id 45, for example, goes to row 2,
        // column 5.
        grid->addWidget(box, i / 20, i % 20);
    }
    return group;
}

void UserManageRightWidget::checkRange(QButtonGroup *group, int first, int last)
{
    for (QAbstractButton *box : group->buttons()) {
        const int id = group->id(box);
        // With first 0 and last -1 no id matches, which is how the Unchecked buttons clear every
        // box.
        box->setChecked(id >= first && id <= last);
    }
}

void UserManageRightWidget::buttonGroupInput_buttonClicked(QAbstractButton *button)
{
    Q_UNUSED(button)
}

void UserManageRightWidget::buttonGroupOutput_buttonClicked(QAbstractButton *button)
{
    Q_UNUSED(button)
}

void UserManageRightWidget::on_spinBoxStart_2_valueChanged(int value)
{
    // Raising the end box's minimum to the start keeps start no greater than end; a lower end
    // value is moved up to the new minimum.
    ui->spinBoxEnd_2->setMinimum(value);
}

void UserManageRightWidget::on_pushButtonChecked_2_clicked()
{
    // The spin boxes count ports from 1, so a range of 3..5 checks ids 2, 3 and 4.
    checkRange(m_inputGroup, ui->spinBoxStart_2->value() - 1, ui->spinBoxEnd_2->value() - 1);
}

void UserManageRightWidget::on_pushButtonUnchecked_2_clicked()
{
    checkRange(m_inputGroup, 0, -1);
}

void UserManageRightWidget::on_pushButtonCheckedAll_2_clicked()
{
    checkRange(m_inputGroup, 0, PortCount - 1);
}

void UserManageRightWidget::on_spinBoxStart_valueChanged(int value)
{
    ui->spinBoxEnd->setMinimum(value);
}

void UserManageRightWidget::on_pushButtonChecked_clicked()
{
    checkRange(m_outputGroup, ui->spinBoxStart->value() - 1, ui->spinBoxEnd->value() - 1);
}

void UserManageRightWidget::on_pushButtonUnchecked_clicked()
{
    checkRange(m_outputGroup, 0, -1);
}

void UserManageRightWidget::on_pushButtonCheckedAll_clicked()
{
    checkRange(m_outputGroup, 0, PortCount - 1);
}

void UserManageRightWidget::on_pushButtonOk_clicked()
{
    // The user whose rights are shown, never another one now under its Id.
    QString mismatch;
    User_Info user =
        CUserManage::getInstance()->getUserByIdAndName(m_currentId, m_currentName, &mismatch);
    if (user.Id < 0) {
        VortanHelper::showError(CUserManage::withReason(tr("获取用户信息失败！"), mismatch));
        return;
    }
    // Clearing first makes the saved rights hold exactly one entry per box, whatever keys the
    // record held before.
    user.InputRights.clear();
    user.OutputRights.clear();
    for (int i = 0; i < PortCount; ++i) {
        user.InputRights.insert(i, m_inputGroup->button(i)->isChecked());
        user.OutputRights.insert(i, m_outputGroup->button(i)->isChecked());
    }
    if (!CUserManage::getInstance()->edit(user, true)) {
        VortanHelper::showError(
            CUserManage::getInstance()->withFailureReason(tr("保存设置失败！")));
        return;
    }
    VortanHelper::showInfo(tr("保存设置成功！"));
}

void UserManageRightWidget::widgetLeft_UserItemSelected(qint64 id)
{
    // Everything is cleared before the lookup, so an Id the store no longer holds, or -1 for no
    // selection, leaves an empty panel with no current user.
    checkRange(m_outputGroup, 0, -1);
    checkRange(m_inputGroup, 0, -1);
    m_currentId = -1;
    m_currentName.clear();
    ui->lineEditUserNameCurrunt->clear();

    const User_Info user = CUserManage::getInstance()->getUserById(id);
    if (user.Id < 0) {
        // -1 means the left side let go of its selection, so only a real Id that is missing gets a
        // warning.
        if (id >= 0)
            qCWarning(lcUserManage) << tr("获取用户信息失败！") << id;
        return;
    }
    m_currentId = id;
    m_currentName = user.userName();
    ui->lineEditUserNameCurrunt->setText(user.userName());
    for (auto it = user.InputRights.constBegin(); it != user.InputRights.constEnd(); ++it) {
        // Keys outside 0..PortCount-1 have no box and are skipped.
        if (it.key() >= 0 && it.key() < PortCount)
            m_inputGroup->button(it.key())->setChecked(it.value());
    }
    for (auto it = user.OutputRights.constBegin(); it != user.OutputRights.constEnd(); ++it) {
        if (it.key() >= 0 && it.key() < PortCount)
            m_outputGroup->button(it.key())->setChecked(it.value());
    }
}
