#include "moutputedidconfigdialog.h"

#include "cchelper.h"
#include "ediddata.h"
#include "kitmessagebox.h"
#include "waitguard.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
const char *const LabelStyle = "QLabel{font-size: 16px;}";

// Puts the link back into text mode whichever way a read ends.
class ReadModeGuard
{
public:
    explicit ReadModeGuard(CCHelper *link) : m_link(link) { m_link->setReadMode(1); }
    ~ReadModeGuard() { m_link->setReadMode(0); }
    ReadModeGuard(const ReadModeGuard &) = delete;
    ReadModeGuard &operator=(const ReadModeGuard &) = delete;

private:
    CCHelper *m_link;
};
} // namespace

MOutputEDIDConfigDialog::MOutputEDIDConfigDialog(QWidget *parent)
    : EdidPortDialog(CardSide::Output, parent)
{
    createWidgets();
    initUI();
    connect(m_readBtn, &QPushButton::clicked, this, &MOutputEDIDConfigDialog::readEdidData);
    connect(m_saveBtn, &QPushButton::clicked, this, &MOutputEDIDConfigDialog::saveEdidData);
}

void MOutputEDIDConfigDialog::createWidgets()
{
    m_readBtn = new QPushButton(tr("读取"), this);
    m_readBtn->setObjectName(QStringLiteral("EdidReadButton"));
    m_saveBtn = new QPushButton(tr("保存"), this);
    m_saveBtn->setObjectName(QStringLiteral("EdidSaveButton"));
    m_saveBtn->setEnabled(false); // nothing to save before a good read

    m_label = new QLabel(tr("读取输出端口的EDID："), this);
    m_label->setStyleSheet(QString::fromLatin1(LabelStyle));

    // Headers and hex share one fixed-pitch font, so that every header
    // column stands over its byte column and every row label beside its line.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(16);
    // Some platforms (offscreen, bare X servers) answer with a proportional
    // font: ask the font matching for a monospace one instead.
    if (!QFontInfo(fixed).fixedPitch()) {
        fixed.setFamily(QStringLiteral("monospace"));
        fixed.setStyleHint(QFont::TypeWriter);
    }
    // The skin sizes labels through its style sheet, which outranks a font
    // set on the widget: the headers name their font in their own.
    const QString headerStyle = QStringLiteral("QLabel{font-size: 16px; font-family: \"%1\";}")
                                    .arg(QFontInfo(fixed).family());
    m_columnHeader = new QLabel(EdidData::columnHeaderText(), this);
    m_columnHeader->setObjectName(QStringLiteral("EdidColumnHeader"));
    m_columnHeader->setFont(fixed);
    m_columnHeader->setStyleSheet(headerStyle);
    m_rowHeader = new QLabel(EdidData::rowHeaderText(), this);
    m_rowHeader->setObjectName(QStringLiteral("EdidRowHeader"));
    m_rowHeader->setFont(fixed);
    m_rowHeader->setStyleSheet(headerStyle);
    m_rowHeader->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_textEdit = new QTextEdit(this);
    m_textEdit->setObjectName(QStringLiteral("EdidHexEdit"));
    m_textEdit->setStyleSheet(
        QStringLiteral("QTextEdit{background-color: rgb(255,255,255);color: rgb(0,0,0);}"));
    m_textEdit->setFont(fixed);
    m_textEdit->setLineWrapMode(QTextEdit::NoWrap);
    m_textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textEdit->document()->setDefaultFont(fixed);
}

