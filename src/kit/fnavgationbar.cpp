#include "fnavgationbar.h"

#include "fcheckabelbutton.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariant>

namespace {
void emptyAndDelete(QLayout *layout)
{
    if (!layout)
        return;
    while (QLayoutItem *item = layout->takeAt(0))
        delete item; // the widgets stay; only the layout items go
    delete layout;
}

bool isHorizontalArrangement(int arrangement)
{
    return arrangement <= 2 || (arrangement >= 6 && arrangement <= 8);
}
} // namespace

FNavgationBar::FNavgationBar(QWidget *parent) : QFrame(parent)
{
    m_scrollWidget = new QWidget(this);
    m_scrollWidget->setObjectName(QStringLiteral("scrollWidget"));
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea"));
    // The arrows scroll the row; a bar drawn under the buttons would read as
    // the checked page's underline.
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidget(m_scrollWidget);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->horizontalScrollBar()->setObjectName(QStringLiteral("TopScroll"));
    m_leftArrow = new QPushButton(this);
    m_leftArrow->setObjectName(QStringLiteral("scrollLeft"));
    m_leftArrow->setFixedSize(18, 60);
    m_leftArrow->setFocusPolicy(Qt::NoFocus);
    // The left arrow keeps its place while hidden: showing it after the first
    // step must not push the row and the right arrow aside, or a second
    // click where the right arrow was misses it.
    QSizePolicy keepPlace = m_leftArrow->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    m_leftArrow->setSizePolicy(keepPlace);
    m_rightArrow = new QPushButton(this);
    m_rightArrow->setObjectName(QStringLiteral("scrollRight"));
    m_rightArrow->setFixedSize(18, 60);
    m_rightArrow->setFocusPolicy(Qt::NoFocus);

    setObjectName(QStringLiteral("FNavgationBar"));
    setFixedHeight(BarHeight);
    m_leftArrow->hide();
    m_rightArrow->hide();

    if (width() - 100 >= 100) {
        m_visibleWidth = ((width() - 100) / ScrollStep) * ScrollStep;
        m_scrollArea->setMinimumSize(m_visibleWidth, BarHeight);
        m_scrollWidget->setMinimumSize(m_visibleWidth, BarHeight);
        m_scrollWidget->setFixedSize(m_visibleWidth, BarHeight);
    }

    connect(m_leftArrow, &QPushButton::clicked, this, &FNavgationBar::ScrollLeft);
    connect(m_rightArrow, &QPushButton::clicked, this, &FNavgationBar::ScrollRight);
}

bool FNavgationBar::addButton(const QString &title, const QString &objectName,
                              const QString &iconPath, bool disabled)
{
    Q_UNUSED(iconPath)
    for (int i = 0; i < m_buttons.count(); ++i) {
        if (m_buttons.at(i)->objectName() == objectName) {
            m_buttons.at(i)->click();
            return false;
        }
    }
    m_titles.append(title);
    auto *button = new FCheckabelButton(title, this);
    button->setProperty("Type", QStringLiteral("TopPushBtn"));
    m_buttons.append(button);
    button->setObjectName(objectName);
    connect(button, &FCheckabelButton::clicked, this, &FNavgationBar::setButtonChecked);
    if (disabled)
        button->setEnabled(false);
    // Not placed yet: the next arrangement (a resize or a new position) does it.
    button->hide();
    return true;
}

void FNavgationBar::clickButton(int index)
{
    if (index >= 0 && index < m_buttons.count())
        m_buttons.at(index)->click();
}

void FNavgationBar::setButtonChecked()
{
    for (FCheckabelButton *button : qAsConst(m_buttons))
        button->setChecked(false);
    auto *sent = qobject_cast<FCheckabelButton *>(sender());
    const int index = m_buttons.indexOf(sent);
    if (index < 0)
        return;
    sent->setChecked(true);
    emit navgationChanged(sent->objectName());
    m_currentIndex = index;
}

void FNavgationBar::ScrollLeft()
{
    QScrollBar *bar = m_scrollArea->horizontalScrollBar();
    bar->setValue(bar->value() - ScrollStep);
    updateArrows();
}

void FNavgationBar::ScrollRight()
{
    QScrollBar *bar = m_scrollArea->horizontalScrollBar();
    bar->setValue(bar->value() + ScrollStep);
    updateArrows();
}

void FNavgationBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    applyVisibleWidth();
    if (m_arrangement == 0)
        buildScrolling();
}

