/*
 * Builds a frameless dialog with a 48-pixel title bar that shows only a close button, and a
 * vertical layout under it for subclass content. On show, the dialog centres itself at the stored
 * dialog size on the primary screen's available area. The title bar's close signal starts a 200 ms
 * fade that ends in close(). Three mouse handlers share m_dragging and m_dragPosition: a left
 * press inside the title bar's height starts a drag, each move follows it, and release ends it.
 */
#include "cmeetingbasedialog.h"

#include "ftitlebar.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariant>

CMeetingBaseDialog::CMeetingBaseDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setProperty("Type", QStringLiteral("MeetingBaseDialog"));
    // The title bar is the layout's first widget, so anything subclasses append through
    // mainLayout() sits below it.
    m_titleBar = new FTitleBar(this);
    m_titleBar->setTitleBarHeight(48);
    m_titleBar->setLogoVisible(false);
    m_titleBar->setSettingButtonVisible(false);
    m_titleBar->setSkinButtonVisible(false);
    m_titleBar->setLockButtonVisible(false);
    m_titleBar->setMinButtonVisible(false);
    m_titleBar->setMaxButtonVisible(false);
    m_titleBar->setCloseButtonIcon("", "close");

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_titleBar);

    connect(m_titleBar, &FTitleBar::closed, this, &CMeetingBaseDialog::animationClose);
    connect(m_titleBar, &FTitleBar::MaxNormal, this, &CMeetingBaseDialog::swithMaxNormal);
    connect(m_titleBar, &FTitleBar::minimuned, this, &CMeetingBaseDialog::Hidden);
}

void CMeetingBaseDialog::setTitle(const QString &title)
{
    m_titleBar->getTitleLabel()->setText(title);
}

void CMeetingBaseDialog::showEvent(QShowEvent *event)
{
    // This 1024 x 768 area is used only when there is no primary screen.
    QRect desktop(0, 0, 1024, 768);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        desktop = screen->availableGeometry();
    const int w = m_dialogSize.width();
    const int h = m_dialogSize.height();
    // For example, with a 1920 x 1040 area and a 480 x 240 size, the box goes to (720, 400, 480,
    // 240).
    const QRect centred(desktop.width() / 2 - w / 2, desktop.height() / 2 - h / 2, w, h);
    setGeometry(centred);
    // Start and end are the same rectangle, so this 100 ms animation leaves the geometry as set
    // above; it deletes itself when it stops.
    auto *animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(100);
    animation->setStartValue(centred);
    animation->setEndValue(centred);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    QDialog::showEvent(event);
}

void CMeetingBaseDialog::animationClose()
{
    // The fade's animation is a child of the dialog and deletes itself when stopped.
    auto *animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(200);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    // close() waits for the fade to finish, so the dialog stays visible while its opacity drops
    // from 1 to 0.
    connect(animation, &QPropertyAnimation::finished, this, &QWidget::close);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void CMeetingBaseDialog::closeEvent(QCloseEvent *event)
{
    // Closing keeps the result as it is: a box closed without OK ends with 0.
    QWidget::closeEvent(event);
}

void CMeetingBaseDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape is accepted here and never reaches QDialog, which would reject the dialog, so Esc
    // neither closes it nor sets a result.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CMeetingBaseDialog::mousePressEvent(QMouseEvent *event)
{
    // Every press is accepted, so no press reaches the parent.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Only a press inside the title bar's height starts a drag. m_dragPosition keeps the cursor's
    // offset from the window: cursor at (700, 410) with the dialog at (600, 400) stores (100, 10).
    if (event->pos().y() < m_titleBar->height()) {
        m_dragging = true;
        m_dragPosition = event->globalPos() - pos();
    }
}

void CMeetingBaseDialog::mouseMoveEvent(QMouseEvent *event)
{
    // Keeps that stored offset under the cursor; the window does not move while the title bar
    // reports maximized.
    if (m_dragging && (event->buttons() & Qt::LeftButton) && !m_titleBar->isMaximized())
        move(event->globalPos() - m_dragPosition);
    event->accept();
}

void CMeetingBaseDialog::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Any release ends the drag, whichever button it is.
    m_dragging = false;
}

void CMeetingBaseDialog::swithMaxNormal()
{
    // Follows the title bar's state: full screen when it reports maximized, otherwise normal.
    if (m_titleBar->isMaximized())
        showFullScreen();
    else
        showNormal();
}
