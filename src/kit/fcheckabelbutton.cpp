/*
 * Makes a flat, checkable push button without focus. Its size hint also fits the title in bold,
 * and a double click emits doubleClick.
 */
#include "fcheckabelbutton.h"

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <QMouseEvent>

FCheckabelButton::FCheckabelButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setFlat(true);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
}

FCheckabelButton::FCheckabelButton(QWidget *parent) : FCheckabelButton(QString(), parent) {}

QSize FCheckabelButton::sizeHint() const
{
    const QSize hint = QPushButton::sizeHint();
    // With no title, bold text cannot widen the button, so the style's hint stands.
    if (text().isEmpty())
        return hint;
    // The style's size for the title set in bold, as QPushButton measures a
    // title: the style adds the style sheet's padding, border and minimum.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.fontMetrics = metrics;
    const QSize title = metrics.size(Qt::TextShowMnemonic, text());
    // Content size is the bold title, plus the icon's width and 4 pixels when an icon is set, with
    // the taller of the two as height.
    int w = title.width();
    int h = title.height();
    if (!icon().isNull()) {
        w += iconSize().width() + 4;
        h = qMax(h, iconSize().height());
    }
    const QSize boldHint =
        style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(w, h), this);
    // Width is the larger of the plain and bold hints; height stays the plain hint's.
    return QSize(qMax(hint.width(), boldHint.width()), hint.height());
}

void FCheckabelButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Accepted here, so the double click does not reach the parent.
    event->accept();
    emit doubleClick();
}
