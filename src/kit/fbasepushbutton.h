#pragma once

#include <QPushButton>

// A push button with a soft drop shadow: the OK and Cancel buttons of every
// dialog.
class FBasePushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit FBasePushButton(const QString &text, QWidget *parent = nullptr);
    explicit FBasePushButton(QWidget *parent = nullptr);
};
