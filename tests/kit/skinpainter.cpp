// Draws the kit's skin images (title-bar icons, lock icons, message-box icons,
// busy frames, navigation arrows) and the application icon. Run it once and
// commit the output: skinpainter <resources folder>.
#include <QConicalGradient>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>
#include <functional>

namespace {
const QColor kAccent(29, 156, 252);
const QColor kNavy(20, 36, 61);
const QColor kGlyph(232, 239, 248);

bool save(const QString &path, int size, const std::function<void(QPainter &, qreal)> &draw)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    draw(painter, size);
    painter.end();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

QPen glyphPen(qreal width, const QColor &colour = kGlyph)
{
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

// Title-bar glyphs: drawn on a 64 grid, the glyph inside 22..42.
void drawMenu(QPainter &p, qreal)
{
    p.setPen(glyphPen(3.2));
    for (int y : {24, 32, 40})
        p.drawLine(QPointF(22, y), QPointF(42, y));
}

void drawSkin(QPainter &p, qreal)
{
    p.setPen(glyphPen(3.0));
    QPainterPath shirt;
    shirt.moveTo(27, 21);
    shirt.lineTo(21, 25);
    shirt.lineTo(23, 31);
    shirt.lineTo(26, 30);
    shirt.lineTo(26, 43);
    shirt.lineTo(38, 43);
    shirt.lineTo(38, 30);
    shirt.lineTo(41, 31);
    shirt.lineTo(43, 25);
    shirt.lineTo(37, 21);
    shirt.quadTo(32, 26, 27, 21);
    p.drawPath(shirt);
}

void drawPadlock(QPainter &p, bool closed, bool keyhole)
{
    p.setPen(glyphPen(3.0));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    if (closed) {
        shackle.moveTo(26, 31);
        shackle.lineTo(26, 26);
        shackle.arcTo(QRectF(26, 19, 12, 14), 180, -180);
        shackle.lineTo(38, 31);
    } else {
        shackle.moveTo(26, 31);
        shackle.lineTo(26, 26);
        shackle.arcTo(QRectF(26, 19, 12, 14), 180, -180);
        shackle.lineTo(38, 27);
    }
    p.drawPath(shackle);
    p.setBrush(kGlyph);
    p.drawRoundedRect(QRectF(22, 31, 20, 14), 2.5, 2.5);
    if (keyhole) {
        p.setPen(Qt::NoPen);
        p.setBrush(kNavy);
        p.drawEllipse(QPointF(32, 36.5), 2.2, 2.2);
        p.drawRect(QRectF(31.1, 37, 1.8, 4.5));
    }
}

void drawMin(QPainter &p, qreal)
{
    p.setPen(glyphPen(3.2));
    p.drawLine(QPointF(23, 33), QPointF(41, 33));
}

void drawCorners(QPainter &p, bool outward)
{
    p.setPen(glyphPen(3.0));
    const qreal a = 22, b = 42, l = 6;
    if (outward) {
        p.drawPolyline(QPolygonF({QPointF(a, a + l), QPointF(a, a), QPointF(a + l, a)}));
        p.drawPolyline(QPolygonF({QPointF(b - l, a), QPointF(b, a), QPointF(b, a + l)}));
        p.drawPolyline(QPolygonF({QPointF(b, b - l), QPointF(b, b), QPointF(b - l, b)}));
        p.drawPolyline(QPolygonF({QPointF(a + l, b), QPointF(a, b), QPointF(a, b - l)}));
    } else {
        const qreal m1 = 29, m2 = 35;
        p.drawPolyline(QPolygonF({QPointF(a, m1), QPointF(m1, m1), QPointF(m1, a)}));
        p.drawPolyline(QPolygonF({QPointF(m2, a), QPointF(m2, m1), QPointF(b, m1)}));
        p.drawPolyline(QPolygonF({QPointF(b, m2), QPointF(m2, m2), QPointF(m2, b)}));
        p.drawPolyline(QPolygonF({QPointF(m1, b), QPointF(m1, m2), QPointF(a, m2)}));
    }
}

void drawClose(QPainter &p, qreal)
{
    p.setPen(glyphPen(3.2));
    p.drawLine(QPointF(24, 24), QPointF(40, 40));
    p.drawLine(QPointF(40, 24), QPointF(24, 40));
}

void drawArrow(QPainter &p, bool left, const QColor &colour)
{
    // 18 x 60 button: a chevron in the middle of a square image.
    p.setPen(glyphPen(3.4, colour));
    if (left)
        p.drawPolyline(QPolygonF({QPointF(38, 20), QPointF(26, 32), QPointF(38, 44)}));
    else
        p.drawPolyline(QPolygonF({QPointF(26, 20), QPointF(38, 32), QPointF(26, 44)}));
}

// Message-box icons: a filled disc with a white mark, 70 x 70.
void drawDisc(QPainter &p, qreal size, const QColor &top, const QColor &bottom)
{
    QLinearGradient fill(0, 0, 0, size);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(3, 3, size - 6, size - 6));
}

void drawInfo(QPainter &p, qreal s)
{
    drawDisc(p, s, QColor(64, 176, 255), QColor(18, 128, 230));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(s / 2, s * 0.29), s * 0.065, s * 0.065);
    p.drawRoundedRect(QRectF(s / 2 - s * 0.055, s * 0.41, s * 0.11, s * 0.34), s * 0.05, s * 0.05);
}

