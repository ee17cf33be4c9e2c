/*
 * Paints a round direction pad: a gray ring, a 40-degree highlighted sector for a pressed
 * direction, a blue "Ok" disc of radius 20 and evenly spread white arrows. hitTest sorts a point
 * into the centre or one of eight directions by its offset from (50, 50), so hits line up with the
 * painting only in a 100 x 100 widget. A press stores that type and emits it. A release emits the
 * stored type and clears it. paintEvent highlights whatever is stored.
 */
#include "fcloudbutton.h"

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

fCloudButton::fCloudButton(QWidget *parent)
    : QWidget(parent), m_centerRegion(QRect(30, 30, 40, 40), QRegion::Ellipse)
{
    // Registered so the type can travel through queued signal connections.
    qRegisterMetaType<fCloudButton::ButtonType>("fCloudButton::ButtonType");
    setMouseTracking(true);
}

fCloudButton::ButtonType fCloudButton::hitTest(const QPoint &pos) const
{
    if (m_centerRegion.contains(pos))
        return center;
    const int x = pos.x();
    const int y = pos.y();
    const double dx = qAbs(x - 50);
    const double dy = qAbs(y - 50);
    const bool isRight = x > 50;
    const bool isDown = y > 50;
    // A slope dy/dx up to 0.4 (about 22 degrees) means left or right, up to 2.35 (about 67
    // degrees) a diagonal, and steeper means up or down. (90, 60) gives dx 40 and dy 10, so right;
    // (60, 90) gives dx 10 and dy 40, which fails both tests, so down.
    if (dx * 0.4 >= dy)
        return isRight ? right : left;
    if (dx * 2.35 >= dy) {
        if (isRight)
            return isDown ? downright : upright;
        return isDown ? downleft : upleft;
    }
    return isDown ? down : up;
}

void fCloudButton::mousePressEvent(QMouseEvent *event)
{
    // The stored type stays until release, leave or the next move.
    m_pressedType = hitTest(event->pos());
    emit signalPress(static_cast<ButtonType>(m_pressedType));
    update();
}

void fCloudButton::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    emit signalRelease(static_cast<ButtonType>(m_pressedType));
    m_pressedType = none;
    update();
}

void fCloudButton::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking runs this on every move, pressed or not, and it sets the stored type to
    // center or none only.
    m_pressedType = m_centerRegion.contains(event->pos()) ? center : none;
    update();
}

void fCloudButton::leaveEvent(QEvent *event)
{
    Q_UNUSED(event)
    m_pressedType = none;
    update();
}

void fCloudButton::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = rect().center() + QPointF(0.5, 0.5);

    QConicalGradient ring(centre, 60);
    ring.setColorAt(0.0, QColor(128, 128, 128));
    ring.setColorAt(0.8, QColor(54, 54, 54));
    ring.setColorAt(1.0, QColor(128, 128, 128));
    painter.setBrush(ring);
    painter.drawEllipse(rect());

    // Start angles, indexed by the type's offset from up, in degrees counter-clockwise from three
    // o'clock. Each pie sweeps 40 degrees clockwise, in Qt's sixteenths; up runs from -250 (110
    // degrees) to 70 degrees, centred on the top.
    static const int startAngles[] = {-250, -205, -160, -115, -70, -25, -340, -295};
    if (m_pressedType >= up && m_pressedType <= upright) {
        painter.setBrush(QColor(150, 150, 150));
        painter.drawPie(rect(), startAngles[m_pressedType - up] * 16, -40 * 16);
    }

    if (m_pressedType == center) {
        painter.setBrush(QColor(33, 133, 242));
    } else {
        QConicalGradient middle(centre, 60);
        middle.setColorAt(0.0, QColor(47, 144, 251));
        middle.setColorAt(0.8, QColor(9, 171, 252));
        middle.setColorAt(1.0, QColor(47, 144, 251));
        painter.setBrush(middle);
    }
    // The disc is drawn after the highlight so it covers the sector's point.
    painter.drawEllipse(centre, 20, 20);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Ok"));

    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // Each arrow is a triangle: its tip at m_arrowDistance along the y axis, its base 0.6 of the
    // arrow size nearer the centre and half the size wide on each side.
    const int base = m_arrowDistance - int(m_arrowSize * 0.6);
    const int half = m_arrowSize / 2;
    const QPolygon arrow({QPoint(0, m_arrowDistance), QPoint(half, base), QPoint(-half, base)});
    // Drawing about the centre and turning 360 / m_arrowCount after each arrow spreads the arrows
    // evenly; 8 arrows sit 45 degrees apart.
    painter.translate(centre);
    for (int i = 0; i < m_arrowCount; ++i) {
        painter.drawPolygon(arrow);
        painter.rotate(360.0 / m_arrowCount);
    }
}
