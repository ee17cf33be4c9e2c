#pragma once

#include <QFrame>
#include <QIcon>

class QLabel;
class QToolButton;

// The bar on top of every frameless window: icon, title and six tool buttons
// (settings, skin, lock, minimise, maximise, close). It only emits signals;
// the window it sits in decides what they mean. The main window's bar is a
// process-wide instance (getInstance); every dialog makes its own.
class FTitleBar : public QFrame
{
    Q_OBJECT
public:
    explicit FTitleBar(QWidget *parent = nullptr);
    ~FTitleBar() override;

    // The main window's bar, created without parent on first use.
    static FTitleBar *getInstance();

    QLabel *getTitleLabel() const { return m_titleLabel; }
    QToolButton *getSettingButton() const { return m_settingButton; }
    QToolButton *getSkinButton() const { return m_skinButton; }
    QToolButton *getLockButton() const { return m_lockButton; }
    QToolButton *getMinButton() const { return m_minButton; }
    QToolButton *getMaxButton() const { return m_maxButton; }
    QToolButton *getCloseButton() const { return m_closeButton; }

    void setLogoVisible(bool visible);
    void setSettingButtonVisible(bool visible);
    void setSkinButtonVisible(bool visible);
    void setLockButtonVisible(bool visible);
    void setMinButtonVisible(bool visible);
    void setMaxButtonVisible(bool visible);

    void setCloseButtonIcon(const char *iconPath, const char *objectName);
    void setTitleBarHeight(int h);
    void setTitleText(const QString &text, const char *objectName = "");
    void setTitleColor(int r, int g, int b);

    // True while the window is meant to be full screen.
    bool isMaximized() const { return m_maximized; }
    // True while dragging the window is locked.
    bool isLocked() const { return m_locked; }

signals:
    void minimuned();
    void MaxNormal();
    void closed();

public slots:
    void swithMaxNormal();
    void changeFix();
    void clearChecked();

private:
    void applyIconSizes(int h);

    QIcon m_maxIcon;
    QIcon m_normalIcon;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_iconLabel = nullptr;
    QToolButton *m_settingButton = nullptr;
    QToolButton *m_skinButton = nullptr;
    QToolButton *m_lockButton = nullptr;
    QToolButton *m_minButton = nullptr;
    QToolButton *m_maxButton = nullptr;
    QToolButton *m_closeButton = nullptr;
    bool m_maximized = false;
    bool m_locked = false;
};
