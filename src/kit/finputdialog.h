#pragma once

#include "fbasedialog.h"

class FBasePushButton;
class QLabel;
class QLineEdit;

// A one-line text input with OK and Cancel. exec() returns Accepted after OK
// and Rejected after Cancel, Esc or the close button.
class FInputDialog : public FBaseDialog
{
    Q_OBJECT
public:
    explicit FInputDialog(QWidget *parent = nullptr);

    QString getText() const;
    void setLabelText(const QString &text);
    void setText(const QString &text);

    FBasePushButton *okButton() const { return m_okButton; }
    FBasePushButton *cancelButton() const { return m_cancelButton; }
    QLineEdit *lineEdit() const { return m_lineEdit; }

public slots:
    void textChanged(const QString &text);
    void animationClose() override;
    void onOkButtonClicked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    FBasePushButton *m_okButton = nullptr;
    FBasePushButton *m_cancelButton = nullptr;
    bool m_accepted = false;
    QLabel *m_label = nullptr;
    QLineEdit *m_lineEdit = nullptr;
};
