#pragma once

#include "NetworkConfigProto.pb.h"
#include "VideoSourceProto.pb.h"
#include "decoderboxbinding.h"
#include "decoderitems.h"
#include "decoderlogpager.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "devicetohisilicon.h"
#include "hisliconlogtab.h"
#include "hisliconmaintenancetab.h"
#include "hisliconnetworktab.h"
#include "hisliconvideosources.h"

class DecoderConfigWidget;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The panel through which the operator reaches the network decoder box behind
// an IP input card: page 0 connects (and reads or changes the card's own
// address over the matrix link), page 1 holds the box's network settings, its
// video-source groups, the video wall, its log and maintenance (version,
// restart, factory reset, firmware upgrade).
//
// The panel itself holds the connection, the link and the card's address;
// each tab is a class of its own with the requests it needs:
// HisliconNetworkTab (network), HisliconVideoSources (video-source groups,
// backup and restore), DecoderConfigWidget (video wall), HisliconLogTab (log
// search) and HisliconMaintenanceTab (version, restart, factory reset,
// firmware upgrade). The tabs' slots and widgets are reached through the
// panel as well.
class HisliconConfigDialog : public QWidget
{
    Q_OBJECT
public:
    // The box is always reached on this TCP port.
    static constexpr int DefaultBoxPort = 4002;

    explicit HisliconConfigDialog(const QString &deviceIp, QWidget *parent = nullptr);
    ~HisliconConfigDialog() override;

    // Called by the input card page when an IP input card is selected.
    void setDeviceIp(const QString &ip);
    QString deviceIp() const { return m_deviceIp; }
    void setCurrentPage(int page);
    int currentPage() const;
    // Port index of the selected IP input card (slot x 4 + port); handed on
    // to the video wall.
    void setCardIndex(int index);
    int cardIndex() const { return m_box.port(); }

    DecoderConfigWidget *decoderConfigWidget() const { return m_decoderWidget; }
    HisliconNetworkTab *networkTab() const { return m_networkTab; }
    HisliconVideoSources *videoSources() const { return m_sources; }
    HisliconLogTab *logTab() const { return m_logTab; }
    HisliconMaintenanceTab *maintenanceTab() const { return m_maintenance; }
    DeviceToHisilicon *device() const { return m_box.link(); }

    // How the panel asks for a file (backup, restore, firmware): the file
    // dialogs unless replaced (tests answer without a dialog). An empty
    // function restores the dialogs.
    using FileChooser = std::function<QString(QWidget *parent, bool save, const QString &title,
                                              const QString &filter)>;
    static void setFileChooser(FileChooser chooser);
    static QString chooseFile(QWidget *parent, bool save, const QString &title,
                              const QString &filter);

    bool LoginDevice();
    // Fill the network tab and the version labels from the box; true when
    // the box answered.
    bool readNetworkConfig();
    bool readVersion();

    // The widgets tests drive.
    QLabel *stateLabel() const { return m_stateLabel; }
    QLineEdit *ipEdit() const { return m_ipEdit; }
    QSpinBox *portSpin() const { return m_portSpin; }
    QPushButton *connectButton() const { return m_connectButton; }
    QTabWidget *tabs() const { return m_tabs; }
    QLineEdit *netIpEdit() const { return m_networkTab->netIpEdit(); }
    QLineEdit *netMaskEdit() const { return m_networkTab->netMaskEdit(); }
    QLineEdit *netGatewayEdit() const { return m_networkTab->netGatewayEdit(); }
    QLineEdit *netDns1Edit() const { return m_networkTab->netDns1Edit(); }
    QLineEdit *netDns2Edit() const { return m_networkTab->netDns2Edit(); }
    QLineEdit *netMacEdit() const { return m_networkTab->netMacEdit(); }
    QSpinBox *netTcpPortSpin() const { return m_networkTab->netTcpPortSpin(); }
    QSpinBox *netHttpPortSpin() const { return m_networkTab->netHttpPortSpin(); }
    QLabel *versionLabel() const { return m_maintenance->versionLabel(); }
    QLabel *updateTimeLabel() const { return m_maintenance->updateTimeLabel(); }
    QTreeWidget *videoSourceTree() const { return m_sources->videoSourceTree(); }
    const QList<int> &channelList() const { return m_sources->channelList(); }
    QComboBox *logTypeCombo() const { return m_logTab->logTypeCombo(); }
    QDateTimeEdit *logStartEdit() const { return m_logTab->logStartEdit(); }
    QDateTimeEdit *logEndEdit() const { return m_logTab->logEndEdit(); }
    QTableWidget *logTable() const { return m_logTab->logTable(); }
    QLabel *logCountLabel() const { return m_logTab->logCountLabel(); }
    QLabel *logPageLabel() const { return m_logTab->logPageLabel(); }
    const DecoderLogPager &logPager() const { return m_logTab->logPager(); }
    QLineEdit *upgradeFileEdit() const { return m_maintenance->upgradeFileEdit(); }
    QProgressBar *upgradeProgress() const { return m_maintenance->upgradeProgress(); }

public slots:
    bool onClickConnect();
    bool onClickConfig();
    void onNetWorkUpdate();
    void onNetWorkSave();
    void onAddGroup();
    void onAddVideoSource();
    void onDelVideoSource();
    void onPushVideoSourceConfig();
    void onPopVideoSourceConfig();
    void onVideoManageUpdate();
    void onVideoManageSave();
    void onSelectUpdateFile();
    void onUpdate();
    void onResDevice();
    void onFactoryDevice();
    void onFindLog();
    void onChangeIp();
    void onSwicthUpPage();
    void onSwicthDownPage();
    void onHisliconTcpDisconnect(QString ip);
    void openEdit(QTreeWidgetItem *item, int column);
    void onClickUpdateIp();

signals:
    void HisliconIsConnect(QString ip);
    void frameModeChanged(QString ip);
    void refreshIpVideoSourceSignal(const com::zem::protobuf::VideoSourceGroupManage &groups,
                                    QString ip);
    void signalHisliconDisconnect(QString ip);

private:
    QWidget *buildConnectPage();
    // The link every tab talks through (null when none is held).
    void setLink(DeviceToHisilicon *link);
    // Network, version and video sources after a login, each only when the
    // one before answered; true when network and version were read.
    bool readBoxState();
    // Empties every tab that shows what was read from a box (network fields,
    // version, source trees, wall layouts, log), so that nothing of one box
    // can be shown as, or sent to, another.
    void clearBoxState();
    // Stores ip under "ip" of the "in-card" half of both ports of the pair
    // that holds the port index (ports 0 and 1, or 2 and 3, of a card share
    // one box).
    void storeCardAddress(const QString &ip);
    void storeCardAddress(int portIndex, const QString &ip);

    QString m_deviceIp;
    // The box and port the panel works for now; a read sequence holds a
    // ticket of it and stops once it no longer holds.
    DecoderBoxBinding m_box;

    QStackedWidget *m_stack = nullptr;
    QLabel *m_stateLabel = nullptr;
    QLineEdit *m_ipEdit = nullptr;
    QSpinBox *m_portSpin = nullptr;
    QPushButton *m_connectButton = nullptr;
    QTabWidget *m_tabs = nullptr;

    HisliconNetworkTab *m_networkTab = nullptr;
    HisliconVideoSources *m_sources = nullptr;
    DecoderConfigWidget *m_decoderWidget = nullptr;
    HisliconLogTab *m_logTab = nullptr;
    HisliconMaintenanceTab *m_maintenance = nullptr;
};
