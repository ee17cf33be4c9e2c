#include "usermanageleftwidget.h"
#include "ui_usermanageleftwidget.h"

#include "credentials.h"
#include "cusermanage.h"
#include "kitmessagebox.h"
#include "passwordtransform.h"
#include "settingswrite.h"
#include "userstoreevents.h"
#include "vortanhelper.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QStyleOption>
#include <QtEndian>

#include <cerrno>
#include <zlib.h>

Q_LOGGING_CATEGORY(lcUserManage, "orvix.settings.users")

namespace {
// After the user file was replaced: the session's password (the old-password
// checks of the other pages) and a remembered login follow the logged-in
// user's record as the store now holds it. The login was made by name, so a
// record of the session's Id under another name is not that user; the record
// of the name then is, and the session takes its Id. Without a record of the
// logged-in user the session keeps neither Id nor password, so no old-password
// check passes and no password change lands on another user's record.
//
// Done before the store reads the new file, so that the views that follow the
// store (the switching panes' rights) see the session as it will be.
void followLoggedInUser(const QMap<qint64, User_Info> &users)
{
    User_Info own = users.value(VortanHelper::lLoginID);
    if (own.Id < 0 || own.userName() != VortanHelper::strUserName) {
        own = User_Info();
        for (const User_Info &user : users) {
            if (user.userName() == VortanHelper::strUserName) {
                own = user;
                break;
            }
        }
    }
    if (own.Id < 0) {
        qCWarning(lcUserManage) << "the logged-in user is not in the imported user file:"
                                << VortanHelper::strUserName;
        VortanHelper::lLoginID = -1;
        VortanHelper::strUserPassword.clear();
        return;
    }
    VortanHelper::lLoginID = own.Id;
    if (own.passWord() != VortanHelper::strUserPassword)
        VortanHelper::ownPasswordChanged(own.passWord());
}
} // namespace

UserManageLeftWidget::UserManageLeftWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::UserManageLeftWidget)
{
    ui->setupUi(this);
    refreshUserTable();
    // Rows keep Ids: once the store read the file again, an Id may name
    // another user or none, so the rows are made again from what it holds.
    connect(UserStoreEvents::instance(), &UserStoreEvents::fileReread, this,
            &UserManageLeftWidget::followReread);
}

UserManageLeftWidget::~UserManageLeftWidget()
{
    delete ui;
}

void UserManageLeftWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void UserManageLeftWidget::appendRow(const User_Info &user)
{
    const int row = ui->tableWidgetUser->rowCount();
    ui->tableWidgetUser->insertRow(row);
    auto *item = new QTableWidgetItem(user.userName());
    item->setTextAlignment(Qt::AlignCenter);
    item->setData(Qt::UserRole, user.Id);
    ui->tableWidgetUser->setItem(row, 0, item);
}

void UserManageLeftWidget::refreshUserTable()
{
    ui->tableWidgetUser->clearContents();
    ui->tableWidgetUser->setRowCount(0);
    const QList<User_Info> users = CUserManage::getInstance()->getUserList();
    for (const User_Info &user : users) {
        if (user.Group != 0)
            appendRow(user);
    }
}

void UserManageLeftWidget::followReread()
{
    const int row = ui->tableWidgetUser->currentRow();
    const QTableWidgetItem *item = row >= 0 ? ui->tableWidgetUser->item(row, 0) : nullptr;
    const qint64 id = item ? item->data(Qt::UserRole).toLongLong() : -1;
    const QString name = item ? item->text() : QString();
    refreshUserTable();
    if (!item)
        return;
    // The selected user stays selected only while the same Id still bears
    // the same name; otherwise both sides let go of it.
    for (int r = 0; r < ui->tableWidgetUser->rowCount(); ++r) {
        const QTableWidgetItem *now = ui->tableWidgetUser->item(r, 0);
        if (now->data(Qt::UserRole).toLongLong() == id && now->text() == name) {
            ui->tableWidgetUser->setCurrentCell(r, 0);
            return;
        }
    }
    ui->tableWidgetUser->clearSelection();
    ui->tableWidgetUser->setCurrentCell(-1, -1);
    ui->lineEditUserName1eft->clear();
    ui->lineEditUserPassword->clear();
    emit UserItemSelected(-1);
}

