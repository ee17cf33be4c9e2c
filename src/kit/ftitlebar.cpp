/*
 * Builds a title bar: an icon label, a title label, a stretch and six tool buttons, and turns
 * button clicks into signals or state changes. Maximise and lock flip m_maximized and m_locked and
 * swap their icons. Minimise and close only forward their clicks as signals, and settings and skin
 * open their menus. One shared bar is created lazily by getInstance and forgotten in the
 * destructor. setTitleBarHeight resizes the labels and the button icons together.
 */
#include "ftitlebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QToolButton>
#include <QVariant>

namespace {
// The shared bar handed out by getInstance. It is set only there and cleared when that object is
// destroyed.
FTitleBar *s_instance = nullptr;
}

FTitleBar::FTitleBar(QWidget *parent)
    : QFrame(parent), m_maxIcon(QStringLiteral("skin/icons/fullscreensize.png")),
      m_normalIcon(QStringLiteral("skin/icons/normalsize.png"))
{
    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("imgLabel"));
    m_titleLabel = new QLabel(this);
    m_settingButton = new QToolButton(this);
    m_skinButton = new QToolButton(this);
    m_lockButton = new QToolButton(this);
    m_minButton = new QToolButton(this);
    m_maxButton = new QToolButton(this);
    m_closeButton = new QToolButton(this);
    for (QToolButton *b :
         {m_settingButton, m_skinButton, m_lockButton, m_minButton, m_maxButton, m_closeButton})
        b->setFocusPolicy(Qt::NoFocus);
    // Only the Type properties survive construction. The object names given here to the icon label
    // and the buttons are replaced further down: five buttons and the icon label end with empty
    // names, and the close button ends as "close".
    m_settingButton->setProperty("Type", QStringLiteral("fTitleSettingButton"));
    m_minButton->setProperty("Type", QStringLiteral("fTitleMinButton"));
    m_maxButton->setProperty("Type", QStringLiteral("fTitleMaxButton"));
    m_skinButton->setObjectName(QStringLiteral("titleToolButton"));
    m_lockButton->setObjectName(QStringLiteral("titleToolButton"));
    m_closeButton->setObjectName(QStringLiteral("titleToolButton"));

    // The height is fixed first because later steps read height(), such as the title label height
    // and the square icon size.
    setFixedHeight(24);
    m_iconLabel->setFixedSize(24, 24);
    m_titleLabel->setFixedHeight(24);
    applyIconSizes(24);

    setObjectName(QStringLiteral("FTitleBar"));
    // The ":/trayIcon" resource is drawn as a border image, so it stretches over the whole 24x24
    // label.
    m_iconLabel->setStyleSheet(
        QStringLiteral("QLabel{border-image: url(%1);}").arg(QStringLiteral(":/trayIcon")));
    m_iconLabel->setObjectName(QString());
    m_titleLabel->setText(tr("视频矩阵控制台"));
    m_titleLabel->setFixedHeight(height());
    m_titleLabel->setObjectName(QStringLiteral("FTitleLabel"));

    // Each icon is a square the size of the bar, 24x24 here.
    const QSize iconSize(height(), height());
    m_settingButton->setIcon(QIcon(QStringLiteral("skin/icons/menu.png")));
    m_skinButton->setIcon(QIcon(QStringLiteral("skin/icons/skin.png")));
    m_lockButton->setIcon(QIcon(QStringLiteral("skin/icons/lock.png")));
    m_minButton->setIcon(QIcon(QStringLiteral("skin/icons/minsize.png")));
    m_maxButton->setIcon(m_maxIcon);
    m_closeButton->setIcon(QIcon(QStringLiteral("skin/icons/close.png")));
    for (QToolButton *b :
         {m_settingButton, m_skinButton, m_lockButton, m_minButton, m_maxButton, m_closeButton})
        b->setIconSize(iconSize);
    for (QToolButton *b : {m_settingButton, m_skinButton, m_lockButton, m_minButton, m_maxButton})
        b->setObjectName(QString());
    m_closeButton->setObjectName(QStringLiteral("close"));

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_iconLabel);
    layout->addWidget(m_titleLabel);
    layout->addStretch();
    layout->addWidget(m_settingButton);
    layout->addWidget(m_skinButton);
    layout->addWidget(m_lockButton);
    layout->addWidget(m_minButton);
    layout->addWidget(m_maxButton);
    layout->addWidget(m_closeButton);
    layout->setContentsMargins(0, 0, 5, 0);
    layout->setSpacing(0);

    connect(m_settingButton, &QToolButton::clicked, m_settingButton, &QToolButton::showMenu);
    connect(m_skinButton, &QToolButton::clicked, m_skinButton, &QToolButton::showMenu);
    // Lock and maximise change state in this class. Minimise and close only re-emit their click.
    connect(m_lockButton, &QToolButton::clicked, this, &FTitleBar::changeFix);
    connect(m_minButton, &QToolButton::clicked, this, &FTitleBar::minimuned);
    connect(m_closeButton, &QToolButton::clicked, this, &FTitleBar::closed);
    connect(m_maxButton, &QToolButton::clicked, this, &FTitleBar::swithMaxNormal);
}

