/*
 * Makes the main window's central widget, which owns the MatrixSession, fills the navigation bar
 * and runs the start-up sequence from a 100 ms timer started in the constructor. Administrators
 * get the two app pages plus any pages registered through hostPage; other users get only the
 * port-switching page. The start-up sequence queries the routing status and then, for
 * administrators, the IP card addresses and each page's start-up step. Choosing a page in the bar
 * runs its shown hook and nudges the main window's size to force a relayout. Incoming lines go
 * straight to the session's parser.
 */
#include "centerwindow.h"

#include "avplayercontrol.h"
#include "cchelper.h"
#include "fnavgationbar.h"
#include "helpers.h"
#include "mainwindow.h"
#include "matrixswitchpage.h"
#include "mcentermainwindow.h"
#include "mpreviewlistwidget.h"
#include "msencelistwidget.h"
#include "publicclass.h"
#include "vortanhelper.h"
#include "waitguard.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>

CenterWindow *CenterWindow::s_instance = nullptr;
int CenterWindow::s_startupSettleMs = 1000;

int CenterWindow::startupSettleMs()
{
    return s_startupSettleMs;
}

void CenterWindow::setStartupSettleMs(int ms)
{
    s_startupSettleMs = ms;
}

namespace {
// A function-local static is built on first use, so hostPage works whenever it is first called,
// with or without a window.
QList<CenterWindow::HostedPage> &hostedPages()
{
    static QList<CenterWindow::HostedPage> pages;
    return pages;
}
} // namespace

void CenterWindow::hostPage(const HostedPage &page)
{
    QList<HostedPage> &pages = hostedPages();
    // Only hosted pages are matched here, so an object name equal to one of the app's own pages is
    // appended, and both then appear.
    for (HostedPage &known : pages) {
        if (known.objectName == page.objectName) {
            known = page;
            return;
        }
    }
    pages.append(page);
}

QList<CenterWindow::HostedPage> CenterWindow::adminPages()
{
    QList<HostedPage> pages{
        configuredPage<MCenterMainWindow>(0, 0, QT_TRANSLATE_NOOP("CenterWindow", "信号切换"),
                                          QStringLiteral("Switch")),
        configuredPage<MatrixSwitchPage>(5, 5, QT_TRANSLATE_NOOP("CenterWindow", "端口切换"),
                                         QStringLiteral("MatrixSwitch")),
    };
    pages += hostedPages();
    return pages;
}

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
    // The session asks this hook whether a scene recall is pending; before the Switch page exists
    // it reports false.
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
    // The sequence runs from the event loop after construction, not inside the constructor.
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
        QList<HostedPage> pages = adminPages();
        // The sort is stable, so pages with the same position keep the list's order: app pages
        // first, then hosted ones in the order they were registered.
        std::stable_sort(pages.begin(), pages.end(), [](const HostedPage &a, const HostedPage &b) {
            return a.position < b.position;
        });
        for (const HostedPage &page : qAsConst(pages))
            addWidget(QCoreApplication::translate("CenterWindow", page.title), page.objectName,
                      page.page());
    } else {
        addWidget(tr("端口切换"), QStringLiteral("MatrixSwitch"), MatrixSwitchPage::getInstance());
    }
}

void CenterWindow::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_startupTimerId)
        return;
    // Killing the timer here makes it one-shot; a second event for the old id cannot match again.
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
        // The status read's replies are awaited here, under the busy mask,
        // before the pages are filled; a link that is down skips the wait.
        if (queryIOStatus())
            VortanHelper::sleepMs(MatrixSession::statusWaitMs());
        if (!self)
            return;
        // This wait happens even when the link is down and the status wait was skipped.
        VortanHelper::sleepMs(s_startupSettleMs);
        if (!self)
            return;
        if (VortanHelper::bIsAdmin) {
            queryIpCardAddress();
            if (!self)
                return;
            // Start-up order follows startupStep, not bar position; the Switch page (step 0) runs
            // before port switching (step 5).
            QList<HostedPage> pages = adminPages();
            std::stable_sort(pages.begin(), pages.end(),
                             [](const HostedPage &a, const HostedPage &b) {
                                 return a.startupStep < b.startupStep;
                             });
            for (const HostedPage &page : qAsConst(pages)) {
                // A page without a startup hook is skipped.
                if (page.startup)
                    page.startup();
                if (!self)
                    return;
            }
            AvPlayerControl::getInstance()->initPlayers();
        } else {
            MatrixSwitchPage::getInstance()->initConfig(false);
        }
        if (!self)
            return;
        getNavgationBar()->clickButton(0);
    }
    // Set only when the sequence reached its end with the window still alive; any early return
    // leaves it false.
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
    if (!VortanHelper::bIsAdmin && ObjectName == QLatin1String("MatrixSwitch")) {
        MatrixSwitchPage::getInstance()->initConfig(true);
    } else {
        // The first page with this object name and a shown hook wins, so an app page shadows a
        // hosted page of the same name.
        for (const HostedPage &page : adminPages()) {
            if (page.objectName == ObjectName && page.shown) {
                page.shown();
                break;
            }
        }
    }

    // Forces a relayout of the main window. It goes back to the size it had:
    // a window the system keeps at its size (full screen) would otherwise
    // lose a pixel on every page change.
    if (MainWindow *main = MainWindow::existingInstance()) {
        const QSize size = main->size();
        // A 1280x720 window becomes 1281x721 for the repaint and then goes back to 1280x720.
        main->resize(size + QSize(1, 1));
        main->repaint();
        main->resize(size);
    }
}

void CenterWindow::clientReceived(QString recvStr)
{
    m_session->handleLine(recvStr);
}
