/*
 * Edits the connection settings kept in an INI file: a type combo picks TCP/IP or serial, and only
 * the matching group of fields is shown. The constructor builds the widgets, lays them out and
 * wires the combo and buttons before loading data. Settings are read once, on construction, and
 * written only by OK after a TCP reachability check. The serial choice is stored by port name, not
 * by combo position.
 */
#include "cconsetdialog.h"

#include "fbasepushbutton.h"
#include "fipaddredit.h"
#include "helpers.h"
#include "kitmessagebox.h"
#include "settingskeys.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSerialPortInfo>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

CConSetDialog::CConSetDialog(QWidget *parent)
    : CAcceptDialog(parent)
{
    initUi();
    initLayout();
    connect(m_typeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CConSetDialog::changeConnectType);
    connect(m_cancelButton, &QPushButton::clicked, this, &CConSetDialog::animationClose);
    connect(m_okButton, &QPushButton::clicked, this, &CConSetDialog::onOkButtonClicked);
    initData();
}

QList<QPair<QString, QString>> CConSetDialog::serialPorts()
{
    QList<QPair<QString, QString>> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append({info.portName(), info.description()});
    const QStringList extra =
        qEnvironmentVariable("ORVIX_EXTRA_SERIAL_PORTS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &name : extra)
        ports.append({name, QString()});
    return ports;
}

void CConSetDialog::initUi()
{
    setObjectName(QStringLiteral("ConSet"));
    setFixedSize(640, 480);
    setDialogSize(QSize(640, 480));
    setTitle(tr("连接设置"));
    setWindowTitle(tr("连接设置"));

    m_typeCombo = new QComboBox(this);
    m_addrEdit = new FIpAddrEdit(this);
    m_portBox = new QSpinBox(this);
    m_portBox->setRange(1, 65535);
    m_serialCombo = new QComboBox(this);
    m_tcpGroup = new QWidget(this);
    m_serialGroup = new QWidget(this);
}

void CConSetDialog::initLayout()
{
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(60, 30, 60, 20);
    layout->setSpacing(20);

    auto *typeRow = new QFormLayout;
    typeRow->setHorizontalSpacing(20);
    typeRow->addRow(tr("通讯方式："), m_typeCombo);
    layout->addLayout(typeRow);

    auto *tcpLayout = new QFormLayout(m_tcpGroup);
    tcpLayout->setContentsMargins(0, 0, 0, 0);
    tcpLayout->setHorizontalSpacing(20);
    tcpLayout->setVerticalSpacing(20);
    tcpLayout->addRow(tr("I  P  地址："), m_addrEdit);
    tcpLayout->addRow(tr("端  口  号："), m_portBox);
    layout->addWidget(m_tcpGroup);

    auto *serialLayout = new QFormLayout(m_serialGroup);
    serialLayout->setContentsMargins(0, 0, 0, 0);
    serialLayout->setHorizontalSpacing(20);
    serialLayout->addRow(tr("串  口  号："), m_serialCombo);
    layout->addWidget(m_serialGroup);
    layout->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    mainLayout()->addWidget(content, 1);
}

void CConSetDialog::initData()
{
    m_typeCombo->addItem(tr("TCP/IP"));
    m_typeCombo->addItem(tr("COM口"));
    for (const auto &port : serialPorts())
        m_serialCombo->addItem(QStringLiteral("%1 %2").arg(port.first, port.second), port.first);
    readSettings();
}

void CConSetDialog::readSettings()
{
    using namespace SettingsKeys::Client;
    QSettings settings(QString::fromLatin1(File), QSettings::IniFormat);
    const int type = settings.value(QLatin1String(ConType), ConTypeDefault).toInt();
    const QString addr =
        settings.value(QLatin1String(DevAddr), QString::fromLatin1(DevAddrDefault)).toString();
    // setValue clamps into 1 to 65535, so a stored port that does not parse as a number (toInt
    // gives 0) shows as 1.
    const int port = settings.value(QLatin1String(DevTcpPort), QStringLiteral("4001")).toString().toInt();
    const QString serial =
        settings.value(QLatin1String(DevSerialPort), QString::fromLatin1(DevSerialPortDefault))
            .toString();

    m_typeCombo->setCurrentIndex(type);
    // Called directly because once items are added the combo already sits at 0, so a stored 0
    // emits no currentIndexChanged and the groups would not be set.
    changeConnectType(m_typeCombo->currentIndex());
    m_addrEdit->setText(addr);
    m_portBox->setValue(port);
    // A stored port that is no longer listed leaves the combo at its first entry, which OK will
    // then write.
    const int found = m_serialCombo->findData(serial);
    if (found >= 0)
        m_serialCombo->setCurrentIndex(found);
}

void CConSetDialog::writeSettings()
{
    using namespace SettingsKeys::Client;
    QSettings settings(QString::fromLatin1(File), QSettings::IniFormat);
    settings.setValue(QLatin1String(ConType), m_typeCombo->currentIndex());
    settings.setValue(QLatin1String(DevAddr), m_addrEdit->text());
    settings.setValue(QLatin1String(DevTcpPort), m_portBox->value());
    // An empty serial combo stores an empty string.
    settings.setValue(QLatin1String(DevSerialPort), m_serialCombo->currentData().toString());
}

void CConSetDialog::changeConnectType(int index)
{
    // Indexes other than 0 and 1 change neither group.
    if (index == 0) {
        m_tcpGroup->show();
        m_serialGroup->hide();
    } else if (index == 1) {
        m_tcpGroup->hide();
        m_serialGroup->show();
    }
}

void CConSetDialog::onOkButtonClicked()
{
    // Only TCP/IP is checked before saving; a serial choice is written without any check.
    if (m_typeCombo->currentIndex() == 0) {
        if (m_portBox->text().trimmed().isEmpty()) {
            VortanHelper::showError(tr("端口号不能为空！"));
            m_portBox->setFocus();
            return;
        }
        // An unreachable host keeps the dialog open and writes nothing, so settings change only
        // after the probe succeeds.
        if (!VortanHelper::probeTcpHost(m_addrEdit->text(), m_portBox->text().toInt(), 3000)) {
            VortanHelper::showError(tr("无法连接到设备，请检查连接信息！"));
            m_portBox->setFocus();
            return;
        }
    }
    writeSettings();
    animationClose();
}