void FNavgationBar::applyVisibleWidth()
{
    // A bar narrower than 100 pixels would give a negative width.
    m_visibleWidth = qMax(0, ((width() - 100) / ScrollStep) * ScrollStep);
    m_scrollArea->setMinimumSize(m_visibleWidth, BarHeight);
    m_scrollArea->setFixedSize(m_visibleWidth, BarHeight);
    m_scrollWidget->setMinimumSize(m_visibleWidth, BarHeight);
    m_scrollWidget->setFixedSize(m_visibleWidth, BarHeight);
}

void FNavgationBar::setArrangement(int arrangement)
{
    if (arrangement < 0 || arrangement > 11)
        return;
    m_arrangement = arrangement;
    if (isHorizontalArrangement(arrangement)) {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setFixedHeight(BarHeight);
    } else {
        // Along a side edge the bar is one button wide and as tall as the pages.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setFixedWidth(ButtonSlot + 20);
    }
    if (arrangement == 0) {
        applyVisibleWidth();
        buildScrolling();
    } else {
        buildSimple(arrangement);
    }
}

void FNavgationBar::clearBarLayout()
{
    QLayout *current = layout();
    for (QBoxLayout *&slot : m_layouts) {
        if (slot == current)
            slot = nullptr;
    }
    emptyAndDelete(current);
}

void FNavgationBar::buildScrolling()
{
    clearBarLayout();
    emptyAndDelete(m_contentLayout);
    m_contentLayout = nullptr;

    auto *outer = new QHBoxLayout;
    // The lead-in and the left arrow's place together: the row starts 40
    // pixels in whether the arrow shows or not.
    outer->addSpacing(40 - m_leftArrow->width());
    outer->addWidget(m_leftArrow);

    m_contentLayout = new QHBoxLayout;
    // Every button counts as one 100 pixel slot; a button whose title needs
    // more (a longer translation) counts its own width and the spacing.
    int total = 0;
    for (FCheckabelButton *button : qAsConst(m_buttons)) {
        m_contentLayout->addWidget(button);
        button->show();
        button->ensurePolished();
        total += qMax(ButtonSlot, button->sizeHint().width() + 20);
    }
    if (total > m_visibleWidth)
        m_scrollWidget->setMinimumSize(total, BarHeight);
    m_scrollArea->horizontalScrollBar()->setRange(0, total);
    m_contentLayout->addStretch();
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(20);
    m_scrollWidget->setLayout(m_contentLayout);
    // A layout set on a widget that is already shown posts no layout request
    // of its own: place the buttons now.
    m_contentLayout->activate();

    outer->addWidget(m_scrollArea);
    outer->addWidget(m_rightArrow);
    outer->addStretch();
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    setLayout(outer);
    m_layouts[0] = outer;
    m_scrollArea->show();
    updateArrows();
    // Rebuilt on a shown bar (every resize), the row is laid out at once, so
    // the buttons start after the lead-in and the arrows sit beside them.
    outer->activate();
}

void FNavgationBar::buildSimple(int arrangement)
{
    clearBarLayout();
    // The buttons leave the scrolling row before they join the new layout.
    emptyAndDelete(m_contentLayout);
    m_contentLayout = nullptr;
    m_scrollArea->hide();
    m_leftArrow->hide();
    m_rightArrow->hide();

    QBoxLayout *box = isHorizontalArrangement(arrangement)
                          ? static_cast<QBoxLayout *>(new QHBoxLayout)
                          : static_cast<QBoxLayout *>(new QVBoxLayout);
    const auto addButtons = [this, box]() {
        for (FCheckabelButton *button : qAsConst(m_buttons)) {
            box->addWidget(button);
            button->show();
        }
    };
    switch (arrangement) {
    case 1:
    case 4:
    case 7:
    case 10:
        box->addStretch();
        addButtons();
        box->addStretch();
        break;
    case 2:
    case 6:
        box->addSpacing(263);
        box->addStretch();
        addButtons();
        break;
    case 3:
    case 11:
        addButtons();
        box->addStretch();
        break;
    case 5:
    case 9:
        box->addStretch();
        addButtons();
        break;
    case 8:
        box->addSpacing(263);
        addButtons();
        box->addStretch();
        break;
    default:
        break;
    }
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    setLayout(box);
    m_layouts[arrangement] = box;
    box->activate();
}

void FNavgationBar::updateArrows()
{
    const int value = m_scrollArea->horizontalScrollBar()->value();
    m_leftArrow->setVisible(value >= 1);
    m_rightArrow->setVisible(m_scrollWidget->width() - m_visibleWidth - value >= 1);
}
