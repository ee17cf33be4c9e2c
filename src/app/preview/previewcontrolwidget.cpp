/*
 * A preview tile widget that stacks a player's video widget above a fixed-height name label.
 * setSource stores the input index and its label. A left-button drag past the system threshold
 * carries that index as a PortDrag payload. A PortDrag drop onto the tile emits dropped() with the
 * carried index. On destruction a VideoRenderer child is detached from the existing
 * AvPlayerControl.
 */
#include "previewcontrolwidget.h"

#include "avplayercontrol.h"
#include "portdrag.h"
#include "videorenderer.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QVBoxLayout>

PreviewControlWidget::PreviewControlWidget(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setProperty("Type", QStringLiteral("PreviewName"));
    m_nameLabel->setFixedHeight(20);
    m_nameLabel->setAlignment(Qt::AlignCenter);
    m_layout->addWidget(m_nameLabel);
}

PreviewControlWidget::~PreviewControlWidget()
{
    // Only a control that still exists is told: a tile that outlives the
    // players (application quit) must not bring the control back.
    if (!m_videoWidget)
        return;
    // Only a video widget that is a VideoRenderer is unregistered; any other widget is left to
    // Qt's parent deletion.
    if (auto *renderer = dynamic_cast<Media::VideoRenderer *>(m_videoWidget.data())) {
        if (AvPlayerControl *control = AvPlayerControl::existingInstance())
            control->removeRenderer(renderer);
    }
}

void PreviewControlWidget::setVideoWidget(QWidget *videoWidget)
{
    // Passing the same widget again is ignored, so it is never inserted into the layout twice.
    if (!videoWidget || videoWidget == m_videoWidget)
        return;
    m_videoWidget = videoWidget;
    videoWidget->setParent(this);
    // Inserting at the label's index puts the video above it, and stretch 1 gives the video all
    // spare height, since the label is fixed at 20.
    m_layout->insertWidget(m_layout->indexOf(m_nameLabel), videoWidget, 1);
    videoWidget->show();
}

void PreviewControlWidget::setSource(int input, const QString &label)
{
    m_index = input;
    m_nameLabel->setText(label);
}

QString PreviewControlWidget::labelText() const
{
    return m_nameLabel->text();
}

QMimeData *PreviewControlWidget::createDragData() const
{
    if (m_index < 0)
        return nullptr;
    return PortDrag::createMimeData(m_index);
}

void PreviewControlWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPos = event->pos();
    QWidget::mousePressEvent(event);
}

void PreviewControlWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Example: a move of (3, 4) from the press point has a Manhattan length of 7, and starts no
    // drag if that is under the system drag distance.
    if ((event->pos() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    QMimeData *data = createDragData();
    // With no input shown (index -1) there is no payload, so dragging the tile does nothing.
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    event->accept();
    drag->exec(Qt::LinkAction);
}

void PreviewControlWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (PortDrag::hasPayload(event->mimeData())) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    }
}

void PreviewControlWidget::dropEvent(QDropEvent *event)
{
    const int index = PortDrag::acceptedIndex(event->mimeData());
    if (index < 0)
        return;
    emit dropped(index);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
