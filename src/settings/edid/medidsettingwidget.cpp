/*
 * Builds the EDID page, with a fixed-width output list beside a four-column grid of input cells
 * shown sixteen to a page and page buttons below. The cells are made once, and showPage refills
 * them from CenterWindow's card map for the current page. Dropping an output on a cell sends
 * CopyEDID, and only on success records that output as the input's "EDID-OUT" and redraws the
 * page. A click selects one cell at a time and also makes the output list show that input's
 * built-in EDID. The single instance is kept in s_instance and cleared when it is destroyed.
 */
#include "medidsettingwidget.h"

#include "cchelper.h"
#include "centerwindow.h"
#include "ediddata.h"
#include "edidoutlistwidget.h"
#include "mainwindow.h"
#include "minputedidconfigdialog.h"
#include "minputtreelist.h"
#include "moutputedidconfigdialog.h"
#include "publicclass.h"
#include "screenwidget.h"
#include "styledpanel.h"
#include "vortanhelper.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString InCard = QStringLiteral("in-card");
const QString OutCard = QStringLiteral("out-card");
const QString CardType = QStringLiteral("card_type");
} // namespace

MEDIDSettingWidget *MEDIDSettingWidget::s_instance = nullptr;

MEDIDSettingWidget *MEDIDSettingWidget::getInstance()
{
    // The widget is created without a parent on the first call, and later calls return the same
    // widget until it is destroyed.
    if (!s_instance)
        s_instance = new MEDIDSettingWidget;
    return s_instance;
}

MEDIDSettingWidget *MEDIDSettingWidget::existingInstance()
{
    return s_instance;
}

MEDIDSettingWidget::MEDIDSettingWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MEDIDSettingWidget"));
    installDialogHandlers();
    createWidgets();
    initLayout();
}

MEDIDSettingWidget::~MEDIDSettingWidget()
{
    // The pointer is cleared only when it refers to this object.
    if (s_instance == this)
        s_instance = nullptr;
}

void MEDIDSettingWidget::installDialogHandlers()
{
    ScreenWidget::setEdidWriteHandler([](QWidget *parent, int port, const QString &text) {
        // Each dialog is built on the stack and run modally, so it exists only for the length of
        // its exec call.
        MInputEDIDConfigDialog dialog(parent);
        dialog.setPort(port, text);
        dialog.exec();
    });
    MInputTreeList::setEdidReadHandler([](QWidget *parent, int port, const QString &text) {
        MOutputEDIDConfigDialog dialog(parent);
        dialog.setPort(port, text);
        dialog.exec();
    });
}

void MEDIDSettingWidget::createWidgets()
{
    m_outList = new EDIDOutListWidget(this);
    // The list is at least 220 px wide, and wider when the longest built-in EDID name needs more
    // room.
    m_outList->setFixedWidth(qMax(220, m_outList->preferredWidth()));
    m_outList->treeList()->setObjectName(QStringLiteral("EDIDTreeWidget"));

    m_screenView = new QWidget(this);
    m_screenView->setObjectName(QStringLiteral("ScreenViewWidget"));
    // Only as many cells as one page holds are made, and they are reused across pages. For
    // example, 8 gives 8 cells, 36 gives 16, and a negative value gives none.
    const int count = qBound(0, VortanHelper::Device_Type, CellsPerPage);
    for (int i = 0; i < count; ++i) {
        auto *cell = new ScreenWidget(m_screenView);
        cell->setIndex(i);
        cell->setInputCell(true);
        connect(cell, &ScreenWidget::dropped, this, &MEDIDSettingWidget::onSwicthStatusChanged);
        connect(cell, &ScreenWidget::clicked, this, &MEDIDSettingWidget::onScreenClick);
        // Both slots receive the same click in connection order: the first marks the selection,
        // the second refills the combo for the cell's port.
        connect(cell, &ScreenWidget::clicked, m_outList, &EDIDOutListWidget::onSelectIndexChanged);
        m_screens.append(cell);
    }
    m_curPage = 0;
    m_nextBtn = new QPushButton(tr("下一页"), this);
    m_nextBtn->setObjectName(QStringLiteral("EdidPageDown"));
    m_prevBtn = new QPushButton(tr("上一页"), this);
    m_prevBtn->setObjectName(QStringLiteral("EdidPageUp"));
    connect(m_nextBtn, &QPushButton::clicked, this, &MEDIDSettingWidget::onPageDown);
    connect(m_prevBtn, &QPushButton::clicked, this, &MEDIDSettingWidget::onPageUp);
}

void MEDIDSettingWidget::initLayout()
{
    auto *grid = new QGridLayout(m_screenView);
    grid->setSpacing(10);
    grid->setContentsMargins(10, 10, 10, 10);
    for (int n = 0; n < m_screens.size(); ++n) {
        // Cell n goes to row n/4 and column n%4, so cell 9 lands in row 2, column 1. Equal
        // stretches keep all cells the same size.
        grid->addWidget(m_screens.at(n), n / 4, n % 4);
        grid->setRowStretch(n / 4, 1);
        grid->setColumnStretch(n % 4, 1);
    }

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(5);
    buttonRow->setContentsMargins(0, 20, 20, 50);
    buttonRow->addStretch();
    buttonRow->addWidget(m_prevBtn);
    buttonRow->addWidget(m_nextBtn);

    auto *right = new QWidget(this);
    right->setObjectName(QStringLiteral("mwidget"));
    auto *column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_screenView);
    column->addLayout(buttonRow);

    auto *row = new QHBoxLayout(this);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_outList);
    row->addWidget(right);
}

