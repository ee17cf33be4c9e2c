// The log and maintenance work of HisliconConfigDialog: the box's log
// searched once and paged locally, and the firmware upgrade in pieces.

#include "LogProto.pb.h"
#include "devicetohisilicon.h"
#include "hisliconconfigdialog.h"
#include "kitmessagebox.h"
#include "waitguard.h"
#include "zemmsgbodies.h"
#include "zemmsghead.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace com::zem::protobuf;

// Builds the log page as a widget without a parent and connects its find and paging buttons to the
// panel's own slots. The widgets it creates are kept in panel members, which the slots below read.
QWidget *HisliconConfigDialog::buildLogTab()
{
    auto *tab = new QWidget;
    m_logType = new QComboBox(tab);
    m_logType->setObjectName(QStringLiteral("LogTypeCombo"));
    // The index chosen here is what onFindLog sends as the log type.
    m_logType->addItems({tr("全部类型"), tr("异常"), tr("操作"), tr("信息")});
    const QDate today = QDate::currentDate();
    m_logStart = new QDateTimeEdit(QDateTime(today, QTime(0, 0)), tab);
    m_logEnd = new QDateTimeEdit(QDateTime(today, QTime(23, 59, 59)), tab);
    for (QDateTimeEdit *edit : {m_logStart, m_logEnd}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    auto *find = new QPushButton(tr("查询"), tab);
    find->setObjectName(QStringLiteral("LogFindButton"));
    find->setProperty("Type", QStringLiteral("DecoderButton"));

    m_logTable = new QTableWidget(0, 4, tab);
    m_logTable->setObjectName(QStringLiteral("LogTable"));
    m_logTable->setHorizontalHeaderLabels({tr("序号"), tr("类型"), tr("时间"), tr("内容")});
    m_logTable->verticalHeader()->hide();
    m_logTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_logTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_logTable->horizontalHeader()->setStretchLastSection(true);
    m_logTable->setColumnWidth(0, 60);
    m_logTable->setColumnWidth(1, 100);
    m_logTable->setColumnWidth(2, 170);

    m_logCount = new QLabel(tr("共0条"), tab);
    m_logCount->setObjectName(QStringLiteral("LogCountLabel"));
    m_logPage = new QLabel(QStringLiteral("0/0"), tab);
    m_logPage->setObjectName(QStringLiteral("LogPageLabel"));
    auto *previous = new QPushButton(QStringLiteral("<"), tab);
    previous->setObjectName(QStringLiteral("LogPreviousButton"));
    auto *next = new QPushButton(QStringLiteral(">"), tab);
    next->setObjectName(QStringLiteral("LogNextButton"));

    auto *filter = new QHBoxLayout;
    filter->addWidget(new QLabel(tr("日志类型"), tab));
    filter->addWidget(m_logType);
    filter->addWidget(new QLabel(tr("开始时间:"), tab));
    filter->addWidget(m_logStart);
    filter->addWidget(new QLabel(tr("结束时间:"), tab));
    filter->addWidget(m_logEnd);
    filter->addWidget(find);
    filter->addStretch();
    auto *paging = new QHBoxLayout;
    paging->addWidget(m_logCount);
    paging->addStretch();
    paging->addWidget(previous);
    paging->addWidget(m_logPage);
    paging->addWidget(next);
    auto *layout = new QVBoxLayout(tab);
    layout->addLayout(filter);
    layout->addWidget(m_logTable, 1);
    layout->addLayout(paging);

    connect(find, &QPushButton::clicked, this, &HisliconConfigDialog::onFindLog);
    connect(previous, &QPushButton::clicked, this, &HisliconConfigDialog::onSwicthUpPage);
    connect(next, &QPushButton::clicked, this, &HisliconConfigDialog::onSwicthDownPage);
    return tab;
}

// Empties the count, page label, pager and table together so they never disagree; it runs before
// every search.
void HisliconConfigDialog::resetLogDisplay()
{
    m_logCount->setText(QStringLiteral("0"));
    m_logPage->setText(QStringLiteral("0/0"));
    m_logPager.clear();
    m_logTable->setRowCount(0);
}

// Sends one log search over m_link and, on success, hands the whole answer to the pager and draws
// its current page.
void HisliconConfigDialog::onFindLog()
{
    resetLogDisplay();
    LogSearchRequest request;
    request.set_type(m_logType->currentIndex());
    request.set_starttime(quint64(m_logStart->dateTime().toMSecsSinceEpoch()));
    request.set_endtime(quint64(m_logEnd->dateTime().toMSecsSinceEpoch()));

    // The mask is held from here to the end of the call, the error box included.
    WaitGuard wait;
    QByteArray reply;
    const int code = DecoderItems::sendRequest(m_link, ZemMsg::OpGet, ZemMsg::SubLog,
                                               DecoderItems::toBytes(request), &reply);
    if (code != ZemMsg::ResultOk) {
        VortanHelper::showError(tr("失败，错误码%1").arg(code));
        return;
    }
    LogSearchResponse response;
    // An unparsable reply becomes an empty answer, so the count reads 0.
    if (!DecoderItems::fromBytes(&response, reply))
        response.Clear();
    m_logPager.setResponse(response);
    m_logCount->setText(QString::number(m_logPager.entryCount()));
    redrawLogPage();
}

// Rows are cleared before the new count is set, so no cell of the previous page stays; each row
// fills as many columns as it has strings.
void HisliconConfigDialog::redrawLogPage()
{
    m_logTable->setRowCount(0);
    m_logPage->setText(m_logPager.pageLabel());
    const QList<QStringList> rows = m_logPager.currentRows();
    m_logTable->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c) {
            auto *cell = new QTableWidgetItem(rows.at(r).at(c));
            cell->setTextAlignment(Qt::AlignCenter);
            m_logTable->setItem(r, c, cell);
        }
    }
}