bool UserManageLeftWidget::setStoredPassword(User_Info &user, const QString &password)
{
    switch (VortanHelper::checkPassword(password)) {
    case VortanHelper::PasswordProblem::TooLong:
        VortanHelper::showError(tr("密码过长！"));
        return false;
    case VortanHelper::PasswordProblem::BadCharacter:
        VortanHelper::showError(tr("密码含有不支持的字符！"));
        return false;
    case VortanHelper::PasswordProblem::None:
        break;
    }
    const QString stored =
        VortanHelper::transformPassword(password, VortanHelper::passwordKey(user.userName()));
    if (!user.setPassWord(stored)) {
        VortanHelper::showError(tr("密码过长！"));
        return false;
    }
    return true;
}

void UserManageLeftWidget::on_pushButtonAddUser_clicked()
{
    const QString name = ui->lineEditUserName1eft->text().trimmed();
    const QString password = ui->lineEditUserPassword->text().trimmed();
    if (name.isEmpty()) {
        VortanHelper::showError(tr("用户名不能为空！"));
        return;
    }
    if (password.isEmpty()) {
        VortanHelper::showError(tr("密码不能为空！"));
        return;
    }
    CUserManage *store = CUserManage::getInstance();
    if (store->getUserNameList().contains(name)) {
        VortanHelper::showError(tr("用户名已存在!"));
        return;
    }
    User_Info user;
    // The creation time is the Id; two users made within one millisecond
    // still get distinct Ids.
    user.Id = QDateTime::currentMSecsSinceEpoch();
    while (store->getUserById(user.Id).Id >= 0)
        ++user.Id;
    user.Group = 1;
    if (!user.setUserName(name)) {
        VortanHelper::showError(tr("用户名过长！"));
        return;
    }
    if (!setStoredPassword(user, password))
        return;
    const bool added = store->add(user);
    // When the file changed on disk the table was made again from it (with
    // the new user when it was added).
    const bool reread = store->fileWasReread();
    if (!added) {
        VortanHelper::showError(store->withFailureReason(tr("新增用户失败！")));
        return;
    }
    if (!reread)
        appendRow(user);
    int row = ui->tableWidgetUser->rowCount() - 1;
    while (row > 0 && ui->tableWidgetUser->item(row, 0)->data(Qt::UserRole).toLongLong() != user.Id)
        --row;
    ui->tableWidgetUser->selectRow(row);
    on_tableWidgetUser_cellClicked(row, 0);
    VortanHelper::showInfo(tr("新增用户成功！"));
}

void UserManageLeftWidget::on_pushButtonChangePassword_clicked()
{
    const int row = ui->tableWidgetUser->currentRow();
    QTableWidgetItem *item = row >= 0 ? ui->tableWidgetUser->item(row, 0) : nullptr;
    if (!item) {
        VortanHelper::showError(tr("请从列表中选择一个用户！"));
        return;
    }
    QString mismatch;
    User_Info user = CUserManage::getInstance()->getUserByIdAndName(
        item->data(Qt::UserRole).toLongLong(), item->text(), &mismatch);
    if (user.Id < 0) {
        VortanHelper::showError(CUserManage::withReason(tr("获取用户信息失败！"), mismatch));
        return;
    }
    const QString password = ui->lineEditUserPassword->text().trimmed();
    if (password.isEmpty()) {
        VortanHelper::showError(tr("密码不能为空！"));
        return;
    }
    if (!setStoredPassword(user, password))
        return;
    CUserManage *store = CUserManage::getInstance();
    const bool saved = store->edit(user, true);
    if (!saved) {
        VortanHelper::showError(store->withFailureReason(tr("修改密码失败！")));
        return;
    }
    VortanHelper::showInfo(tr("修改密码成功！"));
}

