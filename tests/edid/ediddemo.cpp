// Shows the EDID page (and, with "read" or "write", one EDID dialog) against
// an in-process matrix-sim, for looking at them:
//   edid-demo [page|read|unread|write|narrow] [en]
// ("unread": the read dialog before its first read; "en": in English)
#include "edidfixture.h"

#include "centerwindow.h"
#include "edidoutlistwidget.h"
#include "fnavgationbar.h"
#include "medidsettingwidget.h"
#include "minputedidconfigdialog.h"
#include "moutputedidconfigdialog.h"
#include "screenwidget.h"
#include "simthread.h"
#include "startup.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("page");
    if (argc > 2 && QLatin1String(argv[2]) == QLatin1String("en")) {
        Q_INIT_RESOURCE(orvix);
        Startup::setEnglish();
        VortanHelper::languageIndex = 2;
    }
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
    TestProgramFolder folder;
    VortanHelper::bIsAdmin = true;
    VortanHelper::lLoginID = 1;
    VortanHelper::Device_Type = 32;
    VortanHelper::strInCardTypeList = QStringLiteral("vacbaaaa");
    VortanHelper::strOutCardTypeList = QStringLiteral("zcabaaaa");
    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath(QStringLiteral("data"));
    options.model = 32;
    options.inCards = VortanHelper::strInCardTypeList;
    options.outCards = VortanHelper::strOutCardTypeList;
    if (!sim.start(options) || !connectLink(sim.port()))
        return 1;
    QFile skin(folder.filePath(QStringLiteral("skin/qss/default.qss")));
    if (skin.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(skin.readAll()));
    VortanHelper::setMessageBoxInterceptor(
        [](const VortanHelper::MessageBoxRequest &) { return 1; });
    CenterWindow *center = CenterWindow::getInstance();
    while (!center->startupDone())
        QTest::qWait(10);
    // "narrow": a window too narrow for the navigation row, the Settings
    // button checked (for looking at the arrows and a bold English title).
    const bool narrow = mode == QLatin1String("narrow");
    center->resize(narrow ? 560 : 1600, 900);
    center->move(0, 0);
    center->show();
    center->getNavgationBar()->clickButton(3);
    if (narrow) {
        center->getNavgationBar()->clickButton(4);
        return app.exec();
    }
    MEDIDSettingWidget *page = MEDIDSettingWidget::existingInstance();
    // A copy and a built-in choice, so both show.
    QMetaObject::invokeMethod(page->screens().at(5), "dropped", Q_ARG(int, 0));
    page->screens().at(6)->mouseClick();
    page->outList()->edidBox()->setCurrentIndex(6);
    page->screens().at(4)->mouseClick();

    if (mode == QLatin1String("read") || mode == QLatin1String("unread")) {
        MOutputEDIDConfigDialog dialog(page);
        dialog.setPort(1, QStringLiteral("4K_HDMI-1"));
        if (mode == QLatin1String("read"))
            QTimer::singleShot(300, &dialog, &MOutputEDIDConfigDialog::readEdidData);
        dialog.exec();
    } else if (mode == QLatin1String("write")) {
        MInputEDIDConfigDialog dialog(page->screens().at(2));
        dialog.setPort(3, QStringLiteral("4K_HDBT-3"));
        dialog.pathEdit()->setText(QStringLiteral("/home/operator/edid/monitor.bin"));
        dialog.exec();
    }
    return app.exec();
}
