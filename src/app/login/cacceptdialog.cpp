/*
 * Gives the console's OK/Cancel dialogs their show, close and result behaviour. showEvent starts
 * the drop-in animation. animationClose compares sender() against the two buttons made in the
 * constructor to set m_accepted, then fades the window out and calls close(). closeEvent then
 * turns the flag into an accepted or rejected result. When animationClose is reached other than
 * through a button's signal, the flag keeps its earlier value.
 */
#include "cacceptdialog.h"

#include "fbasepushbutton.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>

void dropInToCentre(QWidget *dialog)
{
    // Without a primary screen, a 1024x768 desktop at the origin is assumed.
    QRect desktop(0, 0, 1024, 768);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        desktop = screen->availableGeometry();
    const QSize size = dialog->size();
    const int x = desktop.x() + (desktop.width() - size.width()) / 2;
    const int y = desktop.y() + (desktop.height() - size.height()) / 2;
    auto *animation = new QPropertyAnimation(dialog, "geometry", dialog);
    animation->setDuration(400);
    animation->setEasingCurve(QEasingCurve::OutElastic);
    // For a 1920x1080 desktop and a 400x300 dialog, x is 760, and the dialog falls from y 0 to y
    // 390.
    animation->setStartValue(QRect(x, desktop.y(), size.width(), size.height()));
    animation->setEndValue(QRect(x, y, size.width(), size.height()));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

CAcceptDialog::CAcceptDialog(QWidget *parent)
    : CMeetingBaseDialog(parent)
{
    m_okButton = new FBasePushButton(tr("确定"), this);
    m_okButton->setDefault(true);
    m_cancelButton = new FBasePushButton(tr("取消"), this);
}

void CAcceptDialog::animationClose()
{
    if (sender() == m_cancelButton)
        m_accepted = false;
    else if (sender() == m_okButton)
        m_accepted = true;
    auto *animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(400);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    connect(animation, &QPropertyAnimation::finished, this, &QWidget::close);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void closeByAcceptedFlag(QDialog *dialog, bool accepted, QCloseEvent *event)
{
    if (accepted) {
        dialog->accept();
        event->accept();
        return;
    }
    emit dialog->rejected();
    dialog->setResult(QDialog::Rejected);
    event->accept();
}

void CAcceptDialog::closeEvent(QCloseEvent *event)
{
    closeByAcceptedFlag(this, m_accepted, event);
}

void CAcceptDialog::showEvent(QShowEvent *event)
{
    dropInToCentre(this);
    QWidget::showEvent(event);
}
