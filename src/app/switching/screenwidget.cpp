/*
 * Draws a screen cell as a filled rectangle holding a source name and an output label, accepts
 * port drags and reports clicks. A left press starts a single-shot timer whose timeout emits
 * clicked, so a double-click can stop it and emit signalCloseSwicth instead. The right-button menu
 * holds one EDID write action, which runs through a handler shared by all cells and installed by
 * the EDID pages.
 */
#include "screenwidget.h"

#include "centerwindow.h"
#include "mainwindow.h"
#include "portdrag.h"
#include "publicclass.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {
ScreenWidget::EdidWriteHandler &writeHandler()
{
    // A function-local static shared by every cell; it stays empty until setEdidWriteHandler is
    // called.
    static ScreenWidget::EdidWriteHandler handler;
    return handler;
}
} // namespace

ScreenWidget::ScreenWidget(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
    // The timer has no parent, so the destructor deletes it.
    m_clickTimer = new QTimer;
    m_clickTimer->setSingleShot(true);
    m_menu = new QMenu(this);
    QAction *write = new QAction(tr("EDID写入"), m_menu);
    m_actions.append(write);
    // The map is keyed by the action's translated text.
    m_actionMap.insert(write->text(), write);
    m_menu->addAction(write);
    connect(m_clickTimer, &QTimer::timeout, this, &ScreenWidget::mouseClick);
    connect(write, &QAction::triggered, this, &ScreenWidget::onEDIDWrite);
}

ScreenWidget::~ScreenWidget()
{
    delete m_clickTimer;
}

void ScreenWidget::setEdidWriteHandler(EdidWriteHandler handler)
{
    writeHandler() = std::move(handler);
}

ScreenWidget::EdidWriteHandler ScreenWidget::edidWriteHandler()
{
    return writeHandler();
}

void ScreenWidget::setSelected(bool selected)
{
    // Repainting is skipped when the state does not change.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void ScreenWidget::setSourceText(int port, bool outputSide)
{
    // A negative port means no source and shows the translated "none" text.
    if (port < 0) {
        m_sourceText = tr("无");
    } else {
        QJsonObject card;
        // Without a center window the card stays empty, so the name falls back to the card-type
        // name for type 0; for example, port 4 becomes "<type name>-5".
        if (CenterWindow *center = CenterWindow::existingInstance())
            card = center->cardInfo(port);
        const QJsonObject half =
            card.value(outputSide ? QStringLiteral("out-card") : QStringLiteral("in-card"))
                .toObject();
        QString name = half.value(QStringLiteral("name")).toString();
        if (name.isEmpty()) {
            name = cardTypeName(half.value(QStringLiteral("card_type")).toInt(), 0) +
                   QStringLiteral("-%1").arg(port + 1);
        }
        m_sourceText = name;
    }
    update();
}

void ScreenWidget::setOutputText(const QString &text)
{
    m_outputText = text;
    update();
}

void ScreenWidget::setThirdText(const QString &text)
{
    m_thirdText = text;
    update();
}

bool ScreenWidget::contextMenuAvailable() const
{
    MainWindow *main = MainWindow::existingInstance();
    // The menu appears only on input cells, and only while the main window exists with a non-zero
    // screen menu flag.
    return m_inputCell && main && main->m_screenMenuFlag != 0;
}

bool ScreenWidget::clickPending() const
{
    return m_clickTimer->isActive();
}

void ScreenWidget::mouseClick()
{
    emit clicked();
}

void ScreenWidget::onEDIDWrite()
{
    // The cell's own index names the port; the label is the operator's text
    // and may hold any hyphen and digits.
    const int port = m_index + 1;
    // With no handler installed, the action does nothing.
    if (writeHandler())
        writeHandler()(this, port, m_outputText);
}

void ScreenWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Each press restarts the delay, so clicked fires ClickDelayMs after the last press unless
        // a double-click stops it first.
        m_clickTimer->start(ClickDelayMs);
    } else if (event->button() == Qt::RightButton) {
        if (contextMenuAvailable())
            m_menu->exec(event->globalPos());
    }
}

void ScreenWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Stopping the timer cancels the pending single click, so a double-click does not also emit
    // clicked.
    m_clickTimer->stop();
    emit signalCloseSwicth(m_index);
    update();
}

void ScreenWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = this->font();
    font.setPixelSize(20);
    font.setWeight(75);
    painter.setFont(font);

    QColor fill = m_selected ? QColor(31, 151, 213) : QColor(0, 73, 192);
    // Disabled overrides the selected colour.
    if (!isEnabled())
        fill = QColor(Qt::darkGray);
    painter.setPen(QPen(Qt::white));
    painter.setBrush(fill);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    painter.setPen(Qt::white);
    const int h = height();
    // With height 100, the source text sits bottom-aligned in a 40 px box at the top and the
    // output text top-aligned in a box moved to 50, leaving a 20 px gap around the middle.
    QRect box(0, 0, width(), (h - 20) / 2);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, m_sourceText);
    box.moveTop((h - 20) / 2 + 10);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, m_outputText);
}

void ScreenWidget::dragEnterEvent(QDragEnterEvent *event)
{
    // On enter, only the format is checked; the origin token and the value are checked at drop.
    if (PortDrag::hasPayload(event->mimeData())) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    }
}

void ScreenWidget::dropEvent(QDropEvent *event)
{
    // A cell with no output label ignores drops.
    if (m_outputText.isEmpty())
        return;
    const int index = PortDrag::acceptedIndex(event->mimeData());
    if (index < 0)
        return;
    emit dropped(index);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
