#pragma once

#include "cmeetingbasedialog.h"

class FBasePushButton;
class QLabel;
class QTextEdit;

// The console's message box: kind 0 information, 1 question, 2 error.
// Deletes itself when closed; its modal run returns 1 after OK, else 0.
// It opens at 480 x 240 and grows to fit a longer text, up to MaxSize and
// never past the screen; a word longer than a line (a folder path) wraps at
// any character, and a text taller than the largest box scrolls.
class CMeetingMessageBoxDialog : public CMeetingBaseDialog
{
    Q_OBJECT
public:
    static constexpr QSize BaseSize{480, 240};
    static constexpr QSize MaxSize{720, 540};

    explicit CMeetingMessageBoxDialog(QWidget *parent = nullptr);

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
};
