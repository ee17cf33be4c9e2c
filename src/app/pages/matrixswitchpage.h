#pragma once

#include <QWidget>

class MatrixSwitchLeftWidget;
class MatrixSwitchRightWidget;

// The "MatrixSwitch" page: the user pane with the port lists on the left and
// the switching grids on the right. Process-wide singleton, created on first
// use.
class MatrixSwitchPage : public QWidget
{
    Q_OBJECT
public:
    static MatrixSwitchPage *getInstance();
    // The instance if it exists, without creating it.
    static MatrixSwitchPage *existingInstance();
    ~MatrixSwitchPage() override;

    void initConfig(bool selected);
    // How often the page was initialised, and with which flag last.
    int initCount() const { return m_initCount; }
    bool lastInitFlag() const { return m_lastInitFlag; }

    MatrixSwitchLeftWidget *leftWidget() const { return m_left; }
    MatrixSwitchRightWidget *rightWidget() const { return m_right; }

private:
    explicit MatrixSwitchPage(QWidget *parent = nullptr);
    static MatrixSwitchPage *s_instance;
    int m_initCount = 0;
    bool m_lastInitFlag = false;

    MatrixSwitchLeftWidget *m_left = nullptr;
    MatrixSwitchRightWidget *m_right = nullptr;
};
