#pragma once

#include "fbasedialog.h"

class FBasePushButton;
class QLabel;
class QTextEdit;

// The kit's small message box: kind 0 information, 1 question, 2 error.
// Deletes itself when closed. It opens at 303 x 143 and grows to fit a longer
// text, up to MaxSize; a word longer than a line (a stream address) wraps at
// any character, and a text taller than the largest box scrolls.
class FMessageBoxDialog : public FBaseDialog
{
    Q_OBJECT
public:
    static constexpr int BaseWidth = 303;
    static constexpr int BaseHeight = 143;
    static constexpr QSize MaxSize{640, 480};

    explicit FMessageBoxDialog(QWidget *parent = nullptr);

    void setMessage(const QString &title, const QString &text, int kind);

    FBasePushButton *okButton() const { return m_okButton; }
    FBasePushButton *cancelButton() const { return m_cancelButton; }
    QLabel *iconLabel() const { return m_iconLabel; }
    // Read-only, selectable text of the message.
    QTextEdit *textView() const { return m_textView; }

public slots:
    void OnOk();

private:
    FBasePushButton *m_okButton = nullptr;
    FBasePushButton *m_cancelButton = nullptr;
    QLabel *m_iconLabel = nullptr;
    QTextEdit *m_textView = nullptr;

    void fitToText();
};