void drawQuestion(QPainter &p, qreal s)
{
    drawDisc(p, s, QColor(255, 190, 70), QColor(240, 146, 20));
    p.setPen(QPen(Qt::white, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath hook;
    hook.moveTo(s * 0.37, s * 0.37);
    hook.arcTo(QRectF(s * 0.37, s * 0.22, s * 0.26, s * 0.26), 180, -250);
    hook.quadTo(s * 0.5, s * 0.52, s * 0.5, s * 0.6);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(s / 2, s * 0.74), s * 0.06, s * 0.06);
}

void drawError(QPainter &p, qreal s)
{
    drawDisc(p, s, QColor(247, 98, 98), QColor(214, 48, 56));
    p.setPen(QPen(Qt::white, s * 0.1, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.35, s * 0.35), QPointF(s * 0.65, s * 0.65));
    p.drawLine(QPointF(s * 0.65, s * 0.35), QPointF(s * 0.35, s * 0.65));
}

// Busy frame n of 17: a faint track and a sweeping arc with a fading tail.
void drawLoading(QPainter &p, qreal s, int frame)
{
    const QRectF ring(s * 0.18, s * 0.18, s * 0.64, s * 0.64);
    const qreal width = s * 0.075;
    p.setPen(QPen(QColor(29, 156, 252, 45), width));
    p.drawEllipse(ring);
    const qreal head = 90.0 - (frame - 1) * 360.0 / 17.0; // clockwise sweep
    QConicalGradient tail(ring.center(), head);
    tail.setColorAt(0.0, kAccent);
    tail.setColorAt(0.31, QColor(29, 156, 252, 0));
    tail.setColorAt(1.0, QColor(29, 156, 252, 0));
    QPen arcPen(QBrush(tail), width, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arcPen);
    p.drawArc(ring, int(head * 16), int(110 * 16));
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    const qreal r = ring.width() / 2;
    const qreal rad = qDegreesToRadians(head);
    p.drawEllipse(QPointF(ring.center().x() + r * qCos(rad), ring.center().y() - r * qSin(rad)),
                  width * 0.62, width * 0.62);
}

// Application icon: a routing matrix, inputs on the left switched to outputs on
// the right.
void drawAppIcon(QPainter &p, qreal s)
{
    QLinearGradient back(0, 0, s, s);
    back.setColorAt(0, QColor(36, 72, 122));
    back.setColorAt(1, QColor(16, 30, 52));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.2, s * 0.2);
    const qreal ys[] = {0.3, 0.5, 0.7};
    const qreal xl = 0.26, xr = 0.74;
    const int routes[][2] = {{0, 2}, {1, 0}, {2, 1}};
    for (const auto &r : routes) {
        QPainterPath path;
        path.moveTo(s * xl, s * ys[r[0]]);
        path.cubicTo(s * 0.5, s * ys[r[0]], s * 0.5, s * ys[r[1]], s * xr, s * ys[r[1]]);
        p.setPen(QPen(r[0] == 0 ? kAccent : QColor(120, 190, 250, 170), s * 0.045, Qt::SolidLine,
                      Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.setPen(Qt::NoPen);
    for (qreal y : ys) {
        p.setBrush(QColor(235, 242, 250));
        p.drawRoundedRect(QRectF(s * (xl - 0.085), s * (y - 0.055), s * 0.12, s * 0.11), s * 0.025,
                          s * 0.025);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(s * (xr - 0.035), s * (y - 0.055), s * 0.12, s * 0.11), s * 0.025,
                          s * 0.025);
    }
}
} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: skinpainter <resources folder>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString icons = root + QStringLiteral("/skin/icons/");
    const QString images = root + QStringLiteral("/skin/images/");
    bool ok = true;
    ok &= save(icons + "menu.png", 64, drawMenu);
    ok &= save(icons + "skin.png", 64, drawSkin);
    ok &= save(icons + "lock.png", 64, [](QPainter &p, qreal) { drawPadlock(p, false, false); });
    ok &= save(icons + "minsize.png", 64, drawMin);
    ok &= save(icons + "fullscreensize.png", 64, [](QPainter &p, qreal) { drawCorners(p, true); });
    ok &= save(icons + "normalsize.png", 64, [](QPainter &p, qreal) { drawCorners(p, false); });
    ok &= save(icons + "close.png", 64, drawClose);
    ok &= save(images + "appbar.lock.png", 64,
               [](QPainter &p, qreal) { drawPadlock(p, true, true); });
    ok &= save(images + "appbar.unlock.keyhole.png", 64,
               [](QPainter &p, qreal) { drawPadlock(p, false, true); });
    ok &=
        save(images + "arrow_left.png", 64, [](QPainter &p, qreal) { drawArrow(p, true, kGlyph); });
    ok &= save(images + "arrow_right.png", 64,
               [](QPainter &p, qreal) { drawArrow(p, false, kGlyph); });
    ok &= save(images + "info.png", 70, drawInfo);
    ok &= save(images + "question.png", 70, drawQuestion);
    ok &= save(images + "error.png", 70, drawError);
    for (int i = 1; i <= 17; ++i)
        ok &= save(images + QStringLiteral("loading/loading%1.png").arg(i), 120,
                   [i](QPainter &p, qreal s) { drawLoading(p, s, i); });
    ok &= save(root + QStringLiteral("/icons/tray.png"), 256, drawAppIcon);
    return ok ? 0 : 1;
}
