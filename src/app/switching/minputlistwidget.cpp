/*
 * Wraps one MInputTreeList in a fixed 200-pixel panel under a centered title label. It passes card
 * data and the current index straight through to the tree. The tree's selection signal is
 * re-emitted unchanged as signalSelectCardIndexChanged.
 */
#include "minputlistwidget.h"

#include "minputtreelist.h"
#include "styledpanel.h"

#include <QLabel>
#include <QVBoxLayout>

MInputListWidget::MInputListWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CardListWidget"));
    setFixedWidth(200);
    m_headLabel = new QLabel(tr("输入列表"), this);
    m_headLabel->setProperty("Type", QStringLiteral("HeadLabel"));
    m_headLabel->setAlignment(Qt::AlignCenter);
    m_tree = new MInputTreeList(this);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_headLabel);
    layout->addWidget(m_tree);
    // A signal-to-signal connection, so each index the tree emits reaches listeners of this panel
    // unchanged.
    connect(m_tree, &MInputTreeList::signalSelectIndexChanged, this,
            &MInputListWidget::signalSelectCardIndexChanged);
}

void MInputListWidget::setTitle(const QString &title)
{
    m_headLabel->setText(title);
}

QString MInputListWidget::title() const
{
    return m_headLabel->text();
}

void MInputListWidget::setCardData(int index, const QJsonObject &obj, int side, bool update,
                                   int backupPort)
{
    // backupPort defaults to -1, which marks no backup row.
    m_tree->setCardData(index, obj, side, update, backupPort);
}

int MInputListWidget::currentIndex() const
{
    return m_tree->currentPortIndex();
}

void MInputListWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    paintStyledPanel(this);
}
