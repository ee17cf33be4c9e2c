/*
 * A dialog that writes an EDID file to one input port of the matrix. Browse picks a .bin file and
 * remembers its folder. OK checks the path, reads the file through EdidData and checks its bytes.
 * Then, under a WaitGuard, it sends the port's EdidWrite command, and sends the raw block only if
 * the reply carries the matrix's prompt. Success ends the dialog as accepted through finish, while
 * cancel closes it as rejected.
 */
#include "minputedidconfigdialog.h"

#include "cchelper.h"
#include "ediddata.h"
#include "kitmessagebox.h"
#include "waitguard.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// The matrix asks for the raw block with this prompt.
const char *const UploadPrompt = "Please send the EDID file";
} // namespace

MInputEDIDConfigDialog::MInputEDIDConfigDialog(QWidget *parent)
    : EdidPortDialog(CardSide::Input, parent)
{
    initUI();
    // Cancel goes through close, so closeEvent ends the dialog as rejected unless finish has run.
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

    layOut(label, QMargins(10, 0, 10, 0), pathRow, m_okBtn, m_cancelBtn, QMargins(0, 0, 10, 10));
}

void MInputEDIDConfigDialog::setPort(int port, const QString &name)
{
    setPortTitle(port, name, tr("EDID写入"));
}

void MInputEDIDConfigDialog::chooseFile()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("请选择一个EDID配置文件"),
                                                      EdidData::folder(EdidData::Folder::Import),
                                                      tr("EDID文件") + QStringLiteral("(*.bin)"));
    // An empty path means the file dialog was cancelled, so the field and the remembered folder
    // stay as they were.
    if (path.isEmpty())
        return;
    m_pathEdit->setText(path);
    // Only the folder part is stored, so the next browse opens there.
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
    // Each read failure shows its own message and puts the focus back on the path. A wrong length
    // goes through the shared check report, so its text matches a block of bad length.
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
        reportCheck(EdidData::Check::BadLength, m_pathEdit);
        return;
    case EdidData::ReadResult::Ok:
        break;
    }
    // The same rule as for a block read from a device: a base block that
    // announces extensions the file does not hold is incomplete.
    if (!reportCheck(EdidData::checkRead(data), m_pathEdit))
        return;
    qCDebug(lcEdid) << "byteArrayData = " << data.toHex(' ');
    qCDebug(lcEdid) << "byteArrayData.length() = " << data.length();

    // The guard stays in force for the rest of the method, including the result messages.
    WaitGuard guard(true);
    qCDebug(lcEdid) << "EDID上传开始";
    const bool ok = upload(data);
    qCDebug(lcEdid) << "EDID上传结束";
    if (ok) {
        qCDebug(lcEdid) << "EDID写入成功！";
        showMessageBoxInfo(tr("EDID写入成功！"));
        // finish marks the work done and closes the dialog, so it ends as accepted.
        finish();
    } else {
        // On failure the dialog stays open, with the path still filled in, for another try.
        showMessageBoxError(tr("EDID写入失败！"));
    }
}

bool MInputEDIDConfigDialog::upload(const QByteArray &edid)
{
    bool ok = true;
    const QString cmd = portCommand();
    qCDebug(lcEdid) << "发送的指令为: " << cmd;
    CCHelper *link = CCHelper::getInstance();
    QString reply;
    // A failed command send only clears ok. The reply is still logged and the prompt check below
    // still runs.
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
