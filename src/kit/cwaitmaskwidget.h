#pragma once

#include "modalwait.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QTimer;

// The busy mask: a translucent window over the main window with an animated
// loading picture and "请等待" followed by growing dots. One shared instance
// exists at a time; it deletes itself when hidden. While it is up the
// console is modal (VortanHelper::ModalWait): the operator's input reaches
// no window that was open when it came up.
class CWaitMaskWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int FrameCount = 17;
    static constexpr int FrameIntervalMs = 100;

    // The shared mask, made with parent when none exists.
    static CWaitMaskWidget *getInstance(QWidget *parent = nullptr);
    // The shared mask when one exists, else null; never creates one.
    static CWaitMaskWidget *existingInstance();
    // Hides the shared mask if there is one.
    static void hideExisting();

    ~CWaitMaskWidget() override;

    int frameNumber() const { return m_frame; }
    QString displayText() const { return m_displayText; }
    bool isActive() const { return m_active; }
    bool isAnimating() const;
    QLabel *pictureLabel() const { return m_label; }
    // Where the display text is drawn: centred in the loading ring when the
    // text with its three dots fits the ring's opening, else (a longer
    // translation such as "Please wait...") centred below the picture, so
    // that it never runs over the ring.
    QRect textRect() const;

public slots:
    void changepic();
    void setBackgroundColor(const QColor &color);
    void showWait();
    void hideWait();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit CWaitMaskWidget(QWidget *parent);
    void loadFrame();
    void centreLabel();

    int m_frame = 1;
    QLabel *m_label = nullptr;
    QPixmap m_pixmap;
    QTimer *m_timer = nullptr;
    bool m_active = false;
    QString m_baseText;
    QString m_displayText;
    qreal m_opacity = 0.7;
    std::unique_ptr<VortanHelper::ModalWait> m_modal;
};
