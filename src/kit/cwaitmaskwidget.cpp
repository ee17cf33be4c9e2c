#include "cwaitmaskwidget.h"

#include "kitmessagebox.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace {
CWaitMaskWidget *s_mask = nullptr;
}

CWaitMaskWidget *CWaitMaskWidget::getInstance(QWidget *parent)
{
    if (!s_mask)
        s_mask = new CWaitMaskWidget(parent);
    return s_mask;
}

CWaitMaskWidget *CWaitMaskWidget::existingInstance()
{
    return s_mask;
}

void CWaitMaskWidget::hideExisting()
{
    if (s_mask)
        s_mask->hideWait();
}

CWaitMaskWidget::CWaitMaskWidget(QWidget *parent) : QWidget(parent, Qt::SplashScreen)
{
    setObjectName(QStringLiteral("CWaitMaskWidget"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    m_label = new QLabel(this);
    m_label->setFixedSize(120, 120);
    m_label->setAlignment(Qt::AlignCenter);
    m_frame = 1;
    loadFrame();
    m_baseText = tr("请等待");
    m_displayText = m_baseText;
    m_timer = new QTimer(this);
    m_timer->setInterval(FrameIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &CWaitMaskWidget::changepic);
    setWindowOpacity(m_opacity);
    qApp->installEventFilter(this);
}

CWaitMaskWidget::~CWaitMaskWidget()
{
    if (m_modal)
        m_modal->endWithoutDrain();
    qApp->removeEventFilter(this);
    if (s_mask == this)
        s_mask = nullptr;
}

bool CWaitMaskWidget::isAnimating() const
{
    return m_timer->isActive();
}

void CWaitMaskWidget::loadFrame()
{
    m_pixmap = QPixmap(QStringLiteral("skin/images/loading/loading%1.png").arg(m_frame));
    if (!m_pixmap.isNull())
        m_pixmap = m_pixmap.scaled(m_label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_label->setPixmap(m_pixmap);
}

void CWaitMaskWidget::centreLabel()
{
    moveToCenter(m_label, width(), height());
}

void CWaitMaskWidget::changepic()
{
    m_frame = m_frame % FrameCount + 1;
    loadFrame();
    if (m_frame % 4 == 0) {
        if (m_displayText.size() < m_baseText.size() + 3)
            m_displayText.append(QLatin1Char('.'));
        else
            m_displayText = m_baseText;
    }
    update();
}

void CWaitMaskWidget::setBackgroundColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(color, Qt::SolidPattern));
    setPalette(pal);
}

void CWaitMaskWidget::showWait()
{
    if (!m_modal)
        m_modal = std::make_unique<VortanHelper::ModalWait>();
    m_active = true;
    centreLabel();
    changepic();
    m_timer->start();
    show();
}

void CWaitMaskWidget::hideWait()
{
    // Inactive at once, and no longer the shared mask: a show that follows
    // before the deferred deletion gets a new mask instead of this dying one.
    m_active = false;
    m_timer->stop();
    if (s_mask == this)
        s_mask = nullptr;
    // The modal state ends once the mask is gone; its end may run events, so
    // nothing of this mask is touched after it.
    const std::unique_ptr<VortanHelper::ModalWait> modal = std::move(m_modal);
    close();
}

void CWaitMaskWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setPen(Qt::black);
    const QRect area = textRect();
    painter.drawText(area.left(), area.top() + QFontMetrics(font()).ascent(), m_displayText);
}

QRect CWaitMaskWidget::textRect() const
{
    const QFontMetrics metrics(font());
    const QPoint centre = rect().center();
    const int width = metrics.horizontalAdvance(m_displayText);
    const int x = centre.x() - width / 2;
    // The ring's opening is about half the picture wide.
    const int opening = m_label->width() / 2;
    if (metrics.horizontalAdvance(m_baseText + QStringLiteral("...")) <= opening) {
        const int baseline = centre.y() + metrics.height() / 2;
        return QRect(x, baseline - metrics.ascent(), width, metrics.height());
    }
    const int below = centre.y() + m_label->height() / 2 + 1 + 6;
    return QRect(x, below, width, metrics.height());
}

bool CWaitMaskWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_active)
        return false;
    const QEvent::Type type = event->type();
    if ((type == QEvent::Move || type == QEvent::Resize) &&
        watched->objectName() == QLatin1String("FMainWindow") && watched->isWidgetType()) {
        auto *window = static_cast<QWidget *>(watched);
        move(window->mapToGlobal(QPoint(0, 0)));
        centreLabel();
    }
    if (parentWidget() && watched == parentWidget()) {
        // Kept above the window it covers, but never above a modal box shown
        // during the wait: where nothing keeps that box on top, raising the
        // mask would hide the box the operator has to answer.
        if (!QApplication::activeModalWidget())
            raise();
        switch (type) {
        case QEvent::Show:
            show();
            break;
        case QEvent::Hide:
            hide();
            break;
        case QEvent::Resize:
            resize(parentWidget()->size());
            centreLabel();
            break;
        default:
            break;
        }
    }
    return false;
}
