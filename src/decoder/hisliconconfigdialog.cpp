#include "hisliconconfigdialog.h"

#include "LoginRequestProto.pb.h"
#include "NetworkConfigProto.pb.h"
#include "cchelper.h"
#include "centerwindow.h"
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

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace com::zem::protobuf;

namespace {
QPushButton *button(const QString &text, QWidget *parent, const char *objectName)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(objectName));
    b->setProperty("Type", QStringLiteral("DecoderButton"));
    return b;
}

QSpinBox *disabledPortSpin(QWidget *parent, const char *objectName)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(objectName));
    spin->setRange(1, 65535);
    spin->setEnabled(false);
    return spin;
}

QLineEdit *lineEdit(QWidget *parent, const char *objectName)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(objectName));
    return edit;
}
} // namespace

HisliconConfigDialog::HisliconConfigDialog(const QString &deviceIp, QWidget *parent)
    : QWidget(parent), m_deviceIp(deviceIp)
{
    qRegisterMetaType<VideoSourceGroupManage>("VideoSourceGroupManage");
    qRegisterMetaType<VideoSourceGroupManage>("com::zem::protobuf::VideoSourceGroupManage");
    setObjectName(QStringLiteral("HisliconConfigDialog"));
    setProperty("Attribute", QStringLiteral("DecoderPanel"));

    m_decoderWidget = new DecoderConfigWidget(this);

    m_stack = new QStackedWidget(this);
    m_stack->addWidget(buildConnectPage());
    m_tabs = new QTabWidget(m_stack);
    m_tabs->setObjectName(QStringLiteral("DecoderTabs"));
    m_tabs->addTab(buildNetworkTab(), tr("网络设置"));
    m_tabs->addTab(buildSourcesTab(), tr("视频源管理"));
    m_tabs->addTab(m_decoderWidget, tr("解码器控制"));
    m_tabs->addTab(buildLogTab(), tr("日志信息"));
    m_tabs->addTab(buildMaintenanceTab(), tr("升级维护"));
    m_stack->addWidget(m_tabs);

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
    m_ipEdit = lineEdit(page, "DecoderIpEdit");
    m_ipEdit->setText(m_deviceIp);
    m_portSpin = new QSpinBox(page);
    m_portSpin->setObjectName(QStringLiteral("DecoderPortSpin"));
    m_portSpin->setRange(1, 65535);
    m_portSpin->setValue(DefaultBoxPort);
    m_portSpin->setEnabled(false);
    m_connectButton = button(tr("连接"), page, "DecoderConnectButton");
    QPushButton *updateIp = button(tr("更新"), page, "DecoderUpdateIpButton");
    QPushButton *changeIp = button(tr("修改"), page, "DecoderChangeIpButton");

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

    auto *outer = new QVBoxLayout(page);
    outer->addSpacing(40);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addLayout(grid);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();

    connect(m_connectButton, &QPushButton::clicked, this, &HisliconConfigDialog::onClickConnect);
    // Another port is another box: what the tabs show belongs to the old one.
    connect(m_portSpin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &HisliconConfigDialog::clearBoxState);
    connect(updateIp, &QPushButton::clicked, this, &HisliconConfigDialog::onClickUpdateIp);
    connect(changeIp, &QPushButton::clicked, this, &HisliconConfigDialog::onChangeIp);
    return page;
}

