/*
 * Sets up a read-only table with single-row selection and no keyboard focus. It also has a slot
 * that repaints even rows as the current cell moves.
 */
#include "ftablewidget.h"

#include <QHeaderView>

FTableWidget::FTableWidget(QWidget *parent) : QTableWidget(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::NoFocus);
    verticalHeader()->setHidden(true);
    setHorizontalHeader(new QHeaderView(Qt::Horizontal, this));
}

void FTableWidget::currentCellChanged(int currentRow, int currentColumn, int previousRow,
                                      int previousColumn)
{
    Q_UNUSED(currentColumn)
    Q_UNUSED(previousColumn)
    if (previousRow >= 0 && previousRow < rowCount() && previousRow % 2 == 0) {
        for (int column = 0; column < columnCount(); ++column) {
            if (QTableWidgetItem *cell = item(previousRow, column)) {
                cell->setBackground(QColor(245, 245, 244));
            } else if (QWidget *widget = cellWidget(previousRow, column)) {
                widget->setStyleSheet(QStringLiteral(
                    "QWidget[Type=\"BackWidget\"]{background-color: rgb(245, 245, 244);}"
                    "QComboBox QAbstractItemView{background-color: rgb(43, 101, 210);}"));
            }
        }
    }
    // On the new current row only cell widgets change, to a transparent background; plain items
    // keep their background. The combo-box popup rule is repeated because setStyleSheet replaces
    // the widget's whole sheet.
    if (currentRow >= 0 && currentRow < rowCount() && currentRow % 2 == 0) {
        for (int column = 0; column < columnCount(); ++column) {
            if (QWidget *widget = cellWidget(currentRow, column))
                widget->setStyleSheet(QStringLiteral(
                    "QWidget[Type=\"BackWidget\"]{background-color: transparent;}"
                    "QComboBox QAbstractItemView{background-color: rgb(43, 101, 210);}"));
        }
    }
}
