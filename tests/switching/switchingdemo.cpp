// Shows the Switch page or the port-switching page against an in-process
// matrix-sim, for looking at them: switching-demo <model> switch|matrix
#include "fnavgationbar.h"
#include "switchingfixture.h"

#include <QApplication>
#include <QFile>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A missing first argument gives model 8; text that is not a number gives 0.
    const int model = argc > 1 ? QString(argv[1]).toInt() : 8;
    const bool matrix = argc > 2 && QString(argv[2]) == QLatin1String("matrix");
    // Every reachability check the console makes reports the matrix reachable.
    VortanHelper::setPingFunction([](const QString &, int) { return true; });
    TestProgramFolder folder;
    VortanHelper::bIsAdmin = true;
    VortanHelper::lLoginID = 1;
    VortanHelper::Device_Type = model;
    VortanHelper::strInCardTypeList = letters(model);
    // One card letter per four ports, "aa" for model 8; the outputs' slot 1 becomes "e", a preview
    // card whose screens the Switch page disables.
    VortanHelper::strOutCardTypeList = "ae" + letters(model).mid(2);
    SimThread sim;
    MatrixOptions options;
    options.dataDir = folder.filePath("data");
    options.model = model;
    options.outCards = VortanHelper::strOutCardTypeList;
    // Exit code 1: the simulator did not start, or the link was not up within 5 s.
    if (!sim.start(options) || !connectLink(sim.port()))
        return 1;
    // Front-panel actions the console did not send: input 3 onto outputs 1, 2 and 6, and output 4
    // closed.
    sim.run([](MatrixSimServer *s) {
        s->device()->frontPanelSwitch(3, {1, 2, 6});
        s->device()->frontPanelClose({4});
    });
    QFile skin(folder.filePath("skin/qss/default.qss"));
    if (skin.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(skin.readAll()));
    CenterWindow *center = startCenter();
    // Exit code 2: start-up did not finish within 30 s.
    if (!center)
        return 2;
    center->resize(1600, 900);
    center->move(0, 0);
    center->show();
    center->getNavgationBar()->clickButton(matrix ? 5 : 0);
    return app.exec();
}
