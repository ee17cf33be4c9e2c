/*
 * Drives a decoder box reached from one input card port. A connect page takes the address; after
 * connect and login, tabs for network, video sources, decoder, log and maintenance show what was
 * read from the box. The link lives in m_box and reaches every tab through setLink. clearBoxState
 * empties every tab and invalidates m_box whenever the box, port or address changes. Steps that
 * run events take a ticket and stop once m_box no longer holds it, so nothing from an old box
 * lands on a new one. Many slots only forward to the tab that does the work.
 */
#include "hisliconconfigdialog.h"

#include "LoginRequestProto.pb.h"
#include "cardcommands.h"
#include "cchelper.h"
#include "centerwindow.h"
#include "cwaitmaskwidget.h"
#include "decoderconfigwidget.h"
#include "devicetohisilicon.h"
#include "finputdialog.h"
#include "ftitlebar.h"
#include "helpers.h"
#include "kitmessagebox.h"
#include "publicclass.h"
#include "settingskeys.h"
#include "waitguard.h"
#include "zemmsghead.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace com::zem::protobuf;

namespace {
// One chooser shared by every panel. It is empty until setFileChooser sets one; while empty,
// chooseFile uses the standard file dialogs.
HisliconConfigDialog::FileChooser &fileChooser()
{
    static HisliconConfigDialog::FileChooser chooser;
    return chooser;
}
} // namespace

