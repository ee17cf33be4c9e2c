/*
 * Builds the right pane of the switching page: 160 input radio buttons and 160 output check boxes,
 * each laid out 20 per row, plus range-selection and switch/close actions. Input ids are
 * zero-based while the labels are one-based. initConfig enables only the ports that exist on the
 * model and that the logged-in user's rights allow, and it runs again whenever the stored users
 * change. Clicking an input shows its current outputs from CenterWindow. The switch and close
 * actions send the enabled, checked outputs through the console's MatrixSession and report whether
 * every output was handled.
 */
#include "matrixswitchrightwidget.h"

#include "centerwindow.h"
#include "helpers.h"
#include "kitmessagebox.h"
#include "portrights.h"
#include "publicclass.h"
#include "userstoreevents.h"
#include "vortanhelper.h"
#include "waitguard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Both accessors forward to MatrixSession's static setting, so the pause is shared by every pane
// and session, not held per widget.
int MatrixSwitchRightWidget::chunkPauseMs()
{
    return MatrixSession::chunkPauseMs();
}

void MatrixSwitchRightWidget::setChunkPauseMs(int ms)
{
    MatrixSession::setChunkPauseMs(ms);
}

MatrixSession *MatrixSwitchRightWidget::session()
{
    return CenterWindow::getInstance()->session();
}

MatrixSwitchRightWidget::MatrixSwitchRightWidget(QWidget *parent) : QWidget(parent)
{
    // Order matters: buildForm creates the grid widgets that createPortButtons fills, the groups
    // must exist before buttons are added, and initConfig indexes every button by id.
    buildForm();
    m_inputGroup = new QButtonGroup(this);
    m_inputGroup->setExclusive(true);
    m_outputGroup = new QButtonGroup(this);
    // Non-exclusive, so any number of outputs can be checked at once.
    m_outputGroup->setExclusive(false);
    createPortButtons();
    // Hidden only here at construction; initConfig later changes only whether the button is
    // enabled, never whether it is shown.
    if (!VortanHelper::bIsAdmin)
        m_pushButtonCloseAll->hide();
    initConfig();
    // The rights are those of the user's record as the store holds it now:
    // they follow every change of the stored users, so this pane and the
    // port lists' menus always apply the same record.
    connect(UserStoreEvents::instance(), &UserStoreEvents::usersChanged, this,
            &MatrixSwitchRightWidget::initConfig);
    connect(m_inputGroup, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            &MatrixSwitchRightWidget::buttonGroupInput_buttonClicked);
    connect(m_outputGroup, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            &MatrixSwitchRightWidget::buttonGroupOutput_buttonClicked);
}

