#pragma once

#include <QTableWidget>

// A read-only table with single-row selection and no keyboard focus.
// currentCellChanged (connected by the user) restores the banding of the row
// that lost the selection and clears it on the row that gained it.
class FTableWidget : public QTableWidget
{
    Q_OBJECT
public:
    explicit FTableWidget(QWidget *parent = nullptr);

public slots:
    void currentCellChanged(int currentRow, int currentColumn, int previousRow, int previousColumn);
};
