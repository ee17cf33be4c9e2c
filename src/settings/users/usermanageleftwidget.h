#pragma once

#include <QLoggingCategory>
#include <QWidget>

Q_DECLARE_LOGGING_CATEGORY(lcUserManage)

namespace Ui {
class UserManageLeftWidget;
}

struct User_Info;

// The left side of the user management page: the operator list (administrators
// never appear), adding, re-passwording and deleting operators, and the
// compressed backup of the whole user file.
class UserManageLeftWidget : public QWidget
{
    Q_OBJECT
public:
    explicit UserManageLeftWidget(QWidget *parent = nullptr);
    ~UserManageLeftWidget() override;

    void refreshUserTable();

    // The largest user file an import accepts once decompressed.
    static constexpr int MaxUserFileBytes = 64 * 1024 * 1024;

    // The data of a backup (qCompress's form), inflated as a stream that may
    // not produce more than the size it announces (at most
    // MaxUserFileBytes); empty when it is damaged or says the wrong size.
    static QByteArray unpackBackup(const QByteArray &packed);
    // An administrator someone can log in as: a record Id, a name and a
    // stored password of the transform's form.
    static bool usableAdministrator(const User_Info &user);

signals:
    void UserItemSelected(qlonglong id);

private slots:
    void on_pushButtonAddUser_clicked();
    void on_pushButtonChangePassword_clicked();
    void on_pushButtonDeleteUser_clicked();
    void on_tableWidgetUser_cellClicked(int row, int column);
    void on_pushButtonImport_clicked();
    void on_pushButtonExport_clicked();

    // The store read the user file again: the table is made again from it;
    // the selected user stays selected only under the same Id and name.
    void followReread();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void appendRow(const User_Info &user);
    // Stores the transform of password into user; false (after the error box)
    // when the password cannot be kept.
    bool setStoredPassword(User_Info &user, const QString &password);
    // The decompressed content of a backup file, or empty when it is not a
    // whole user file with at least one usable administrator; *reason then
    // says why.
    QByteArray readBackup(const QString &fileName, QString *reason);
    // failure on the first line, then the file and the reason it failed.
    static QString failureText(const QString &failure, const QString &path, const QString &reason);

    Ui::UserManageLeftWidget *ui;
};
