// Shows the system settings page and the user management page filled from
// matrix-sim, for screenshots:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/tools/sysusers-demo [sys|users] [seconds]
#include "cchelper.h"
#include "csysconfigwidget.h"
#include "cusermanage.h"
#include "helpers.h"
#include "simthread.h"
#include "testprogramfolder.h"
#include "usermanageleftwidget.h"
#include "usermanagepage.h"
#include "vortanhelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The first argument picks the page: "users" shows user management and anything else the
    // settings page. The second is the seconds before quitting, 8 by default; text that is not a
    // number gives 0, which quits as soon as the event loop runs.
    const QString which = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("sys");
    const int seconds = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 8;

    // The folder lives until main returns, after the page is deleted, because the style sheet and
    // the simulator's data come from it. An unreadable style sheet just leaves the default look.
    TestProgramFolder folder;
    {
        QFile skin(folder.filePath("skin/qss/default.qss"));
        if (skin.open(QIODevice::ReadOnly))
            app.setStyleSheet(QString::fromUtf8(skin.readAll()));
    }
    // The login globals are set as for an administrator, and the ping function is replaced with
    // one that always reports success.
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
    VortanHelper::strUserName = QStringLiteral("Admin");
    VortanHelper::lLoginID = 1;
    VortanHelper::bIsAdmin = true;
    VortanHelper::Device_Type = 16;

    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    options.model = 16;
    // The simulator must start before the device port global is set, since its port is known only
    // after start.
    sim.start(options);
    VortanHelper::strDevAddr = QStringLiteral("127.0.0.1");
    VortanHelper::nDevTcpPort = sim.port();

    QWidget *page = nullptr;
    if (which == QLatin1String("users")) {
        CUserManage *store = CUserManage::getInstance();
        // Four users, Ids 100 to 103, get 8, 12, 16 and 20 input entries. Every third entry,
        // starting at 1, is false, and outputs 4 to 39 are allowed.
        for (int i = 0; i < 4; ++i) {
            User_Info user;
            user.Id = 100 + i;
            user.Group = 1;
            user.setUserName(QStringLiteral("operator%1").arg(i + 1));
            user.setPassword(QStringLiteral("secret"));
            for (int p = 0; p < 8 + 4 * i; ++p)
                user.InputRights.insert(p, p % 3 != 1);
            for (int p = 4; p < 40; ++p)
                user.OutputRights.insert(p, true);
            store->add(user);
        }
        UserManagePage *users = UserManagePage::getInstance();
        users->leftWidget()->refreshUserTable();
        auto *table = users->findChild<QTableWidget *>(QStringLiteral("tableWidgetUser"));
        table->selectRow(1);
        // The cell-click slot is invoked by name after selecting the second row, so the right-hand
        // side shows that user as a click would.
        QMetaObject::invokeMethod(users->leftWidget(), "on_tableWidgetUser_cellClicked",
                                  Q_ARG(int, 1), Q_ARG(int, 0));
        page = users;
    } else {
        CCHelper *link = CCHelper::getInstance();
        CSysConfigWidget *sys = CSysConfigWidget::getInstance();
        sys->initConnections();
        link->connectToDevice(0, VortanHelper::strDevAddr, sim.port(), QString());
        page = sys;
        // After 800 ms, the demo types and sends two raw commands through the code field, so the
        // log shows their replies. The delay leaves time for the connection started above.
        QTimer::singleShot(800, [sys]() {
            sys->findChild<QLineEdit *>(QStringLiteral("lineEditCode"))
                ->setText(QStringLiteral("/^FrontVer."));
            sys->on_pushButtonSendCode_clicked();
            sys->findChild<QLineEdit *>(QStringLiteral("lineEditCode"))
                ->setText(QStringLiteral("/*InCard."));
            sys->on_pushButtonSendCode_clicked();
        });
    }
    page->resize(1366, 768);
    page->show();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    const int rc = app.exec();
    // The page is deleted before the link is disconnected.
    delete page;
    CCHelper::getInstance()->disConnectToDevice();
    return rc;
}