void MEDIDSettingWidget::initOutputList(bool refresh)
{
    CenterWindow *center = CenterWindow::existingInstance();
    if (!center)
        return;
    for (int i = 0; i < VortanHelper::Device_Type; ++i) {
        // A port without a card entry gets a blank one holding only its id, so the cardInfo call
        // below and showPage find an object for it.
        if (!center->hasCard(i)) {
            QJsonObject blank;
            blank.insert(QStringLiteral("id"), i);
            center->setCardInfo(i, blank);
        }
        const QJsonObject card = center->cardInfo(i);
        const int type = card.value(OutCard).toObject().value(CardType).toInt();
        // Of a 4K HDBaseT output card only the 2nd and 4th port carry an EDID.
        if (EdidData::isEdidCapable(type) &&
            !(type == PublicClass::eCARD_TYPE_4K_HDBT_O && i % 2 == 0))
            m_outList->setCardData(i, card, 1, refresh);
    }
    // The current page is redrawn, including any blank entries just made.
    showPage(-1);
    // On this page the input cells offer their "EDID写入" entry; choosing
    // another page clears the flag again.
    if (refresh) {
        if (MainWindow *main = MainWindow::existingInstance())
            main->m_screenMenuFlag = 1;
    }
}

void MEDIDSettingWidget::showPage(int page)
{
    if (page >= 0)
        m_curPage = page;
    CenterWindow *center = CenterWindow::existingInstance();
    if (!center)
        return;
    const int first = m_curPage * CellsPerPage;
    // The page covers ports first to first+cells-1, cut at cardCount. For example, page 1 with 16
    // cells and 20 cards fills ports 16 to 19.
    const int end = qMin(first + int(m_screens.size()), center->cardCount());
    for (int idx = first; idx < end; ++idx) {
        const QJsonObject card = center->cardInfo(idx);
        QJsonObject in = card.value(InCard).toObject();
        in.insert(QStringLiteral("id"), idx);
        const int type = in.value(CardType).toInt();
        QString text = in.value(QStringLiteral("name")).toString();
        if (text.isEmpty())
            text = cardTypeName(type, 0) + QStringLiteral("-%1").arg(idx + 1);
        // Port 18 uses cell 2 of its page.
        ScreenWidget *cell = m_screens.at(idx % CellsPerPage);
        cell->setIndex(idx);
        cell->setOutputText(text);
        // Of a 4K HDBaseT input card only the 2nd and 4th port take an EDID.
        cell->setEnabled(EdidData::isEdidCapable(type) &&
                         !(type == PublicClass::eCARD_TYPE_4K_HDBT_I && idx % 2 == 0));
        // The value is -1 when no output's EDID was ever recorded as copied to this input.
        cell->setSourceText(in.value(QStringLiteral("EDID-OUT")).toInt(-1), true);
    }
}

int MEDIDSettingWidget::lastPage() const
{
    // Gives the last page index, never below 0. For example, 16 ports give page 0 and 17 ports
    // give page 1.
    return qMax(0, (VortanHelper::Device_Type - 1) / CellsPerPage);
}

void MEDIDSettingWidget::onPageDown()
{
    // Paging wraps around in both directions, past the last page to page 0 and below page 0 to the
    // last.
    ++m_curPage;
    if (m_curPage > lastPage())
        m_curPage = 0;
    showPage(m_curPage);
}

void MEDIDSettingWidget::onPageUp()
{
    --m_curPage;
    if (m_curPage < 0)
        m_curPage = lastPage();
    showPage(m_curPage);
}

void MEDIDSettingWidget::onScreenClick()
{
    auto *cell = qobject_cast<ScreenWidget *>(sender());
    // Clicking the cell that is already selected changes nothing.
    if (!cell || cell->isSelected())
        return;
    cell->setSelected(true);
    if (m_selected && m_selected != cell)
        m_selected->setSelected(false);
    m_selected = cell;
}

void MEDIDSettingWidget::onSwicthStatusChanged(int output)
{
    auto *cell = qobject_cast<ScreenWidget *>(sender());
    if (!cell)
        return;
    // The port comes from the index set by showPage, not from the cell's position in the grid.
    const int input = cell->index();
    // Both numbers are sent 1-based, the output first and the input second.
    const QString cmd = VortanHelper::getCMD(PublicClass::eCARD_TYPE_SYSTEM,
                                             QStringLiteral("COMMAND"), QStringLiteral("CopyEDID"))
                            .arg(output + 1)
                            .arg(input + 1);
    qCDebug(lcEdid) << "发送的指令为: " << cmd;
    // A copy the link did not write (no link: it says so itself) is not
    // recorded: the cell would show an EDID the input never got.
    if (cmd.trimmed().isEmpty() || !CCHelper::getInstance()->sendData(cmd, false, false)) {
        qCInfo(lcEdid) << "EDID copy not sent:" << output + 1 << "->" << input + 1;
        return;
    }

    if (CenterWindow *center = CenterWindow::existingInstance()) {
        // The whole card is read, changed and written back, so only EDID-OUT in its in-card object
        // changes.
        QJsonObject card = center->cardInfo(input);
        QJsonObject in = card.value(InCard).toObject();
        in.insert(QStringLiteral("EDID-OUT"), output);
        card.insert(InCard, in);
        center->setCardInfo(input, card);
    }
    // The page is redrawn so the cell shows its new source.
    showPage(-1);
}

void MEDIDSettingWidget::paintEvent(QPaintEvent *event)
{
    // The whole panel is drawn by paintStyledPanel, and the event's region is not used.
    Q_UNUSED(event)
    paintStyledPanel(this);
}
