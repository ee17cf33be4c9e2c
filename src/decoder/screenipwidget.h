#pragma once

#include <QPoint>
#include <QWidget>

class QTreeWidgetItem;
class QMimeData;

// One picture of the decoder box's video wall: a rounded tile onto which a
// camera is dragged from a video-source tree. The tile keeps the camera as a
// serialised VideoSource in its dynamic property "VideoSource" and shows its
// name; a double click empties it.
class ScreenIpWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenIpWidget(QWidget *parent = nullptr);

    // The camera item of the tree a drag comes from, or null when the drag is
    // not a camera from a video-source tree.
    static QTreeWidgetItem *draggedCamera(const QMimeData *mime, QObject *source);

signals:
    void dropped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool m_hover = false;
    bool m_pressed = false;
    QPoint m_pressPos;
};