QWidget *HisliconConfigDialog::buildNetworkTab()
{
    auto *tab = new QWidget;
    m_netIp = lineEdit(tab, "NetIpEdit");
    m_netMask = lineEdit(tab, "NetMaskEdit");
    m_netGateway = lineEdit(tab, "NetGatewayEdit");
    m_netDns1 = lineEdit(tab, "NetDns1Edit");
    m_netDns2 = lineEdit(tab, "NetDns2Edit");
    m_netMac = lineEdit(tab, "NetMacEdit");
    m_netMac->setEnabled(false);
    m_netTcpPort = disabledPortSpin(tab, "NetTcpPortSpin");
    m_netHttpPort = disabledPortSpin(tab, "NetHttpPortSpin");
    QPushButton *update = button(tr("更新配置"), tab, "NetUpdateButton");
    QPushButton *save = button(tr("保存配置"), tab, "NetSaveButton");

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    const QList<QPair<QString, QWidget *>> rows = {
        {tr("IP地址:"), m_netIp},        {tr("子网掩码:"), m_netMask},
        {tr("默认网关:"), m_netGateway}, {tr("DNS1:"), m_netDns1},
        {tr("DNS2:"), m_netDns2},        {tr("MAC:"), m_netMac},
        {tr("TCP端口:"), m_netTcpPort},  {tr("HTTP端口:"), m_netHttpPort}};
    for (int r = 0; r < rows.size(); ++r) {
        grid->addWidget(new QLabel(rows.at(r).first, tab), r, 0, Qt::AlignRight);
        grid->addWidget(rows.at(r).second, r, 1);
        rows.at(r).second->setMinimumWidth(220);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(update);
    buttons->addWidget(save);
    grid->addLayout(buttons, rows.size(), 0, 1, 2);

    auto *outer = new QVBoxLayout(tab);
    outer->addSpacing(20);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addLayout(grid);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();

    connect(update, &QPushButton::clicked, this, &HisliconConfigDialog::onNetWorkUpdate);
    connect(save, &QPushButton::clicked, this, &HisliconConfigDialog::onNetWorkSave);
    return tab;
}

QWidget *HisliconConfigDialog::buildMaintenanceTab()
{
    auto *tab = new QWidget;

    auto *restartGroup = new QGroupBox(tr("重启设备"), tab);
    auto *restartRow = new QHBoxLayout(restartGroup);
    restartRow->addWidget(new QLabel(tr("重新启动设备"), restartGroup));
    restartRow->addStretch();
    QPushButton *restart = button(tr("重启"), restartGroup, "RestartButton");
    restartRow->addWidget(restart);

    auto *factoryGroup = new QGroupBox(tr("恢复出厂设置"), tab);
    auto *factoryRow = new QHBoxLayout(factoryGroup);
    factoryRow->addWidget(new QLabel(tr("设备恢复默认参数"), factoryGroup));
    factoryRow->addStretch();
    QPushButton *factory = button(tr("恢复默认"), factoryGroup, "FactoryButton");
    factoryRow->addWidget(factory);

    auto *upgradeGroup = new QGroupBox(tr("设备升级"), tab);
    auto *upgradeLayout = new QVBoxLayout(upgradeGroup);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(tr("升级文件"), upgradeGroup));
    m_upgradeFile = lineEdit(upgradeGroup, "UpgradeFileEdit");
    fileRow->addWidget(m_upgradeFile, 1);
    QPushButton *browse = button(tr("浏览"), upgradeGroup, "UpgradeBrowseButton");
    QPushButton *upgrade = button(tr("升级"), upgradeGroup, "UpgradeButton");
    fileRow->addWidget(browse);
    fileRow->addWidget(upgrade);
    upgradeLayout->addLayout(fileRow);
    m_progress = new QProgressBar(upgradeGroup);
    m_progress->setObjectName(QStringLiteral("UpgradeProgress"));
    m_progress->hide();
    upgradeLayout->addWidget(m_progress);

    auto *versionGroup = new QGroupBox(tr("版本信息"), tab);
    auto *versionGrid = new QGridLayout(versionGroup);
    m_versionLabel = new QLabel(versionGroup);
    m_versionLabel->setObjectName(QStringLiteral("VersionLabel"));
    m_updateTimeLabel = new QLabel(versionGroup);
    m_updateTimeLabel->setObjectName(QStringLiteral("UpdateTimeLabel"));
    versionGrid->addWidget(new QLabel(tr("版本号:"), versionGroup), 0, 0);
    versionGrid->addWidget(m_versionLabel, 0, 1);
    versionGrid->addWidget(new QLabel(tr("更新时间:"), versionGroup), 1, 0);
    versionGrid->addWidget(m_updateTimeLabel, 1, 1);
    versionGrid->setColumnStretch(1, 1);

    auto *outer = new QVBoxLayout(tab);
    outer->addWidget(restartGroup);
    outer->addWidget(factoryGroup);
    outer->addWidget(upgradeGroup);
    outer->addWidget(versionGroup);
    outer->addStretch();

    connect(restart, &QPushButton::clicked, this, &HisliconConfigDialog::onResDevice);
    connect(factory, &QPushButton::clicked, this, &HisliconConfigDialog::onFactoryDevice);
    connect(browse, &QPushButton::clicked, this, &HisliconConfigDialog::onSelectUpdateFile);
    connect(upgrade, &QPushButton::clicked, this, &HisliconConfigDialog::onUpdate);
    return tab;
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
    m_cardIndex = index;
    m_decoderWidget->setCardIndex(index);
}

