/*
 * Fills a table of the five settings pages and passes each entry, in turn, to
 * CenterWindow::hostPage.
 */
#include "settingspages.h"

#include "centerwindow.h"
#include "csysconfigwidget.h"
#include "medidsettingwidget.h"
#include "minputcardsetting.h"
#include "moutputcardsetting.h"
#include "usermanagepage.h"

#include <QtGlobal>

void installSettingsPages()
{
    using Page = CenterWindow::HostedPage;
    // Titles are only marked for translation in the CenterWindow context, not translated here.
    // Hand-written entries give two numbers, a title, an object name, a function returning the
    // page's singleton and two callbacks; the system page leaves its second callback null, and the
    // port-rights page's first callback only creates its instance.
    const Page pages[] = {
        CenterWindow::configuredPage<MInputCardSetting>(
            1, 2, QT_TRANSLATE_NOOP("CenterWindow", "输入设置"), QStringLiteral("InSetting")),
        CenterWindow::configuredPage<MOutputCardSetting>(
            2, 3, QT_TRANSLATE_NOOP("CenterWindow", "输出设置"), QStringLiteral("OutSetting")),
        {3, 1, QT_TRANSLATE_NOOP("CenterWindow", "EDID设置"), QStringLiteral("EdidConfig"),
         [] { return MEDIDSettingWidget::getInstance(); },
         [] { MEDIDSettingWidget::getInstance()->initOutputList(false); },
         [] { MEDIDSettingWidget::getInstance()->initOutputList(true); }},
        {4, 4, QT_TRANSLATE_NOOP("CenterWindow", "系统设置"), QStringLiteral("SysConfig"),
         [] { return CSysConfigWidget::getInstance(); },
         [] { CSysConfigWidget::getInstance()->initConnections(); }, nullptr},
        {6, 6, QT_TRANSLATE_NOOP("CenterWindow", "端口权限"), QStringLiteral("UserManage"),
         [] { return UserManagePage::getInstance(); }, [] { UserManagePage::getInstance(); },
         [] { UserManagePage::getInstance()->initConfig(true); }},
    };
    // Entries are hosted one at a time, in the order listed.
    for (const Page &page : pages)
        CenterWindow::hostPage(page);
}