void MatrixSwitchRightWidget::buildForm()
{
    setWindowTitle(tr("MatrixSwitchRightWidget"));
    resize(895, 743);

    m_groupBox = new QGroupBox(tr("输入"), this);
    m_groupBox->setObjectName(QStringLiteral("groupBox"));
    m_widgetInput = new QWidget(m_groupBox);
    m_widgetInput->setObjectName(QStringLiteral("widgetInput"));
    m_gridLayoutInput = new QGridLayout(m_widgetInput);
    m_gridLayoutInput->setObjectName(QStringLiteral("gridLayoutInput"));
    auto *inputBox = new QVBoxLayout(m_groupBox);
    inputBox->addWidget(m_widgetInput);

    m_groupBox2 = new QGroupBox(tr("输出"), this);
    m_groupBox2->setObjectName(QStringLiteral("groupBox_2"));
    m_label = new QLabel(tr("从"), m_groupBox2);
    m_label->setObjectName(QStringLiteral("label"));
    m_spinBoxStart = new QSpinBox(m_groupBox2);
    m_spinBoxStart->setObjectName(QStringLiteral("spinBoxStart"));
    // The spin boxes count ports from 1; on_pushButtonChecked converts them to zero-based ids.
    m_spinBoxStart->setRange(1, PortCount);
    m_spinBoxStart->setValue(1);
    m_label2 = new QLabel(tr("到"), m_groupBox2);
    m_label2->setObjectName(QStringLiteral("label_2"));
    m_spinBoxEnd = new QSpinBox(m_groupBox2);
    m_spinBoxEnd->setObjectName(QStringLiteral("spinBoxEnd"));
    m_spinBoxEnd->setRange(1, PortCount);
    // The end starts at the last port, so the initial range covers every port.
    m_spinBoxEnd->setValue(PortCount);
    m_pushButtonChecked = new QPushButton(tr("选择"), m_groupBox2);
    m_pushButtonChecked->setObjectName(QStringLiteral("pushButtonChecked"));
    m_pushButtonUnchecked = new QPushButton(tr("取消选择"), m_groupBox2);
    m_pushButtonUnchecked->setObjectName(QStringLiteral("pushButtonUnchecked"));
    m_pushButtonCheckedAll = new QPushButton(tr("全选"), m_groupBox2);
    m_pushButtonCheckedAll->setObjectName(QStringLiteral("pushButtonCheckedAll"));
    m_widgetOutput = new QWidget(m_groupBox2);
    m_widgetOutput->setObjectName(QStringLiteral("widgetOutput"));
    m_gridLayoutOutput = new QGridLayout(m_widgetOutput);
    m_gridLayoutOutput->setObjectName(QStringLiteral("gridLayoutOutput"));

    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(m_label);
    rangeRow->addWidget(m_spinBoxStart);
    rangeRow->addWidget(m_label2);
    rangeRow->addWidget(m_spinBoxEnd);
    rangeRow->addSpacing(10);
    rangeRow->addWidget(m_pushButtonChecked);
    rangeRow->addWidget(m_pushButtonUnchecked);
    rangeRow->addWidget(m_pushButtonCheckedAll);
    rangeRow->addStretch();
    auto *outputBox = new QVBoxLayout(m_groupBox2);
    outputBox->addLayout(rangeRow);
    outputBox->addWidget(m_widgetOutput);

    m_pushButtonOk = new QPushButton(tr("确认切换"), this);
    m_pushButtonOk->setObjectName(QStringLiteral("pushButtonOk"));
    m_pushButtonClose = new QPushButton(tr("关闭所选"), this);
    m_pushButtonClose->setObjectName(QStringLiteral("pushButtonClose"));
    m_pushButtonCloseAll = new QPushButton(tr("关闭所有"), this);
    m_pushButtonCloseAll->setObjectName(QStringLiteral("pushButtonCloseAll"));
    auto *actionRow = new QHBoxLayout;
    actionRow->addStretch();
    actionRow->addWidget(m_pushButtonOk);
    actionRow->addWidget(m_pushButtonClose);
    actionRow->addWidget(m_pushButtonCloseAll);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_groupBox);
    layout->addWidget(m_groupBox2);
    layout->addLayout(actionRow);
    layout->addStretch();

    connect(m_spinBoxStart, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &MatrixSwitchRightWidget::on_spinBoxStart_valueChanged);
    connect(m_pushButtonChecked, &QPushButton::clicked, this,
            &MatrixSwitchRightWidget::on_pushButtonChecked_clicked);
    connect(m_pushButtonUnchecked, &QPushButton::clicked, this,
            &MatrixSwitchRightWidget::on_pushButtonUnchecked_clicked);
    connect(m_pushButtonCheckedAll, &QPushButton::clicked, this,
            &MatrixSwitchRightWidget::on_pushButtonCheckedAll_clicked);
    connect(m_pushButtonOk, &QPushButton::clicked, this,
            &MatrixSwitchRightWidget::on_pushButtonOk_clicked);
    connect(m_pushButtonClose, &QPushButton::clicked, this,
            &MatrixSwitchRightWidget::on_pushButtonClose_clicked);
    connect(m_pushButtonCloseAll, &QPushButton::clicked, this,
            &MatrixSwitchRightWidget::on_pushButtonCloseAll_clicked);
}

