/*
 * Frameless main-window base. The constructor takes the shared title bar and restores the stored
 * size and position from data/MainConfig.dat, fitting them to the current screens through
 * targetArea and fitToArea. It then adds the status bar and tray icon and forwards the title bar's
 * signals. The mouse handlers drag the window by a top strip, with the press recording the grab
 * offset, the move following it and the release ending it. The title bar's maximised state picks
 * between full screen and the saved normal geometry.
 */
#include "fmainwindow.h"

#include "fnavgationbar.h"
#include "ftitlebar.h"
#include "kitlog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QToolButton>

namespace {
QRect availableDesktop()
{
    // With no primary screen the fallback area is 1024 x 768.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return QRect(0, 0, 1024, 768);
}
} // namespace

FMainWindow::FMainWindow(QWidget *parent) : QMainWindow(parent)
{
    m_titleBar = FTitleBar::getInstance();
    m_titleBar->setObjectName(QStringLiteral("MainWindowFTitle"));
    setObjectName(QStringLiteral("FMainWindow"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    readSettings();

    m_statusBar = new QStatusBar(this);
    m_statusBar->setFixedHeight(30);
    setStatusBar(m_statusBar);

    m_trayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/trayIcon")), this);
    m_trayIcon->setObjectName(QStringLiteral("trayicon"));
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_trayIcon->setVisible(true);
    else
        qCInfo(lcKit) << "no system tray; the tray icon stays hidden";

    // Minimise and close are only re-emitted as Hidden and Close; the window does not hide or
    // close itself here.
    connect(m_titleBar, &FTitleBar::minimuned, this, &FMainWindow::Hidden);
    connect(m_titleBar, &FTitleBar::MaxNormal, this, &FMainWindow::swithMaxNormal);
    connect(m_titleBar, &FTitleBar::closed, this, &FMainWindow::Close);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &FMainWindow::onSystemTrayIconClicked);
}

FMainWindow::~FMainWindow()
{
    qCDebug(lcKit) << "~FMainWindow";
    delete m_titleBar; // resets the shared bar
}

void FMainWindow::readSettings()
{
    // Defaults on a 1920 x 1040 area: 1152 x 624 at (384, 104).
    const QRect desktop = availableDesktop();
    const int w = desktop.width();
    const int h = desktop.height();
    QSettings settings(QStringLiteral("data/MainConfig.dat"), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("MainWindow"));
    const QSize size =
        settings.value(QStringLiteral("size"), QSize(int(w * 0.6), int(h * 0.6))).toSize();
    const QPoint pos =
        settings.value(QStringLiteral("pos"), QPoint(int(w * 0.2), int(h * 0.1))).toPoint();
    settings.endGroup();
    qCDebug(lcKit) << "stored main window height" << size.height() << "width" << size.width();
    // A stored position on a screen that is gone is pulled back onto one that exists.
    placeOnScreen(QRect(pos, size));
}

QRect FMainWindow::targetArea(const QRect &wanted, const QVector<QRect> &areas,
                              const QRect &primary)
{
    QRect best = primary;
    // Only a positive overlap replaces primary, and a tie keeps the earlier area. An 800 x 600
    // window at (1800, 100) overlaps 0..1919 by 72000 and 1920..3839 by 408000, so it goes to the
    // second.
    qint64 bestOverlap = 0;
    for (const QRect &area : areas) {
        const QRect overlap = area.intersected(wanted);
        // qint64 keeps width times height from overflowing int.
        const qint64 size = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (size > bestOverlap) {
            bestOverlap = size;
            best = area;
        }
    }
    return best;
}

QRect FMainWindow::fitToArea(const QRect &wanted, const QRect &area)
{
    if (!area.isValid())
        return wanted;
    // The size is clamped first, so the moves below can always fit the rectangle wholly. In area
    // 0,0 1920 x 1040, 1000 x 700 at (1500, 600) has right 2499 and moves left to 920, and bottom
    // 1299 moves the top to 340.
    QRect fitted(wanted.topLeft(), wanted.size().boundedTo(area.size()));
    if (fitted.right() > area.right())
        fitted.moveRight(area.right());
    if (fitted.bottom() > area.bottom())
        fitted.moveBottom(area.bottom());
    if (fitted.left() < area.left())
        fitted.moveLeft(area.left());
    if (fitted.top() < area.top())
        fitted.moveTop(area.top());
    return fitted;
}

QRect FMainWindow::availableAreaFor(const QRect &wanted)
{
    QVector<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    return targetArea(wanted, areas, availableDesktop());
}

void FMainWindow::placeOnScreen(const QRect &wanted, const QSize &minimum)
{
    const QRect area = availableAreaFor(wanted);
    const QRect fitted = fitToArea(wanted, area);
    // Limits first: a minimum above the area would grow the window past it.
    setMinimumSize(minimum.isValid() ? minimum.boundedTo(area.size()) : QSize(0, 0));
    // The area's size is also the largest the window can be resized to.
    setMaximumSize(area.size());
    setGeometry(fitted);
    qCDebug(lcKit) << "main window placed at" << fitted << "in" << area;
}

void FMainWindow::swithMaxNormal()
{
    // The title bar's state decides the direction; the normal geometry is saved before full screen
    // so the other branch can restore it.
    if (m_titleBar->isMaximized()) {
        m_normalGeometry = geometry();
        // Without a window manager nothing acts on the full-screen state; the
        // window then covers its screen itself.
        QScreen *screen = QGuiApplication::screenAt(m_normalGeometry.center());
        // screenAt returns null when the centre lies off every screen.
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            setGeometry(screen->geometry());
        showFullScreen();
    } else {
        showNormal();
        // Until the first full screen m_normalGeometry is invalid, and showNormal alone restores.
        if (m_normalGeometry.isValid())
            setGeometry(m_normalGeometry);
    }
}

void FMainWindow::onSystemTrayIconClicked(QSystemTrayIcon::ActivationReason reason)
{
    // Only a click or double click on the icon restores; other activations are ignored.
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
        return;
    // A visible window is left as it is.
    if (!isHidden())
        return;
    if (m_titleBar->isMaximized())
        showFullScreen();
    else
        showNormal();
    activateWindow();
}

void FMainWindow::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Only a press within the title bar plus navigation bar height can start a drag.
    if (event->pos().y() < m_titleBar->height() + FNavgationBar::BarHeight) {
        m_leftPressed = true;
        // The offset from the frame corner keeps the grabbed point under the cursor during the
        // move.
        m_dragPosition = event->globalPos() - frameGeometry().topLeft();
    }
}

