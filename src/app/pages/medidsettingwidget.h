#pragma once

#include "placeholderpage.h"

// Process-wide page singleton, created on first use.
class MEDIDSettingWidget : public PlaceholderPage
{
    Q_OBJECT
public:
    static MEDIDSettingWidget *getInstance();
    // The instance if it exists, without creating it.
    static MEDIDSettingWidget *existingInstance();
    ~MEDIDSettingWidget() override;

    void initOutputList(bool selected);

private:
    explicit MEDIDSettingWidget(QWidget *parent = nullptr);
    static MEDIDSettingWidget *s_instance;
};
