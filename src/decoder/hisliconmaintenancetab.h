#pragma once

#include "decoderboxbinding.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class DeviceToHisilicon;
class QLabel;
class QLineEdit;
class QProgressBar;

// The "升级维护" tab of the decoder panel: the box's version (3/7), restart
// (2/1), factory reset (2/2) and the firmware upgrade in pieces (2/4, 2/3,
// 2/5).
class HisliconMaintenanceTab : public QWidget
{
    Q_OBJECT
public:
    explicit HisliconMaintenanceTab(QWidget *parent = nullptr);

    void setDevice(DeviceToHisilicon *link);
    // Shows the box's version and update time; true when the box answered.
    bool readVersion();
    void clearVersion();

    QLineEdit *upgradeFileEdit() const { return m_upgradeFile; }
    QProgressBar *upgradeProgress() const { return m_progress; }
    QLabel *versionLabel() const { return m_versionLabel; }
    QLabel *updateTimeLabel() const { return m_updateTimeLabel; }

public slots:
    void onSelectUpdateFile();
    void onUpdate();
    void onResDevice();
    void onFactoryDevice();

signals:
    // The box took its factory defaults: nothing read from it before holds.
    void factoryReset();
    // The box is restarting (restart, factory reset, a finished upgrade) and
    // its link will go.
    void boxRestarting();

private:
    DecoderBoxBinding m_box;
    QLineEdit *m_upgradeFile = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_versionLabel = nullptr;
    QLabel *m_updateTimeLabel = nullptr;
};
