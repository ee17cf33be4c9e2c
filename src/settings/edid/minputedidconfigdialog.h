#pragma once

#include "cmeetingbasedialog.h"

class QLineEdit;
class QPushButton;

// Writes an EDID file to one input port of the matrix: the matrix is told
// which input, prompts for the file, and the raw block follows. Ends as
// accepted once the EDID was written.
class MInputEDIDConfigDialog : public CMeetingBaseDialog
{
    Q_OBJECT
public:
    explicit MInputEDIDConfigDialog(QWidget *parent = nullptr);

    // port: the matrix's 1-based input port; name: the port's shown name.
    void setPort(int port, const QString &name);
    int port() const { return m_port; }
    bool isDone() const { return m_done; }

    QLineEdit *pathEdit() const { return m_pathEdit; }
    QPushButton *okButton() const { return m_okBtn; }
    QPushButton *cancelButton() const { return m_cancelBtn; }
    QPushButton *browseButton() const { return m_browseBtn; }

public slots:
    void sendEdidData();
    void chooseFile();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void initUI();
    // True when the matrix took the command, prompted for the file and the
    // block was written.
    bool upload(const QByteArray &edid);

    QPushButton *m_okBtn = nullptr;
    QPushButton *m_cancelBtn = nullptr;
    bool m_done = false;
    QLineEdit *m_pathEdit = nullptr;
    QPushButton *m_browseBtn = nullptr;
    int m_port = -1;
};
