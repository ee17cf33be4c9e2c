/*
 * Builds the log tab and runs its one request. A search sends the chosen type and time range to
 * the box as a single get and keeps the whole answer in the pager; the two page buttons only move
 * the pager and redraw the table from it. The binding supplies the link each search uses. A ticket
 * taken before the request lets the answer be dropped when the binding has moved on meanwhile.
 * clear() invalidates the binding, so a search begun before the latest clear cannot show its
 * answer.
 */
#include "hisliconlogtab.h"

#include "LogProto.pb.h"
#include "decoderitems.h"
#include "devicetohisilicon.h"
#include "kitmessagebox.h"
#include "waitguard.h"
#include "zemmsghead.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace com::zem::protobuf;

HisliconLogTab::HisliconLogTab(QWidget *parent) : QWidget(parent)
{
    m_logType = new QComboBox(this);
    m_logType->setObjectName(QStringLiteral("LogTypeCombo"));
    // The position in this list is sent as the log type, so the order of the items is part of what
    // the box is asked.
    m_logType->addItems({tr("全部类型"), tr("异常"), tr("操作"), tr("信息")});
    // The range starts as the whole of today, 00:00:00 to 23:59:59, in local time.
    const QDate today = QDate::currentDate();
    m_logStart = new QDateTimeEdit(QDateTime(today, QTime(0, 0)), this);
    m_logEnd = new QDateTimeEdit(QDateTime(today, QTime(23, 59, 59)), this);
    for (QDateTimeEdit *edit : {m_logStart, m_logEnd}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    QPushButton *find = DecoderItems::panelButton(tr("查询"), this, "LogFindButton");

    m_logTable = new QTableWidget(0, 4, this);
    m_logTable->setObjectName(QStringLiteral("LogTable"));
    m_logTable->setHorizontalHeaderLabels({tr("序号"), tr("类型"), tr("时间"), tr("内容")});
    m_logTable->verticalHeader()->hide();
    m_logTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_logTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The first three columns get fixed widths of 60, 100 and 170 pixels, and the content column
    // takes what is left.
    m_logTable->horizontalHeader()->setStretchLastSection(true);
    m_logTable->setColumnWidth(0, 60);
    m_logTable->setColumnWidth(1, 100);
    m_logTable->setColumnWidth(2, 170);

    m_logCount = new QLabel(tr("共0条"), this);
    m_logCount->setObjectName(QStringLiteral("LogCountLabel"));
    m_logPage = new QLabel(QStringLiteral("0/0"), this);
    m_logPage->setObjectName(QStringLiteral("LogPageLabel"));
    auto *previous = new QPushButton(QStringLiteral("<"), this);
    previous->setObjectName(QStringLiteral("LogPreviousButton"));
    auto *next = new QPushButton(QStringLiteral(">"), this);
    next->setObjectName(QStringLiteral("LogNextButton"));

    auto *filter = new QHBoxLayout;
    filter->addWidget(new QLabel(tr("日志类型"), this));
    filter->addWidget(m_logType);
    filter->addWidget(new QLabel(tr("开始时间:"), this));
    filter->addWidget(m_logStart);
    filter->addWidget(new QLabel(tr("结束时间:"), this));
    filter->addWidget(m_logEnd);
    filter->addWidget(find);
    filter->addStretch();
    auto *paging = new QHBoxLayout;
    paging->addWidget(m_logCount);
    paging->addStretch();
    paging->addWidget(previous);
    paging->addWidget(m_logPage);
    paging->addWidget(next);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(m_logTable, 1);
    layout->addLayout(paging);

    connect(find, &QPushButton::clicked, this, &HisliconLogTab::onFindLog);
    connect(previous, &QPushButton::clicked, this, &HisliconLogTab::onSwicthUpPage);
    connect(next, &QPushButton::clicked, this, &HisliconLogTab::onSwicthDownPage);
}

void HisliconLogTab::clear()
{
    // Invalidating first means a search begun before this call no longer holds its ticket, and its
    // answer is not shown.
    m_box.invalidate();
    m_logCount->setText(QStringLiteral("0"));
    m_logPage->setText(QStringLiteral("0/0"));
    m_logPager.clear();
    m_logTable->setRowCount(0);
}

void HisliconLogTab::onFindLog()
{
    // Clearing before the ticket is taken both empties the old result and leaves this search as
    // the only one whose answer can be shown.
    clear();
    LogSearchRequest request;
    request.set_type(m_logType->currentIndex());
    request.set_starttime(quint64(m_logStart->dateTime().toMSecsSinceEpoch()));
    // Both ends go out as milliseconds since the epoch of the local date-times shown in the edits.
    request.set_endtime(quint64(m_logEnd->dateTime().toMSecsSinceEpoch()));

    QByteArray reply;
    int code;
    // The ticket is read before the mask and the request, so it names the very link the request
    // goes to.
    const DecoderBoxBinding::Ticket ticket = m_box.ticket();
    {
        WaitGuard wait;
        code = DecoderItems::sendRequest(ticket.link, ZemMsg::OpGet, ZemMsg::SubLog,
                                         DecoderItems::toBytes(request), &reply);
    }
    // The log of a box the tab no longer shows is dropped.
    if (ticket.link && !m_box.holds(ticket))
        return;
    // With no link the holds check above is skipped, and the code from sendRequest alone decides
    // between the error and the result.
    if (code != ZemMsg::ResultOk) {
        // Told once the mask is down.
        VortanHelper::showError(DecoderItems::failureText(code));
        return;
    }
    LogSearchResponse response;
    // A reply that does not parse is treated as an empty answer, so the count shows 0 rather than
    // part of a broken message.
    if (!DecoderItems::fromBytes(&response, reply))
        response.Clear();
    m_logPager.setResponse(response);
    m_logCount->setText(QString::number(m_logPager.entryCount()));
    redrawLogPage();
}

void HisliconLogTab::redrawLogPage()
{
    // Rows drop to zero first so that no cell of the previous page survives, and are then
    // recreated to the pager's row count.
    m_logTable->setRowCount(0);
    m_logPage->setText(m_logPager.pageLabel());
    const QList<QStringList> rows = m_logPager.currentRows();
    m_logTable->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        // Each row fills as many columns as it has strings, so a shorter row leaves its last
        // columns empty.
        for (int c = 0; c < rows.at(r).size(); ++c) {
            auto *cell = new QTableWidgetItem(rows.at(r).at(c));
            cell->setTextAlignment(Qt::AlignCenter);
            m_logTable->setItem(r, c, cell);
        }
    }
}

void HisliconLogTab::onSwicthDownPage()
{
    // Whether a next page exists is left to the pager; the table is redrawn from it either way.
    m_logPager.next();
    redrawLogPage();
}

void HisliconLogTab::onSwicthUpPage()
{
    m_logPager.previous();
    redrawLogPage();
}

void HisliconLogTab::setDevice(DeviceToHisilicon *link)
{
    // Only the binding changes here; the table keeps what it shows until the next clear or search.
    m_box.setLink(link);
}
