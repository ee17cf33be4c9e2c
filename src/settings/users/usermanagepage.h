#pragma once

#include <QWidget>

class UserManageLeftWidget;
class UserManageRightWidget;

// The "UserManage" page: operator accounts on the left, the selected
// operator's port rights on the right. Process-wide singleton, made for an
// administrator only.
class UserManagePage : public QWidget
{
    Q_OBJECT
public:
    static UserManagePage *getInstance();
    // The instance if it exists, without creating it.
    static UserManagePage *existingInstance();
    ~UserManagePage() override;

    // Nothing to refresh: the page keeps itself current.
    void initConfig(bool selected);

    UserManageLeftWidget *leftWidget() const { return m_left; }
    UserManageRightWidget *rightWidget() const { return m_right; }

private:
    explicit UserManagePage(QWidget *parent = nullptr);
    static UserManagePage *s_instance;

    UserManageLeftWidget *m_left = nullptr;
    UserManageRightWidget *m_right = nullptr;
};
