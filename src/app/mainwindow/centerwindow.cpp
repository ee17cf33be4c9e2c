#include "centerwindow.h"

#include "avplayercontrol.h"
#include "cchelper.h"
#include "csysconfigwidget.h"
#include "fnavgationbar.h"
#include "helpers.h"
#include "mainwindow.h"
#include "matrixswitchpage.h"
#include "mcentermainwindow.h"
#include "mpreviewlistwidget.h"
#include "msencelistwidget.h"
#include "medidsettingwidget.h"
#include "minputcardsetting.h"
#include "moutputcardsetting.h"
#include "publicclass.h"
#include "usermanagepage.h"
#include "vortanhelper.h"
#include "waitguard.h"

#include <QDebug>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>

CenterWindow *CenterWindow::s_instance = nullptr;

CenterWindow *CenterWindow::getInstance()
{
    static QMutex mutex;
    if (!s_instance) {
        QMutexLocker locker(&mutex);
        if (!s_instance)
            s_instance = new CenterWindow;
    }
    return s_instance;
}

CenterWindow *CenterWindow::existingInstance()
{
    return s_instance;
}

CenterWindow::CenterWindow(QWidget *parent)
    : FCenterWindow(parent)
    , m_session(new MatrixSession(this))
{
    m_session->setRecallPendingHook([] {
        MCenterMainWindow *page = MCenterMainWindow::existingInstance();
        return page && page->senceList()->isRecallPending();
    });
    loadCardConfig();
    initNavigation();
    // The Switch page's screens and preview tiles follow the session.
    if (MCenterMainWindow *page = MCenterMainWindow::existingInstance())
        page->setSession(m_session);
    connect(getNavgationBar(), &FNavgationBar::navgationChanged, this,
            &CenterWindow::slotNavgationClicked);
    m_startupTimerId = startTimer(100, Qt::CoarseTimer);
}

CenterWindow::~CenterWindow()
{
    saveCardConfig();
    if (s_instance == this)
        s_instance = nullptr;
}

int CenterWindow::previewCardCount() const
{
    return CardRouteModel::previewCardCount(VortanHelper::strOutCardTypeList);
}

void CenterWindow::updateRoutes(int mode, int input, int output)
{
    // The views follow the model's routesChanged().
    m_session->model().updateRoutes(mode, input, output);
}

void CenterWindow::initNavigation()
{
    if (VortanHelper::bIsAdmin) {
        addWidget(tr("信号切换"), QStringLiteral("Switch"), MCenterMainWindow::getInstance());
        addWidget(tr("输入设置"), QStringLiteral("InSetting"), MInputCardSetting::getInstance());
        addWidget(tr("输出设置"), QStringLiteral("OutSetting"), MOutputCardSetting::getInstance());
        addWidget(tr("EDID设置"), QStringLiteral("EdidConfig"), MEDIDSettingWidget::getInstance());
        addWidget(tr("系统设置"), QStringLiteral("SysConfig"), CSysConfigWidget::getInstance());
        addWidget(tr("端口切换"), QStringLiteral("MatrixSwitch"), MatrixSwitchPage::getInstance());
        addWidget(tr("端口权限"), QStringLiteral("UserManage"), UserManagePage::getInstance());
    } else {
        addWidget(tr("端口切换"), QStringLiteral("MatrixSwitch"), MatrixSwitchPage::getInstance());
    }
}

void CenterWindow::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_startupTimerId)
        return;
    killTimer(m_startupTimerId);
    m_startupTimerId = 0;
    runStartupSequence();
}

void CenterWindow::initSubSystem()
{
    runStartupSequence();
}

void CenterWindow::runStartupSequence()
{
    // Every wait below processes events: the window may be closed and
    // destroyed meanwhile, and the sequence then ends where it stands.
    QPointer<CenterWindow> self(this);
    {
        WaitGuard guard;
        queryIOStatus();
        if (!self)
            return;
        VortanHelper::sleepMs(1000);
        if (!self)
            return;
        if (VortanHelper::bIsAdmin) {
            queryIpCardAddress();
            if (!self)
                return;
            MCenterMainWindow::getInstance()->initConfig(false);
            MEDIDSettingWidget::getInstance()->initOutputList(false);
            MInputCardSetting::getInstance()->initConfig(false);
            MOutputCardSetting::getInstance()->initConfig(false);
            CSysConfigWidget::getInstance()->initConnections();
            MatrixSwitchPage::getInstance()->initConfig(false);
            UserManagePage::getInstance();
            AvPlayerControl::getInstance()->initPlayers();
        } else {
            MatrixSwitchPage::getInstance()->initConfig(false);
        }
        if (!self)
            return;
        getNavgationBar()->clickButton(0);
    }
    if (self)
        m_startupDone = true;
}

void CenterWindow::slotNavgationClicked(QString ObjectName)
{
    qDebug() << "DBG CenterWindow NavgationClicked ObjectName = " << ObjectName;
    if (MainWindow *main = MainWindow::existingInstance()) {
        main->m_screenMenuFlag = 0;
        main->m_secondFlag = 0;
    }
    if (ObjectName == QLatin1String("InSetting"))
        MInputCardSetting::getInstance()->initConfig(true);
    else if (ObjectName == QLatin1String("OutSetting"))
        MOutputCardSetting::getInstance()->initConfig(true);
    else if (ObjectName == QLatin1String("Switch"))
        MCenterMainWindow::getInstance()->initConfig(true);
    else if (ObjectName == QLatin1String("EdidConfig"))
        MEDIDSettingWidget::getInstance()->initOutputList(true);
    else if (ObjectName == QLatin1String("MatrixSwitch"))
        MatrixSwitchPage::getInstance()->initConfig(true);
    else if (ObjectName == QLatin1String("UserManage"))
        UserManagePage::getInstance()->initConfig(true);

    // Forces a relayout of the main window. It goes back to the size it had:
    // a window the system keeps at its size (full screen) would otherwise
    // lose a pixel on every page change.
    if (MainWindow *main = MainWindow::existingInstance()) {
        const QSize size = main->size();
        main->resize(size + QSize(1, 1));
        main->repaint();
        main->resize(size);
    }
}

void CenterWindow::clientReceived(QString recvStr)
{
    m_session->handleLine(recvStr);
}
