/*
 * Puts the shared title bar above an inner box layout that holds the navigation bar and a page
 * stack. addWidget registers a navigation button and its page under one object name. When the bar
 * emits navgationChanged, switchScreen selects the page with that name. setNavgationPosition maps
 * a position from 0 to 11 onto one of four sides. It renames the bar for styling and sets the
 * inner layout's direction.
 */
#include "fcenterwindow.h"

#include "fnavgationbar.h"
#include "ftitlebar.h"

#include <QStackedWidget>
#include <QVBoxLayout>

FCenterWindow::FCenterWindow(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FCenterWindow"));
    m_navgationBar = new FNavgationBar(this);
    m_stackedWidget = new QStackedWidget(this);
    m_innerLayout = new QBoxLayout(QBoxLayout::TopToBottom);
    m_innerLayout->addWidget(m_navgationBar);
    m_innerLayout->addWidget(m_stackedWidget);
    m_innerLayout->setContentsMargins(0, 0, 0, 0);
    m_innerLayout->setSpacing(0);
    m_outerLayout = new QVBoxLayout(this);
    // Adding the shared title bar to this frame's layout reparents it to this frame.
    m_outerLayout->addWidget(FTitleBar::getInstance());
    m_outerLayout->addLayout(m_innerLayout);
    m_outerLayout->setContentsMargins(0, 0, 0, 0);
    m_outerLayout->setSpacing(0);
    connect(m_navgationBar, &FNavgationBar::navgationChanged, this, &FCenterWindow::switchScreen);
}

bool FCenterWindow::addWidget(const QString &title, const QString &objectName, QWidget *page,
                              QString iconPath, bool disabled)
{
    // If the navigation bar refuses the button, the page is not added and false is returned.
    if (!m_navgationBar->addButton(title, objectName, iconPath, disabled))
        return false;
    // The page takes the button's object name, which switchScreen matches later.
    page->setObjectName(objectName);
    page->setProperty("Type", QStringLiteral("MainPage"));
    m_stackedWidget->addWidget(page);
    return true;
}

void FCenterWindow::setNavgationPosition(int position)
{
    static const char *const names[] = {"FNavgationBar_bottom", "FNavgationBar_left",
                                        "FNavgationBar_top", "FNavgationBar_right"};
    static const QBoxLayout::Direction directions[] = {
        QBoxLayout::TopToBottom, QBoxLayout::RightToLeft, QBoxLayout::BottomToTop,
        QBoxLayout::LeftToRight};
    // Positions outside 0 to 11 are ignored.
    if (position < 0 || position > 11)
        return;
    // Three positions per side; for example, position 4 gives side 1, the name FNavgationBar_left
    // and direction RightToLeft.
    const int side = position / 3;
    m_navgationBar->setObjectName(QString::fromLatin1(names[side]));
    m_navgationBar->setArrangement(position);
    swicthLayout(directions[side]);
    // Position 0 stretches the bar to the stack's width, and side 1 (positions 3 to 5) to the
    // stack's height. All other positions keep the bar's size.
    if (position == 0)
        m_navgationBar->resize(m_stackedWidget->width(), m_navgationBar->height());
    else if (side == 1)
        m_navgationBar->resize(m_navgationBar->width(), m_stackedWidget->height());
}

void FCenterWindow::switchScreen(const QString &strObjectName)
{
    // Finds the page by object name. A name with no matching page leaves the current page shown.
    const int current = m_stackedWidget->currentIndex();
    for (int i = 0; i < m_stackedWidget->count(); ++i) {
        if (m_stackedWidget->widget(i)->objectName() != strObjectName)
            continue;
        m_stackedWidget->setCurrentIndex(i);
        // A lower index counts as leftward and a higher one as rightward; m_preIndex keeps the
        // page just left. Choosing the shown page again changes nothing.
        if (i != current) {
            cloudAntimation(i < current ? animationLeft : animationRight);
            m_preIndex = current;
        }
        return;
    }
}

void FCenterWindow::swicthLayout(QBoxLayout::Direction direction)
{
    m_innerLayout->setDirection(direction);
}

void FCenterWindow::cloudAntimation(animation_Direction direction)
{
    Q_UNUSED(direction)
}

void FCenterWindow::onAnimationValueChanged(const QVariant &value)
{
    // The value is not used; each step only repaints.
    Q_UNUSED(value)
    updateUi();
}

void FCenterWindow::updateUi()
{
    // Only the current page is repainted, and nothing is repainted when the stack is empty.
    if (QWidget *page = m_stackedWidget->currentWidget())
        page->repaint();
}
