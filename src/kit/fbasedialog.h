#pragma once

#include <QDialog>
#include <QPoint>
#include <QSize>

class FTitleBar;
class QVBoxLayout;

// The kit's frameless dialog: a title bar reduced to icon, title and close
// button, centred at its dialog size on every show, dragged by the title bar,
// closed with a 100 ms collapse towards its vertical middle.
class FBaseDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FBaseDialog(QWidget *parent = nullptr);

    FTitleBar *getTitleBar() const { return m_titleBar; }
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
    void showEvent(QShowEvent *event) override;

    // Subclasses append their rows here, below the title bar.
    QVBoxLayout *mainLayout() const { return m_layout; }

private:
    QPoint m_dragPosition;
    bool m_pressed = false;
    FTitleBar *m_titleBar = nullptr;
    QSize m_dialogSize{800, 600};
    QVBoxLayout *m_layout = nullptr;
};
