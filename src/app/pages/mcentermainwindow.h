#pragma once

#include "placeholderpage.h"

// Process-wide page singleton, created on first use.
class MCenterMainWindow : public PlaceholderPage
{
    Q_OBJECT
public:
    static MCenterMainWindow *getInstance();
    // The instance if it exists, without creating it.
    static MCenterMainWindow *existingInstance();
    ~MCenterMainWindow() override;

    void initConfig(bool selected);
    // Repaints the output screens; page -1 keeps the current page.
    void refreshScreens(int page);
    int refreshCount() const { return m_refreshCount; }

private:
    explicit MCenterMainWindow(QWidget *parent = nullptr);
    static MCenterMainWindow *s_instance;
    int m_refreshCount = 0;
};
