#pragma once

#include "cchelper.h"
#include "cmeetingbasedialog.h"

class FBasePushButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// The first window of every run: checks the account against the user store,
// opens the matrix link, reads the card lists, versions and keyboard lock, and
// lets the operator confirm the card types. Accepted once all of that
// succeeded; rejected only when the operator cancels the login itself.
class CLoginDialog : public CMeetingBaseDialog
{
    Q_OBJECT
public:
    explicit CLoginDialog(QWidget *parent = nullptr);
    ~CLoginDialog() override;

    QLineEdit *accountEdit() const { return m_accountEdit; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QComboBox *modelCombo() const { return m_modelCombo; }
    QCheckBox *rememberCheck() const { return m_rememberCheck; }
    QLabel *messageLabel() const { return m_messageLabel; }
    FBasePushButton *okButton() const { return m_okButton; }
    FBasePushButton *cancelButton() const { return m_cancelButton; }
    FBasePushButton *conSetButton() const { return m_conSetButton; }
    bool acceptedFlag() const { return m_accepted; }

    // Result of the account check: 0 no such account, 1 accepted, 2 wrong
    // password, 3 the user file cannot be read (it is left as it is).
    int checkAccount();

    // Whether a line of a card-list reply is the list: a three-character
    // prefix of the matrix's own, one card letter, "*" or blank per slot,
    // one closing character (see the rule in the source).
    // slotCount: the chosen model's card slots.
    static bool isCardListReply(const QString &trimmedReply, int slotCount);
    // How long the device may pause inside a card-list reply.
    static constexpr int kListSettleMs = 500;
    // The card list among the reply's lines: the first line that is one;
    // empty when there is none.
    static QString cardListLine(const QString &reply, int slotCount);
    // The device's answer among the reply's lines: the first line, trimmed,
    // that is not one of the matrix's reports; empty when there is none.
    static QString answerLine(const QString &reply);

public slots:
    void initConfig();
    void animationClose() override;
    void onOkButtonClicked();
    void onConSetButtonClicked();
    void onTypeButtonGroup(int);
    void displayMessage(QString msg);
    void clientConnected();
    void clientConnectTimeout();
    void selectCardType();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void initUi();
    void initLayout();
    void getDeviceInfo();
    void readSettings();
    void writeSettings();
    void restoreForm();
    // Sends one device-wide command and waits for its reply.
    bool query(const QString &key, QString &reply, const LinkAnswerForm &answer = LinkAnswerForm());
    // Whether the link went away during the device query (without pinging).
    bool linkGone() const;
    // Ends the device query after the link went: message, form usable again.
    void abandonQuery();

    FBasePushButton *m_okButton = nullptr;
    FBasePushButton *m_cancelButton = nullptr;
    FBasePushButton *m_conSetButton = nullptr;
    bool m_accepted = false;
    QLabel *m_titleLabel = nullptr;
    QLineEdit *m_accountEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QComboBox *m_modelCombo = nullptr;
    QLabel *m_messageLabel = nullptr;
    QLabel *m_versionLabel = nullptr;
    QCheckBox *m_rememberCheck = nullptr;

    // The remembered login as read from the settings: its stored transform is
    // accepted in place of the password only while the field still holds it,
    // unedited, for the same account.
    QString m_rememberedName;
    QString m_rememberedPassword;
    bool m_passwordEdited = false;
    bool m_busy = false;
    bool m_linkLost = false; // the link reported its loss since it connected
};