void MatrixSwitchRightWidget::createPortButtons()
{
    for (int i = 0; i < PortCount; ++i) {
        // The label is one-based and the group id zero-based. Ports fill 8 rows of 20: id 45 goes
        // to row 2, column 5 and reads "46".
        auto *in = new QRadioButton(QString::number(i + 1), m_widgetInput);
        in->setProperty("Type", QStringLiteral("MatrixSwitch"));
        m_inputGroup->addButton(in, i);
        m_gridLayoutInput->addWidget(in, i / 20, i % 20);
        auto *out = new QCheckBox(QString::number(i + 1), m_widgetOutput);
        out->setProperty("Type", QStringLiteral("MatrixSwitch"));
        m_outputGroup->addButton(out, i);
        m_gridLayoutOutput->addWidget(out, i / 20, i % 20);
    }
}

void MatrixSwitchRightWidget::initConfig()
{
    bool foreign = false;
    // foreign is set when the login Id names a different user than the login name.
    m_userInfo = PortRights::loggedInUser(&foreign);
    qDebug() << "VortanHelper::lLoginID = " << VortanHelper::lLoginID
             << "userInfo.sUserName = " << m_userInfo.userName();
    if (m_userInfo.Id < 0)
        qWarning() << tr("获取用户信息失败！");
    // Ports beyond the model do not exist on the matrix: their buttons are
    // never usable, so selections and commands name real ports only. Under a
    // login Id that names another user, nothing is usable.
    for (int i = 0; i < PortCount; ++i) {
        // With Device_Type 64, ids 64 to 159 stay disabled whatever the rights; a foreign login
        // disables every port.
        const bool exists = i < VortanHelper::Device_Type && !foreign;
        m_inputGroup->button(i)->setEnabled(
            exists && PortRights::allowed(m_userInfo, VortanHelper::bIsAdmin, i, true));
        m_outputGroup->button(i)->setEnabled(
            exists && PortRights::allowed(m_userInfo, VortanHelper::bIsAdmin, i, false));
    }
    // Disabled rather than hidden, since visibility was fixed by the admin check in the
    // constructor.
    m_pushButtonCloseAll->setEnabled(!foreign);
}

QAbstractButton *MatrixSwitchRightWidget::inputButton(int id) const
{
    // QButtonGroup::button returns nullptr for an id outside 0 to 159.
    return m_inputGroup->button(id);
}

QAbstractButton *MatrixSwitchRightWidget::outputButton(int id) const
{
    return m_outputGroup->button(id);
}

QList<int> MatrixSwitchRightWidget::selectedOutputs() const
{
    QList<int> outputs;
    for (int i = 0; i < PortCount; ++i) {
        QAbstractButton *button = m_outputGroup->button(i);
        // A checked but disabled box is never reported, so a box checked before a rights change
        // cannot reach a command.
        if (button->isEnabled() && button->isChecked())
            outputs.append(i);
    }
    return outputs;
}

void MatrixSwitchRightWidget::getInputSelectCardIndexChanged(int index)
{
    // The list index must name a port that both exists on the model and has a button.
    if (index < 0 || index >= VortanHelper::Device_Type || index >= PortCount)
        return;
    QAbstractButton *button = m_inputGroup->button(index);
    // A port the user may not switch cannot be chosen through the list either.
    if (!button->isEnabled())
        return;
    // setChecked emits toggled, not buttonClicked, so the output boxes are left as they were and
    // are not refreshed for this input.
    button->setChecked(true);
}

void MatrixSwitchRightWidget::getOutputSelectCardIndexChanged(int index)
{
    if (index < 0 || index >= VortanHelper::Device_Type || index >= PortCount)
        return;
    QAbstractButton *button = m_outputGroup->button(index);
    if (!button->isEnabled())
        return;
    // Adds to the current output selection rather than replacing it, since the group is
    // non-exclusive.
    button->setChecked(true);
}

void MatrixSwitchRightWidget::showOutputsOf(int input)
{
    // Every box is cleared first, disabled ones included, so the result shows only this input's
    // routes.
    for (QAbstractButton *button : m_outputGroup->buttons())
        button->setChecked(false);
    // -1 arrives when no input is checked, since checkedId returns -1 then.
    if (input < 0) {
        qWarning() << tr("请选择输入！");
        return;
    }
    CenterWindow *center = CenterWindow::getInstance();
    // Only enabled boxes are checked; routed outputs beyond the model or outside the user's rights
    // stay unchecked, and ids without a button are skipped.
    for (int output : center->outputsOfInput(input)) {
        QAbstractButton *button = m_outputGroup->button(output);
        if (button && button->isEnabled())
            button->setChecked(true);
    }
}

