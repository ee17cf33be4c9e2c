#pragma once

#include <QFrame>
#include <QList>
#include <QStringList>

class FCheckabelButton;
class QBoxLayout;
class QHBoxLayout;
class QPushButton;
class QScrollArea;

// The row of page buttons under the main window's title bar. Each button
// carries the object name of one page; a click checks that button alone and
// announces the page. In the scrolling arrangement (0) the row scrolls in steps
// of 100 pixels with two arrows when the buttons do not fit; arrangements 1 to
// 11 place the buttons along one edge of the pages (see FCenterWindow).
class FNavgationBar : public QFrame
{
    Q_OBJECT
public:
    static constexpr int BarHeight = 48;
    static constexpr int ScrollStep = 100;
    static constexpr int ButtonSlot = 100;

    explicit FNavgationBar(QWidget *parent = nullptr);

    bool addButton(const QString &title, const QString &objectName, const QString &iconPath,
                   bool disabled);
    void clickButton(int index);
    int count() const { return m_buttons.count(); }
    int currentIndex() const { return m_currentIndex; }

    // Lays the buttons out in arrangement 0 to 11; other values do nothing.
    void setArrangement(int arrangement);
    int arrangement() const { return m_arrangement; }

    int visibleWidth() const { return m_visibleWidth; }
    QList<FCheckabelButton *> buttons() const { return m_buttons; }
    QStringList titles() const { return m_titles; }
    QScrollArea *scrollArea() const { return m_scrollArea; }
    QPushButton *leftArrow() const { return m_leftArrow; }
    QPushButton *rightArrow() const { return m_rightArrow; }

signals:
    void navgationChanged(const QString &strObjectName);

public slots:
    void setButtonChecked();
    void ScrollLeft();
    void ScrollRight();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyVisibleWidth();
    void buildScrolling();
    void buildSimple(int arrangement);
    void clearBarLayout();
    void updateArrows();

    QBoxLayout *m_layouts[12] = {};
    int m_currentIndex = 0;
    QHBoxLayout *m_contentLayout = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_scrollWidget = nullptr;
    QPushButton *m_leftArrow = nullptr;
    QPushButton *m_rightArrow = nullptr;
    int m_visibleWidth = 200;
    int m_arrangement = 0;
    QList<FCheckabelButton *> m_buttons;
    QStringList m_titles;
};
