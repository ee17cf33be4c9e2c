#include "widgetrenderer.h"

#include <QPainter>

namespace Media {

WidgetRenderer::WidgetRenderer(QWidget *parent) : QWidget(parent)
{
    // Every pixel is painted: the picture and black around it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

WidgetRenderer::~WidgetRenderer()
{
    // Leave the screen while this is still a whole renderer: the widget's own
    // destructor would otherwise hide it after the renderer part is gone, and
    // a player watching it would ask a half-destroyed renderer for its size.
    hide();
}

void WidgetRenderer::setOutAspectRatioMode(OutAspectRatioMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    update();
}

void WidgetRenderer::setOutAspectRatio(qreal ratio)
{
    if (ratio <= 0.0)
        return;
    m_customRatio = ratio;
    update();
}

void WidgetRenderer::setQuality(Quality quality)
{
    m_quality = quality;
    update();
}

void WidgetRenderer::clearFrame()
{
    m_frame = QImage();
    update();
}

qreal WidgetRenderer::pictureRatio(const QSize &sourceSize) const
{
    if (m_mode == CustomAspectRatio)
        return m_customRatio;
    if (sourceSize.isEmpty())
        return 0.0;
    return qreal(sourceSize.width()) / sourceSize.height();
}

QRectF WidgetRenderer::fitRect(const QSizeF &area, qreal ratio) const
{
    if (m_mode == RendererAspectRatio || ratio <= 0.0 || area.isEmpty())
        return QRectF(QPointF(0, 0), area);
    QSizeF size(area.width(), area.width() / ratio);
    if (size.height() > area.height())
        size = QSizeF(area.height() * ratio, area.height());
    return QRectF(QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2),
                  size);
}

QRect WidgetRenderer::videoRect() const
{
    // The frame may already be converted to the widget's shape, so the ratio
    // comes from the mode, not from the converted frame, for custom ratios.
    const qreal ratio = pictureRatio(m_frame.size());
    return fitRect(QSizeF(size()), ratio).toAlignedRect();
}

QSize WidgetRenderer::preferredFrameSize(const QSize &sourceSize) const
{
    const qreal dpr = devicePixelRatioF();
    const QSizeF area(width() * dpr, height() * dpr);
    if (area.isEmpty())
        return sourceSize;
    const QSize fitted = fitRect(area, pictureRatio(sourceSize)).size().toSize();
    return fitted.expandedTo(QSize(2, 2));
}

void WidgetRenderer::receive(const QImage &frame)
{
    m_frame = frame;
    ++m_framesReceived;
    update();
    emit frameReceived();
}

void WidgetRenderer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QRect target = videoRect();
    if (target != rect()) {
        // Black bars only around the picture, so the picture is drawn once.
        QRegion bars(rect());
        bars -= target;
        for (const QRect &r : bars)
            painter.fillRect(r, Qt::black);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_quality != QualityFastest);
    painter.drawImage(target, m_frame);
}

} // namespace Media
