#include "edidoutlistwidget.h"

#include "cchelper.h"
#include "centerwindow.h"
#include "ediddata.h"
#include "minputtreelist.h"
#include "publicclass.h"
#include "screenwidget.h"
#include "vortanhelper.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {
const QString InCard = QStringLiteral("in-card");
const QString InternalEdidGroup = QStringLiteral("INTERNAL_EDID");
// Entry chosen for an input that never had a built-in EDID set.
const QString DefaultEntry = QStringLiteral("1080P-2D-2.0");
} // namespace

EDIDOutListWidget::EDIDOutListWidget(QWidget *parent) : QWidget(parent)
{
    m_tree = new MInputTreeList(this);
    m_edidBox = new QComboBox;
    m_edidBox->setObjectName(QStringLiteral("EDIDBox"));
    // Entry names ("06.1920x1200-2D-2.0") are read whole: the combo takes
    // the width of its longest entry (see preferredWidth).
    m_edidBox->setFixedHeight(30);
    m_edidBox->setMinimumWidth(120);
    m_edidBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_edidLabel = new QLabel(tr("内置EDID列表"));
    m_edidLabel->setObjectName(QStringLiteral("EDIDBoxLabel"));
    m_edidLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    initUI();
}

void EDIDOutListWidget::initUI()
{
    // The built-in EDID row takes the find row's place at the top.
    m_tree->removeFirstItem();
    auto *head = new QTreeWidgetItem;
    head->setData(0, Qt::UserRole, -1);
    head->setDisabled(true);
    m_tree->insertTopLevelItem(0, head);
    auto *headWidget = new QWidget;
    headWidget->setObjectName(QStringLiteral("EDIDBoxWidget"));
    auto *column = new QVBoxLayout(headWidget);
    column->setSpacing(10);
    column->setContentsMargins(0, 10, 0, 30);
    column->addWidget(m_edidLabel);
    column->addWidget(m_edidBox, 0, Qt::AlignHCenter);
    m_tree->setItemWidget(head, 0, headWidget);
    // The row is disabled as an item, its combo follows the clicked input.
    headWidget->setEnabled(true);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
}

namespace {
QStringList builtInNames()
{
    QSettings templates(QStringLiteral("data/command%1/%2.ini")
                            .arg(VortanHelper::languageIndex)
                            .arg(QStringLiteral("SYSTEM")),
                        QSettings::IniFormat);
    templates.beginGroup(InternalEdidGroup);
    return templates.allKeys();
}
} // namespace

int EDIDOutListWidget::preferredWidth()
{
    // The combo is filled only when an input is clicked; its width is
    // measured on the entries it will hold, so the list never jumps.
    m_edidBox->ensurePolished();
    QComboBox probe;
    probe.setObjectName(m_edidBox->objectName());
    probe.setFont(m_edidBox->font());
    probe.setStyleSheet(m_edidBox->styleSheet());
    probe.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    probe.addItems(builtInNames());
    probe.ensurePolished();
    const int combo = qMax(m_edidBox->minimumWidth(), probe.sizeHint().width());
    // Room for the tree's frame and scroll bar and a margin on each side.
    return combo + 2 * m_tree->frameWidth() + m_tree->verticalScrollBar()->sizeHint().width() + 20;
}

void EDIDOutListWidget::setCardData(int index, const QJsonObject &obj, int side, bool refresh)
{
    m_tree->setCardData(index, obj, side, refresh, -1);
}

void EDIDOutListWidget::onSelectIndexChanged()
{
    auto *cell = qobject_cast<ScreenWidget *>(sender());
    if (!cell)
        return;
    selectInput(cell, cell->index());
}

void EDIDOutListWidget::selectInput(ScreenWidget *cell, int port)
{
    m_curCell = cell;
    m_curPort = port;
    QJsonObject card;
    if (CenterWindow *center = CenterWindow::existingInstance())
        card = center->cardInfo(port);
    m_curInput = card.value(InCard).toObject();
    m_curInput.insert(QStringLiteral("id"), port);

    // Filling the combo must not send anything.
    disconnect(m_edidBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &EDIDOutListWidget::saveInternalEDID);

    const QStringList names = builtInNames();
    m_edidBox->clear();
    m_edidBox->addItems(names);

    m_edidBox->setEnabled(
        EdidData::isEdidCapable(m_curInput.value(QStringLiteral("card_type")).toInt()));

    const int fallback = m_edidBox->findData(DefaultEntry, Qt::DisplayRole, Qt::MatchContains);
    const QJsonValue stored = m_curInput.value(QStringLiteral("internal_edid"));
    m_edidBox->setCurrentIndex(stored.isUndefined() ? fallback : stored.toInt());
    if (!cell->thirdText().isEmpty()) {
        const int chosen = m_edidBox->findText(cell->thirdText());
        if (chosen >= 0)
            m_edidBox->setCurrentIndex(chosen);
    }

    m_acceptedIndex = m_edidBox->currentIndex();

    connect(m_edidBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &EDIDOutListWidget::saveInternalEDID);
}

void EDIDOutListWidget::saveInternalEDID(int index)
{
    if (index < 0)
        return;
    // What the send needs is taken now: the wait processes events, and the
    // operator may click another cell meanwhile.
    const QString name = m_edidBox->currentText();
    const int id = m_curPort;
    const QPointer<ScreenWidget> cell = m_curCell;
    const QString cmd =
        VortanHelper::getCMD(PublicClass::eCARD_TYPE_SYSTEM, InternalEdidGroup, name).arg(id + 1);
    qCDebug(lcEdid) << "发送的指令为: " << cmd;
    QString reply;
    // An entry without a command is refused like a command the matrix turned
    // down: the combo goes back to the entry the input holds.
    if (cmd.trimmed().isEmpty() || !CCHelper::getInstance()->sendData(cmd, reply, true)) {
        qCInfo(lcEdid) << "built-in EDID of input" << id + 1 << "not set:"
                       << (cmd.trimmed().isEmpty() ? QStringLiteral("no command")
                                                   : reply.trimmed());
        if (m_curPort == id)
            showAccepted(m_acceptedIndex);
        return;
    }
    // Only this key is merged into the card as the map holds it now; the copy
    // taken at the click may be stale (another page may have changed the port).
    if (CenterWindow *center = CenterWindow::existingInstance())
        center->setCardValue(id, InCard, QStringLiteral("internal_edid"), index);
    if (cell)
        cell->setThirdText(name);
    if (m_curPort == id) {
        m_curInput.insert(QStringLiteral("internal_edid"), index);
        // A change refused during the wait may have put the combo back, while
        // the matrix now holds this entry.
        m_acceptedIndex = index;
        showAccepted(index);
    }
}

void EDIDOutListWidget::showAccepted(int index)
{
    const QSignalBlocker blocker(m_edidBox);
    m_edidBox->setCurrentIndex(index);
}
