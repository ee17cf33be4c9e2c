// Shows the decoder-box panel logged in to the simulator and saves a picture
// of every tab (decoderpages-<n>.png in the working folder).
#include "decoderconfigwidget.h"
#include "decodersimhost.h"
#include "hisliconconfigdialog.h"
#include "kitmessagebox.h"
#include "testprogramfolder.h"

#include <QApplication>
#include <QButtonGroup>
#include <QAbstractButton>
#include <QFile>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = QDir::currentPath();
    TestProgramFolder folder;
    QFile qss(QStringLiteral("skin/qss/default.qss"));
    if (qss.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(qss.readAll()));
    VortanHelper::setMessageBoxInterceptor([](const VortanHelper::MessageBoxRequest &) { return 1; });
    DecoderSimHost host;
    HisliconConfigDialog panel(QStringLiteral("127.0.0.1"));
    panel.setCardIndex(4);
    panel.portSpin()->setValue(host.port());
    panel.resize(1000, 640);
    panel.show();
    QTest::qWait(300);
    panel.grab().save(out + QStringLiteral("/decoderpages-0.png"));
    if (!panel.onClickConnect())
        return 1;
    DecoderConfigWidget *wall = panel.decoderConfigWidget();
    wall->viewModeGroup()->button(2)->setChecked(true);
    panel.onFindLog();
    for (int t = 0; t < panel.tabs()->count(); ++t) {
        panel.tabs()->setCurrentIndex(t);
        QTest::qWait(200);
        panel.grab().save(out + QStringLiteral("/decoderpages-%1.png").arg(t + 1));
    }
    return 0;
}
