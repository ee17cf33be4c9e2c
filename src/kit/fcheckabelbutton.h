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

    // Wide enough for the title in bold as well: the skin shows the checked
    // button's title bold, and the button must not change width (or clip its
    // title) when it is checked. The style's hint brings the padding of the
    // style sheet and the font the button has (the application's family).
    // (QPushButton's minimum size hint is this hint.)
    QSize sizeHint() const override;

signals:
    void doubleClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
