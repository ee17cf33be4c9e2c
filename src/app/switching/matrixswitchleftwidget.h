#pragma once

#include <QWidget>

class MInputListWidget;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// The left pane of the port-switching page: the logged-in user's name, the
// change-password form and the input and output port lists.
class MatrixSwitchLeftWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MatrixSwitchLeftWidget(QWidget *parent = nullptr);

    // Fills the user name and both port lists; update true only renames.
    void initConfig(bool update);

    MInputListWidget *inputList() const { return m_inputList; }
    MInputListWidget *outputList() const { return m_outputList; }
    QLineEdit *lineEditUserName() const { return m_lineEditUserName; }
    QLineEdit *lineEditPasswordOld() const { return m_lineEditPasswordOld; }
    QLineEdit *lineEditPasswordNew() const { return m_lineEditPasswordNew; }
    QPushButton *pushButtonChangePassword() const { return m_pushButtonChangePassword; }
    QStackedWidget *stackedWidget() const { return m_stackedWidget; }

public slots:
    void on_pushButtonChangePassword_clicked();
    void on_pushButtonInput_clicked();
    void on_pushButtonOutput_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The logged-in user's name, from the user's own record as the store
    // holds it now (empty when the login Id names another user).
    void showUserName();
    void changePassword();

    QLineEdit *m_lineEditUserName = nullptr;
    QLineEdit *m_lineEditPasswordOld = nullptr;
    QLineEdit *m_lineEditPasswordNew = nullptr;
    QPushButton *m_pushButtonChangePassword = nullptr;
    QButtonGroup *m_buttonGroup = nullptr;
    QPushButton *m_pushButtonInput = nullptr;
    QPushButton *m_pushButtonOutput = nullptr;
    QStackedWidget *m_stackedWidget = nullptr;
    MInputListWidget *m_inputList = nullptr;
    MInputListWidget *m_outputList = nullptr;
};
