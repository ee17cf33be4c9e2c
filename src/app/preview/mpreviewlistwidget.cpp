/*
 * Lays out the preview strip as a row of tiles between a page-down and a page-up button, and keeps
 * each tile's label in line with what feeds its port. Labels change on 1-based switch reports, on
 * the route model's routesChanged signal, or after a drop that MatrixSession reports as sent.
 * Paging shows or hides blocks of four tiles. Input names come from the central window when it
 * exists.
 */
#include "mpreviewlistwidget.h"

#include "avplayercontrol.h"
#include "cardroutemodel.h"
#include "centerwindow.h"
#include "matrixsession.h"
#include "previewcontrolwidget.h"
#include "publicclass.h"
#include "styledpanel.h"
#include "vortanhelper.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QPushButton>

MPreviewListWidget::MPreviewListWidget(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(150);
    m_layout = new QHBoxLayout(this);
    m_layout->setSpacing(10);
    m_layout->setContentsMargins(10, 10, 10, 10);

    m_pageDownBtn = new QPushButton(this);
    m_pageDownBtn->setObjectName(QStringLiteral("PreviewDownBtn"));
    m_pageUpBtn = new QPushButton(this);
    m_pageUpBtn->setObjectName(QStringLiteral("PreviewUpBtn"));
    for (QPushButton *button : {m_pageDownBtn, m_pageUpBtn}) {
        button->setFixedSize(40, 40);
        // Both page buttons start hidden; nothing in this class shows them.
        button->hide();
    }
    // Tiles are inserted between the two buttons.
    m_layout->addWidget(m_pageDownBtn);
    m_layout->addWidget(m_pageUpBtn);

    connect(m_pageDownBtn, &QPushButton::clicked, this, &MPreviewListWidget::onPageDownClick);
    connect(m_pageUpBtn, &QPushButton::clicked, this, &MPreviewListWidget::onPageUpClick);
}

QString MPreviewListWidget::inputLabelText(int input)
{
    if (input < 0)
        return tr("无");
    QJsonObject card;
    if (CenterWindow *center = CenterWindow::existingInstance())
        card = center->cardInfo(input);
    const QJsonObject half = card.value(QStringLiteral("in-card")).toObject();
    const QString name = half.value(QStringLiteral("name")).toString();
    if (!name.isEmpty())
        return name;
    // Without a name, the label is the type name plus the 1-based number, so input 3 becomes
    // "<type>-4". Without a central window the card is empty and type 0 is used.
    return cardTypeName(half.value(QStringLiteral("card_type")).toInt(), 0) +
           QStringLiteral("-%1").arg(input + 1);
}

void MPreviewListWidget::addPreview(QWidget *videoWidget, int input, int port)
{
    // Rejected ports leave m_inputs and m_videoWidgets untouched.
    if (port < 0 || tileForPort(port))
        return;
    m_inputs.append(input);
    m_videoWidgets.insert(port, videoWidget);

    auto *tile = new PreviewControlWidget;
    tile->setMaximumWidth(200);
    tile->setPort(port);
    connect(tile, &PreviewControlWidget::dropped, this, &MPreviewListWidget::onSwicthPreview);
    tile->setVideoWidget(videoWidget);
    tile->setSource(input, inputLabelText(input));

    m_tiles.append(tile);
    // count() - 1 is the page-up button's index, so each new tile lands just before it and tiles
    // keep the order they were added in.
    m_layout->insertWidget(m_layout->count() - 1, tile);
}

void MPreviewListWidget::setRouteModel(CardRouteModel *model)
{
    if (m_model == model)
        return;
    // Every connection from the old model to this strip is dropped before the new one is followed.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (!m_model)
        return;
    connect(m_model, &CardRouteModel::routesChanged, this, &MPreviewListWidget::syncWithRoutes);
    // Relabelling at once means tiles do not wait for the next route change.
    syncWithRoutes();
}

CardRouteModel *MPreviewListWidget::routeModel() const
{
    return m_model.data();
}

void MPreviewListWidget::syncWithRoutes()
{
    if (!m_model)
        return;
    for (PreviewControlWidget *tile : qAsConst(m_tiles)) {
        const int input = m_model->routeOf(tile->port());
        tile->setSource(input, inputLabelText(input));
    }
}

PreviewControlWidget *MPreviewListWidget::tileForPort(int port) const
{
    for (PreviewControlWidget *tile : m_tiles) {
        if (tile->port() == port)
            return tile;
    }
    return nullptr;
}

void MPreviewListWidget::onSwicthPreview(int inCardIndex)
{
    auto *tile = qobject_cast<PreviewControlWidget *>(sender());
    if (!tile || !m_tiles.contains(tile) || tile->port() < 0)
        return;
    // Indices outside 0 to 255 are dropped before any command is sent.
    if (inCardIndex < 0 || inCardIndex > 255)
        return;
    // One switching path for every view: the session records the route once
    // the command was written (the matrix's switch report confirms it later)
    // and the tile follows the route map; a command that never left changes
    // nothing.
    MatrixSession *session = MatrixSession::instance();
    // Only a return of 1 counts as sent. Any other result, or a missing session, leaves the tile
    // as it was.
    if (!session || session->switchIO(inCardIndex, {tile->port()}) != 1)
        return;
    tile->setSource(inCardIndex, inputLabelText(inCardIndex));
}

void MPreviewListWidget::setPreviewSource(int input, int output)
{
    // This converts the 1-based report: input 3 on output 5 labels the tile of port 4 with input
    // 2.
    PreviewControlWidget *tile = tileForPort(output - 1);
    if (!tile)
        return;
    tile->setSource(input - 1, inputLabelText(input - 1));
}

void MPreviewListWidget::setAllPreviewSource(int input)
{
    // The label is computed once and shared by all tiles.
    const QString label = inputLabelText(input);
    for (PreviewControlWidget *tile : qAsConst(m_tiles))
        tile->setSource(input, label);
}

int MPreviewListWidget::pageCount() const
{
    // Only whole pages count: 8 tiles give 2 pages, 7 give 1, and 3 give 0, so the page buttons
    // then do nothing.
    return m_tiles.size() / TilesPerPage;
}

void MPreviewListWidget::onPageDownClick()
{
    if (pageCount() < 1)
        return;
    showPage(m_currentPage, false);
    ++m_currentPage;
    // Wraps forward: with 2 pages, page 1 goes back to 0.
    if (m_currentPage >= pageCount())
        m_currentPage = 0;
    showPage(m_currentPage, true);
}

void MPreviewListWidget::onPageUpClick()
{
    if (pageCount() < 1)
        return;
    showPage(m_currentPage, false);
    --m_currentPage;
    // Wraps backward: page 0 goes to the last page.
    if (m_currentPage < 0)
        m_currentPage = pageCount() - 1;
    showPage(m_currentPage, true);
}

void MPreviewListWidget::showPage(int page, bool visible)
{
    if (CenterWindow *center = CenterWindow::existingInstance())
        m_previewSlotPorts = 4 * center->previewCardCount();
    if (m_tiles.size() <= TilesPerPage)
        return;
    // Page 1 covers tiles 4 to 7; indices past the end are skipped.
    for (int i = page * TilesPerPage; i < (page + 1) * TilesPerPage; ++i) {
        if (i >= 0 && i < m_tiles.size())
            m_tiles.at(i)->setVisible(visible);
    }
}

void MPreviewListWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    paintStyledPanel(this);
}
