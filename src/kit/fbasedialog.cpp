/*
 * Builds a frameless dialog whose title bar keeps only its title and close button, with a
 * zero-margin vertical layout below it for subclass rows. Each show moves the dialog to the middle
 * of VortanHelper's screen size and resizes it to m_dialogSize. Both the close button and Escape
 * run animationClose. That animation shrinks the window to zero height around its middle and then
 * closes it. A left press in the title bar band starts a drag, which moves follow until release.
 */
#include "fbasedialog.h"

#include "ftitlebar.h"
#include "vortanhelper.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QVBoxLayout>

FBaseDialog::FBaseDialog(QWidget *parent) : QDialog(parent)
{
    // Frameless, so the title bar is the only caption and the handlers below move the window.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_titleBar = new FTitleBar(this);
    m_titleBar->setSettingButtonVisible(false);
    m_titleBar->setSkinButtonVisible(false);
    m_titleBar->setLockButtonVisible(false);
    m_titleBar->setMinButtonVisible(false);
    m_titleBar->setMaxButtonVisible(false);
    // A dialog opens inside whatever page made it, and a page's style for
    // its own labels must not reach the title: the bar's own rule wins over
    // every inherited one, whatever their selectors.
    m_titleBar->setStyleSheet(
        QStringLiteral("QLabel { color: #ffffff; background: transparent; font-size: 14px; "
                       "font-weight: bold; padding-left: 8px; }"));

    // The title bar goes in first, so subclass rows follow under it.
    m_layout = new QVBoxLayout;
    m_layout->addWidget(m_titleBar);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setLayout(m_layout);

    connect(m_titleBar, &FTitleBar::closed, this, &FBaseDialog::animationClose);
    connect(m_titleBar, &FTitleBar::MaxNormal, this, &FBaseDialog::swithMaxNormal);
    connect(m_titleBar, &FTitleBar::minimuned, this, &FBaseDialog::Hidden);
}

void FBaseDialog::showEvent(QShowEvent *event)
{
    const int w = m_dialogSize.width();
    const int h = m_dialogSize.height();
    // With a 1920 x 1080 screen size and the default 800 x 600, the dialog goes to (560, 240).
    move((VortanHelper::screenWidth - w) / 2, (VortanHelper::screenHeight - h) / 2);
    resize(w, h);
    QDialog::showEvent(event);
}

void FBaseDialog::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    if (event->pos().y() < m_titleBar->height()) {
        m_pressed = true;
        m_dragPosition = event->globalPos() - pos();
    }
}

void FBaseDialog::mouseMoveEvent(QMouseEvent *event)
{
    // Any held button keeps the drag going. When no drag is in progress, the move is ignored so it
    // reaches the parent.
    if (m_pressed && !m_titleBar->isMaximized() && event->buttons() != Qt::NoButton) {
        move(event->globalPos() - m_dragPosition);
        event->accept();
    } else {
        event->ignore();
    }
}

void FBaseDialog::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    m_pressed = false;
}

void FBaseDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape starts the collapse animation instead of rejecting at once.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        animationClose();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FBaseDialog::animationClose()
{
    const QRect from = geometry();
    auto *animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(100);
    animation->setStartValue(from);
    // Keeps x and width, moves the top down half the height and ends at height 0: (560, 240, 800,
    // 600) collapses to (560, 540, 800, 0).
    animation->setEndValue(QRect(from.x(), from.y() + from.height() / 2, from.width(), 0));
    // close() waits for the collapse to finish.
    connect(animation, &QPropertyAnimation::finished, this, &QWidget::close);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void FBaseDialog::swithMaxNormal()
{
    if (m_titleBar->isMaximized())
        showFullScreen();
    else
        showNormal();
}
