#pragma once

#include "edidportdialog.h"

class QLineEdit;
class QPushButton;

// Writes an EDID file to one input port of the matrix: the matrix is told
// which input, prompts for the file, and the raw block follows. Ends as
// accepted once the EDID was written.
class MInputEDIDConfigDialog : public EdidPortDialog
{
    Q_OBJECT
public:
    explicit MInputEDIDConfigDialog(QWidget *parent = nullptr);

    // port: the matrix's 1-based input port; name: the port's shown name.
    void setPort(int port, const QString &name);

    QLineEdit *pathEdit() const { return m_pathEdit; }
    QPushButton *okButton() const { return m_okBtn; }
    QPushButton *cancelButton() const { return m_cancelBtn; }
    QPushButton *browseButton() const { return m_browseBtn; }

public slots:
    void sendEdidData();
    void chooseFile();

private:
    void initUI();
    // True when the matrix took the command, prompted for the file and the
    // block was written.
    bool upload(const QByteArray &edid);

    QPushButton *m_okBtn = nullptr;
    QPushButton *m_cancelBtn = nullptr;
    QLineEdit *m_pathEdit = nullptr;
    QPushButton *m_browseBtn = nullptr;
};
