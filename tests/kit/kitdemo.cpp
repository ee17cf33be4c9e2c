// Screenshot helper (not shipped): shows the kit under a real X server and
// grabs the screen at each step.
//   xvfb-run -a -s "-screen 0 1920x1080x24" kit_demo <program folder> <output folder> [en]
// ("en": the kit's English texts in the console's English font)
#include "cwaitmaskwidget.h"
#include "fcenterwindow.h"
#include "fcloudbutton.h"
#include "finputdialog.h"
#include "fipaddredit.h"
#include "fmainwindow.h"
#include "fnavgationbar.h"
#include "fpolygonbutton.h"
#include "ftablewidget.h"
#include "ftitlebar.h"
#include "kitmessagebox.h"
#include "modaldriver.h"
#include "vortanhelper.h"
#include "waitguard.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

namespace {
QString g_out;

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void grab(const QString &name)
{
    waitMs(350);
    QGuiApplication::primaryScreen()->grabWindow(0).save(g_out + "/" + name + ".png");
    std::printf("%s\n", qPrintable(g_out + "/" + name + ".png"));
}

QWidget *switchPage()
{
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);
    auto *left = new QGroupBox(QStringLiteral("连接设置"));
    auto *form = new QFormLayout(left);
    form->addRow(QStringLiteral("设备地址："), new FIpAddrEdit);
    auto *port = new QLineEdit(QStringLiteral("4001"));
    form->addRow(QStringLiteral("端口："), port);
    auto *pad = new fCloudButton;
    pad->setFixedSize(100, 100);
    form->addRow(QStringLiteral("云台控制："), pad);
    layout->addWidget(left, 1);
    auto *tabs = new QWidget;
    auto *tabLayout = new QHBoxLayout(tabs);
    auto *input = new fpolygonButton(QStringLiteral("输\n入"));
    input->setProperty("Type", QStringLiteral("ShrinkBtn"));
    input->setFixedSize(20, 90);
    input->initPolygon(0);
    auto *scene = new fpolygonButton(QStringLiteral("场\n景"));
    scene->setProperty("Type", QStringLiteral("ShrinkBtn"));
    scene->setFixedSize(20, 90);
    scene->initPolygon(1);
    tabLayout->addWidget(input);
    tabLayout->addStretch();
    tabLayout->addWidget(scene);
    layout->addWidget(tabs, 2);
    return page;
}

QWidget *tablePage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *table = new FTableWidget;
    table->setColumnCount(3);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("输入卡"), QStringLiteral("输出卡")});
    table->setRowCount(6);
    const char *cards[] = {"HDMI", "DVI", "SDI", "VGA", "HDBT", "4K HDMI"};
    for (int r = 0; r < 6; ++r) {
        table->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
        table->setItem(r, 1, new QTableWidgetItem(QString::fromLatin1(cards[r])));
        table->setItem(r, 2, new QTableWidgetItem(QString::fromLatin1(cards[5 - r])));
    }
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->selectRow(1);
    layout->addWidget(table);
    return page;
}

QWidget *settingsPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *box = new QGroupBox(QStringLiteral("系统设置"));
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("设备名称："), new QLineEdit(QStringLiteral("主控矩阵")));
    form->addRow(QStringLiteral("IP 地址："), new FIpAddrEdit);
    layout->addWidget(box);
    layout->addStretch();
    return page;
}

void clickOkLater(const QString &shot)
{
    onNextModal([shot](QDialog *dialog) {
        grab(shot);
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("确定") && b->isVisible()) {
                b->click();
                return;
            }
        }
        dialog->done(0);
    });
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: kit_demo <program folder> <output folder>\n");
        return 2;
    }
    QDir::setCurrent(QString::fromLocal8Bit(argv[1]));
    g_out = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    QDir().mkpath(g_out);
    const bool english = argc > 3 && QLatin1String(argv[3]) == QLatin1String("en");
    QTranslator kitEnglish;
    if (english && kitEnglish.load(QStringLiteral(":/fkit_en")))
        QCoreApplication::installTranslator(&kitEnglish);
    QApplication::setFont(english ? QFont(QStringLiteral("Arial"))
                                  : QFont(QStringLiteral("WenQuanYi Zen Hei"), 10));
    QFile qss(QStringLiteral("skin/qss/default.qss"));
    if (qss.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(qss.readAll()));
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    VortanHelper::screenWidth = desktop.width();
    VortanHelper::screenHeight = desktop.height();

    auto *window = new FMainWindow;
    auto *centre = new FCenterWindow;
    window->setCentralWidget(centre);
    window->getTitleBar()->setTitleText(QStringLiteral("Orvix"), "FTitleLabel");
    window->getTitleBar()->setSkinButtonVisible(false);
    centre->addWidget(QStringLiteral("矩阵切换"), QStringLiteral("switch"), switchPage());
    centre->addWidget(QStringLiteral("板卡类型"), QStringLiteral("cards"), tablePage());
    centre->addWidget(QStringLiteral("系统设置"), QStringLiteral("system"), settingsPage());
    centre->setNavgationPosition(0);
    window->getStatusBar()->showMessage(QStringLiteral("连接设备成功"));
    WaitGuard::setMainWindowHooks(
        [window] {
            CWaitMaskWidget *mask = CWaitMaskWidget::getInstance(window);
            mask->resize(window->size());
            mask->move(window->geometry().topLeft());
            mask->showWait();
            QCoreApplication::processEvents();
        },
        [] { CWaitMaskWidget::hideExisting(); });
    g_mainWindowReady = true;
    window->show();
    centre->getNavgationBar()->clickButton(0);
    waitMs(700);
    grab(QStringLiteral("01_main_window"));
    centre->getNavgationBar()->clickButton(1);
    grab(QStringLiteral("02_second_page"));
    centre->getNavgationBar()->clickButton(0);

    clickOkLater(QStringLiteral("03_error_box"));
    VortanHelper::showError(QStringLiteral("连接设备失败，请检查网络设置！"));
    clickOkLater(QStringLiteral("04_info_box"));
    VortanHelper::showInfo(QStringLiteral("场景保存成功"));
    clickOkLater(QStringLiteral("05_question_box"));
    VortanHelper::askQuestion(QStringLiteral("您确定要退出吗？"));
    clickOkLater(QStringLiteral("06_kit_info_box"));
    showMessageBoxInfo(QStringLiteral("升级成功"));
    clickOkLater(QStringLiteral("07_kit_question_box"));
    showMessageBoxQuestion(QStringLiteral("确定恢复出厂设置吗？"));
    clickOkLater(QStringLiteral("08_kit_error_box"));
    showMessageBoxError(QStringLiteral("失败，错误码14"));
    clickOkLater(QStringLiteral("08b_kit_long_error_box"));
    showMessageBoxError(QStringLiteral(
        "视频源地址无效：\nrtsp://admin:admin12345@192.168.100.201:554/cam/realmonitor?channel=1"
        "&subtype=0&unicast=true&proto=Onvif\n设备返回：连接超时，请检查网络设置后重试。"));

    FInputDialog input;
    input.setLabelText(QStringLiteral("请输入分组名称："));
    input.setText(QStringLiteral("大厅摄像机"));
    clickOkLater(QStringLiteral("09_input_box"));
    input.exec();

    {
        WaitGuard guard;
        waitMs(800);
        grab(QStringLiteral("10_busy_mask"));
    }
    window->getTitleBar()->getMaxButton()->click();
    waitMs(300);
    grab(QStringLiteral("11_full_screen"));
    delete window;
    return 0;
}
