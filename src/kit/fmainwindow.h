#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QSystemTrayIcon>
#include <QVector>

class FTitleBar;
class QStatusBar;

// The frameless main-window base: dragging by the title area (title bar plus
// navigation bar), double click and F11 for full screen, Esc to close, the
// tray icon, the status bar, a fade-in on every show and the remembered size
// and position.
class FMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit FMainWindow(QWidget *parent = nullptr);
    ~FMainWindow() override;

    FTitleBar *getTitleBar() const { return m_titleBar; }
    QStatusBar *getStatusBar() const { return m_statusBar; }
    // Always an object; it is only shown where the desktop has a tray.
    QSystemTrayIcon *getTrayIcon() const { return m_trayIcon; }

    void readSettings();

    // The available area (screen less panels) a window of geometry wanted
    // belongs on: the one it overlaps most; primary when it overlaps none.
    static QRect targetArea(const QRect &wanted, const QVector<QRect> &areas,
                            const QRect &primary);
    // Where a window asked for at wanted opens: in its target area, no
    // larger than it and wholly inside it, so that the title bar and its
    // buttons can be reached.
    static QRect fitToArea(const QRect &wanted, const QRect &area);
    // The same against the desktop's screens as they are now.
    static QRect availableAreaFor(const QRect &wanted);
    // Places the window at wanted, fitted to the screens; minimum is lowered
    // to the area where the area is smaller, and the area is the largest.
    void placeOnScreen(const QRect &wanted, const QSize &minimum = QSize());

    bool isLeftPressed() const { return m_leftPressed; }

signals:
    void Hidden();
    void Close();

public slots:
    void swithMaxNormal();
    void onSystemTrayIconClicked(QSystemTrayIcon::ActivationReason reason);
    void setLockMoved(bool moved) { m_lockMoved = moved; }
    void setLocked(bool locked) { m_locked = locked; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QRect m_normalGeometry; // restored when full screen ends
    QPoint m_dragPosition;
    bool m_leftPressed = false;
    bool m_lockMoved = false;
    bool m_locked = false;
    FTitleBar *m_titleBar = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
};
