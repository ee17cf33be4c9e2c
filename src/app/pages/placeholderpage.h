#pragma once

#include <QLabel>
#include <QWidget>

// A page of the console that is not yet in this build: it takes its place in
// the navigation and shows its own name.
class PlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    PlaceholderPage(const QString &name, QWidget *parent = nullptr);

    // How often the page was initialised, and with which flag last.
    int initCount() const { return m_initCount; }
    bool lastInitFlag() const { return m_lastFlag; }

protected:
    void noteInit(bool flag);

private:
    int m_initCount = 0;
    bool m_lastFlag = false;
};
