/*
 * Draws up to four trapezoid tab shapes in one widget and reports which one was clicked.
 * initPolygon fills one slot of m_polygons from the widget's current size. Mouse moves keep the
 * 1-based number of the hovered shape. A release emits signalModeChanged only when press and
 * release land in the same shape. Painting fills each non-empty shape and centres the one shared
 * text in its bounding box.
 */
#include "fpolygonbutton.h"

#include "vortanhelper.h"

#include <QMouseEvent>
#include <QPainter>

fpolygonButton::fpolygonButton(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
}

void fpolygonButton::setText(const QString &text)
{
    m_text = text;
    update();
}

// Only the slot for the given side is rebuilt; the other slots keep the shapes from earlier calls,
// and a side outside 0..3 changes nothing. Mouse tracking lets moves without a pressed button
// reach mouseMoveEvent. Example for side 0 at 100x60: the corners are (0,0), (100,20), (100,40)
// and (0,60), so the right edge is 20 pixels shorter at each end.
void fpolygonButton::initPolygon(int side)
{
    setMouseTracking(true);
    m_hoverIndex = -1;
    const int w = width();
    const int h = height();
    switch (side) {
    case 0:
        m_polygons[0] = QPolygon({QPoint(0, 0), QPoint(w, 20), QPoint(w, h - 20), QPoint(0, h)});
        break;
    case 1:
        m_polygons[1] = QPolygon({QPoint(0, 20), QPoint(0, h - 20), QPoint(w, h), QPoint(w, 0)});
        break;
    case 2:
        m_polygons[2] = QPolygon({QPoint(20, h), QPoint(w - 20, h), QPoint(w, 0), QPoint(0, 0)});
        break;
    case 3:
        m_polygons[3] = QPolygon({QPoint(0, h), QPoint(w, h), QPoint(w - 20, 0), QPoint(20, 0)});
        break;
    default:
        break;
    }
    update();
}

// Returns 1 to 4 for the first slot whose shape holds pos, or -1 for none. Empty slots hold no
// point, and where shapes overlap the lower slot wins.
int fpolygonButton::indexAt(const QPoint &pos) const
{
    for (int i = 0; i < 4; ++i) {
        if (m_polygons[i].containsPoint(pos, Qt::OddEvenFill))
            return i + 1;
    }
    return -1;
}

void fpolygonButton::mouseMoveEvent(QMouseEvent *event)
{
    m_hoverIndex = indexAt(event->pos());
    update();
}

void fpolygonButton::leaveEvent(QEvent *event)
{
    Q_UNUSED(event)
    m_hoverIndex = -1;
    update();
}

void fpolygonButton::mousePressEvent(QMouseEvent *event)
{
    m_pressPoint = event->pos();
    update();
}

// Example: a press and a release both inside slot 2 give 3 twice, so signalModeChanged(3) is
// emitted. A release in a different shape, or outside all of them, emits nothing.
void fpolygonButton::mouseReleaseEvent(QMouseEvent *event)
{
    const int released = indexAt(event->pos());
    if (released > 0 && released == indexAt(m_pressPoint))
        emit signalModeChanged(released);
    update();
}

void fpolygonButton::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    QFont font = painter.font();
    font.setWeight(75);
    font.setPixelSize(VortanHelper::languageIndex == 2 ? 11 : 13);
    painter.setFont(font);
    for (int i = 0; i < 4; ++i) {
        const QPolygon &shape = m_polygons[i];
        if (shape.isEmpty())
            continue;
        const bool hovered = m_hoverIndex == i + 1;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(29, 156, 252));
        painter.drawPolygon(shape);
        // The hovered shape gets a darker second fill over the first, and its text turns white.
        if (hovered) {
            painter.setBrush(QColor(0, 76, 188));
            painter.drawPolygon(shape);
        }
        painter.setPen(hovered ? Qt::white : Qt::black);
        painter.drawText(shape.boundingRect(), Qt::AlignCenter, m_text);
    }
}
