#pragma once

#include "cmeetingbasedialog.h"

class FBasePushButton;
class QLabel;

// The console's message box: kind 0 information, 1 question, 2 error.
// Deletes itself when closed; its modal run returns 1 after OK, else 0.
class CMeetingMessageBoxDialog : public CMeetingBaseDialog
{
    Q_OBJECT
public:
    explicit CMeetingMessageBoxDialog(QWidget *parent = nullptr);

    void setMessage(const QString &title, const QString &text, int kind);

    FBasePushButton *okButton() const { return m_okButton; }
    FBasePushButton *cancelButton() const { return m_cancelButton; }
    QLabel *iconLabel() const { return m_iconLabel; }
    QLabel *textLabel() const { return m_textLabel; }

public slots:
    void OnOk();

private:
    FBasePushButton *m_okButton = nullptr;
    FBasePushButton *m_cancelButton = nullptr;
    QLabel *m_iconLabel = nullptr;
    QLabel *m_textLabel = nullptr;
};
