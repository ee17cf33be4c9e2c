#include "mainwindow.h"
#include "settingswrite.h"

#include "cchelper.h"
#include "centerwindow.h"
#include "cwaitmaskwidget.h"
#include "fnavgationbar.h"
#include "ftitlebar.h"
#include "kitmessagebox.h"
#include "settingmenu.h"
#include "settingskeys.h"
#include "vortanhelper.h"
#include "waitguard.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSettings>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolButton>

MainWindow *MainWindow::s_instance = nullptr;

MainWindow *MainWindow::getInstance()
{
    static QMutex mutex;
    if (!s_instance) {
        QMutexLocker locker(&mutex);
        if (!s_instance)
            s_instance = new MainWindow;
    }
    return s_instance;
}

MainWindow *MainWindow::existingInstance()
{
    return s_instance;
}

MainWindow::MainWindow(QWidget *parent)
    : FMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    CCHelper *link = CCHelper::getInstance();
    link->setAutoReconnect(true);
    initUi();
    connect(this, &FMainWindow::Close, this, &MainWindow::animationClose);
    connect(this, &FMainWindow::Hidden, this, &QWidget::showMinimized);
    connect(link, &CCHelper::clientDisConnected, this, &MainWindow::clientDisConnected);
    connect(link, &CCHelper::clientConnectTimeout, this, &MainWindow::clientConnectTimeout);
    connect(link, &CCHelper::clientConnected, this, &MainWindow::clientConnected);
    connect(link, &CCHelper::message, this, &MainWindow::displayMessage);
    connect(CenterWindow::getInstance()->session(), &MatrixSession::commandsRefused, this,
            &MainWindow::commandsRefused);
    connect(CenterWindow::getInstance()->session(), &MatrixSession::commandsUnanswered, this,
            &MainWindow::commandsUnanswered);
    readSettings();
    qApp->installEventFilter(this);
    WaitGuard::setMainWindowHooks([this] { slotShowWait(); }, [this] { slotHideWait(); });
    g_mainWindowReady = true;
}

MainWindow::~MainWindow()
{
    g_mainWindowReady = false;
    WaitGuard::setMainWindowHooks({}, {});
    writeSettings();
    emit Closed();
    if (s_instance == this)
        s_instance = nullptr;
}

void MainWindow::initUi()
{
    FTitleBar *bar = getTitleBar();
    bar->setTitleText(tr("Orvix"));
    setCentralWidget(CenterWindow::getInstance());
    m_settingMenu = new SettingMenu(this);
    getTrayIcon()->setContextMenu(m_settingMenu);
    bar->getSettingButton()->setMenu(m_settingMenu);
    bar->getSettingButton()->setPopupMode(QToolButton::InstantPopup);
    getTrayIcon()->setToolTip(bar->getTitleLabel()->text());
    bar->setSkinButtonVisible(false);
    bar->setLockButtonVisible(false);
    setWindowTitle(bar->getTitleLabel()->text());
}

void MainWindow::readSettings()
{
    using namespace SettingsKeys::Main;
    QSettings settings(QString::fromLatin1(File), QSettings::IniFormat);
    const int width = settings.value(QLatin1String(LastWidth), LastWidthDefault).toInt();
    const int height = settings.value(QLatin1String(LastHeight), LastHeightDefault).toInt();
    const int left =
        settings.value(QLatin1String(LastLeft), (VortanHelper::screenWidth - width) / 2).toInt();
    const int top =
        settings.value(QLatin1String(LastTop), (VortanHelper::screenHeight - height) / 2).toInt();
    m_fullScreen = settings.value(QLatin1String(FullScreen), FullScreenDefault).toBool();
    setBaseSize(width, height);
    // A position from a screen that is gone, or a size above this one, is
    // brought onto the screens as they are now.
    placeOnScreen(QRect(left, top, width, height), QSize(1280, 720));
    if (m_fullScreen)
        getTitleBar()->getMaxButton()->click();
}

void MainWindow::writeSettings()
{
    using namespace SettingsKeys::Main;
    QSettings settings(QString::fromLatin1(File), QSettings::IniFormat);
    const bool full = isFullScreen() || isMaximized() || getTitleBar()->isMaximized();
    if (full) {
        settings.setValue(QLatin1String(FullScreen), true);
        VortanHelper::commitSettings(settings);
        return;
    }
    settings.setValue(QLatin1String(LastWidth), qMax(width(), 960));
    settings.setValue(QLatin1String(LastHeight), qMax(height(), 720));
    settings.setValue(QLatin1String(LastLeft), x());
    settings.setValue(QLatin1String(LastTop), y());
    settings.setValue(QLatin1String(FullScreen), false);
    VortanHelper::commitSettings(settings);
}

