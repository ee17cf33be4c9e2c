#pragma once

#include <QBoxLayout>
#include <QFrame>
#include <QVariant>

class FNavgationBar;
class QStackedWidget;
class QVBoxLayout;

// Direction in which a page change moves: towards a page further left in the
// navigation bar (lower index) or further right (higher index).
enum animation_Direction {
    animationNone = 0,
    animationLeft = 1,
    animationUp = 2,
    animationRight = 3,
    animationDown = 4
};

// The frame the main window shows: the shared title bar on top, below it the
// navigation bar and a stack with one page per navigation button.
class FCenterWindow : public QFrame
{
    Q_OBJECT
public:
    explicit FCenterWindow(QWidget *parent = nullptr);

    FNavgationBar *getNavgationBar() const { return m_navgationBar; }
    QStackedWidget *getStackedWidget() const { return m_stackedWidget; }

    bool addWidget(const QString &title, const QString &objectName, QWidget *page,
                   QString iconPath = QString(), bool disabled = false);
    void setNavgationPosition(int position);

public slots:
    void switchScreen(const QString &strObjectName);
    void swicthLayout(QBoxLayout::Direction direction);
    virtual void cloudAntimation(animation_Direction direction);
    void onAnimationValueChanged(const QVariant &value);
    void updateUi();

private:
    FNavgationBar *m_navgationBar = nullptr;
    QStackedWidget *m_stackedWidget = nullptr;
    QBoxLayout *m_innerLayout = nullptr;
    QVBoxLayout *m_outerLayout = nullptr;
    int m_preIndex = 0;
};
