#pragma once

#include "placeholderpage.h"

// Process-wide page singleton, created on first use.
class MatrixSwitchPage : public PlaceholderPage
{
    Q_OBJECT
public:
    static MatrixSwitchPage *getInstance();
    // The instance if it exists, without creating it.
    static MatrixSwitchPage *existingInstance();
    ~MatrixSwitchPage() override;

    void initConfig(bool selected);

private:
    explicit MatrixSwitchPage(QWidget *parent = nullptr);
    static MatrixSwitchPage *s_instance;
};
