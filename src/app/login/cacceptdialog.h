#pragma once

#include "cmeetingbasedialog.h"

class FBasePushButton;

// Behaviour shared by the console's OK/Cancel dialogs: the accepted flag is
// set from the button that closes the dialog, the dialog fades out over
// 400 ms, and on close it is accepted only when the flag is set. When shown it
// drops in from the top of the desktop to its centre.
class CAcceptDialog : public CMeetingBaseDialog
{
    Q_OBJECT
public:
    explicit CAcceptDialog(QWidget *parent = nullptr);

    FBasePushButton *okButton() const { return m_okButton; }
    FBasePushButton *cancelButton() const { return m_cancelButton; }
    bool acceptedFlag() const { return m_accepted; }

public slots:
    void animationClose() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

    FBasePushButton *m_okButton = nullptr;
    FBasePushButton *m_cancelButton = nullptr;
    bool m_accepted = false;
};

// Geometry animation shared by the console's dialogs: 400 ms, OutElastic,
// from the top edge to the centre of the desktop at the widget's fixed size.
void dropInToCentre(QWidget *dialog);

// Close handling shared by the dialogs that keep an accepted flag: accepted
// when the flag is set, otherwise only rejected() is emitted and the modal
// run ends rejected.
void closeByAcceptedFlag(QDialog *dialog, bool accepted, QCloseEvent *event);
