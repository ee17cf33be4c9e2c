#pragma once

#include <QLineEdit>

// One octet of the dotted-quad editor: at most three digits 0..255. A full
// octet (three digits, or two that no third digit could follow) or a typed
// period moves the focus to the next part. A period typed right after such an
// automatic move, or into an empty part, stays put, so "192.168.1.25" typed
// as it reads lands in the four parts. A click into a part that holds a full
// octet, or a click that brings the focus in, selects the octet so that the
// digits typed next replace it.
class FIpPartLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit FIpPartLineEdit(QWidget *parent = nullptr);

    void setNextTabEdit(FIpPartLineEdit *next) { m_nextTab = next; }
    FIpPartLineEdit *nextTabEdit() const { return m_nextTab; }

    // True when no further digit could be added to the octet.
    bool isFull() const;

public slots:
    void text_edited(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void focusNext(bool automatic);

    FIpPartLineEdit *m_nextTab = nullptr;
    // Entered through an automatic move and nothing typed here since.
    bool m_enteredByJump = false;
    // The focus came in with a mouse press, or the press hit a full octet.
    bool m_selectOnRelease = false;
};