void HisliconConfigDialog::setDeviceIp(const QString &ip)
{
    if (ip != m_deviceIp)
        clearBoxState();
    m_deviceIp = ip;
    m_ipEdit->setText(ip);
    for (DeviceToHisilicon *link : connectedDeviceList()) {
        if (link->deviceAddress() == ip) {
            m_stateLabel->setText(tr("已连接"));
            m_link = link;
        }
    }
    if (!m_link || m_link->deviceAddress() != ip) {
        m_stateLabel->setText(tr("未连接"));
        m_connectButton->setEnabled(true);
        m_link = nullptr;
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
    const int code = DecoderItems::sendRequest(m_link, ZemMsg::OpLogin, 0,
                                               DecoderItems::toBytes(login));
    qCInfo(lcDecoderPages).noquote() << QStringLiteral("登录返回结果:") << code;
    return code == ZemMsg::ResultOk;
}

bool HisliconConfigDialog::onClickConnect()
{
    WaitGuard wait;
    if (!m_link) {
        m_link = new DeviceToHisilicon(this);
        connect(m_link, &DeviceToHisilicon::disconnectSignal, this,
                &HisliconConfigDialog::onHisliconTcpDisconnect);
    }
    const QString ip = m_ipEdit->text().trimmed();
    if (!VortanHelper::isIpAddress(ip)) {
        showMessageBoxError(tr("IP格式错误!"));
        return false;
    }
    // Whatever box answers now, nothing read from an earlier one stays.
    clearBoxState();
    if (!m_link->connectToHost(ip, quint16(m_portSpin->value()))) {
        showMessageBoxError(tr("连接失败!"));
        return false;
    }
    if (!LoginDevice()) {
        showMessageBoxError(tr("登录失败!"));
        return false;
    }
    m_stateLabel->setText(tr("已连接"));
    appendConnectedDevice(m_link);
    m_deviceIp = ip;
    emit HisliconIsConnect(m_deviceIp);
    m_decoderWidget->setDevice(m_link);
    setCurrentPage(1);
    {
        WaitGuard inner;
        readBoxState();
    }
    return true;
}

bool HisliconConfigDialog::onClickConfig()
{
    m_decoderWidget->setDevice(m_link);
    setCurrentPage(1);
    WaitGuard wait;
    return readBoxState();
}

bool HisliconConfigDialog::readBoxState()
{
    if (!readNetworkConfig())
        return false;
    if (!readVersion())
        return false;
    onVideoManageUpdate();
    m_decoderWidget->on_pushButtonRefrush_clicked();
    return true;
}

void HisliconConfigDialog::clearNetworkFields()
{
    m_network.Clear();
    m_networkRead = false;
    for (QLineEdit *edit : {m_netIp, m_netMask, m_netGateway, m_netDns1, m_netDns2, m_netMac})
        edit->clear();
    for (QSpinBox *spin : {m_netTcpPort, m_netHttpPort})
        spin->setValue(spin->minimum());
}

void HisliconConfigDialog::clearBoxState()
{
    clearNetworkFields();
    m_versionLabel->clear();
    m_updateTimeLabel->clear();
    m_sourceTree->clear();
    m_channels.clear();
    m_sourcesRead = false;
    m_decoderWidget->clearBoxData();
    resetLogDisplay();
}

bool HisliconConfigDialog::readNetworkConfig()
{
    clearNetworkFields();
    QByteArray reply;
    const int code =
        DecoderItems::sendRequest(m_link, ZemMsg::OpGet, ZemMsg::SubNetwork, QByteArray(), &reply);
    if (code != ZemMsg::ResultOk)
        return false;
    NetworkConfig config;
    if (!DecoderItems::fromBytes(&config, reply))
        config.Clear();
    m_netIp->setText(DecoderItems::fromUtf8(config.hostaddr()));
    m_netMask->setText(DecoderItems::fromUtf8(config.submask()));
    m_netGateway->setText(DecoderItems::fromUtf8(config.gateway()));
    m_netDns1->setText(DecoderItems::fromUtf8(config.dns1()));
    m_netDns2->setText(DecoderItems::fromUtf8(config.dns2()));
    m_netMac->setText(DecoderItems::fromUtf8(config.mac()));
    m_netTcpPort->setValue(config.tcpport());
    m_netHttpPort->setValue(config.httpport());
    m_network = config;
    m_networkRead = true;
    return true;
}

void HisliconConfigDialog::onNetWorkUpdate()
{
    WaitGuard wait;
    readNetworkConfig();
}

void HisliconConfigDialog::onNetWorkSave()
{
    WaitGuard wait;
    if (!m_link)
        return;
    if (!m_networkRead) {
        // Without settings read from this box there is nothing of its own
        // (MAC, ports) to send back.
        showMessageBoxError(tr("请先读取网络配置！"));
        return;
    }
    const QString ip = m_netIp->text().trimmed();
    const QString gateway = m_netGateway->text().trimmed();
    for (const QLineEdit *edit : {m_netIp, m_netMask, m_netGateway, m_netDns1, m_netDns2}) {
        if (!VortanHelper::isIpAddress(edit->text().trimmed())) {
            showMessageBoxError(tr("IP地址无效!"));
            return;
        }
    }
    const QStringList ipParts = ip.split(QLatin1Char('.'));
    const QStringList gatewayParts = gateway.split(QLatin1Char('.'));
    for (int i = 0; i < 3; ++i) {
        if (ipParts.at(i) != gatewayParts.at(i)) {
            showMessageBoxError(tr("IP地址与网关不一致!"));
            return;
        }
    }
    // What the box reported, with only the operator's fields replaced.
    NetworkConfig config = m_network;
    config.set_hostaddr(DecoderItems::toLatin1(ip));
    config.set_submask(DecoderItems::toLatin1(m_netMask->text().trimmed()));
    config.set_gateway(DecoderItems::toLatin1(gateway));
    config.set_dns1(DecoderItems::toLatin1(m_netDns1->text().trimmed()));
    config.set_dns2(DecoderItems::toLatin1(m_netDns2->text().trimmed()));
    const int code = DecoderItems::sendRequest(m_link, ZemMsg::OpSet, ZemMsg::SubNetwork,
                                               DecoderItems::toBytes(config));
    if (code != ZemMsg::ResultOk)
        return;
    storeCardAddress(ip);
    m_ipEdit->setText(ip);
    qCInfo(lcDecoderPages) << "decoder box now at" << ip;
    // The box answers at its new address from now on.
    m_link->closeConnect();
    showMessageBoxInfo(tr("保存成功！"));
}

bool HisliconConfigDialog::readVersion()
{
    WaitGuard wait;
    m_versionLabel->clear();
    m_updateTimeLabel->clear();
    if (!m_link)
        return false;
    QByteArray reply;
    const int code =
        DecoderItems::sendRequest(m_link, ZemMsg::OpGet, ZemMsg::SubVersion, QByteArray(), &reply);
    if (code != ZemMsg::ResultOk)
        return false;
    VersionInfo version;
    if (!DecoderItems::fromBytes(&version, reply))
        version.Clear();
    m_versionLabel->setText(DecoderItems::fromUtf8(version.version()));
    m_updateTimeLabel->setText(DecoderItems::fromUtf8(version.updatetime()));
    return true;
}

void HisliconConfigDialog::onResDevice()
{
    if (showMessageBoxQuestion(tr("确定要重新启动设备吗？")) != 1)
        return;
    WaitGuard wait;
    const int code = DecoderItems::sendRequest(m_link, ZemMsg::OpControl, ZemMsg::SubRestart);
    if (code != ZemMsg::ResultOk)
        return;
    showMessageBoxInfo(tr("重启成功！"));
    emit signalHisliconDisconnect(m_deviceIp);
}

void HisliconConfigDialog::onFactoryDevice()
{
    if (showMessageBoxQuestion(tr("确定要恢复设备参数到出厂设置吗？")) != 1)
        return;
    WaitGuard wait;
    const int code = DecoderItems::sendRequest(m_link, ZemMsg::OpControl, ZemMsg::SubFactoryReset);
    if (code != ZemMsg::ResultOk)
        return;
    // The box now holds its defaults: none of what the tabs show is true.
    clearBoxState();
    showMessageBoxInfo(tr("恢复出厂设置成功！"));
    emit signalHisliconDisconnect(m_deviceIp);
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
    storeCardAddress(m_cardIndex, ip);
}

void HisliconConfigDialog::storeCardAddress(int portIndex, const QString &ip)
{
    // The two ports of a pair (0 and 1, or 2 and 3 of a card) share one box.
    CenterWindow *center = CenterWindow::getInstance();
    for (int id : {portIndex & ~1, portIndex | 1}) {
        QJsonObject card = center->cardInfo(id);
        QJsonObject inCard = card.value(QStringLiteral("in-card")).toObject();
        inCard.insert(QStringLiteral("ip"), ip);
        card.insert(QStringLiteral("in-card"), inCard);
        center->setCardInfo(id, card);
    }
}

void HisliconConfigDialog::onClickUpdateIp()
{
    WaitGuard wait;
    const QString command =
        VortanHelper::getCMD(PublicClass::eCARD_TYPE_SYSTEM, QStringLiteral("COMMAND"),
                             QStringLiteral("IpCardAddr"));
    if (command.isEmpty())
        return;
    // As at start-up: select the card's pairs, then read them in order (the
    // first read answers for ports 0 and 1, the second for ports 2 and 3).
    const int slot = m_cardIndex / 4;
    CCHelper *link = CCHelper::getInstance();
    QString selected;
    if (!link->sendData(QStringLiteral("USER/I/%1:086%2%;").arg(slot * 4 + 1).arg(slot + 1),
                        selected, true))
        return;
    const int pair = (m_cardIndex % 4) / 2;
    for (int k = 0; k <= pair; ++k) {
        QString text;
        QByteArray bytes;
        if (!link->sendData(command.arg(1).arg(slot + 1), text, bytes, true, false))
            return;
        // The address octets follow a one-byte kind; a shorter reply carries
        // no address and changes nothing.
        if (bytes.size() < 5)
            continue;
        const QString address = QStringLiteral("%1.%2.%3.%4")
                                    .arg(quint8(bytes.at(1)))
                                    .arg(quint8(bytes.at(2)))
                                    .arg(quint8(bytes.at(3)))
                                    .arg(quint8(bytes.at(4)));
        storeCardAddress(slot * 4 + 2 * k, address);
        if (k == pair)
            m_ipEdit->setText(address);
    }
}

void HisliconConfigDialog::onChangeIp()
{
    QString address = m_ipEdit->text();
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

    WaitGuard wait;
    // The card takes its address as four raw octets, each one character.
    QString command = QStringLiteral("USER/I/%1:").arg(m_cardIndex + 1);
    for (const QString &part : address.split(QLatin1Char('.')))
        command.append(QChar(part.toInt()));
    command.append(QStringLiteral("%;"));
    CCHelper *link = CCHelper::getInstance();
    if (!link->sendData(command, false, true)) {
        // Nothing reached the card: its address and the box link stay. A
        // link that is down has said so already.
        if (link->isConnected())
            VortanHelper::showError(tr("修改IP失败!"));
        return;
    }

    m_ipEdit->setText(address);
    storeCardAddress(address);
    m_connectButton->setEnabled(true);
    m_stateLabel->setText(tr("未连接"));
    if (m_link)
        m_link->closeConnect();
    VortanHelper::showInfo(tr("修改IP成功,请重新连接!"));
}
