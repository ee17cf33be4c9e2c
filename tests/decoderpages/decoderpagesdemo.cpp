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
#include <QDialog>
#include <QFile>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The folder is read before the program folder is set up, so every picture path below is built
    // from the folder the demo was started in.
    const QString out = QDir::currentPath();
    TestProgramFolder folder;
    QFile qss(QStringLiteral("skin/qss/default.qss"));
    // A missing or unreadable stylesheet is not an error; the pictures are then simply taken
    // without the skin.
    if (qss.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(qss.readAll()));
    // Every message box is answered with 1 at once, so no box the panel raises can stop the run
    // while pictures are taken.
    VortanHelper::setMessageBoxInterceptor([](const VortanHelper::MessageBoxRequest &) { return 1; });
    DecoderSimHost host;
    // Hosted as the input card page hosts it, so the page's style applies.
    QWidget page;
    page.setObjectName(QStringLiteral("InputDataSettingWidget"));
    auto *pageLayout = new QVBoxLayout(&page);
    HisliconConfigDialog panel(QStringLiteral("127.0.0.1"), &page);
    pageLayout->addWidget(&panel);
    // Port index 4 together with the simulator's own port, so the connect below reaches the
    // simulated box and not a real one.
    panel.setCardIndex(4);
    panel.portSpin()->setValue(host.port());
    page.resize(1000, 640);
    page.show();
    // The 300 ms wait lets the shown page lay out and paint before the first grab, which pictures
    // the panel before it connects.
    QTest::qWait(300);
    panel.grab().save(out + QStringLiteral("/decoderpages-0.png"));
    // Without a login there is nothing to picture on the other tabs, so the demo ends with exit
    // code 1.
    if (!panel.onClickConnect())
        return 1;
    DecoderConfigWidget *wall = panel.decoderConfigWidget();
    // Mode button 2 is checked and the log searched before the loop, so the wall and log tabs hold
    // content in their pictures.
    wall->viewModeGroup()->button(2)->setChecked(true);
    panel.onFindLog();
    for (int t = 0; t < panel.tabs()->count(); ++t) {
        panel.tabs()->setCurrentIndex(t);
        QTest::qWait(200);
        // Tab t is saved as picture t + 1, because picture 0 is the panel before the connect.
        panel.grab().save(out + QStringLiteral("/decoderpages-%1.png").arg(t + 1));
    }

    // The frameless dialogs the panel opens, each pictured and closed.
    auto grabNextDialog = [&](const QString &name) {
        // The timer is armed before the call that opens the dialog, because it has to fire while
        // that dialog is up. After 400 ms it pictures the active modal widget and rejects it when
        // it is a QDialog, so the next step can run.
        QTimer::singleShot(400, [out, name] {
            if (QWidget *dialog = QApplication::activeModalWidget()) {
                dialog->grab().save(out + QStringLiteral("/decoderpages-%1.png").arg(name));
                if (auto *d = qobject_cast<QDialog *>(dialog))
                    d->reject();
            }
        });
    };
    panel.tabs()->setCurrentIndex(1);
    grabNextDialog(QStringLiteral("addgroup"));
    panel.onAddGroup();
    grabNextDialog(QStringLiteral("addsource"));
    panel.onAddVideoSource();
    QTreeWidget *tree = panel.videoSourceTree();
    grabNextDialog(QStringLiteral("editsource"));
    // Child 0 of group 0 is used unchecked, so the box's default list has to hold at least one
    // group with one camera.
    panel.openEdit(tree->topLevelItem(0)->child(0), 0);
    panel.setCurrentPage(0);
    grabNextDialog(QStringLiteral("changeip"));
    panel.onChangeIp();
    return 0;
}
