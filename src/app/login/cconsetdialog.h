#pragma once

#include "cacceptdialog.h"

class FIpAddrEdit;
class QComboBox;
class QSpinBox;
class QWidget;

// Edits how the console reaches the matrix: TCP/IP (address and port) or a
// serial port. Only reads and writes the connection settings; never opens the
// link itself.
class CConSetDialog : public CAcceptDialog
{
    Q_OBJECT
public:
    explicit CConSetDialog(QWidget *parent = nullptr);

    QComboBox *connectTypeCombo() const { return m_typeCombo; }
    FIpAddrEdit *addressEdit() const { return m_addrEdit; }
    QSpinBox *portBox() const { return m_portBox; }
    QComboBox *serialCombo() const { return m_serialCombo; }
    QWidget *tcpGroup() const { return m_tcpGroup; }
    QWidget *serialGroup() const { return m_serialGroup; }

    // Serial ports offered: the platform's list, then the names in
    // ORVIX_EXTRA_SERIAL_PORTS (colon-separated), as (name, description).
    static QList<QPair<QString, QString>> serialPorts();

public slots:
    void onOkButtonClicked();
    void changeConnectType(int index);

private:
    void initData();
    void initUi();
    void initLayout();
    void readSettings();
    void writeSettings();

    QComboBox *m_typeCombo = nullptr;
    FIpAddrEdit *m_addrEdit = nullptr;
    QSpinBox *m_portBox = nullptr;
    QComboBox *m_serialCombo = nullptr;
    QWidget *m_tcpGroup = nullptr;
    QWidget *m_serialGroup = nullptr;
};
