#pragma once

#include "edidportdialog.h"

#include <QByteArray>
#include <QString>

class QLabel;
class QPushButton;
class QTextEdit;

// Reads the EDID that one output port of the matrix received from its
// display, shows it as hexadecimal text and saves it to a ".bin" file.
class MOutputEDIDConfigDialog : public EdidPortDialog
{
    Q_OBJECT
public:
    explicit MOutputEDIDConfigDialog(QWidget *parent = nullptr);

    // port: the matrix's 1-based output port; name: the port's shown name.
    void setPort(int port, const QString &name);

    QByteArray heldEdid() const { return m_edid; }
    QTextEdit *textEdit() const { return m_textEdit; }
    QPushButton *readButton() const { return m_readBtn; }
    QPushButton *saveButton() const { return m_saveBtn; }

public slots:
    void saveEdidData();
    void readEdidData();

private:
    void createWidgets();
    void initUI();

    QPushButton *m_readBtn = nullptr;
    QPushButton *m_saveBtn = nullptr;
    QLabel *m_columnHeader = nullptr;
    QLabel *m_rowHeader = nullptr;
    QTextEdit *m_textEdit = nullptr;
    QLabel *m_label = nullptr;
    QByteArray m_edid;
    QString m_exportFolder;
};
