/*
 * Builds the maintenance tab and carries out its box actions: reading the version, restart,
 * factory reset and the firmware upgrade. Each action takes a ticket from the binding before it
 * talks to the box and uses that ticket's link throughout. Afterwards the labels are filled, or
 * boxRestarting and factoryReset emitted, only while the binding still holds that ticket, so a box
 * the panel has moved away from never changes what is shown. The upgrade sends a start, the file's
 * pieces and an end, all to the one link, and reports a failure only after the wait mask is gone.
 */
#include "hisliconmaintenancetab.h"

#include "LoginRequestProto.pb.h"
#include "decoderitems.h"
#include "devicetohisilicon.h"
#include "hisliconconfigdialog.h"
#include "kitmessagebox.h"
#include "waitguard.h"
#include "zemmsgbodies.h"
#include "zemmsghead.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace com::zem::protobuf;

// Lays out four groups (restart, factory reset, upgrade and version), with each button wired to
// its slot below.
HisliconMaintenanceTab::HisliconMaintenanceTab(QWidget *parent) : QWidget(parent)
{
    auto *restartGroup = new QGroupBox(tr("重启设备"), this);
    auto *restartRow = new QHBoxLayout(restartGroup);
    restartRow->addWidget(new QLabel(tr("重新启动设备"), restartGroup));
    restartRow->addStretch();
    QPushButton *restart = DecoderItems::panelButton(tr("重启"), restartGroup, "RestartButton");
    restartRow->addWidget(restart);

    auto *factoryGroup = new QGroupBox(tr("恢复出厂设置"), this);
    auto *factoryRow = new QHBoxLayout(factoryGroup);
    factoryRow->addWidget(new QLabel(tr("设备恢复默认参数"), factoryGroup));
    factoryRow->addStretch();
    QPushButton *factory = DecoderItems::panelButton(tr("恢复默认"), factoryGroup, "FactoryButton");
    factoryRow->addWidget(factory);

    auto *upgradeGroup = new QGroupBox(tr("设备升级"), this);
    auto *upgradeLayout = new QVBoxLayout(upgradeGroup);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(tr("升级文件"), upgradeGroup));
    m_upgradeFile = DecoderItems::panelLineEdit(upgradeGroup, "UpgradeFileEdit");
    fileRow->addWidget(m_upgradeFile, 1);
    QPushButton *browse =
        DecoderItems::panelButton(tr("浏览"), upgradeGroup, "UpgradeBrowseButton");
    QPushButton *upgrade = DecoderItems::panelButton(tr("升级"), upgradeGroup, "UpgradeButton");
    fileRow->addWidget(browse);
    fileRow->addWidget(upgrade);
    upgradeLayout->addLayout(fileRow);
    m_progress = new QProgressBar(upgradeGroup);
    m_progress->setObjectName(QStringLiteral("UpgradeProgress"));
    // The bar stays hidden until an upgrade starts and is hidden again only after a successful
    // one.
    m_progress->hide();
    upgradeLayout->addWidget(m_progress);

    auto *versionGroup = new QGroupBox(tr("版本信息"), this);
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

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(restartGroup);
    outer->addWidget(factoryGroup);
    outer->addWidget(upgradeGroup);
    outer->addWidget(versionGroup);
    outer->addStretch();

    connect(restart, &QPushButton::clicked, this, &HisliconMaintenanceTab::onResDevice);
    connect(factory, &QPushButton::clicked, this, &HisliconMaintenanceTab::onFactoryDevice);
    connect(browse, &QPushButton::clicked, this, &HisliconMaintenanceTab::onSelectUpdateFile);
    connect(upgrade, &QPushButton::clicked, this, &HisliconMaintenanceTab::onUpdate);
}

void HisliconMaintenanceTab::setDevice(DeviceToHisilicon *link)
{
    m_box.setLink(link);
}

// Invalidating the binding stops any ticket taken before this call from holding, so a read or
// action begun earlier cannot fill the labels or emit for this box.
void HisliconMaintenanceTab::clearVersion()
{
    m_box.invalidate();
    m_versionLabel->clear();
    m_updateTimeLabel->clear();
}

bool HisliconMaintenanceTab::readVersion()
{
    WaitGuard wait;
    // Clearing before the ticket is taken both blanks the old values and leaves this read as the
    // only one whose answer can be shown.
    clearVersion();
    const DecoderBoxBinding::Ticket ticket = m_box.ticket();
    // With no link nothing is sent, and the labels stay empty.
    if (!ticket.link)
        return false;
    QByteArray reply;
    const int code = DecoderItems::sendRequest(ticket.link, ZemMsg::OpGet, ZemMsg::SubVersion,
                                               QByteArray(), &reply);
    // A version of a box the tab no longer shows is dropped.
    if (!m_box.holds(ticket) || code != ZemMsg::ResultOk)
        return false;
    VersionInfo version;
    // An unparsable reply still counts as answered: the labels end up empty and true is returned.
    if (!DecoderItems::fromBytes(&version, reply))
        version.Clear();
    m_versionLabel->setText(DecoderItems::fromUtf8(version.version()));
    m_updateTimeLabel->setText(DecoderItems::fromUtf8(version.updatetime()));
    return true;
}

void HisliconMaintenanceTab::onResDevice()
{
    // Only an answer of 1 from the question box goes on; any other value leaves the box untouched.
    if (showMessageBoxQuestion(tr("确定要重新启动设备吗？")) != 1)
        return;
    // The ticket is taken after the operator confirms, so the restart goes to the link held at
    // that moment.
    const DecoderBoxBinding::Ticket ticket = m_box.ticket();
    int code;
    {
        WaitGuard wait;
        code = DecoderItems::sendRequest(ticket.link, ZemMsg::OpControl, ZemMsg::SubRestart);
    }
    if (code != ZemMsg::ResultOk)
        return;
    // The success box is shown even when the binding has moved on meanwhile; only the signal
    // depends on the ticket.
    showMessageBoxInfo(tr("重启成功！"));
    // Told about the box the page shows only.
    if (m_box.holds(ticket))
        emit boxRestarting();
}

