#pragma once

#include "fmainwindow.h"

#include <QStringList>

class QKeyEvent;
class SettingMenu;

// The console's one top-level window after the login: frameless, with the
// central window, the settings menu on the title bar and the tray icon, and
// the link's state in the status bar. Asks before the program closes and
// keeps its geometry in data/MainConfig.dat.
class MainWindow : public FMainWindow
{
    Q_OBJECT
public:
    static MainWindow *getInstance();
    static MainWindow *existingInstance();
    ~MainWindow() override;

    void setSkipExitConfirm(bool skip) { m_skipExitConfirm = skip; }
    bool skipExitConfirm() const { return m_skipExitConfirm; }
    SettingMenu *settingMenu() const { return m_settingMenu; }

    // Output screens open their context menu only while this is not 0; page
    // selection resets both flags.
    int m_screenMenuFlag = 0;
    int m_secondFlag = 0;

signals:
    void Closed();

public slots:
    void animationClose();
    void slotShowWait();
    void slotHideWait();
    void clientDisConnected();
    void clientConnected();
    void clientConnectTimeout();
    void displayMessage(QString strMsg);
    // The matrix refused commands: told on the status bar like the link's
    // own messages.
    void commandsRefused(const QStringList &commands);
    void commandsUnanswered(const QStringList &commands);

    // Left and Right change pages (with wrap-around) from wherever the focus
    // is in this window, except in a widget that moves within itself on them.
    static bool usesArrowKeys(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    explicit MainWindow(QWidget *parent = nullptr);
    void initUi();
    // Shows text on the status bar for 6000 ms and logs it.
    void showStatus(const QString &text);
    void readSettings();
    void writeSettings();
    void fadeOutAndClose();
    static bool isPageKey(const QKeyEvent *event);
    void changePage(int key);

    static MainWindow *s_instance;

    bool m_skipExitConfirm = false;
    bool m_fullScreen = false;
    SettingMenu *m_settingMenu = nullptr;
    bool m_fading = false;
};
