#pragma once

#include <QRegion>
#include <QWidget>

// A circular pan/tilt pad of 100 x 100 pixels: a centre "Ok" button and eight
// direction sectors. It reports which part was pressed and released.
class fCloudButton : public QWidget
{
    Q_OBJECT
public:
    enum ButtonType {
        none = 0,
        center = 1,
        up = 2,
        upleft = 3,
        left = 4,
        downleft = 5,
        down = 6,
        downright = 7,
        right = 8,
        upright = 9
    };
    Q_ENUM(ButtonType)

    explicit fCloudButton(QWidget *parent = nullptr);

    // Which part a press at pos hits (the pad is assumed 100 x 100).
    ButtonType hitTest(const QPoint &pos) const;
    ButtonType currentPart() const { return static_cast<ButtonType>(m_pressedType); }

signals:
    void signalPress(fCloudButton::ButtonType type);
    void signalRelease(fCloudButton::ButtonType type);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_arrowDistance = 40;
    int m_arrowSize = 12;
    int m_arrowCount = 8;
    QRegion m_centerRegion;
    int m_pressedType = none;
};

Q_DECLARE_METATYPE(fCloudButton::ButtonType)
