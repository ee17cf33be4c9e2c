/*
 * Gives each button a gray drop shadow, offset one pixel left and one down, with a 6-pixel blur;
 * the text-less constructor delegates with an empty text.
 */
#include "fbasepushbutton.h"

#include <QGraphicsDropShadowEffect>

FBasePushButton::FBasePushButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(-1.0, 1.0);
    shadow->setColor(Qt::gray);
    shadow->setBlurRadius(6.0);
    setGraphicsEffect(shadow);
}

FBasePushButton::FBasePushButton(QWidget *parent) : FBasePushButton(QString(), parent) {}
