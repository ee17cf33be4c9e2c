#pragma once

#include "placeholderpage.h"

// Process-wide page singleton, created on first use.
class MOutputCardSetting : public PlaceholderPage
{
    Q_OBJECT
public:
    static MOutputCardSetting *getInstance();
    // The instance if it exists, without creating it.
    static MOutputCardSetting *existingInstance();
    ~MOutputCardSetting() override;

    void initConfig(bool selected);

private:
    explicit MOutputCardSetting(QWidget *parent = nullptr);
    static MOutputCardSetting *s_instance;
};
