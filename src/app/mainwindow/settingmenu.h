#pragma once

#include <QList>
#include <QMap>
#include <QMenu>
#include <QObject>
#include <QStringList>

class QAction;

// Carries the settings menu's slots.
class SettingMenuController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void Logout();
    void closeMainWindow();
    void AppExit();
};

// The title bar's settings drop-down and the tray icon's menu: log out
// (restart at the login) and exit.
class SettingMenu : public QMenu
{
    Q_OBJECT
public:
    explicit SettingMenu(QWidget *parent = nullptr);

    QAction *action(const QString &text) const { return m_actionMap.value(text); }
    SettingMenuController *controller() const { return m_controller; }

private:
    void initActions();

    QStringList m_texts;
    QList<QAction *> m_actions;
    QMap<QString, QAction *> m_actionMap;
    SettingMenuController *m_controller = nullptr;
};