void MatrixSwitchRightWidget::buttonGroupInput_buttonClicked(QAbstractButton *button)
{
    showOutputsOf(m_inputGroup->id(button));
}

void MatrixSwitchRightWidget::buttonGroupOutput_buttonClicked(QAbstractButton *button)
{
    Q_UNUSED(button)
}

void MatrixSwitchRightWidget::on_spinBoxStart_valueChanged(int i)
{
    // Raising the minimum clamps the end upward: start 50 with end 30 turns the end into 50, so
    // the range never runs backwards.
    m_spinBoxEnd->setMinimum(i);
}

void MatrixSwitchRightWidget::on_pushButtonChecked_clicked()
{
    // Converted to zero-based ids: 1 to 20 becomes ids 0 to 19. Enabled boxes outside the range
    // are unchecked, and disabled boxes keep their state.
    const int s = m_spinBoxStart->value() - 1;
    const int e = m_spinBoxEnd->value() - 1;
    for (int i = 0; i < PortCount; ++i) {
        QAbstractButton *button = m_outputGroup->button(i);
        if (button->isEnabled())
            button->setChecked(i >= s && i <= e);
    }
}

void MatrixSwitchRightWidget::on_pushButtonUnchecked_clicked()
{
    // Clears disabled boxes too, unlike the two select actions.
    for (QAbstractButton *button : m_outputGroup->buttons())
        button->setChecked(false);
}

void MatrixSwitchRightWidget::on_pushButtonCheckedAll_clicked()
{
    for (QAbstractButton *button : m_outputGroup->buttons()) {
        if (button->isEnabled())
            button->setChecked(true);
    }
}

void MatrixSwitchRightWidget::on_pushButtonOk_clicked()
{
    // Refuses both no selection (-1) and an input that is checked but disabled, for example one
    // still checked from before a rights change.
    const int input = m_inputGroup->checkedId();
    if (input < 0 || !m_inputGroup->button(input)->isEnabled()) {
        VortanHelper::showError(tr("请选择输入！"));
        return;
    }
    const QList<int> outputs = selectedOutputs();
    if (outputs.isEmpty()) {
        VortanHelper::showError(tr("请选择输出！"));
        return;
    }
    bool ok;
    {
        // The guard lives only in this inner scope, so it ends before any error box appears.
        WaitGuard guard(true);
        // Success means the session reports handling every selected output; any smaller count
        // counts as failure.
        ok = session()->switchIO(input, outputs, MatrixSession::Pacing::AfterEachChunk) ==
             outputs.size();
    }
    if (!ok)
        VortanHelper::showError(tr("切换失败！"));
}

void MatrixSwitchRightWidget::on_pushButtonClose_clicked()
{
    const QList<int> outputs = selectedOutputs();
    if (outputs.isEmpty()) {
        VortanHelper::showError(tr("请选择输出！"));
        return;
    }
    bool ok;
    {
        WaitGuard guard(true);
        // closed counts outputs from the front of the ascending list, so the first closed ids are
        // the ones whose command went out.
        const int closed =
            session()->closeOutputs(outputs, MatrixSession::Pacing::AfterEachChunk);
        // The outputs whose command was written are closed now.
        for (int k = 0; k < closed; ++k)
            m_outputGroup->button(outputs.at(k))->setChecked(false);
        ok = closed == outputs.size();
        // Only after a full success are the boxes rebuilt from the checked input's routes; after a
        // partial failure the unsent outputs stay checked.
        if (ok)
            showOutputsOf(m_inputGroup->checkedId());
    }
    if (!ok)
        VortanHelper::showError(tr("关闭失败！"));
}

void MatrixSwitchRightWidget::on_pushButtonCloseAll_clicked()
{
    // Sends no selection and checks no result; the boxes are cleared regardless.
    session()->closeAll();
    for (QAbstractButton *button : m_outputGroup->buttons())
        button->setChecked(false);
}
