#pragma once

#include "placeholderpage.h"

// Process-wide page singleton, created on first use.
class CSysConfigWidget : public PlaceholderPage
{
    Q_OBJECT
public:
    static CSysConfigWidget *getInstance();
    // The instance if it exists, without creating it.
    static CSysConfigWidget *existingInstance();
    ~CSysConfigWidget() override;

    void initConnections();

private:
    explicit CSysConfigWidget(QWidget *parent = nullptr);
    static CSysConfigWidget *s_instance;
};
