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
    Page in;
    in.position = 1;
    in.startupStep = 2;
    in.title = QT_TRANSLATE_NOOP("CenterWindow", "输入设置");
    in.objectName = QStringLiteral("InSetting");
    in.page = [] { return MInputCardSetting::getInstance(); };
    in.startup = [] { MInputCardSetting::getInstance()->initConfig(false); };
    in.shown = [] { MInputCardSetting::getInstance()->initConfig(true); };

    Page out;
    out.position = 2;
    out.startupStep = 3;
    out.title = QT_TRANSLATE_NOOP("CenterWindow", "输出设置");
    out.objectName = QStringLiteral("OutSetting");
    out.page = [] { return MOutputCardSetting::getInstance(); };
    out.startup = [] { MOutputCardSetting::getInstance()->initConfig(false); };
    out.shown = [] { MOutputCardSetting::getInstance()->initConfig(true); };

    Page edid;
    edid.position = 3;
    edid.startupStep = 1;
    edid.title = QT_TRANSLATE_NOOP("CenterWindow", "EDID设置");
    edid.objectName = QStringLiteral("EdidConfig");
    edid.page = [] { return MEDIDSettingWidget::getInstance(); };
    edid.startup = [] { MEDIDSettingWidget::getInstance()->initOutputList(false); };
    edid.shown = [] { MEDIDSettingWidget::getInstance()->initOutputList(true); };

    Page system;
    system.position = 4;
    system.startupStep = 4;
    system.title = QT_TRANSLATE_NOOP("CenterWindow", "系统设置");
    system.objectName = QStringLiteral("SysConfig");
    system.page = [] { return CSysConfigWidget::getInstance(); };
    system.startup = [] { CSysConfigWidget::getInstance()->initConnections(); };

    Page rights;
    rights.position = 6;
    rights.startupStep = 6;
    rights.title = QT_TRANSLATE_NOOP("CenterWindow", "端口权限");
    rights.objectName = QStringLiteral("UserManage");
    rights.page = [] { return UserManagePage::getInstance(); };
    rights.startup = [] { UserManagePage::getInstance(); };
    rights.shown = [] { UserManagePage::getInstance()->initConfig(true); };

    for (const Page &page : {in, out, edid, system, rights})
        CenterWindow::hostPage(page);
}
