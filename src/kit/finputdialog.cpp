/*
 * Builds a one-line text prompt on FBaseDialog: a label row and an edit row, each with 10-pixel
 * side gaps, then a right-aligned OK/Cancel row, all stacked in the base's main layout. Both
 * buttons end in animationClose, which records in m_accepted which button sent the call before the
 * base close starts. closeEvent then turns that flag into accept() or reject(), so the dialog's
 * result matches the button pressed. The text is read back trimmed.
 */
#include "finputdialog.h"

#include "fbasepushbutton.h"
#include "ftitlebar.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

FInputDialog::FInputDialog(QWidget *parent) : FBaseDialog(parent)
{
    setDialogSize(QSize(240, 160));
    getTitleBar()->setTitleText(tr("请输入"));
    m_okButton = new FBasePushButton(tr("确定"), this);
    m_cancelButton = new FBasePushButton(tr("取消"), this);
    m_label = new QLabel(tr("请输入："), this);
    m_lineEdit = new QLineEdit(this);
    m_lineEdit->setFocus();

    auto *labelRow = new QHBoxLayout;
    labelRow->addSpacing(10);
    labelRow->addWidget(m_label, 1);
    labelRow->addSpacing(10);
    auto *editRow = new QHBoxLayout;
    editRow->addSpacing(10);
    editRow->addWidget(m_lineEdit, 1);
    editRow->addSpacing(10);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_okButton);
    buttonRow->addWidget(m_cancelButton);
    buttonRow->setSpacing(10);
    buttonRow->setContentsMargins(0, 0, 10, 10);
    mainLayout()->addLayout(labelRow);
    mainLayout()->addLayout(editRow);
    mainLayout()->addStretch();
    mainLayout()->addLayout(buttonRow);

    // OK follows the text as it changes: "   " disables it and " a " enables it, by the same trim
    // that getText applies.
    connect(m_lineEdit, &QLineEdit::textChanged, this, &FInputDialog::textChanged);
    connect(m_okButton, &QPushButton::clicked, this, &FInputDialog::onOkButtonClicked);
    // Cancel goes straight to animationClose, so sender() there is the Cancel button.
    connect(m_cancelButton, &QPushButton::clicked, this, &FInputDialog::animationClose);
}

QString FInputDialog::getText() const
{
    // "  host  " comes back as "host".
    return m_lineEdit->text().trimmed();
}

void FInputDialog::setLabelText(const QString &text)
{
    m_label->setText(text);
}

void FInputDialog::setText(const QString &text)
{
    m_lineEdit->setText(text);
}

void FInputDialog::textChanged(const QString &text)
{
    m_okButton->setEnabled(!text.trimmed().isEmpty());
}

void FInputDialog::animationClose()
{
    // A call from any other sender leaves m_accepted at its last value.
    if (sender() == m_okButton)
        m_accepted = true;
    else if (sender() == m_cancelButton)
        m_accepted = false;
    // The flag is set first because closeEvent reads it.
    FBaseDialog::animationClose();
}

void FInputDialog::onOkButtonClicked()
{
    // Called through OK's clicked(), so the sender seen by animationClose is OK.
    animationClose();
}

void FInputDialog::closeEvent(QCloseEvent *event)
{
    // m_accepted starts false, so a close that no OK click preceded rejects.
    if (m_accepted)
        accept();
    else
        reject();
    // The window closes whatever the result.
    event->accept();
}
