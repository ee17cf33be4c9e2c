/*
 * Builds the settings menu's two actions from their texts and keeps them by text. It wires them to
 * a controller object whose slots close the main window or log out after a question.
 */
#include "settingmenu.h"
#include "settingswrite.h"

#include "kitmessagebox.h"
#include "mainwindow.h"
#include "settingskeys.h"
#include "startup.h"

#include <QAction>
#include <QCoreApplication>
#include <QSettings>

SettingMenu::SettingMenu(QWidget *parent)
    : QMenu(parent)
{
    // These texts are also the keys of m_actionMap, so the lookups below must use the same
    // translated strings; a text that differs gives a null action.
    m_texts << tr("注销") << tr("退出");
    initActions();
    // initActions must run before the connects, because the map is empty until it has run.
    m_controller = new SettingMenuController(this);
    connect(m_actionMap.value(tr("退出")), &QAction::triggered, m_controller,
            &SettingMenuController::closeMainWindow);
    connect(m_actionMap.value(tr("注销")), &QAction::triggered, m_controller,
            &SettingMenuController::Logout);
}

void SettingMenu::initActions()
{
    for (const QString &text : qAsConst(m_texts)) {
        auto *action = new QAction(text, this);
        m_actions.append(action);
        m_actionMap.insert(text, action);
    }
    addActions(m_actions);
}

void SettingMenuController::Logout()
{
    MainWindow *main = MainWindow::getInstance();
    main->show();
    // Any answer other than 1 leaves the settings and the window as they were.
    if (VortanHelper::askQuestion(tr("您确定要注销吗？")) != 1)
        return;
    {
        QSettings settings(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat);
        settings.setValue(QLatin1String(SettingsKeys::Client::AutoLogin), false);
        VortanHelper::commitSettings(settings);
    }
    // The confirmation is skipped and Closed is connected before animationClose starts, so the
    // window's Closed signal leads straight to AppExit.
    main->setSkipExitConfirm(true);
    connect(main, &MainWindow::Closed, this, &SettingMenuController::AppExit);
    main->animationClose();
}

void SettingMenuController::closeMainWindow()
{
    emit MainWindow::getInstance()->Close();
}

void SettingMenuController::AppExit()
{
    // Makes the application's exec() return Startup::RestartExitCode instead of 0.
    QCoreApplication::exit(Startup::RestartExitCode);
}
