#pragma once

#include <QDialog>
#include <QPoint>
#include <QSize>

class FTitleBar;
class QVBoxLayout;

// Base of the console's own modal dialogs: a tall title bar with only a close
// button, centred at its dialog size when shown, dragged by the title bar,
// closed with a 200 ms fade. Esc does not close it.
class CMeetingBaseDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CMeetingBaseDialog(QWidget *parent = nullptr);

    FTitleBar *getTitleBar() const { return m_titleBar; }
    void setTitle(const QString &title);
    QSize dialogSize() const { return m_dialogSize; }
    void setDialogSize(const QSize &size) { m_dialogSize = size; }

signals:
    void Hidden();

public slots:
    virtual void animationClose();
    virtual void swithMaxNormal();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

    // Subclasses add their content here, below the title bar.
    QVBoxLayout *mainLayout() const { return m_layout; }

private:
    QPoint m_dragPosition;
    bool m_dragging = false;
    FTitleBar *m_titleBar = nullptr;
    QSize m_dialogSize{0, 0};
    QVBoxLayout *m_layout = nullptr;
};
