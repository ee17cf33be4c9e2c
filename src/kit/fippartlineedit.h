#pragma once

#include <QLineEdit>

// One octet of the dotted-quad editor: at most three digits 0..255. A full
// octet (three digits, or two that no third digit could follow) or a typed
// period moves the focus to the next part.
class FIpPartLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit FIpPartLineEdit(QWidget *parent = nullptr);

    void setNextTabEdit(FIpPartLineEdit *next) { m_nextTab = next; }
    FIpPartLineEdit *nextTabEdit() const { return m_nextTab; }

public slots:
    void text_edited(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void focusNext();

    FIpPartLineEdit *m_nextTab = nullptr;
};