void HisliconMaintenanceTab::onFactoryDevice()
{
    if (showMessageBoxQuestion(tr("确定要恢复设备参数到出厂设置吗？")) != 1)
        return;
    const DecoderBoxBinding::Ticket ticket = m_box.ticket();
    int code;
    {
        WaitGuard wait;
        code = DecoderItems::sendRequest(ticket.link, ZemMsg::OpControl, ZemMsg::SubFactoryReset);
    }
    if (code != ZemMsg::ResultOk)
        return;
    // Read once, so both signals agree even if the binding changes while the information box is
    // open.
    const bool shown = m_box.holds(ticket);
    // The box now holds its defaults: none of what the tabs show is true.
    if (shown)
        emit factoryReset();
    // factoryReset goes out before this box is shown, and boxRestarting only after it is closed.
    showMessageBoxInfo(tr("恢复出厂设置成功！"));
    if (shown)
        emit boxRestarting();
}

void HisliconMaintenanceTab::onSelectUpdateFile()
{
    // save is false, so an existing file is asked for; whatever comes back, an empty string
    // included, replaces the edit's text.
    m_upgradeFile->setText(
        HisliconConfigDialog::chooseFile(this, false, tr("设备升级"), tr("升级文件(*.bin)")));
}

void HisliconMaintenanceTab::onUpdate()
{
    const QString path = m_upgradeFile->text().trimmed();
    if (path.isEmpty()) {
        showMessageBoxError(tr("请选择升级文件！"));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showMessageBoxError(tr("固件文件打开失败！"));
        return;
    }
    const quint64 size = quint64(file.size());
    if (size == 0) {
        showMessageBoxError(tr("文件内容为空！"));
        return;
    }
    // The piece index is 16 bits wide: a larger file could not be numbered.
    if (!ZemMsg::isUpgradeSizeAllowed(size)) {
        showMessageBoxError(tr("升级文件过大！"));
        return;
    }
    // The box takes the name as Latin-1 bytes; a character outside it would
    // arrive as "?".
    const QString fileName = QFileInfo(path).fileName();
    for (const QChar c : fileName) {
        if (c.unicode() > 0xFF) {
            showMessageBoxError(tr("升级文件名含有设备无法识别的字符！"));
            return;
        }
    }

    // The upgrade runs under the mask; what it ends with is told once the
    // mask is down.
    const auto failureOf = [](int code) {
        return DecoderItems::failureText(code, tr("设备升级失败，错误码%1"),
                                         tr("设备升级失败：%1（错误码%2）"));
    };
    // Every piece goes to the box the upgrade began on.
    const DecoderBoxBinding::Ticket ticket = m_box.ticket();
    // The work runs in a lambda so that the mask it raises ends with it. An empty string means
    // every step was accepted; anything else is the text to show.
    const QString failure = [&]() -> QString {
        WaitGuard wait;
        m_progress->show();
        m_progress->setRange(0, int(size));
        m_progress->reset();
        // The bar counts bytes from 0 to the file size and advances by each accepted piece.
        m_progress->setValue(0);

        int code = DecoderItems::sendRequest(ticket.link, ZemMsg::OpControl, ZemMsg::SubUpgradeStart,
                                             ZemMsg::upgradeStartBody(fileName, size));
        if (code != ZemMsg::ResultOk)
            return DecoderItems::failureText(code);

        const quint64 pieces = ZemMsg::upgradePieceCount(size);
        quint64 sent = 0;
        // Stops at the file's end or after the announced count of pieces, whichever comes first,
        // so no more pieces go out than the start described.
        while (!file.atEnd() && sent < pieces) {
            const QByteArray bytes = file.read(ZemMsg::UpgradePieceSize);
            if (bytes.isEmpty())
                break; // read error: the box judges the incomplete file at the end
            // Pieces are numbered downward: when upgradePieceCount gives 3, they go out as 2, 1
            // and 0.
            const quint16 index = quint16(pieces - 1 - sent);
            const QByteArray body = ZemMsg::upgradePieceBody(index, bytes);
            code =
                DecoderItems::sendRequest(ticket.link, ZemMsg::OpControl, ZemMsg::SubUpgradePiece, body);
            qCInfo(lcDecoderPages).nospace()
                << "fileIndex:" << index << ","
                << "fileSize:" << bytes.size() << ",byteSize:" << body.size();
            if (code != ZemMsg::ResultOk) {
                // The box has no whole file: ending the upgrade would only
                // hide the piece's own code behind the end's.
                return failureOf(code);
            }
            m_progress->setValue(m_progress->value() + bytes.size());
            ++sent;
        }

        // The end is sent even when the loop left early on an empty read.
        code = DecoderItems::sendRequest(ticket.link, ZemMsg::OpControl, ZemMsg::SubUpgradeEnd);
        if (code != ZemMsg::ResultOk)
            return failureOf(code);
        return QString();
    }();
    // On failure the bar is left visible at the value the last accepted piece brought it to.
    if (!failure.isEmpty()) {
        DecoderItems::showFailureBox(failure);
        return;
    }
    showMessageBoxInfo(tr("升级成功,设备稍后自动重启！"));
    m_progress->hide();
    // The restart is announced only for the box the tab still shows.
    if (m_box.holds(ticket))
        emit boxRestarting();
}
