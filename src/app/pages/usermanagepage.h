#pragma once

#include "placeholderpage.h"

// Process-wide page singleton, created on first use.
class UserManagePage : public PlaceholderPage
{
    Q_OBJECT
public:
    static UserManagePage *getInstance();
    // The instance if it exists, without creating it.
    static UserManagePage *existingInstance();
    ~UserManagePage() override;

    void initConfig(bool selected);

private:
    explicit UserManagePage(QWidget *parent = nullptr);
    static UserManagePage *s_instance;
};