void MOutputEDIDConfigDialog::initUI()
{
    setTitle(tr("EDID读取"));

    // The text area shows all 16 lines of a two-block EDID at once.
    m_textEdit->ensurePolished();
    const QFontMetrics metrics(m_textEdit->font());
    const int margin = m_textEdit->frameWidth() + int(m_textEdit->document()->documentMargin());
    const int lineHeight = metrics.lineSpacing();
    m_textEdit->setFixedSize(metrics.horizontalAdvance(QString(16 * 3, QLatin1Char('0'))) +
                                 2 * margin + 4,
                             16 * lineHeight + 2 * margin + 4);
    // The header texts start where the text area's text starts.
    m_columnHeader->setContentsMargins(margin, 0, 0, 0);
    const int headerHeight = QFontMetrics(m_columnHeader->font()).lineSpacing();
    m_columnHeader->setFixedHeight(headerHeight);

    auto *rowColumn = new QVBoxLayout;
    rowColumn->setSpacing(0);
    rowColumn->setContentsMargins(10, headerHeight + 3 + margin, 0, 0);
    rowColumn->addWidget(m_rowHeader);
    rowColumn->addStretch();
    auto *textColumn = new QVBoxLayout;
    textColumn->setSpacing(3);
    textColumn->setContentsMargins(0, 0, 10, 0);
    textColumn->addWidget(m_columnHeader);
    textColumn->addWidget(m_textEdit);
    auto *hexRow = new QHBoxLayout;
    hexRow->setSpacing(4);
    hexRow->addLayout(rowColumn);
    hexRow->addLayout(textColumn);

    layOut(m_label, QMargins(10, 0, 10, 5), hexRow, m_readBtn, m_saveBtn, QMargins(0, 10, 10, 10));

    // The dialog takes the size its content needs, at least the classic
    // 560 x 220.
    const QSize needed = sizeHint().expandedTo(QSize(560, 220));
    setFixedSize(needed);
    setDialogSize(needed);
}

void MOutputEDIDConfigDialog::setPort(int port, const QString &name)
{
    setPortTitle(port, name, tr("EDID读取"));
}

void MOutputEDIDConfigDialog::readEdidData()
{
    WaitGuard guard(true);
    // Until this read succeeds nothing is held, shown or saved.
    m_edid.clear();
    m_textEdit->clear();
    m_saveBtn->setEnabled(false);
    const QString cmd = portCommand();
    CCHelper *link = CCHelper::getInstance();
    QString reply;
    QByteArray replyBytes;
    {
        ReadModeGuard rawMode(link);
        if (!link->sendData(cmd, reply, replyBytes, true, false)) {
            qCDebug(lcEdid) << "EDID读取数据失败";
            // Text mode is back before the operator is told.
            link->setReadMode(0);
            showMessageBoxError(tr("EDID读取数据失败！"));
            return;
        }
    }
    qCDebug(lcEdid) << "byteArrayData.length() = " << replyBytes.length();

    if (!reportCheck(EdidData::checkRead(replyBytes)))
        return;
    qCDebug(lcEdid) << "read EDID byteArrayData = " << replyBytes.toHex(' ');
    m_edid = replyBytes;
    m_textEdit->setPlainText(EdidData::hexText(m_edid));
    m_saveBtn->setEnabled(true);
}

void MOutputEDIDConfigDialog::saveEdidData()
{
    if (m_edid.isEmpty()) {
        showMessageBoxError(tr("EDID数据不能为空！"));
        return;
    }
    m_exportFolder = EdidData::folder(EdidData::Folder::Export);
    const QString proposed =
        EdidData::exportName(m_exportFolder, port(), QDateTime::currentDateTime());
    const QString path = QFileDialog::getSaveFileName(this, tr("导出EDID文件"), proposed,
                                                      tr("Protocol File(*.bin)"));
    if (path.isEmpty()) {
        showMessageBoxError(tr("EDID数据导出失败！"));
        return;
    }
    if (!EdidData::writeFile(path, m_edid)) {
        showMessageBoxError(tr("EDID数据导出失败！"));
        return;
    }
    EdidData::rememberFolder(EdidData::Folder::Export, path);
    showMessageBoxInfo(tr("EDID数据导出成功！"));
    m_textEdit->setFocus();
}