void FMainWindow::mouseMoveEvent(QMouseEvent *event)
{
    // No dragging while full screen or while the title bar reports locked.
    if (m_titleBar->isMaximized() || m_titleBar->isLocked()) {
        event->ignore();
        return;
    }
    if (m_leftPressed && event->buttons() != Qt::NoButton) {
        move(event->globalPos() - m_dragPosition);
        event->accept();
    } else {
        event->ignore();
    }
}

void FMainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    m_leftPressed = false;
    // Every release ends a drag and clears the title bar's checked state.
    m_titleBar->clearChecked();
}

void FMainWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The rightmost 120 pixels of the title bar are excluded from this toggle.
    if (event->pos().y() < m_titleBar->height() && event->pos().x() < m_titleBar->width() - 120) {
        // The toggle goes through the maximise button, as a click on it would.
        m_titleBar->getMaxButton()->click();
        event->accept();
    } else {
        event->ignore();
    }
}

void FMainWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_F11:
        m_titleBar->getMaxButton()->click();
        break;
    default:
        break;
    }
    // Every key is accepted, handled or not, so none reaches the parent.
    event->accept();
}

void FMainWindow::showEvent(QShowEvent *event)
{
    // Each show starts a fresh animation that deletes itself once stopped, fading opacity from 0
    // to 1 over 600 ms.
    auto *animation = new QPropertyAnimation(this, "windowOpacity");
    animation->setDuration(600);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    QMainWindow::showEvent(event);
}