void UserManageLeftWidget::on_pushButtonDeleteUser_clicked()
{
    const int row = ui->tableWidgetUser->currentRow();
    QTableWidgetItem *item = row >= 0 ? ui->tableWidgetUser->item(row, 0) : nullptr;
    if (!item) {
        VortanHelper::showError(tr("请从列表中选择一个用户！"));
        return;
    }
    CUserManage *store = CUserManage::getInstance();
    // The user the row shows, never another one now under its Id.
    const bool deleted = store->del(item->data(Qt::UserRole).toLongLong(), item->text());
    // When the file changed on disk the table was made again from it.
    const bool reread = store->fileWasReread();
    if (!deleted) {
        // The row may have named a user the store no longer holds under its Id.
        followReread();
        VortanHelper::showError(store->withFailureReason(tr("删除用户失败！")));
        return;
    }
    if (!reread)
        ui->tableWidgetUser->removeRow(row);
    VortanHelper::showInfo(tr("删除用户成功！"));
    if (ui->tableWidgetUser->rowCount() > 0) {
        ui->tableWidgetUser->selectRow(0);
        on_tableWidgetUser_cellClicked(0, 0);
    } else {
        ui->tableWidgetUser->clearSelection();
        ui->tableWidgetUser->setCurrentCell(-1, -1);
        ui->lineEditUserName1eft->clear();
        ui->lineEditUserPassword->clear();
        emit UserItemSelected(-1);
    }
}

void UserManageLeftWidget::on_tableWidgetUser_cellClicked(int row, int column)
{
    Q_UNUSED(column)
    QTableWidgetItem *item = ui->tableWidgetUser->item(row, 0);
    if (!item) {
        VortanHelper::showError(tr("请从列表中选择一个用户！"));
        return;
    }
    const qint64 id = item->data(Qt::UserRole).toLongLong();
    QString mismatch;
    const User_Info user =
        CUserManage::getInstance()->getUserByIdAndName(id, item->text(), &mismatch);
    if (user.Id < 0) {
        // The row no longer names the user under its Id: the table is made
        // again from the store, and nothing is selected.
        refreshUserTable();
        ui->tableWidgetUser->setCurrentCell(-1, -1);
        ui->lineEditUserName1eft->clear();
        ui->lineEditUserPassword->clear();
        emit UserItemSelected(-1);
        VortanHelper::showError(CUserManage::withReason(tr("获取用户信息失败！"), mismatch));
        return;
    }
    ui->lineEditUserName1eft->setText(user.userName());
    ui->lineEditUserPassword->clear();
    emit UserItemSelected(id);
}

QString UserManageLeftWidget::failureText(const QString &failure, const QString &path,
                                          const QString &reason)
{
    // Named as the settings writes name theirs: absolute, in the system's form.
    const QString file =
        QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    qCWarning(lcUserManage) << failure << file << reason;
    return failure + QLatin1Char('\n') + tr("%1：%2").arg(file, reason);
}

void UserManageLeftWidget::on_pushButtonExport_clicked()
{
    const QString fileName = QFileDialog::getSaveFileName(this, tr("导出配置"), QStringLiteral("."),
                                                          tr("备份文件(*.bak)"));
    if (fileName.isEmpty())
        return;

    const QString userFile = CUserManage::configFilePath();
    QByteArray plain;
    bool exists = false;
    QString reason;
    if (!CUserManage::readFileNow(&plain, &exists, &reason) || !exists) {
        if (!exists)
            reason = qt_error_string(ENOENT);
        VortanHelper::showError(failureText(tr("导出配置失败！"), userFile, reason));
        return;
    }
    const QByteArray packed = qCompress(plain);
    qCInfo(lcUserManage) << "压缩前文件大小:" << plain.size();
    qCInfo(lcUserManage) << "压缩后字节大小:" << packed.size();

    // The backup holds every account's password transform: owner only. An
    // earlier backup of that name stays whole when this one cannot be written.
    if (!VortanHelper::replaceFileContents(fileName, packed, &reason,
                                           VortanHelper::ownerOnlyPermissionsFor(fileName))) {
        VortanHelper::showError(failureText(tr("导出配置失败！"), fileName, reason));
        return;
    }
    VortanHelper::showInfo(tr("导出配置成功！"));
}

