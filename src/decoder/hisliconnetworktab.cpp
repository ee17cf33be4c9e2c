/*
 * Shows a decoder box's network settings in a form and writes them back. A read takes a ticket
 * from the box binding, sends a get request, and fills the fields only if the binding still holds
 * that ticket once the answer is in. The parsed settings are kept whole in m_network, so a save
 * can send them back with only the address, mask, gateway and DNS fields replaced, and MAC and
 * ports go back as the box reported them. m_networkRead gates saving, and m_readCode carries a
 * read's failure until tellReadFailure shows it once, after the wait mask is gone.
 */
#include "hisliconnetworktab.h"

#include "decoderitems.h"
#include "devicetohisilicon.h"
#include "helpers.h"
#include "kitmessagebox.h"
#include "waitguard.h"
#include "zemmsghead.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace com::zem::protobuf;

namespace {
QSpinBox *disabledPortSpin(QWidget *parent, const char *objectName)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(objectName));
    // QSpinBox::setValue clamps into this range, so a port of 0 from the box would show as 1. The
    // spin box only displays the port: a save sends the ports from m_network.
    spin->setRange(1, 65535);
    spin->setEnabled(false);
    return spin;
}
} // namespace

HisliconNetworkTab::HisliconNetworkTab(QWidget *parent) : QWidget(parent)
{
    m_netIp = DecoderItems::panelLineEdit(this, "NetIpEdit");
    m_netMask = DecoderItems::panelLineEdit(this, "NetMaskEdit");
    m_netGateway = DecoderItems::panelLineEdit(this, "NetGatewayEdit");
    m_netDns1 = DecoderItems::panelLineEdit(this, "NetDns1Edit");
    m_netDns2 = DecoderItems::panelLineEdit(this, "NetDns2Edit");
    m_netMac = DecoderItems::panelLineEdit(this, "NetMacEdit");
    // The MAC is only shown. A save neither checks nor replaces it, so the box's own value goes
    // back.
    m_netMac->setEnabled(false);
    m_netTcpPort = disabledPortSpin(this, "NetTcpPortSpin");
    m_netHttpPort = disabledPortSpin(this, "NetHttpPortSpin");
    QPushButton *update = DecoderItems::panelButton(tr("更新配置"), this, "NetUpdateButton");
    QPushButton *save = DecoderItems::panelButton(tr("保存配置"), this, "NetSaveButton");

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    const QList<QPair<QString, QWidget *>> rows = {
        {tr("IP地址:"), m_netIp},        {tr("子网掩码:"), m_netMask},
        {tr("默认网关:"), m_netGateway}, {tr("DNS1:"), m_netDns1},
        {tr("DNS2:"), m_netDns2},        {tr("MAC:"), m_netMac},
        {tr("TCP端口:"), m_netTcpPort},  {tr("HTTP端口:"), m_netHttpPort}};
    for (int r = 0; r < rows.size(); ++r) {
        grid->addWidget(new QLabel(rows.at(r).first, this), r, 0, Qt::AlignRight);
        grid->addWidget(rows.at(r).second, r, 1);
        rows.at(r).second->setMinimumWidth(220);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(update);
    buttons->addWidget(save);
    // The button row goes below the eight field rows, at row 8, and spans both columns.
    grid->addLayout(buttons, rows.size(), 0, 1, 2);

    DecoderItems::placeCentred(this, grid, 20);

    connect(update, &QPushButton::clicked, this, &HisliconNetworkTab::onNetWorkUpdate);
    connect(save, &QPushButton::clicked, this, &HisliconNetworkTab::onNetWorkSave);
}

void HisliconNetworkTab::setDevice(DeviceToHisilicon *link)
{
    m_box.setLink(link);
}

void HisliconNetworkTab::setCardIndex(int index)
{
    m_box.setPort(index);
}

void HisliconNetworkTab::clear()
{
    m_box.invalidate();
    m_network.Clear();
    m_networkRead = false;
    m_readCode = ZemMsg::ResultOk;
    for (QLineEdit *edit : {m_netIp, m_netMask, m_netGateway, m_netDns1, m_netDns2, m_netMac})
        edit->clear();
    // A spin box cannot be empty, so its minimum, 1, stands for no value.
    for (QSpinBox *spin : {m_netTcpPort, m_netHttpPort})
        spin->setValue(spin->minimum());
}

bool HisliconNetworkTab::readNetworkConfig()
{
    const DecoderBoxBinding::Ticket ticket = m_box.ticket();
    QByteArray reply;
    const int code = DecoderItems::sendRequest(ticket.link, ZemMsg::OpGet, ZemMsg::SubNetwork,
                                               QByteArray(), &reply);
    // The request may take a while. If the tab moved to another box in the meantime, nothing here
    // is touched, not even m_readCode.
    if (!m_box.holds(ticket)) {
        qCInfo(lcDecoderPages) << "network settings of a box no longer shown are dropped";
        return false;
    }
    if (code != ZemMsg::ResultOk) {
        // Nothing of an earlier read stays to be taken for this box's.
        clear();
        // This is set after clear(), which resets m_readCode to ResultOk; the other order would
        // lose the code that is still to be told.
        m_readCode = code;
        return false;
    }
    NetworkConfig config;
    if (!DecoderItems::fromBytes(&config, reply)) {
        // No settings at all, least of all empty ones: the fields stay as
        // they were, and a save waits for a read that succeeds.
        qCWarning(lcDecoderPages) << "network settings of" << ticket.link->deviceAddress()
                                  << "do not parse:" << reply.size() << "bytes";
        m_networkRead = false;
        m_readCode = DecoderItems::UnreadableAnswer;
        return false;
    }
    m_readCode = ZemMsg::ResultOk;
    m_netIp->setText(DecoderItems::fromUtf8(config.hostaddr()));
    m_netMask->setText(DecoderItems::fromUtf8(config.submask()));
    m_netGateway->setText(DecoderItems::fromUtf8(config.gateway()));
    m_netDns1->setText(DecoderItems::fromUtf8(config.dns1()));
    m_netDns2->setText(DecoderItems::fromUtf8(config.dns2()));
    m_netMac->setText(DecoderItems::fromUtf8(config.mac()));
    m_netTcpPort->setValue(config.tcpport());
    m_netHttpPort->setValue(config.httpport());
    // Kept whole so that a save can send back the fields the form does not edit.
    m_network = config;
    m_networkRead = true;
    return true;
}

void HisliconNetworkTab::tellReadFailure()
{
    const int code = m_readCode;
    if (code == ZemMsg::ResultOk)
        return;
    // Reset before the box shows, so a second call with no read in between shows nothing.
    m_readCode = ZemMsg::ResultOk;
    DecoderItems::showFailureBox(DecoderItems::readFailureText(
        code, tr("读取网络配置失败：设备返回的数据无法解析！"), tr("读取网络配置失败，错误码%1"),
        tr("读取网络配置失败：%1（错误码%2）")));
}

void HisliconNetworkTab::onNetWorkUpdate()
{
    {
        // The guard's block closes before tellReadFailure, so any failure box appears after the
        // mask is gone.
        WaitGuard wait;
        readNetworkConfig();
    }
    tellReadFailure();
}

void HisliconNetworkTab::onNetWorkSave()
{
    // Only the request runs under the mask: every box comes after it.
    const DecoderBoxBinding::Ticket ticket = m_box.ticket();
    // With no box linked there is nothing to save to, and no message is shown.
    if (!ticket.link)
        return;
    if (!m_networkRead) {
        // Without settings read from this box there is nothing of its own
        // (MAC, ports) to send back.
        showMessageBoxError(tr("请先读取网络配置！"));
        return;
    }
    const QString ip = m_netIp->text().trimmed();
    const QString gateway = m_netGateway->text().trimmed();
    // Each of the five editable fields must pass VortanHelper::isIpAddress on its trimmed text.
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
    int code;
    {
        WaitGuard wait;
        code = DecoderItems::sendRequest(ticket.link, ZemMsg::OpSet, ZemMsg::SubNetwork,
                                         DecoderItems::toBytes(config));
    }
    // A failed set returns before addressSaved, so the card and the link keep the old address.
    if (code != ZemMsg::ResultOk)
        return;
    // The address belongs to the card the save was made for, wherever the
    // page is now.
    emit addressSaved(ticket.port, ip);
    qCInfo(lcDecoderPages) << "decoder box now at" << ip;
    // The box answers at its new address from now on.
    if (ticket.link)
        ticket.link->closeConnect();
    showMessageBoxInfo(tr("保存成功！"));
}
