#pragma once

#include "placeholderpage.h"

// Process-wide page singleton, created on first use.
class MInputCardSetting : public PlaceholderPage
{
    Q_OBJECT
public:
    static MInputCardSetting *getInstance();
    // The instance if it exists, without creating it.
    static MInputCardSetting *existingInstance();
    ~MInputCardSetting() override;

    void initConfig(bool selected);

private:
    explicit MInputCardSetting(QWidget *parent = nullptr);
    static MInputCardSetting *s_instance;
};
