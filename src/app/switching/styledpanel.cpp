/*
 * Has the widget's style draw its PE_Widget primitive, using an option initialised from the
 * widget.
 */
#include "styledpanel.h"

#include <QPainter>
#include <QStyleOption>
#include <QWidget>

void paintStyledPanel(QWidget *widget)
{
    QStyleOption option;
    // initFrom copies the widget's rect, palette and state, which the style needs to paint it.
    option.initFrom(widget);
    QPainter painter(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}
