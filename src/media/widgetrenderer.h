#pragma once

#include "videorenderer.h"

#include <QImage>
#include <QWidget>

namespace Media {

// A widget that paints the latest frame of the player it is added to, fitted
// by the aspect-ratio mode; the rest of the widget is black.
class WidgetRenderer : public QWidget, public VideoRenderer
{
    Q_OBJECT
public:
    explicit WidgetRenderer(QWidget *parent = nullptr);
    ~WidgetRenderer() override;

    void setOutAspectRatioMode(OutAspectRatioMode mode);
    OutAspectRatioMode outAspectRatioMode() const { return m_mode; }
    // Width / height used by CustomAspectRatio.
    void setOutAspectRatio(qreal ratio);
    qreal outAspectRatio() const { return m_customRatio; }
    void setQuality(Quality quality);
    Quality quality() const override { return m_quality; }

    QImage currentFrame() const { return m_frame; }
    quint64 framesReceived() const { return m_framesReceived; }
    // Forgets the picture; the widget paints black until the next frame.
    void clearFrame() override;
    // Where the current picture is painted, in widget coordinates.
    QRect videoRect() const;

    QWidget *widget() override { return this; }
    QSize preferredFrameSize(const QSize &sourceSize) const override;
    void receive(const QImage &frame) override;

signals:
    void frameReceived();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF fitRect(const QSizeF &area, qreal ratio) const;
    qreal pictureRatio(const QSize &sourceSize) const;

    QImage m_frame;
    OutAspectRatioMode m_mode = VideoAspectRatio;
    qreal m_customRatio = 16.0 / 9.0;
    Quality m_quality = QualityDefault;
    quint64 m_framesReceived = 0;
};

} // namespace Media
