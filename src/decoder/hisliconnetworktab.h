#pragma once

#include "NetworkConfigProto.pb.h"
#include "decoderboxbinding.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class DeviceToHisilicon;
class QLineEdit;
class QSpinBox;

// The "网络设置" tab of the decoder panel: the box's network settings, read
// from the box (3/1) and written back with only the operator's fields
// replaced (4/1).
class HisliconNetworkTab : public QWidget
{
    Q_OBJECT
public:
    explicit HisliconNetworkTab(QWidget *parent = nullptr);

    void setDevice(DeviceToHisilicon *link);
    // The port index of the IP input card whose box this is.
    void setCardIndex(int index);
    // Fills the fields from the box; true when the box answered and the tab
    // still shows that box.
    bool readNetworkConfig();
    // Empties the fields and forgets what was read.
    void clear();
    // Tells the operator why the last read failed, once; nothing when it did
    // not fail (or was told already).
    void tellReadFailure();

    QLineEdit *netIpEdit() const { return m_netIp; }
    QLineEdit *netMaskEdit() const { return m_netMask; }
    QLineEdit *netGatewayEdit() const { return m_netGateway; }
    QLineEdit *netDns1Edit() const { return m_netDns1; }
    QLineEdit *netDns2Edit() const { return m_netDns2; }
    QLineEdit *netMacEdit() const { return m_netMac; }
    QSpinBox *netTcpPortSpin() const { return m_netTcpPort; }
    QSpinBox *netHttpPortSpin() const { return m_netHttpPort; }

public slots:
    void onNetWorkUpdate();
    void onNetWorkSave();

signals:
    // The box of the card at port index cardIndex took ip as its address; it
    // is told before the link to the old address closes.
    void addressSaved(int cardIndex, const QString &ip);

private:
    DecoderBoxBinding m_box;
    // The network settings last read from the box (valid with the flag,
    // which an answer that could not be read clears: the fields stay as they
    // were, and a save waits for a read that succeeds); a save sends them
    // with only the edited fields replaced.
    com::zem::protobuf::NetworkConfig m_network;
    bool m_networkRead = false;
    int m_readCode = 1; // the code of the last read, 1 once told

    QLineEdit *m_netIp = nullptr;
    QLineEdit *m_netMask = nullptr;
    QLineEdit *m_netGateway = nullptr;
    QLineEdit *m_netDns1 = nullptr;
    QLineEdit *m_netDns2 = nullptr;
    QLineEdit *m_netMac = nullptr;
    QSpinBox *m_netTcpPort = nullptr;
    QSpinBox *m_netHttpPort = nullptr;
};
