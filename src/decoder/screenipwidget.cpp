/*
 * Draws a rounded tile that accepts a camera dragged from a video-source tree. A drop stores the
 * camera's serialized VideoSource bytes in the widget's VideoSource property, repaints with the
 * camera's name and emits dropped; a left double click empties it. draggedCamera vets both the
 * drag entry and the drop, so only items marked as cameras, whose bytes parse, are taken.
 */
#include "screenipwidget.h"

#include "decoderitems.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTreeWidget>

namespace {
// This is the MIME type Qt's item views use for dragged items. It only shows that an item view
// started the drag; the camera itself is read from the source tree.
const char *const kItemListMime = "application/x-qabstractitemmodeldatalist";
const char *const kSourceProperty = "VideoSource";
} // namespace

ScreenIpWidget::ScreenIpWidget(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("ScreenWidget"));
}

QTreeWidgetItem *ScreenIpWidget::draggedCamera(const QMimeData *mime, QObject *source)
{
    if (!mime || !mime->hasFormat(QLatin1String(kItemListMime)))
        return nullptr;
    // Only a camera of a video-source tree: other trees may use the same
    // role values for something else entirely.
    auto *tree = qobject_cast<QTreeWidget *>(source);
    if (!tree || !DecoderItems::isSourceTree(tree) || !tree->currentItem())
        return nullptr;
    // The drag payload is not decoded: the tree's current item is taken as the dragged one.
    QTreeWidgetItem *item = tree->currentItem();
    if (item->data(0, DecoderItems::KindRole).toInt() != DecoderItems::SourceItem)
        return nullptr;
    const QByteArray bytes = item->data(0, DecoderItems::SourceRole).toByteArray();
    com::zem::protobuf::VideoSource camera;
    // The bytes are parsed only as a check; what a drop stores is the bytes themselves.
    if (bytes.isEmpty() || !DecoderItems::fromBytes(&camera, bytes))
        return nullptr;
    return item;
}

void ScreenIpWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (!draggedCamera(event->mimeData(), event->source())) {
        event->ignore();
        return;
    }
    // The drag is a link, not a move, so the source tree keeps the camera in its list.
    event->setDropAction(Qt::LinkAction);
    event->accept();
}

void ScreenIpWidget::dropEvent(QDropEvent *event)
{
    QTreeWidgetItem *item = draggedCamera(event->mimeData(), event->source());
    if (!item) {
        event->ignore();
        return;
    }
    setProperty(kSourceProperty, item->data(0, DecoderItems::SourceRole).toByteArray());
    event->setDropAction(Qt::LinkAction);
    event->accept();
    update();
    emit dropped();
}

void ScreenIpWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Clears the tile's camera by leaving the property holding empty bytes rather than removing
    // it.
    setProperty(kSourceProperty, QByteArray());
    event->accept();
    update();
}

void ScreenIpWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressPos = event->pos();
        m_pressed = true;
    }
    QWidget::mousePressEvent(event);
}

void ScreenIpWidget::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

void ScreenIpWidget::enterEvent(QEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void ScreenIpWidget::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void ScreenIpWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_hover ? QColor(26, 125, 202) : QColor(0, 73, 192));
    painter.drawRoundedRect(rect(), 5, 5);

    const QVariant value = property(kSourceProperty);
    // A tile that never got a camera has no property and shows only the rectangle.
    if (!value.isValid())
        return;
    const auto source = DecoderItems::sourceFromBytes(value.toByteArray());
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, DecoderItems::nameText(source.name()));
}
