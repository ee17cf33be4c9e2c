#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QLabel;
class QMimeData;
class QVBoxLayout;

// One preview tile: the live picture of a preview output above the name of
// the input it shows. The tile is bound to its preview output port for life;
// the input it shows (its label and the port index it drags) changes with
// drops and switch reports, always both together. An input dropped on the
// tile asks for a switch (dropped()); dragging the tile carries its input to
// an output screen.
class PreviewControlWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewControlWidget(QWidget *parent = nullptr);
    // Unbinds a renderer widget from its player before the widget goes.
    ~PreviewControlWidget() override;

    // Takes the player's widget: the tile becomes its parent and shows it
    // above the label.
    void setVideoWidget(QWidget *videoWidget);
    QWidget *videoWidget() const { return m_videoWidget; }

    // The preview output port (0-based) this tile shows; -1 while unbound.
    void setPort(int port) { m_port = port; }
    int port() const { return m_port; }

    // The input shown (0-based, -1 none) with its label text.
    void setSource(int input, const QString &label);
    int index() const { return m_index; }
    QString labelText() const;
    QLabel *nameLabel() const { return m_nameLabel; }

    // The payload a drag of this tile carries; null while no input is shown.
    QMimeData *createDragData() const;

signals:
    void dropped(int index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QPointer<QWidget> m_videoWidget;
    QVBoxLayout *m_layout = nullptr;
    QLabel *m_nameLabel = nullptr;
    QPoint m_pressPos;
    int m_index = -1;
    int m_port = -1;
};
