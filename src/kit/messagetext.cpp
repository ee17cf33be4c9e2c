#include "messagetext.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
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

namespace MessageText {

QTextEdit *createView(QWidget *parent)
{
    auto *view = new QTextEdit(parent);
    view->setObjectName(QStringLiteral("FMessageText"));
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    view->setFocusPolicy(Qt::NoFocus); // Enter still reaches OK
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setLineWrapMode(QTextEdit::WidgetWidth);
    view->document()->setDocumentMargin(0);
    view->viewport()->setAutoFillBackground(false);
    view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return view;
}

QSize fit(QTextEdit *view, QLayout *boxLayout, const QSize &base, const QSize &largest)
{
    QSize maxSize = largest;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        maxSize = maxSize.boundedTo(screen->availableGeometry().size() - QSize(40, 40));
    maxSize = maxSize.expandedTo(base);

    if (QWidget *box = boxLayout->parentWidget())
        box->ensurePolished();
    view->ensurePolished();
    // A document of its own measures the text: the view lays its document
    // out at the view's current width.
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(view->font());
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(option);
    doc.setPlainText(view->toPlainText());

    // The widest line unwrapped, between the base and the largest width.
    doc.setTextWidth(-1);
    const int minTextWidth = base.width() - TextRowChrome;
    const int maxTextWidth = maxSize.width() - TextRowChrome;
    const int textWidth = qBound(minTextWidth, qCeil(doc.idealWidth()) + 1, maxTextWidth);

    // Everything but the text row, as the layout asks for it with one line.
    const int lineHeight = view->fontMetrics().lineSpacing();
    view->setFixedSize(textWidth, lineHeight);
    invalidateAll(boxLayout);
    const int chromeHeight = boxLayout->sizeHint().height() - qMax(lineHeight, 35);

    doc.setTextWidth(textWidth);
    int textHeight = qCeil(doc.size().height());
    const int maxTextHeight = maxSize.height() - chromeHeight;
    int viewWidth = textWidth;
    if (textHeight > maxTextHeight) {
        // Too tall for the largest box: it scrolls, and the scroll bar takes
        // its width beside the text.
        viewWidth = qMin(viewWidth + view->verticalScrollBar()->sizeHint().width(), maxTextWidth);
        textHeight = maxTextHeight;
    }
    view->setFixedSize(viewWidth, qMax(textHeight, lineHeight));
    invalidateAll(boxLayout);
    const QSize wanted = boxLayout->sizeHint();
    return wanted.expandedTo(base).boundedTo(maxSize);
}

} // namespace MessageText
