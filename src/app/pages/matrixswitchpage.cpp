/*
 * Builds the MatrixSwitch page as one lazily created instance: a 200-pixel left pane with the
 * input and output port lists beside the right pane of switching grids. A click in either list's
 * tree goes to the right pane as the selected input or output. initConfig() counts its calls,
 * keeps its flag, passes the flag to the left pane, then logs the port numbers the two lists now
 * hold.
 */
#include "matrixswitchpage.h"

#include "matrixswitchleftwidget.h"
#include "matrixswitchrightwidget.h"
#include "minputlistwidget.h"
#include "minputtreelist.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QMutex>

MatrixSwitchPage *MatrixSwitchPage::s_instance = nullptr;

MatrixSwitchPage *MatrixSwitchPage::getInstance()
{
    static QMutex mutex;
    if (!s_instance) {
        QMutexLocker locker(&mutex);
        if (!s_instance)
            s_instance = new MatrixSwitchPage;
    }
    return s_instance;
}

MatrixSwitchPage *MatrixSwitchPage::existingInstance()
{
    return s_instance;
}

MatrixSwitchPage::MatrixSwitchPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MatrixSwitchPage"));
    m_left = new MatrixSwitchLeftWidget(this);
    m_left->setFixedWidth(200);
    m_right = new MatrixSwitchRightWidget(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_left);
    layout->addWidget(m_right);
    layout->addStretch();
    // Only a port the operator clicks in a list is ticked in the grid: the
    // current port a list takes while it fills ticks nothing.
    connect(m_left->inputList()->treeList(), &MInputTreeList::signalCurSelectIndex, m_right,
            &MatrixSwitchRightWidget::getInputSelectCardIndexChanged);
    connect(m_left->outputList()->treeList(), &MInputTreeList::signalCurSelectIndex, m_right,
            &MatrixSwitchRightWidget::getOutputSelectCardIndexChanged);
}

MatrixSwitchPage::~MatrixSwitchPage()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void MatrixSwitchPage::initConfig(bool selected)
{
    ++m_initCount;
    m_lastInitFlag = selected;
    m_left->initConfig(selected);
    auto collect = [](MInputTreeList *tree) {
        QList<int> ports;
        // Starts at 1, so the first top-level row is left out, and each other row gives its port
        // from Qt::UserRole; rows carrying x, 2, 4, 7 log (2, 4, 7).
        for (int i = 1; i < tree->topLevelItemCount(); ++i)
            ports.append(tree->topLevelItem(i)->data(0, Qt::UserRole).toInt());
        return ports;
    };
    qDebug() << "inputList =" << collect(m_left->inputList()->treeList());
    qDebug() << "outputList =" << collect(m_left->outputList()->treeList());
}