QByteArray UserManageLeftWidget::unpackBackup(const QByteArray &packed)
{
    // qCompress's form: the size of the data (4 bytes, big-endian), then a
    // zlib stream. The announced size bounds the output, and the stream is
    // inflated piece by piece: a stream that inflates beyond what it
    // announced (a bomb) is stopped at once instead of filling memory.
    if (packed.size() < 4)
        return QByteArray();
    const quint32 announced = qFromBigEndian<quint32>(packed.constData());
    if (announced == 0 || announced > quint32(MaxUserFileBytes)) {
        qCWarning(lcUserManage) << "备份文件头无效";
        return QByteArray();
    }
    z_stream zs = {};
    if (inflateInit(&zs) != Z_OK)
        return QByteArray();
    QByteArray out(int(announced) + 1, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData() + 4));
    zs.avail_in = uInt(packed.size() - 4);
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    int result = Z_OK;
    while (result == Z_OK && zs.avail_out > 0)
        result = inflate(&zs, Z_NO_FLUSH);
    const qint64 produced = qint64(zs.total_out);
    inflateEnd(&zs);
    if (result != Z_STREAM_END || produced != qint64(announced)) {
        qCWarning(lcUserManage) << "备份文件解压失败或大小不符：" << produced << "/" << announced;
        return QByteArray();
    }
    out.truncate(int(produced));
    return out;
}

bool UserManageLeftWidget::usableAdministrator(const User_Info &user)
{
    if (!user.isAdministrator() || user.Id < 0 || user.userName().trimmed().isEmpty())
        return false;
    // A stored password is the transform's output: upper-case hexadecimal,
    // whole 8-byte blocks (16 digits each).
    const QString stored = user.passWord();
    if (stored.isEmpty() || stored.size() % 16 != 0)
        return false;
    for (const QChar c : stored) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

QByteArray UserManageLeftWidget::readBackup(const QString &fileName, QString *reason)
{
    if (QFileInfo(fileName).isDir()) {
        *reason = qt_error_string(EISDIR);
        return QByteArray();
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return QByteArray();
    }
    // A zlib stream of at most MaxUserFileBytes is far smaller than that.
    if (file.size() > MaxUserFileBytes) {
        qCWarning(lcUserManage) << "备份文件过大：" << file.size();
        *reason = tr("文件过大，不是用户备份文件");
        return QByteArray();
    }
    const QByteArray packed = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return QByteArray();
    }
    file.close();
    const QByteArray plain = unpackBackup(packed);
    qCInfo(lcUserManage) << "解压缩前文件大小:" << packed.size();
    qCInfo(lcUserManage) << "解压缩后字节大小:" << plain.size();
    if (plain.isEmpty()) {
        *reason = tr("不是用户备份文件，或已损坏");
        return QByteArray();
    }

    QMap<qint64, User_Info> users;
    if (!CUserManage::parseConfig(plain, &users, true)) {
        qCWarning(lcUserManage) << "备份文件不是完整的用户配置";
        *reason = tr("不是完整的用户配置，或其中有重复的用户");
        return QByteArray();
    }
    // Without an administrator who can log in nobody could reach the
    // settings pages again.
    bool hasAdministrator = false;
    for (const User_Info &user : qAsConst(users))
        hasAdministrator = hasAdministrator || usableAdministrator(user);
    if (!hasAdministrator) {
        qCWarning(lcUserManage) << "备份文件中没有管理员账号";
        *reason = tr("其中没有可登录的管理员账号");
        return QByteArray();
    }
    return plain;
}

void UserManageLeftWidget::on_pushButtonImport_clicked()
{
    const QString fileName = QFileDialog::getOpenFileName(this, tr("导入配置"), QStringLiteral("."),
                                                          tr("备份文件(*.bak)"));
    if (fileName.isEmpty())
        return;

    // The whole backup is checked before the user file is touched.
    QString reason;
    const QByteArray plain = readBackup(fileName, &reason);
    if (plain.isEmpty()) {
        VortanHelper::showError(failureText(tr("导入配置失败！"), fileName, reason));
        return;
    }
    const QString userFile = CUserManage::configFilePath();
    if (!VortanHelper::replaceFileContents(userFile, plain, &reason,
                                           VortanHelper::ownerOnlyPermissionsFor(userFile))) {
        VortanHelper::showError(failureText(tr("导入配置失败！"), userFile, reason));
        return;
    }
    QMap<qint64, User_Info> imported;
    CUserManage::parseConfig(plain, &imported, true);
    followLoggedInUser(imported);
    // The table is made again as the store reads the file.
    CUserManage::getInstance()->readConfig();
    VortanHelper::showInfo(tr("导入配置成功！"));
    // The selected operator may not exist any more, or the same Id may now
    // name someone else: start again with no selection.
    ui->tableWidgetUser->setCurrentCell(-1, -1);
    ui->lineEditUserName1eft->clear();
    ui->lineEditUserPassword->clear();
    emit UserItemSelected(-1);
}
