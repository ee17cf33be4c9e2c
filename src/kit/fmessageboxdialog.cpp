#include "fmessageboxdialog.h"

#include "fbasepushbutton.h"
#include "ftitlebar.h"
#include "kitplatform.h"
#include "messagekinds.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtMath>

namespace {
// Left of the text: 10, icon 35, 10; right of it: 10.
constexpr int TextRowChrome = 10 + 35 + 10 + 10;

// Drops the cached sizes of a layout and of every layout nested in it.
void invalidateAll(QLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout *inner = layout->itemAt(i)->layout())
            invalidateAll(inner);
    }
    layout->invalidate();
}
} // namespace

FMessageBoxDialog::FMessageBoxDialog(QWidget *parent) : FBaseDialog(parent)
{
    setObjectName(QStringLiteral("FMessageBoxDialog"));
    setDialogSize(QSize(BaseWidth, BaseHeight));
    setWindowFlags(VortanHelper::messageBoxWindowFlags());
    setAttribute(Qt::WA_DeleteOnClose);

    m_okButton = new FBasePushButton(tr("确定"), this);
    m_cancelButton = new FBasePushButton(tr("取消"), this);
    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(35, 35);
    m_textView = new QTextEdit(this);
    m_textView->setObjectName(QStringLiteral("FMessageText"));
    m_textView->setReadOnly(true);
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_textView->setFocusPolicy(Qt::NoFocus); // Enter still reaches OK
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_textView->setLineWrapMode(QTextEdit::WidgetWidth);
    m_textView->document()->setDocumentMargin(0);
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *messageRow = new QHBoxLayout;
    messageRow->addSpacing(10);
    messageRow->addWidget(m_iconLabel);
    messageRow->addSpacing(10);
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
    connect(m_cancelButton, &QPushButton::clicked, this, &FMessageBoxDialog::animationClose);
}

void FMessageBoxDialog::setMessage(const QString &title, const QString &text, int kind)
{
    QString shownTitle = title;
    if (const KitMessageKind *entry = kitMessageKind(kind)) {
        if (shownTitle.isEmpty())
            shownTitle = tr(entry->defaultTitle);
        m_iconLabel->setStyleSheet(QString::fromLatin1(entry->iconStyle));
        m_cancelButton->setVisible(entry->cancelShown);
    }
    getTitleBar()->setTitleText(shownTitle);
    m_textView->setPlainText(text);
    fitToText();
}

void FMessageBoxDialog::fitToText()
{
    // The largest box also stays inside the screen.
    QSize maxSize = MaxSize;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        maxSize = maxSize.boundedTo(screen->availableGeometry().size() - QSize(40, 40));
    maxSize = maxSize.expandedTo(QSize(BaseWidth, BaseHeight));

    ensurePolished();
    m_textView->ensurePolished();
    // A document of its own measures the text: the view lays its document
    // out at the view's current width.
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(m_textView->font());
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(option);
    doc.setPlainText(m_textView->toPlainText());

    // The widest line unwrapped, between the base and the largest width.
    doc.setTextWidth(-1);
    const int minTextWidth = BaseWidth - TextRowChrome;
    const int maxTextWidth = maxSize.width() - TextRowChrome;
    const int textWidth = qBound(minTextWidth, qCeil(doc.idealWidth()) + 1, maxTextWidth);

    // Everything but the text row, as the layout asks for it with one line.
    const int lineHeight = m_textView->fontMetrics().lineSpacing();
    m_textView->setFixedSize(textWidth, lineHeight);
    invalidateAll(mainLayout());
    const int chromeHeight = mainLayout()->sizeHint().height() - qMax(lineHeight, 35);

    doc.setTextWidth(textWidth);
    int textHeight = qCeil(doc.size().height());
    const int maxTextHeight = maxSize.height() - chromeHeight;
    int viewWidth = textWidth;
    if (textHeight > maxTextHeight) {
        // Too tall for the largest box: it scrolls, and the scroll bar takes
        // its width beside the text.
        viewWidth =
            qMin(viewWidth + m_textView->verticalScrollBar()->sizeHint().width(), maxTextWidth);
        textHeight = maxTextHeight;
    }
    m_textView->setFixedSize(viewWidth, qMax(textHeight, lineHeight));
    invalidateAll(mainLayout());
    const QSize wanted = mainLayout()->sizeHint();
    setDialogSize(wanted.expandedTo(QSize(BaseWidth, BaseHeight)).boundedTo(maxSize));
}

void FMessageBoxDialog::OnOk()
{
    done(QDialog::Accepted);
    close();
}
