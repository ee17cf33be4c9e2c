#include "minputedidconfigdialog.h"

#include "cchelper.h"
#include "ediddata.h"
#include "ftitlebar.h"
#include "kitmessagebox.h"
#include "publicclass.h"
#include "waitguard.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The matrix asks for the raw block with this prompt.
const char *const UploadPrompt = "Please send the EDID file";
} // namespace

MInputEDIDConfigDialog::MInputEDIDConfigDialog(QWidget *parent) : CMeetingBaseDialog(parent)
{
    setProperty("Type", QStringLiteral("MeetingBaseDialog"));
    getTitleBar()->setTitleColor(178, 16, 22);
    initUI();
    connect(m_cancelBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(m_okBtn, &QPushButton::clicked, this, &MInputEDIDConfigDialog::sendEdidData);
}

void MInputEDIDConfigDialog::initUI()
{
    setFixedSize(480, 180);
    setDialogSize(QSize(480, 180));

    m_okBtn = new QPushButton(tr("确定"), this);
    m_okBtn->setObjectName(QStringLiteral("EdidOkButton"));
    m_okBtn->setDefault(true);
    m_cancelBtn = new QPushButton(tr("取消"), this);
    m_cancelBtn->setObjectName(QStringLiteral("EdidCancelButton"));

    auto *label = new QLabel(tr("请选择EDID文件："), this);
    auto *labelRow = new QHBoxLayout;
    labelRow->setSpacing(10);
    labelRow->setContentsMargins(10, 0, 10, 0);
    labelRow->addWidget(label);
    labelRow->addStretch();

    m_pathEdit = new QLineEdit(this);
    m_pathEdit->setObjectName(QStringLiteral("EdidPathEdit"));
    m_pathEdit->setStyleSheet(
        QStringLiteral("QLineEdit{background-color: rgb(255,255,255);color: rgb(0,0,0)};"));
    m_browseBtn = new QPushButton(tr("浏览"), this);
    m_browseBtn->setObjectName(QStringLiteral("EdidBrowseButton"));
    connect(m_browseBtn, &QPushButton::clicked, this, &MInputEDIDConfigDialog::chooseFile);
    auto *pathRow = new QHBoxLayout;
    pathRow->setSpacing(10);
    pathRow->setContentsMargins(10, 0, 10, 0);
    pathRow->addWidget(m_pathEdit);
    pathRow->addWidget(m_browseBtn);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(10);
    buttonRow->setContentsMargins(0, 0, 10, 10);
    buttonRow->addStretch();
    buttonRow->addWidget(m_okBtn);
    buttonRow->addWidget(m_cancelBtn);

    QVBoxLayout *layout = mainLayout();
    layout->addSpacing(10);
    layout->addLayout(labelRow);
    layout->addSpacing(3);
    layout->addLayout(pathRow);
    layout->addStretch();
    layout->addLayout(buttonRow);
}

void MInputEDIDConfigDialog::setPort(int port, const QString &name)
{
    m_port = port;
    setTitle(name + QStringLiteral("-") + tr("EDID写入"));
}

void MInputEDIDConfigDialog::chooseFile()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("请选择一个EDID配置文件"),
                                                      EdidData::folder(EdidData::Folder::Import),
                                                      tr("EDID文件") + QStringLiteral("(*.bin)"));
    if (path.isEmpty())
        return;
    m_pathEdit->setText(path);
    EdidData::rememberFolder(EdidData::Folder::Import, path);
}

void MInputEDIDConfigDialog::sendEdidData()
{
    const QString path = m_pathEdit->text().trimmed();
    if (path.isEmpty()) {
        showMessageBoxError(tr("EDID文件名不能为空！"));
        m_pathEdit->setFocus();
        return;
    }
    QByteArray data;
    switch (EdidData::readFile(path, &data)) {
    case EdidData::ReadResult::Missing:
        showMessageBoxError(tr("EDID文件不存在！"));
        m_pathEdit->setFocus();
        return;
    case EdidData::ReadResult::NotRegular:
    case EdidData::ReadResult::OpenFailed:
        showMessageBoxError(tr("EDID文件打开失败！"));
        m_pathEdit->setFocus();
        return;
    case EdidData::ReadResult::Empty:
        showMessageBoxError(tr("文件内容为空！"));
        m_pathEdit->setFocus();
        return;
    case EdidData::ReadResult::BadLength:
        showMessageBoxError(tr("EDID数据长度错误！"));
        m_pathEdit->setFocus();
        return;
    case EdidData::ReadResult::Ok:
        break;
    }

    switch (EdidData::check(data)) {
    case EdidData::Check::BadLength:
        showMessageBoxError(tr("EDID数据长度错误！"));
        m_pathEdit->setFocus();
        return;
    case EdidData::Check::BadChecksum:
        showMessageBoxError(tr("错误的EDID文件！"));
        return;
    case EdidData::Check::Valid:
        break;
    }
    qCDebug(lcEdid) << "byteArrayData = " << data.toHex(' ');
    qCDebug(lcEdid) << "byteArrayData.length() = " << data.length();

    WaitGuard guard(true);
    qCDebug(lcEdid) << "EDID上传开始";
    const bool ok = upload(data);
    qCDebug(lcEdid) << "EDID上传结束";
    if (ok) {
        qCDebug(lcEdid) << "EDID写入成功！";
        showMessageBoxInfo(tr("EDID写入成功！"));
        m_done = true;
        close();
    } else {
        showMessageBoxError(tr("EDID写入失败！"));
    }
}

bool MInputEDIDConfigDialog::upload(const QByteArray &edid)
{
    bool ok = true;
    const QString cmd = VortanHelper::getCMD(PublicClass::eCARD_TYPE_SYSTEM,
                                             QStringLiteral("COMMAND"), QStringLiteral("EdidWrite"))
                            .arg(m_port);
    qCDebug(lcEdid) << "发送的指令为: " << cmd;
    CCHelper *link = CCHelper::getInstance();
    QString reply;
    if (!link->sendData(cmd, reply, true)) {
        qCDebug(lcEdid) << "EDID文件上传失败";
        ok = false;
    }
    qCDebug(lcEdid) << "strRecv = " << reply;
    // Without the prompt the matrix is not waiting for a block: nothing goes out.
    if (!reply.contains(QLatin1String(UploadPrompt), Qt::CaseSensitive)) {
        qCDebug(lcEdid) << "等待超时";
        ok = false;
    } else if (ok && !link->sendEdidData(edid, false, false)) {
        qCDebug(lcEdid) << "EDID文件上传失败";
        ok = false;
    }
    return ok;
}

void MInputEDIDConfigDialog::closeEvent(QCloseEvent *event)
{
    if (m_done)
        accept();
    else
        reject();
    event->accept();
}
