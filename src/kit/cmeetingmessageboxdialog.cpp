/*
 * Fills the base dialog with a message box: a row holding a 35 x 35 icon label and the text view,
 * then a right-aligned row with OK and Cancel. setMessage takes the title, icon style and Cancel
 * visibility from the kind's table entry, then sizes the box for the text. OK sets result 1 and
 * closes. Cancel and the title bar's close button fade out through animationClose and leave the
 * result unchanged.
 */
#include "cmeetingmessageboxdialog.h"

#include "fbasepushbutton.h"
#include "ftitlebar.h"
#include "kitplatform.h"
#include "messagekinds.h"
#include "messagetext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QVariant>

CMeetingMessageBoxDialog::CMeetingMessageBoxDialog(QWidget *parent) : CMeetingBaseDialog(parent)
{
    setProperty("Type", QStringLiteral("MeetingBaseDialog"));
    setProperty("Attribute", QStringLiteral("PaneDialog"));
    // This is the size used until setMessage resizes the box; the base showEvent centres the box
    // at whichever size is set.
    setDialogSize(BaseSize);
    // Deleted on close, so callers must not use the pointer after the dialog closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(VortanHelper::messageBoxWindowFlags());
    getTitleBar()->setLogoVisible(false);

    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(35, 35);
    m_textView = MessageText::createView(this);
    m_okButton = new FBasePushButton(tr("确定"), this);
    m_cancelButton = new FBasePushButton(tr("取消"), this);

    auto *messageRow = new QHBoxLayout;
    messageRow->addSpacing(10);
    messageRow->addWidget(m_iconLabel);
    messageRow->addSpacing(10);
    messageRow->addWidget(m_textView, 0, Qt::AlignTop);
    messageRow->addSpacing(10);
    // The trailing stretch keeps the icon and text against the left edge.
    messageRow->addStretch();
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_okButton);
    buttonRow->addWidget(m_cancelButton);
    buttonRow->setSpacing(10);
    buttonRow->setContentsMargins(0, 0, 10, 0);
    mainLayout()->addSpacing(10);
    mainLayout()->addLayout(messageRow);
    // This stretch holds the button row at the bottom at any box height.
    mainLayout()->addStretch();
    mainLayout()->addLayout(buttonRow);
    mainLayout()->addSpacing(10);

    connect(m_okButton, &QPushButton::clicked, this, &CMeetingMessageBoxDialog::OnOk);
    connect(m_cancelButton, &QPushButton::clicked, this, &CMeetingMessageBoxDialog::animationClose);
}

void CMeetingMessageBoxDialog::setMessage(const QString &title, const QString &text, int kind)
{
    QString shownTitle = title;
    // A kind with no table entry leaves the title as given and keeps the current icon style and
    // Cancel visibility.
    if (const KitMessageKind *entry = kitMessageKind(kind)) {
        if (shownTitle.isEmpty())
            shownTitle = tr(entry->defaultTitle);
        m_iconLabel->setStyleSheet(QString::fromLatin1(entry->iconStyle));
        m_cancelButton->setVisible(entry->cancelShown);
    }
    getTitleBar()->getTitleLabel()->setText(shownTitle);
    m_textView->setPlainText(text);
    // The size MessageText::fit returns from BaseSize and MaxSize becomes the dialog size. It only
    // takes effect at the next show, because showEvent applies it.
    setDialogSize(MessageText::fit(m_textView, mainLayout(), BaseSize, MaxSize));
}

void CMeetingMessageBoxDialog::OnOk()
{
    // done(1) comes before close(), so the modal run returns 1.
    done(1);
    close();
}