FTitleBar::~FTitleBar()
{
    // The main window deletes the shared bar; a later getInstance must not
    // hand out the dead object.
    if (s_instance == this)
        s_instance = nullptr;
}

// The first check skips the lock once the bar exists. The second check, under the lock, keeps two
// callers from both creating one. The bar has no parent, so it lives until someone deletes it.
FTitleBar *FTitleBar::getInstance()
{
    static QMutex mutex;
    if (!s_instance) {
        QMutexLocker locker(&mutex);
        if (!s_instance)
            s_instance = new FTitleBar;
    }
    return s_instance;
}

// The lock button is not in this list, so setTitleBarHeight leaves its icon at the size set in the
// constructor.
void FTitleBar::applyIconSizes(int h)
{
    const QSize size(h, h);
    for (QToolButton *b : {m_settingButton, m_skinButton, m_minButton, m_maxButton, m_closeButton})
        b->setIconSize(size);
}

void FTitleBar::setLogoVisible(bool visible)
{
    m_iconLabel->setVisible(visible);
}

void FTitleBar::setSettingButtonVisible(bool visible)
{
    m_settingButton->setVisible(visible);
}

void FTitleBar::setSkinButtonVisible(bool visible)
{
    m_skinButton->setVisible(visible);
}

void FTitleBar::setLockButtonVisible(bool visible)
{
    m_lockButton->setVisible(visible);
}

void FTitleBar::setMinButtonVisible(bool visible)
{
    m_minButton->setVisible(visible);
}

void FTitleBar::setMaxButtonVisible(bool visible)
{
    m_maxButton->setVisible(visible);
}

// The icon size follows the current bar height, so call this after setTitleBarHeight if both
// change.
void FTitleBar::setCloseButtonIcon(const char *iconPath, const char *objectName)
{
    m_closeButton->setIcon(QIcon(QString::fromUtf8(iconPath)));
    m_closeButton->setIconSize(QSize(height(), height()));
    m_closeButton->setObjectName(QString::fromUtf8(objectName));
}

// Example: 32 makes the bar, the icon label and the title label 32 pixels tall, and five button
// icons 32x32.
void FTitleBar::setTitleBarHeight(int h)
{
    setFixedHeight(h);
    m_iconLabel->setFixedSize(h, h);
    m_titleLabel->setFixedHeight(h);
    applyIconSizes(h);
}

// With the default empty objectName the label loses its name, so style rules aimed at FTitleLabel
// stop matching it.
void FTitleBar::setTitleText(const QString &text, const char *objectName)
{
    m_titleLabel->setText(text);
    m_titleLabel->setFixedHeight(height());
    m_titleLabel->setObjectName(QString::fromUtf8(objectName));
}

// Replaces the bar's whole style sheet with one rule that colours every QLabel inside it. Example:
// (255, 0, 0) gives "QLabel{color:rgb(255,0,0);}". Any sheet set on the bar before is lost.
void FTitleBar::setTitleColor(int r, int g, int b)
{
    setStyleSheet(QStringLiteral("QLabel{color:rgb(%1,%2,%3);}").arg(r).arg(g).arg(b));
}

// The flag flips before MaxNormal is emitted, so receivers that read isMaximized see the new
// state. While maximised the button shows the normal-size icon.
void FTitleBar::swithMaxNormal()
{
    m_maximized = !m_maximized;
    emit MaxNormal();
    m_maxButton->setIcon(m_maximized ? m_normalIcon : m_maxIcon);
}

// Only the flag and the icon change; nothing is emitted, so other code has to read isLocked.
void FTitleBar::changeFix()
{
    m_locked = !m_locked;
    m_lockButton->setIcon(QIcon(m_locked
                                    ? QStringLiteral("skin/images/appbar.lock.png")
                                    : QStringLiteral("skin/images/appbar.unlock.keyhole.png")));
}

// setChecked does nothing on buttons that are not checkable, so only checkable ones change.
void FTitleBar::clearChecked()
{
    for (QToolButton *b :
         {m_settingButton, m_skinButton, m_lockButton, m_minButton, m_maxButton, m_closeButton})
        b->setChecked(false);
}
