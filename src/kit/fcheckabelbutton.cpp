#include "fcheckabelbutton.h"

#include <QMouseEvent>

FCheckabelButton::FCheckabelButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setFlat(true);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
}

FCheckabelButton::FCheckabelButton(QWidget *parent) : FCheckabelButton(QString(), parent) {}

void FCheckabelButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    emit doubleClick();
}
