#pragma once

#include <QLoggingCategory>
#include <QWidget>

class FIpAddrEdit;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

Q_DECLARE_LOGGING_CATEGORY(lcSysConfig)

// The "SysConfig" page: renames the matrix and changes its model, sends raw
// text commands and shows the answers in a coloured log, changes the
// logged-in user's password and picks the interface language of the next
// start. It also logs the link's state changes and messages.
//
// Built without layout or connections; initConnections (run once, for an
// administrator) makes it usable. Until then its buttons do nothing and
// showing or hiding it reads or writes nothing.
class CSysConfigWidget : public QWidget
{
    Q_OBJECT
public:
    static CSysConfigWidget *getInstance();
    // The instance if it exists, without creating it.
    static CSysConfigWidget *existingInstance();
    ~CSysConfigWidget() override;

    void initConnections();

    // Each character replaced by the one whose code is its Latin-1 code plus
    // offset, modulo 256 (a character outside Latin-1 counts as code 0).
    static QString shiftText(const QString &text, int offset);
    // The device-name and model commands for the typed texts.
    static QString deviceNameCommand(const QString &name);
    static QString deviceModelCommand(const QString &model);
    static constexpr int NameOffset = 37;
    static constexpr int ModelOffset = 44;
    // Whether every character of text has a Latin-1 code and survives the
    // shift by offset as a byte that is neither a control byte (below 0x20,
    // DEL) nor the command's end ";".
    static bool sendableText(const QString &text, int offset);

    // Lines appended to the log since it was last emptied (process-wide).
    static int lineCount();
    static constexpr int MaxLogLines = 1000;

public slots:
    void readSettings();
    void writeSettings();
    void on_pushButtonChangePassword_clicked();
    void on_pushButtonSendCode_clicked();
    void on_pushButtonClearLog_clicked();
    void clientDisConnected();
    void clientConnected();
    void clientConnectTimeout();
    void clientReceived(QString line);
    void displayMessage(QString text);
    void onDeviceNameChanged();
    void onDeviceTypeChanged();
    void append(int type, QString data, bool clear);
    void append(int type, QString data);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    explicit CSysConfigWidget(QWidget *parent = nullptr);
    void initData();
    void initLayout();
    // The operator's messages of one device text.
    struct DeviceTextTexts
    {
        QString unsendable; // the text has a character the command cannot carry
        QString accepted;
        QString failed; // refused by the matrix, no answer, or no link
    };
    // Sends command when the operator edited field and its text differs from
    // the stored setting, waits for the matrix's answer and stores the text
    // only once the matrix accepted it; a text that cannot be sent or is not
    // accepted puts the stored text back. Each outcome is told in a box.
    void sendDeviceText(QLineEdit *field, int offset, const char *key, const QString &command,
                        const DeviceTextTexts &texts);

    static CSysConfigWidget *s_instance;

    bool initialised = false;
    bool m_sendingDeviceText = false;
    QLineEdit *modelEdit = nullptr;
    QLineEdit *nameEdit = nullptr;
    QLineEdit *accountEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QPushButton *changePasswordButton = nullptr;
    FIpAddrEdit *ipEdit = nullptr;
    QComboBox *languageCombo = nullptr;
    QLineEdit *portEdit = nullptr;
    QLineEdit *codeEdit = nullptr;
    QPushButton *sendButton = nullptr;
    QTextEdit *logView = nullptr;
    QPushButton *clearButton = nullptr;
};
