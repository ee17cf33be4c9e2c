#pragma once

#include <QPolygon>
#include <QWidget>

// A trapezoid-shaped tab button with a text, laid along one edge of a panel.
// Call initPolygon after the size is set; the shape is not rebuilt on resize.
class fpolygonButton : public QWidget
{
    Q_OBJECT
public:
    explicit fpolygonButton(const QString &text, QWidget *parent = nullptr);

    // Builds the shape of side 0 (left) .. 3 (bottom) from the current size.
    void initPolygon(int side);
    QPolygon polygon(int side) const { return m_polygons[side]; }
    int hoverIndex() const { return m_hoverIndex; }
    QString text() const { return m_text; }
    void setText(const QString &text);

signals:
    void signalModeChanged(int mode);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int indexAt(const QPoint &pos) const;

    QPolygon m_polygons[4];
    int m_hoverIndex = -1;
    QPoint m_pressPoint;
    QString m_text;
};