void MainWindow::showStatus(const QString &text)
{
    getStatusBar()->showMessage(text, 6000);
    qDebug() << text;
}

void MainWindow::displayMessage(QString strMsg)
{
    showStatus(strMsg);
    // Painted now: the link's messages come while it blocks the thread.
    QCoreApplication::processEvents();
}

void MainWindow::commandsRefused(const QStringList &commands)
{
    // Told from the event loop, which paints it: no events are run here, so
    // nothing the operator is doing (a drag) is nested in this.
    showStatus(tr("设备拒绝了命令: %1").arg(commands.join(QLatin1Char(' '))));
}

void MainWindow::commandsUnanswered(const QStringList &commands)
{
    showStatus(tr("设备没有回复命令: %1").arg(commands.join(QLatin1Char(' '))));
}

void MainWindow::clientConnected()
{
    displayMessage(tr("连接设备成功"));
}

void MainWindow::clientDisConnected()
{
    displayMessage(tr("设备连接已断开"));
}

void MainWindow::clientConnectTimeout()
{
    displayMessage(tr("连接设备超时"));
}

void MainWindow::fadeOutAndClose()
{
    if (m_fading)
        return;
    m_fading = true;
    auto *animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(1000);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    connect(animation, &QPropertyAnimation::finished, this, &QWidget::close);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainWindow::animationClose()
{
    if (!m_skipExitConfirm) {
        if (VortanHelper::askQuestion(tr("您确定要退出吗？")) != 1)
            return;
        m_skipExitConfirm = true;
    }
    fadeOutAndClose();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_skipExitConfirm) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    if (VortanHelper::askQuestion(tr("您确定要退出吗？")) != 1)
        return;
    m_skipExitConfirm = true;
    fadeOutAndClose();
}

bool MainWindow::isPageKey(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool MainWindow::usesArrowKeys(const QWidget *widget)
{
    // Text fields, lists, trees and tables, spin boxes, combo boxes and
    // sliders move within themselves on Left and Right (a field inside an
    // editable combo box or a table counts as its container's).
    for (const QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
            qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractItemView *>(w) ||
            qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w) ||
            qobject_cast<const QAbstractSlider *>(w))
            return true;
    }
    return false;
}

void MainWindow::changePage(int key)
{
    FNavgationBar *bar = CenterWindow::getInstance()->getNavgationBar();
    const int count = bar->count();
    const int current = bar->currentIndex();
    const QPointer<QWidget> focus = focusWidget();
    if (count > 0 && key == Qt::Key_Left)
        bar->clickButton(current <= 0 ? count - 1 : current - 1);
    else if (count > 0 && key == Qt::Key_Right)
        bar->clickButton(current >= count - 1 ? 0 : current + 1);
    // The focus went with the page it was on: the window keeps it, so that
    // the next key changes the page again rather than landing in a list of
    // the new page.
    if (focus && !focus->isVisible())
        setFocus(Qt::OtherFocusReason);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A key goes to the focused widget first, and buttons take Left and Right
    // to move the focus: the page keys are taken before it gets them, unless
    // the widget moves within itself on them.
    if (event->type() == QEvent::KeyPress && watched != this && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        if (isPageKey(key) && widget->window() == this && widget == focusWidget() &&
            !usesArrowKeys(widget)) {
            changePage(key->key());
            return true;
        }
    }
    return FMainWindow::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // A widget that uses the arrows may pass one on (a list at its last
    // item, a closed combo box): it still is not a page key there.
    const QWidget *focus = focusWidget();
    const bool focusUsesArrows = focus && focus != this && usesArrowKeys(focus);
    if (isPageKey(event) && !focusUsesArrows)
        changePage(event->key());
    FMainWindow::keyPressEvent(event);
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    FMainWindow::mouseDoubleClickEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    FMainWindow::mouseMoveEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    event->accept();
}

void MainWindow::hideEvent(QHideEvent *event)
{
    event->accept();
}

void MainWindow::slotShowWait()
{
    if (isHidden() || isMinimized())
        return;
    CWaitMaskWidget *mask = CWaitMaskWidget::getInstance(this);
    mask->resize(size());
    mask->move(geometry().topLeft());
    mask->showWait();
    QCoreApplication::processEvents();
}

void MainWindow::slotHideWait()
{
    // Hiding never creates a mask just to close it.
    CWaitMaskWidget::hideExisting();
}
