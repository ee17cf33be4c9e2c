#pragma once

#include "NetworkConfigProto.pb.h"
#include "VideoSourceProto.pb.h"
#include "decoderitems.h"
#include "decoderlogpager.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class DecoderConfigWidget;
#include "devicetohisilicon.h"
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
// The work of the tabs lives in hisliconconfigdialog.cpp (connection,
// network, maintenance, card address), hisliconvideosources.cpp (video-source
// groups, backup and restore) and hisliconlogupgrade.cpp (log search and
// firmware upgrade).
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
    int cardIndex() const { return m_cardIndex; }

    DecoderConfigWidget *decoderConfigWidget() const { return m_decoderWidget; }
    DeviceToHisilicon *device() const { return m_link; }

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
    QLineEdit *netIpEdit() const { return m_netIp; }
    QLineEdit *netMaskEdit() const { return m_netMask; }
    QLineEdit *netGatewayEdit() const { return m_netGateway; }
    QLineEdit *netDns1Edit() const { return m_netDns1; }
    QLineEdit *netDns2Edit() const { return m_netDns2; }
    QLineEdit *netMacEdit() const { return m_netMac; }
    QSpinBox *netTcpPortSpin() const { return m_netTcpPort; }
    QSpinBox *netHttpPortSpin() const { return m_netHttpPort; }
    QLabel *versionLabel() const { return m_versionLabel; }
    QLabel *updateTimeLabel() const { return m_updateTimeLabel; }
    QTreeWidget *videoSourceTree() const { return m_sourceTree; }
    const QList<int> &channelList() const { return m_channels; }
    QComboBox *logTypeCombo() const { return m_logType; }
    QDateTimeEdit *logStartEdit() const { return m_logStart; }
    QDateTimeEdit *logEndEdit() const { return m_logEnd; }
    QTableWidget *logTable() const { return m_logTable; }
    QLabel *logCountLabel() const { return m_logCount; }
    QLabel *logPageLabel() const { return m_logPage; }
    const DecoderLogPager &logPager() const { return m_logPager; }
    QLineEdit *upgradeFileEdit() const { return m_upgradeFile; }
    QProgressBar *upgradeProgress() const { return m_progress; }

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
    QWidget *buildNetworkTab();
    QWidget *buildSourcesTab();
    QWidget *buildLogTab();
    QWidget *buildMaintenanceTab();
    // Network, version and video sources after a login, each only when the
    // one before answered; true when network and version were read.
    bool readBoxState();
    // Empties every tab that shows what was read from a box (network fields,
    // version, source trees, wall layouts, log), so that nothing of one box
    // can be shown as, or sent to, another.
    void clearBoxState();
    void clearNetworkFields();
    void redrawLogPage();
    void resetLogDisplay();
    // Stores ip under "ip" of the "in-card" half of both ports of the pair
    // that holds the port index (ports 0 and 1, or 2 and 3, of a card share
    // one box).
    void storeCardAddress(const QString &ip);
    void storeCardAddress(int portIndex, const QString &ip);

    QString m_deviceIp;
    QPointer<DeviceToHisilicon> m_link;
    int m_cardIndex = 0;
    DecoderConfigWidget *m_decoderWidget = nullptr;
    DecoderLogPager m_logPager;
    QList<int> m_channels;
    // The network settings last read from the box (valid with the flag);
    // a save sends them with only the edited fields replaced.
    com::zem::protobuf::NetworkConfig m_network;
    bool m_networkRead = false;
    // The source tree holds what this box reported (saving is refused
    // otherwise: it would replace the box's list with another one's).
    bool m_sourcesRead = false;

    QStackedWidget *m_stack = nullptr;
    QLabel *m_stateLabel = nullptr;
    QLineEdit *m_ipEdit = nullptr;
    QSpinBox *m_portSpin = nullptr;
    QPushButton *m_connectButton = nullptr;
    QTabWidget *m_tabs = nullptr;

    QLineEdit *m_netIp = nullptr;
    QLineEdit *m_netMask = nullptr;
    QLineEdit *m_netGateway = nullptr;
    QLineEdit *m_netDns1 = nullptr;
    QLineEdit *m_netDns2 = nullptr;
    QLineEdit *m_netMac = nullptr;
    QSpinBox *m_netTcpPort = nullptr;
    QSpinBox *m_netHttpPort = nullptr;

    QTreeWidget *m_sourceTree = nullptr;

    QComboBox *m_logType = nullptr;
    QDateTimeEdit *m_logStart = nullptr;
    QDateTimeEdit *m_logEnd = nullptr;
    QTableWidget *m_logTable = nullptr;
    QLabel *m_logCount = nullptr;
    QLabel *m_logPage = nullptr;

    QLineEdit *m_upgradeFile = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_versionLabel = nullptr;
    QLabel *m_updateTimeLabel = nullptr;
};
