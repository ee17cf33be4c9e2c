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
    , m_parser(m_model, DeviceReplyParser::Hooks{
                            [this] { refreshScreens(); },
                            [this] { requestIOStatus(); },
                            [] {
                                MCenterMainWindow *page = MCenterMainWindow::existingInstance();
                                return page && page->senceList()->isRecallPending();
                            },
                            [](int input, int output) {
                                if (MCenterMainWindow *page = MCenterMainWindow::existingInstance())
                                    page->previewList()->setPreviewSource(input, output);
                            },
                        })
{
    loadCardConfig();
    initNavigation();
    // The Switch page's screens and preview tiles follow the route map.
    if (MCenterMainWindow *page = MCenterMainWindow::existingInstance())
        page->setRouteModel(&m_model);
    connect(getNavgationBar(), &FNavgationBar::navgationChanged, this,
            &CenterWindow::slotNavgationClicked);
    connect(CCHelper::getInstance(), &CCHelper::clientReceived, this,
            &CenterWindow::clientReceived);
    // The link came back (an automatic reconnection, or a new connection):
    // whatever changed meanwhile went unreported, so the routing is read anew.
    connect(CCHelper::getInstance(), &CCHelper::clientConnected, this,
            &CenterWindow::requestIOStatus);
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
    m_model.updateRoutes(mode, input, output);
    refreshScreens();
}

void CenterWindow::loadCardConfig()
{
    m_model.load(VortanHelper::strInCardTypeList, VortanHelper::strOutCardTypeList);
}

void CenterWindow::saveCardConfig()
{
    m_model.save();
}

void CenterWindow::refreshScreens()
{
    MCenterMainWindow::getInstance()->refreshScreens(-1);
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

void CenterWindow::queryIOStatus()
{
    // One status read at a time. A request that comes while one runs (a
    // recall or "Open." reported inside its wait) may have changed the
    // routing after the query went out: one more read follows, however many
    // requests came.
    if (m_queryingStatus) {
        m_statusRequeued = true;
        return;
    }
    QPointer<CenterWindow> self(this);
    m_queryingStatus = true;
    const QString cmd = VortanHelper::getCMD(PublicClass::eCARD_TYPE_SYSTEM,
                                             QStringLiteral("COMMAND"), QStringLiteral("IOStatus"));
    do {
        m_statusRequeued = false;
        ++m_statusQueries;
        CCHelper::getInstance()->sendData(cmd, false);
        VortanHelper::sleepMs(VortanHelper::Device_Type * 40);
        if (!self)
            return;
    } while (m_statusRequeued);
    m_queryingStatus = false;
}

void CenterWindow::requestIOStatus()
{
    // Runs from the event loop, not from inside the signal: every request
    // that arrives before then (a burst of report lines read in one go)
    // becomes the same single read.
    if (m_queryingStatus) {
        m_statusRequeued = true;
        return;
    }
    if (m_statusScheduled)
        return;
    m_statusScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_statusScheduled = false;
        queryIOStatus();
    });
}

namespace {
// Address from the reply bytes 1 to 4; empty when fewer than 5 bytes came.
QString addressFromReply(const QByteArray &bytes)
{
    if (bytes.size() < 5)
        return QString();
    return QStringLiteral("%1.%2.%3.%4")
        .arg(quint8(bytes.at(1)))
        .arg(quint8(bytes.at(2)))
        .arg(quint8(bytes.at(3)))
        .arg(quint8(bytes.at(4)));
}
} // namespace

void CenterWindow::storeCardValue(int id, const QString &half, const QString &key,
                                  const QJsonValue &value)
{
    QJsonObject card = m_model.cardInfo(id);
    QJsonObject part = card.value(half).toObject();
    part.insert(key, value);
    card.insert(half, part);
    m_model.setCardInfo(id, card);
}

void CenterWindow::queryIpCardAddress()
{
    QPointer<CenterWindow> self(this);
    CCHelper *link = CCHelper::getInstance();
    const QString addrTemplate = VortanHelper::getCMD(
        PublicClass::eCARD_TYPE_SYSTEM, QStringLiteral("COMMAND"), QStringLiteral("IpCardAddr"));

    const QString inLetters = VortanHelper::strInCardTypeList;
    for (int s = 0; s < inLetters.size(); ++s) {
        if (inLetters.at(s) != QLatin1Char('f'))
            continue;
        QString reply;
        link->sendData(QStringLiteral("USER/I/%1:086%2%;").arg(s * 4 + 1).arg(s + 1), reply, true);
        const QString cmd = QString(addrTemplate).arg(1).arg(s + 1);
        for (int k = 0; k <= 2; k += 2) {
            QString text;
            QByteArray bytes;
            const bool sent = link->sendData(cmd, text, bytes, true, false);
            if (!self)
                return;
            if (!sent)
                continue;
            const QString address = addressFromReply(bytes);
            if (address.isEmpty())
                continue; // a short reply keeps the stored address
            for (int id : {s * 4 + k, s * 4 + k + 1})
                storeCardValue(id, QStringLiteral("in-card"), QStringLiteral("ip"), address);
        }
    }

    const QString outLetters = VortanHelper::strOutCardTypeList;
    for (int s = 0; s < outLetters.size(); ++s) {
        if (outLetters.at(s) != QLatin1Char('e'))
            continue;
        QString reply;
        link->sendData(QStringLiteral("USER/O/%1:086%2%;").arg(s * 4 + 1).arg(s + 1), reply, true);
        const QString cmd = QString(addrTemplate).arg(2).arg(s + 1);
        QString text;
        QByteArray bytes;
        const bool sent = link->sendData(cmd, text, bytes, true, false);
        if (!self)
            return;
        if (!sent)
            continue;
        const QString address = addressFromReply(bytes);
        if (!address.isEmpty())
            storeCardValue(s * 4, QStringLiteral("out-card"), QStringLiteral("preview-Ip"), address);
    }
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
    m_parser.handle(recvStr);
}
