#pragma once

#include <QPushButton>

// A flat, checkable push button without keyboard focus that also reports
// double clicks (the second press of a double click is not a press).
class FCheckabelButton : public QPushButton
{
    Q_OBJECT
public:
    explicit FCheckabelButton(const QString &text, QWidget *parent = nullptr);
    explicit FCheckabelButton(QWidget *parent = nullptr);

signals:
    void doubleClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