HisliconConfigDialog::HisliconConfigDialog(const QString &deviceIp, QWidget *parent)
    : QWidget(parent), m_deviceIp(deviceIp)
{
    // Registered under both spellings so that a queued connection can carry the group list
    // whichever name a signal uses.
    qRegisterMetaType<VideoSourceGroupManage>("VideoSourceGroupManage");
    qRegisterMetaType<VideoSourceGroupManage>("com::zem::protobuf::VideoSourceGroupManage");
    setObjectName(QStringLiteral("HisliconConfigDialog"));
    setProperty("Attribute", QStringLiteral("DecoderPanel"));

    m_decoderWidget = new DecoderConfigWidget(this);
    // These tabs start without a parent; addTab below reparents them into the tab widget, which
    // then deletes them with itself.
    m_networkTab = new HisliconNetworkTab;
    m_sources = new HisliconVideoSources;
    m_logTab = new HisliconLogTab;
    m_maintenance = new HisliconMaintenanceTab;

    m_stack = new QStackedWidget(this);
    // Stack index 0 is the connect page and index 1 the tabs, the numbers setCurrentPage and
    // currentPage use.
    m_stack->addWidget(buildConnectPage());
    m_tabs = new QTabWidget(m_stack);
    m_tabs->setObjectName(QStringLiteral("DecoderTabs"));
    m_tabs->addTab(m_networkTab, tr("网络设置"));
    m_tabs->addTab(m_sources, tr("视频源管理"));
    m_tabs->addTab(m_decoderWidget, tr("解码器控制"));
    m_tabs->addTab(m_logTab, tr("日志信息"));
    m_tabs->addTab(m_maintenance, tr("升级维护"));
    m_stack->addWidget(m_tabs);

    // The network now saved is the card's address too.
    connect(m_networkTab, &HisliconNetworkTab::addressSaved, this,
            [this](int cardIndex, const QString &ip) {
                storeCardAddress(cardIndex, ip);
                // storeCardAddress has written both ports of the pair. The edit follows only when
                // the saved port is the one the panel is bound to.
                if (cardIndex == m_box.port())
                    m_ipEdit->setText(ip);
            });
    // The wall's own source list follows the management tree's reads.
    connect(m_sources, &HisliconVideoSources::wallSourcesChanged, m_decoderWidget,
            &DecoderConfigWidget::fillSourceTree);
    connect(m_sources, &HisliconVideoSources::groupsRead, this,
            [this](const VideoSourceGroupManage &groups) {
                // The group list goes out together with this panel's address.
                emit refreshIpVideoSourceSignal(groups, m_deviceIp);
            });
    // A factory reset leaves nothing read valid. A restart is told to the rest of the program as a
    // disconnect of this address.
    connect(m_maintenance, &HisliconMaintenanceTab::factoryReset, this,
            &HisliconConfigDialog::clearBoxState);
    connect(m_maintenance, &HisliconMaintenanceTab::boxRestarting, this,
            [this] { emit signalHisliconDisconnect(m_deviceIp); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_stack->setCurrentIndex(0);
}

HisliconConfigDialog::~HisliconConfigDialog() = default;

QWidget *HisliconConfigDialog::buildConnectPage()
{
    auto *page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("DecoderConnectPage"));
    m_stateLabel = new QLabel(tr("未连接"), page);
    m_stateLabel->setObjectName(QStringLiteral("DecoderStateLabel"));
    m_ipEdit = DecoderItems::panelLineEdit(page, "DecoderIpEdit");
    m_ipEdit->setText(m_deviceIp);
    m_portSpin = new QSpinBox(page);
    m_portSpin->setObjectName(QStringLiteral("DecoderPortSpin"));
    m_portSpin->setRange(1, 65535);
    // The port stays at DefaultBoxPort; the field only shows it.
    m_portSpin->setValue(DefaultBoxPort);
    m_portSpin->setEnabled(false);
    m_connectButton = DecoderItems::panelButton(tr("连接"), page, "DecoderConnectButton");
    QPushButton *updateIp = DecoderItems::panelButton(tr("更新"), page, "DecoderUpdateIpButton");
    QPushButton *changeIp = DecoderItems::panelButton(tr("修改"), page, "DecoderChangeIpButton");

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(14);
    grid->addWidget(new QLabel(tr("连接状态:"), page), 0, 0, Qt::AlignRight);
    grid->addWidget(m_stateLabel, 0, 1);
    grid->addWidget(new QLabel(tr("IP地址:"), page), 1, 0, Qt::AlignRight);
    grid->addWidget(m_ipEdit, 1, 1);
    grid->addWidget(new QLabel(tr("端口:"), page), 2, 0, Qt::AlignRight);
    grid->addWidget(m_portSpin, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_connectButton);
    buttons->addWidget(updateIp);
    buttons->addWidget(changeIp);
    grid->addLayout(buttons, 3, 0, 1, 2);

    DecoderItems::placeCentred(page, grid, 40);

    connect(m_connectButton, &QPushButton::clicked, this, &HisliconConfigDialog::onClickConnect);
    // Another port is another box: what the tabs show belongs to the old one.
    connect(m_portSpin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &HisliconConfigDialog::clearBoxState);
    connect(updateIp, &QPushButton::clicked, this, &HisliconConfigDialog::onClickUpdateIp);
    connect(changeIp, &QPushButton::clicked, this, &HisliconConfigDialog::onChangeIp);
    return page;
}

void HisliconConfigDialog::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

QString HisliconConfigDialog::chooseFile(QWidget *parent, bool save, const QString &title,
                                         const QString &filter)
{
    // A chooser, once set, replaces both dialogs and gets the same arguments.
    if (fileChooser())
        return fileChooser()(parent, save, title, filter);
    return save ? QFileDialog::getSaveFileName(parent, title, QString(), filter)
                : QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

void HisliconConfigDialog::setLink(DeviceToHisilicon *link)
{
    // Every tab gets the same link, nullptr included, so no tab keeps an old one. The decoder tab
    // gets its link only in onClickConnect and onClickConfig.
    m_box.setLink(link);
    m_networkTab->setDevice(link);
    m_sources->setDevice(link);
    m_logTab->setDevice(link);
    m_maintenance->setDevice(link);
}

void HisliconConfigDialog::setCurrentPage(int page)
{
    m_stack->setCurrentIndex(page);
}

int HisliconConfigDialog::currentPage() const
{
    return m_stack->currentIndex();
}

void HisliconConfigDialog::setCardIndex(int index)
{
    // The port index is not range-checked here. It goes to m_box and to the network and decoder
    // tabs.
    m_box.setPort(index);
    m_networkTab->setCardIndex(index);
    m_decoderWidget->setCardIndex(index);
}

void HisliconConfigDialog::setDeviceIp(const QString &ip)
{
    // A different address means a different box, so the tabs are emptied before the link is looked
    // up.
    if (ip != m_deviceIp)
        clearBoxState();
    m_deviceIp = ip;
    m_ipEdit->setText(ip);
    // Looks for a link already connected to this address. The loop does not stop at a match, so
    // the last match found wins.
    for (DeviceToHisilicon *link : connectedDeviceList()) {
        if (link->deviceAddress() == ip) {
            m_stateLabel->setText(tr("已连接"));
            setLink(link);
        }
    }
    // A link already held whose address is ip stays bound, even when it is not in the connected
    // list. Otherwise the panel shows not connected and every tab drops its link.
    if (!m_box.link() || m_box.link()->deviceAddress() != ip) {
        m_stateLabel->setText(tr("未连接"));
        m_connectButton->setEnabled(true);
        setLink(nullptr);
    }
}

bool HisliconConfigDialog::LoginDevice()
{
    // The account is a setting; it is never written to the log.
    const QSettings settings(QString::fromLatin1(SettingsKeys::Main::File), QSettings::IniFormat);
    const QString user = settings
                             .value(QLatin1String(SettingsKeys::Main::DecoderUser),
                                    QLatin1String(SettingsKeys::Main::DecoderUserDefault))
                             .toString();
    const QString password = settings
                                 .value(QLatin1String(SettingsKeys::Main::DecoderPassword),
                                        QLatin1String(SettingsKeys::Main::DecoderPasswordDefault))
                                 .toString();
    LoginRequest login;
    login.set_username(DecoderItems::toUtf8(user));
    login.set_password(DecoderItems::toUtf8(password));
    // With no link, sendRequest gives 14, so login fails instead of failing on a null link. Only
    // ResultOk counts as logged in.
    const int code = DecoderItems::sendRequest(m_box.link(), ZemMsg::OpLogin, 0,
                                               DecoderItems::toBytes(login));
    qCInfo(lcDecoderPages).noquote() << QStringLiteral("登录返回结果:") << code;
    return code == ZemMsg::ResultOk;
}

bool HisliconConfigDialog::onClickConnect()
{
    // The guard lasts the whole method: connect, login, reads and the failure messages.
    WaitGuard wait;
    if (!m_box.link()) {
        // The first connect creates the link as the panel's child and listens for its disconnect.
        // Later connects reuse that link.
        setLink(new DeviceToHisilicon(this));
        connect(m_box.link(), &DeviceToHisilicon::disconnectSignal, this,
                &HisliconConfigDialog::onHisliconTcpDisconnect);
    }
    const QString ip = m_ipEdit->text().trimmed();
    // A malformed address is refused before clearBoxState, so the tabs keep what they showed.
    if (!VortanHelper::isIpAddress(ip)) {
        DecoderItems::showFailureBox(tr("IP格式错误!"));
        return false;
    }
    // Whatever box answers now, nothing read from an earlier one stays.
    clearBoxState();
    // The ticket records the binding as it is now; holds(ticket) later tells whether the panel is
    // still bound the same way.
    const DecoderBoxBinding::Ticket ticket = m_box.ticket();
    const bool connected = m_box.link()->connectToHost(ip, quint16(m_portSpin->value()));
    // The connect runs events: the page may have moved to another box or
    // port meanwhile, and this one's connection is nobody's then.
    if (!m_box.holds(ticket)) {
        // The stale connection is closed only when it did connect and is not in the
        // connected-device list.
        if (connected && ticket.link && !connectedDeviceList().contains(ticket.link.data()))
            ticket.link->closeConnect();
        return false;
    }
    if (!connected) {
        DecoderItems::showFailureBox(tr("连接失败!"));
        return false;
    }
    const bool loggedIn = LoginDevice();
    if (!m_box.holds(ticket)) {
        // The binding changed during login: the connection belongs to no box, so it is closed
        // whatever login answered.
        ticket.link->closeConnect();
        return false;
    }
    if (!loggedIn) {
        DecoderItems::showFailureBox(tr("登录失败!"));
        return false;
    }
    m_stateLabel->setText(tr("已连接"));
    // Listing the link lets setDeviceIp find it later by its address.
    appendConnectedDevice(m_box.link());
    m_deviceIp = ip;
    emit HisliconIsConnect(m_deviceIp);
    m_decoderWidget->setDevice(m_box.link());
    setCurrentPage(1);
    {
        // Read failures are not shown during the reads. Each tab tells its own failure afterwards,
        // once the inner guard has ended.
        WaitGuard inner;
        readBoxState();
    }
    m_networkTab->tellReadFailure();
    m_sources->tellReadFailure();
    m_decoderWidget->tellReadFailure();
    return true;
}

bool HisliconConfigDialog::onClickConfig()
{
    // Opens the tabs over whatever link is already bound, usually one setDeviceIp found, and reads
    // the box again.
    m_decoderWidget->setDevice(m_box.link());
    setCurrentPage(1);
    // The reads finish inside the guard's scope, so each tab tells its failure only after the
    // guard is gone.
    bool read;
    {
        WaitGuard wait;
        read = readBoxState();
    }
    m_networkTab->tellReadFailure();
    m_sources->tellReadFailure();
    m_decoderWidget->tellReadFailure();
    return read;
}

bool HisliconConfigDialog::readBoxState()
{
    // Each step goes on only while the panel still shows the box and port
    // the sequence began for.
    const DecoderBoxBinding::Ticket ticket = m_box.ticket();
    // Order: network, version, sources, then wall. A failed network or version read stops the
    // rest, and so does a binding change between steps. A failed sources read still returns true;
    // it only skips the wall.
    if (!m_networkTab->readNetworkConfig() || !m_box.holds(ticket))
        return false;
    if (!m_maintenance->readVersion() || !m_box.holds(ticket))
        return false;
    const bool sourcesRead = m_sources->readSources();
    if (!m_box.holds(ticket))
        return false;
    // The wall would ask for the same list and be told the same failure:
    // once is enough.
    if (sourcesRead)
        m_decoderWidget->readWall();
    return true;
}

void HisliconConfigDialog::clearBoxState()
{
    // Invalidating first makes every sequence that began earlier stop at its next holds check.
    m_box.invalidate();
    m_networkTab->clear();
    m_maintenance->clearVersion();
    m_sources->clear();
    m_decoderWidget->clearBoxData();
    m_logTab->clear();
}

bool HisliconConfigDialog::readNetworkConfig()
{
    return m_networkTab->readNetworkConfig();
}

bool HisliconConfigDialog::readVersion()
{
    return m_maintenance->readVersion();
}

// The tabs' slots, reached through the panel as well.
void HisliconConfigDialog::onNetWorkUpdate()
{
    m_networkTab->onNetWorkUpdate();
}

void HisliconConfigDialog::onNetWorkSave()
{
    m_networkTab->onNetWorkSave();
}

void HisliconConfigDialog::onAddGroup()
{
    m_sources->onAddGroup();
}

void HisliconConfigDialog::onAddVideoSource()
{
    m_sources->onAddVideoSource();
}

void HisliconConfigDialog::onDelVideoSource()
{
    m_sources->onDelVideoSource();
}

void HisliconConfigDialog::onPushVideoSourceConfig()
{
    m_sources->onPushVideoSourceConfig();
}

void HisliconConfigDialog::onPopVideoSourceConfig()
{
    m_sources->onPopVideoSourceConfig();
}

void HisliconConfigDialog::onVideoManageUpdate()
{
    m_sources->onVideoManageUpdate();
}

void HisliconConfigDialog::onVideoManageSave()
{
    m_sources->onVideoManageSave();
}

void HisliconConfigDialog::openEdit(QTreeWidgetItem *item, int column)
{
    m_sources->openEdit(item, column);
}

void HisliconConfigDialog::onSelectUpdateFile()
{
    m_maintenance->onSelectUpdateFile();
}

void HisliconConfigDialog::onUpdate()
{
    m_maintenance->onUpdate();
}

void HisliconConfigDialog::onResDevice()
{
    m_maintenance->onResDevice();
}

void HisliconConfigDialog::onFactoryDevice()
{
    m_maintenance->onFactoryDevice();
}

void HisliconConfigDialog::onFindLog()
{
    m_logTab->onFindLog();
}

void HisliconConfigDialog::onSwicthUpPage()
{
    m_logTab->onSwicthUpPage();
}

void HisliconConfigDialog::onSwicthDownPage()
{
    m_logTab->onSwicthDownPage();
}

void HisliconConfigDialog::onHisliconTcpDisconnect(QString ip)
{
    if (ip != m_deviceIp)
        return;
    m_connectButton->setEnabled(true);
    m_stateLabel->setText(tr("未连接"));
    setCurrentPage(0);
}

void HisliconConfigDialog::storeCardAddress(const QString &ip)
{
    storeCardAddress(m_box.port(), ip);
}

void HisliconConfigDialog::storeCardAddress(int portIndex, const QString &ip)
{
    // The two ports of a pair (0 and 1, or 2 and 3 of a card) share one box.
    CenterWindow *center = CenterWindow::getInstance();
    // Clearing and setting bit 0 gives both ports of the pair: port 3 gives 2 and 3, port 0 gives
    // 0 and 1.
    for (int id : {portIndex & ~1, portIndex | 1})
        center->setCardValue(id, QStringLiteral("in-card"), QStringLiteral("ip"), ip);
}

void HisliconConfigDialog::onClickUpdateIp()
{
    WaitGuard wait;
    const QString command =
        VortanHelper::getCMD(PublicClass::eCARD_TYPE_SYSTEM, QStringLiteral("COMMAND"),
                             QStringLiteral("IpCardAddr"));
    // With no command configured the button does nothing.
    if (command.isEmpty())
        return;
    // As at start-up: select the card's pairs, then read them in order (the
    // first read answers for ports 0 and 1, the second for ports 2 and 3).
    const int slot = m_box.port() / 4;
    CCHelper *link = CCHelper::getInstance();
    QString selected;
    if (!link->sendData(CardCommands::selectSlot(CardCommands::Side::Input, slot), selected,
                        true))
        return;
    const int pair = (m_box.port() % 4) / 2;
    for (int k = 0; k <= pair; ++k) {
        QString text;
        QByteArray bytes;
        // A failed send ends the update, but addresses stored by earlier passes stay.
        if (!link->sendData(command.arg(1).arg(slot + 1), text, bytes, true, false))
            return;
        // A reply too short to hold an address changes nothing.
        const QString address = CardCommands::addressFromReply(bytes);
        if (address.isEmpty())
            continue;
        storeCardAddress(slot * 4 + 2 * k, address);
        // Only the panel's own pair changes the shown address.
        if (k == pair)
            m_ipEdit->setText(address);
    }
}

void HisliconConfigDialog::onChangeIp()
{
    QString address = m_ipEdit->text();
    // The dialog reopens with the last text typed until a valid address is given or it is
    // cancelled.
    for (;;) {
        FInputDialog input(this);
        input.getTitleBar()->setTitleText(tr("IP 修改"));
        input.setWindowTitle(tr("IP 修改"));
        input.setText(address);
        if (input.exec() != QDialog::Accepted)
            return;
        address = input.getText();
        if (VortanHelper::isIpAddress(address))
            break;
        VortanHelper::showError(tr("IP地址无效"));
    }

    // Only the command runs under the mask: every box comes after it.
    bool sent;
    bool linkUp;
    {
        WaitGuard wait;
        // The card takes its address as four raw octets, each one character.
        QString command = CardCommands::portPrefix(CardCommands::Side::Input, m_box.port());
        for (const QString &part : address.split(QLatin1Char('.')))
            command.append(QChar(part.toInt()));
        command.append(QStringLiteral("%;"));
        CCHelper *link = CCHelper::getInstance();
        // On success the address is stored for both ports of the pair and the box link is closed,
        // so the box is reached again only through a reconnect.
        sent = link->sendData(command, false, true);
        // The link state is taken under the guard; it picks the message shown after the guard
        // ends.
        linkUp = link->isConnected();
        if (sent) {
            m_ipEdit->setText(address);
            storeCardAddress(address);
            m_connectButton->setEnabled(true);
            m_stateLabel->setText(tr("未连接"));
            if (m_box.link())
                m_box.link()->closeConnect();
        }
    }
    // A mask still up belongs to a wait around this one (the card page's);
    // the box is not shown under it.
    CWaitMaskWidget::hideExisting();
    if (sent) {
        VortanHelper::showInfo(tr("修改IP成功,请重新连接!"));
    } else if (linkUp) {
        // Nothing reached the card: its address and the box link stay. A
        // link that is down has said so already.
        VortanHelper::showError(tr("修改IP失败!"));
    }
}