void HisliconConfigDialog::onSwicthDownPage()
{
    // Moving past the last page is left to the pager; the table is redrawn either way.
    m_logPager.next();
    redrawLogPage();
}

void HisliconConfigDialog::onSwicthUpPage()
{
    m_logPager.previous();
    redrawLogPage();
}

// Asks for a file to open (save is false) through chooseFile, which a test can replace. What comes
// back is written to the edit as is, so an empty answer empties it.
void HisliconConfigDialog::onSelectUpdateFile()
{
    m_upgradeFile->setText(
        chooseFile(this, false, tr("设备升级"), tr("升级文件(*.bin)")));
}

// Checks the chosen file in order (path given, opens, not empty, size allowed, name Latin-1), then
// sends a start with the name and size, every piece and an end, stopping at the first refused
// step.
void HisliconConfigDialog::onUpdate()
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
    // This size is what the start message announces and what the progress bar counts up to.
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

    WaitGuard wait;
    m_progress->show();
    // The bar counts bytes, from 0 to the file size.
    m_progress->setRange(0, int(size));
    m_progress->reset();
    m_progress->setValue(0);

    // A refused start ends the upgrade before any piece is read, and the bar stays shown at 0.
    int code = DecoderItems::sendRequest(m_link, ZemMsg::OpControl, ZemMsg::SubUpgradeStart,
                                         ZemMsg::upgradeStartBody(fileName, size));
    if (code != ZemMsg::ResultOk) {
        showMessageBoxError(tr("失败，错误码%1").arg(code));
        return;
    }

    // The loop stops after this many pieces even if the file grew after its size was read, so no
    // more pieces go out than the start announced.
    const quint64 pieces = ZemMsg::upgradePieceCount(size);
    quint64 sent = 0;
    while (!file.atEnd() && sent < pieces) {
        const QByteArray bytes = file.read(ZemMsg::UpgradePieceSize);
        if (bytes.isEmpty())
            break; // read error: the box judges the incomplete file at the end
        // Pieces are numbered downward: when upgradePieceCount gives 3, the first read goes out as
        // index 2, then 1, and the last as 0.
        const quint16 index = quint16(pieces - 1 - sent);
        const QByteArray body = ZemMsg::upgradePieceBody(index, bytes);
        code = DecoderItems::sendRequest(m_link, ZemMsg::OpControl, ZemMsg::SubUpgradePiece, body);
        qCInfo(lcDecoderPages).nospace() << "fileIndex:" << index << "," << "fileSize:"
                                         << bytes.size() << ",byteSize:" << body.size();
        if (code != ZemMsg::ResultOk) {
            // The box has no whole file: ending the upgrade would only hide
            // the piece's own code behind the end's.
            showMessageBoxError(tr("设备升级失败，错误码%1").arg(code));
            return;
        }
        // The bar advances by the bytes of the piece just accepted, so after the last piece it
        // stands at the file size.
        m_progress->setValue(m_progress->value() + bytes.size());
        ++sent;
    }

    // The end is sent even when the loop stopped early on an empty read.
    code = DecoderItems::sendRequest(m_link, ZemMsg::OpControl, ZemMsg::SubUpgradeEnd);
    if (code == ZemMsg::ResultOk) {
        showMessageBoxInfo(tr("升级成功,设备稍后自动重启！"));
        m_progress->hide();
        // After the end is accepted, the panel is told to treat this address as disconnected.
        emit signalHisliconDisconnect(m_deviceIp);
    } else {
        showMessageBoxError(tr("设备升级失败，错误码%1").arg(code));
    }
}
