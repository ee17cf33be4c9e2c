/*
 * Message box on FBaseDialog: an icon, a MessageText view and a right-aligned OK/Cancel row,
 * deleted when closed. setMessage looks up the kind for a default title, an icon style and whether
 * Cancel shows. It then sets the text and resizes the box through MessageText::fit, between the
 * base size and MaxSize. OK sets the Accepted result and closes; Cancel goes to the base's
 * animated close.
 */
#include "fmessageboxdialog.h"

#include "fbasepushbutton.h"
#include "ftitlebar.h"
#include "kitplatform.h"
#include "messagekinds.h"
#include "messagetext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

FMessageBoxDialog::FMessageBoxDialog(QWidget *parent) : FBaseDialog(parent)
{
    setObjectName(QStringLiteral("FMessageBoxDialog"));
    setDialogSize(QSize(BaseWidth, BaseHeight));
    setWindowFlags(VortanHelper::messageBoxWindowFlags());
    // The dialog deletes itself on close, so callers must not use the pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    m_okButton = new FBasePushButton(tr("确定"), this);
    m_cancelButton = new FBasePushButton(tr("取消"), this);
    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(35, 35);
    m_textView = MessageText::createView(this);

    auto *messageRow = new QHBoxLayout;
    messageRow->addSpacing(10);
    messageRow->addWidget(m_iconLabel);
    messageRow->addSpacing(10);
    // The text starts at the top of the row, level with the icon.
    messageRow->addWidget(m_textView, 0, Qt::AlignTop);
    messageRow->addSpacing(10);
    messageRow->addStretch();
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_okButton);
    buttonRow->addWidget(m_cancelButton);
    buttonRow->setSpacing(10);
    buttonRow->setContentsMargins(0, 0, 10, 0);
    mainLayout()->addSpacing(10);
    mainLayout()->addLayout(messageRow);
    mainLayout()->addStretch();
    mainLayout()->addLayout(buttonRow);
    mainLayout()->addSpacing(10);

    connect(m_okButton, &QPushButton::clicked, this, &FMessageBoxDialog::OnOk);
    // Cancel sets no result of its own here.
    connect(m_cancelButton, &QPushButton::clicked, this, &FMessageBoxDialog::animationClose);
}

void FMessageBoxDialog::setMessage(const QString &title, const QString &text, int kind)
{
    QString shownTitle = title;
    // An unknown kind gives null, keeping the given title (even empty) and leaving the icon style
    // and Cancel's visibility as they were.
    if (const KitMessageKind *entry = kitMessageKind(kind)) {
        // A caller's title wins; only an empty one falls back to the kind's default.
        if (shownTitle.isEmpty())
            shownTitle = tr(entry->defaultTitle);
        m_iconLabel->setStyleSheet(QString::fromLatin1(entry->iconStyle));
        m_cancelButton->setVisible(entry->cancelShown);
    }
    getTitleBar()->setTitleText(shownTitle);
    m_textView->setPlainText(text);
    // The fit runs after the text is set, since it measures that text.
    fitToText();
}

void FMessageBoxDialog::fitToText()
{
    setDialogSize(
        MessageText::fit(m_textView, mainLayout(), QSize(BaseWidth, BaseHeight), MaxSize));
}

void FMessageBoxDialog::OnOk()
{
    // The result is set before close so that it is Accepted when the dialog closes.
    done(QDialog::Accepted);
    close();
}
