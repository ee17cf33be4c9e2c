/*
 * Drives the user-management page through its widgets as an operator would, and checks both what
 * the page shows and what the user store writes to its user file. One program folder serves the
 * whole suite. Before each case, init restores the shipped data files, recreates the CUserManage
 * singleton, adds op1 (Id 10), Root (Id 5, group 0) and op2 (Id 20), then shows the page; cleanup
 * deletes the page and the store. Many cases delete the store singleton before reading users back,
 * so they see what reached the file rather than memory. Backups for import and export are
 * qCompress-packed files kept in a temporary folder that lives for the whole suite.
 */
#include "cusermanage.h"
#include "fullfilesystem.h"
#include "matrixswitchleftwidget.h"
#include "matrixswitchrightwidget.h"
#include "passwordtransform.h"
#include "readonlyfolder.h"
#include "settingskeys.h"
#include "sysusersfixture.h"
#include "testprogramfolder.h"
#include "usermanageleftwidget.h"
#include "usermanagepage.h"
#include "usermanagerightwidget.h"
#include "vortanhelper.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cerrno>
#include <sys/resource.h>
#include <zlib.h>

namespace {

UserManagePage *page()
{
    // Every helper looks the page up through this call each time it runs, so none of them keeps a
    // pointer past the cleanup that deletes the page.
    return UserManagePage::getInstance();
}

// Finds a page descendant by object name, and the names are used exactly as the page spells them.
// A wrong name still returns null, but the warning first names the lookup that failed.
template <typename T> T *child(const char *name)
{
    T *widget = page()->findChild<T *>(QLatin1String(name));
    if (!widget)
        qWarning() << "no child" << name;
    return widget;
}

void click(const char *button)
{
    // Sends a real mouse click, so the button's clicked signal fires and the page handles it just
    // as it would for an operator.
    QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
}

QTableWidget *table()
{
    // Column 0 of each row holds the user's name as text and the user's Id under Qt::UserRole.
    return child<QTableWidget>("tableWidgetUser");
}

QStringList tableNames()
{
    // Reads the names top to bottom; the cases compare ordered lists, so row order matters as well
    // as content.
    QStringList names;
    for (int row = 0; row < table()->rowCount(); ++row)
        names << table()->item(row, 0)->text();
    return names;
}

// Clicks the row like the operator does.
void clickRow(int row)
{
    // Clicking the centre of the item's rectangle on the viewport runs the page's own selection
    // handling. Merely setting the current row would skip it. The row must exist, and init's
    // 1200×800 size keeps it inside the viewport.
    QTableWidget *t = table();
    const QRect rect = t->visualItemRect(t->item(row, 0));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// Works with the group's ids, which the right widget numbers from 0 to 159.
QList<int> checkedIds(QButtonGroup *group)
{
    QList<int> ids;
    for (QAbstractButton *box : group->buttons()) {
        if (box->isChecked())
            ids << group->id(box);
    }
    // Sorting makes the result independent of button order; for example, ticking boxes 7, 4, 6 and
    // 5 yields {4, 5, 6, 7}, which equals range(4, 7).
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Both ends are included: range(4, 7) gives 4, 5, 6, 7, and a first above last gives an empty
// list.
QList<int> range(int first, int last)
{
    QList<int> ids;
    for (int i = first; i <= last; ++i)
        ids << i;
    return ids;
}

QByteArray userFile()
{
    // The raw bytes let a case prove that a refused action left the file byte for byte as it was.
    return fileBytes(CUserManage::configFilePath());
}

QByteArray userListJson(const QJsonArray &list)
{
    QJsonObject root;
    // The store and the import both expect the users as an array under the "user-list" key.
    root.insert(QStringLiteral("user-list"), list);
    return QJsonDocument(root).toJson();
}

// Builds one user object with a fixed password string, an empty description, two input rights
// (index 0 allowed, 1 denied) and one output right. The cases pass group 0 for administrators such
// as Admin and Root and group 1 for operators.
QJsonObject record(qint64 id, const QString &name, int group)
{
    QJsonObject object;
    object.insert(QStringLiteral("Id"), id);
    object.insert(QStringLiteral("Group"), group);
    object.insert(QStringLiteral("UserName"), name);
    object.insert(QStringLiteral("PassWord"), QStringLiteral("13CCBAFC71A4CE9D"));
    object.insert(QStringLiteral("Description"), QString());
    object.insert(QStringLiteral("input-rights"), QJsonArray{true, false});
    object.insert(QStringLiteral("output-rights"), QJsonArray{true});
    return object;
}

// How the page names a file in a failure: absolute, in the system's form.
QString shownPath(const QString &path)
{
    // The message boxes are expected to name files in this form: absolute, with "." and ".."
    // resolved, and with the platform's separators. On Windows, a path under the temporary folder
    // therefore comes back with backslashes.
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

// Answers the file dialog's question whether to replace an existing file
// with yes.
void confirmOverwrite(int attempts = 250)
{
    // Must be armed before the click that opens the question, because that click blocks in a
    // nested modal loop until the box closes. The timer polls every 20 ms with one attempt fewer
    // each time, so the default 250 gives 251 tries, about five seconds, before it gives up
    // without answering.
    QTimer::singleShot(20, [attempts]() {
        // Only a QMessageBox is answered; any other modal widget, or none, leads to another try.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box) {
            box->button(QMessageBox::Yes)->click();
            return;
        }
        if (attempts > 0)
            confirmOverwrite(attempts - 1);
    });
}

// Puts the data folder's own files (settings, user file) back as shipped and
// removes whatever a case left beside them; the template folders stay.
bool resetShippedSettings(const TestProgramFolder &folder)
{
    // Every entry in the data folder is deleted, including hidden and system ones.
    QDir data(folder.filePath(QStringLiteral("data")));
    const QFileInfoList left =
        data.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &info : left) {
        // A symlink is removed as a file rather than followed, so removeRecursively never empties
        // a folder it points to. Folders whose names start with "command" are kept.
        if (info.isDir() && !info.isSymLink()) {
            if (info.fileName().startsWith(QLatin1String("command")))
                continue;
            if (!QDir(info.filePath()).removeRecursively())
                return false;
        } else if (!QFile::remove(info.filePath())) {
            // Returning on the first failure makes init fail, instead of running a case on a
            // half-reset folder.
            return false;
        }
    }
    // QFile::copy does not replace an existing file, which is why the loop above deletes
    // everything first. Only plain files are copied from the source tree's resources/data.
    const QDir shipped(TestProgramFolder::sourceDir() + QStringLiteral("/resources/data"));
    for (const QString &name : shipped.entryList(QDir::Files)) {
        if (!QFile::copy(shipped.filePath(name), data.filePath(name)))
            return false;
    }
    return true;
}

} // namespace

// QtTest runs each private slot as a case, calling init before it and cleanup after it; a slot
// ending in _data supplies the rows of the case with the same name.
class TstUserManage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tableListsOperatorsOnly();
    void addUser_data();
    void addUser();
    void changePassword_data();
    void changePassword();
    void rightsSavedThroughPage();
    void partialRightsLoadAndSave();
    void deleteUsers();
    void changesAfterFileReplaced_data();
    void changesAfterFileReplaced();
    void listFollowsFileReread_data();
    void listFollowsFileReread();
    void exportImportRoundTrip();
    void importRefused_data();
    void importRefused();
    void importChangesLoggedInPassword_data();
    void importChangesLoggedInPassword();
    void importCannotWriteStore();
    void importBomb();
    void exportWithoutUserFile();
    void exportImportCannotWrite_data();
    void exportImportCannotWrite();

private:
    // Created once in initTestCase and shared by every case.
    QScopedPointer<TestProgramFolder> m_folder;
    // Holds backups for the whole run, so a file one case or row wrote is still there for the
    // next. Some cases therefore remove or truncate it before writing.
    QTemporaryDir m_files;
};

void TstUserManage::initTestCase()
{
    // One program folder for the suite: copying the shipped tree (templates,
    // skin) for every case was most of the suite's time on a busy disk. Each
    // case starts from the shipped settings and user file instead.
    m_folder.reset(new TestProgramFolder);
    // A failure in initTestCase stops the whole suite, so no case runs without a program folder.
    QVERIFY(m_folder->isValid());
}

void TstUserManage::init()
{
    // The shipped files go back first. The store is then deleted so the next getInstance reads
    // them, rather than keeping the previous case's users.
    QVERIFY(resetShippedSettings(*m_folder));
    CUserManage::deleteInstance();
    CUserManage *store = CUserManage::getInstance();
    QVERIFY(store->add(makeUser(10, QStringLiteral("op1"))));
    // Root is added with group 0 so that tableListsOperatorsOnly can check that administrators are
    // not listed.
    QVERIFY(store->add(makeUser(5, QStringLiteral("Root"), 0)));
    QVERIFY(store->add(makeUser(20, QStringLiteral("op2"))));
    // The window must be exposed before the helpers send mouse clicks to it.
    page()->resize(1200, 800);
    page()->show();
    QVERIFY(QTest::qWaitForWindowExposed(page()));
}

void TstUserManage::cleanup()
{
    // Deleting a null pointer does nothing, so this is harmless when a case never created the
    // page. The page goes before the store it reads from.
    delete UserManagePage::existingInstance();
    CUserManage::deleteInstance();
}

void TstUserManage::tableListsOperatorsOnly()
{
    // Administrators ("Admin" shipped, "Root") are not listed.
    QCOMPARE(tableNames(), (QStringList{"op1", "op2"}));
    // The Id in Qt::UserRole is what ties a row to its store record; the text alone is not used
    // for that.
    QCOMPARE(table()->item(0, 0)->data(Qt::UserRole).toLongLong(), qint64(10));
    QCOMPARE(table()->item(1, 0)->data(Qt::UserRole).toLongLong(), qint64(20));
    QCOMPARE(table()->item(0, 0)->textAlignment(), int(Qt::AlignCenter));

    UserManageRightWidget *right = page()->rightWidget();
    // Each side has 160 boxes with ids 0 to 159, while the labels count from 1: button 45 reads
    // "46".
    QCOMPARE(right->inputGroup()->buttons().size(), 160);
    QCOMPARE(right->outputGroup()->buttons().size(), 160);
    QAbstractButton *box = right->outputGroup()->button(45);
    QCOMPARE(box->text(), QStringLiteral("46"));
    QCOMPARE(box->property("Type").toString(), QStringLiteral("MatrixSwitch"));
    // -1 means no user is selected on the right side.
    QCOMPARE(right->currentUserId(), qint64(-1));
}

void TstUserManage::addUser_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("box");

    // Whitespace-only input counts as empty, so the page trims before it checks.
    QTest::newRow("empty name") << "  "
                                << "pw"
                                << "error: 用户名不能为空！";
    QTest::newRow("empty password") << "bob"
                                    << " "
                                    << "error: 密码不能为空！";
    // " op1 " clashes with op1 only after trimming. "Root" clashes even though the table never
    // lists it, so names are checked against every user in the store.
    QTest::newRow("existing operator") << " op1 "
                                       << "pw"
                                       << "error: 用户名已存在!";
    QTest::newRow("administrator's name") << "Root"
                                          << "pw"
                                          << "error: 用户名已存在!";
    QTest::newRow("names are case-sensitive") << "OP1"
                                              << "pw"
                                              << "info: 新增用户成功！";
    QTest::newRow("password not latin-1")
        << "bob" << QString::fromUtf8("密码") << "error: 密码含有不支持的字符！";
    // A 49-character password and a 100-character name are both refused.
    QTest::newRow("password too long") << "bob" << QString(49, 'x') << "error: 密码过长！";
    QTest::newRow("name too long") << QString(100, 'n') << "pw"
                                   << "error: 用户名过长！";
    QTest::newRow("accepted, trimmed") << " bob "
                                       << " pw1 "
                                       << "info: 新增用户成功！";
}

void TstUserManage::addUser()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, box);
    // The expected box text's "info" prefix decides which branch of the checks applies.
    const bool added = box.startsWith(QLatin1String("info"));
    const QByteArray before = userFile();
    // Taken before the click: the new Id must lie between this time and the time after the add, so
    // the Id is a millisecond timestamp.
    const qint64 start = QDateTime::currentMSecsSinceEpoch();

    BoxRecorder boxes;
    child<QLineEdit>("lineEditUserName1eft")->setText(name);
    child<QLineEdit>("lineEditUserPassword")->setText(password);
    click("pushButtonAddUser");
    // Exactly one box is shown, so a refusal does not also report success, and the reverse.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.last(), box);

    if (!added) {
        // A refused add leaves the file unchanged and the table as init built it.
        QCOMPARE(userFile(), before);
        QCOMPARE(tableNames(), (QStringList{"op1", "op2"}));
        return;
    }
    const QString trimmed = name.trimmed();
    // The new user is appended at row 2 and becomes the current row.
    QCOMPARE(tableNames(), (QStringList{"op1", "op2", trimmed}));
    QCOMPARE(table()->currentRow(), 2);
    const qint64 id = table()->item(2, 0)->data(Qt::UserRole).toLongLong();
    QVERIFY(id >= start && id <= QDateTime::currentMSecsSinceEpoch());

    // The new user is selected on both sides.
    QCOMPARE(child<QLineEdit>("lineEditUserName1eft")->text(), trimmed);
    // The password field is cleared after a successful add.
    QVERIFY(child<QLineEdit>("lineEditUserPassword")->text().isEmpty());
    QCOMPARE(page()->rightWidget()->currentUserId(), id);
    QCOMPARE(child<QLineEdit>("lineEditUserNameCurrunt")->text(), trimmed);

    // Reading from a fresh store checks what was written to the file rather than what the page
    // holds in memory.
    CUserManage::deleteInstance(); // read back from the file
    const User_Info user = CUserManage::getInstance()->getUserById(id);
    QCOMPARE(user.userName(), trimmed);
    QCOMPARE(user.Group, 1);
    // The stored password is the trimmed password transformed with the trimmed name plus the salt.
    // For " bob " and " pw1 " that is transformPassword("pw1", "bob" + passwordSalt()).
    QCOMPARE(user.passWord(), VortanHelper::transformPassword(
                                  password.trimmed(), trimmed + VortanHelper::passwordSalt()));
    // A new user has no rights entries at all, not 160 entries set to false.
    QVERIFY(user.InputRights.isEmpty());
    QVERIFY(user.OutputRights.isEmpty());
}

void TstUserManage::changePassword_data()
{
    QTest::addColumn<int>("row"); // -1: none selected
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("box");
    // Row 1 is op2 (Id 20); with -1 no row is clicked.
    QTest::newRow("no selection") << -1 << "pw"
                                  << "error: 请从列表中选择一个用户！";
    QTest::newRow("empty") << 1 << "  "
                           << "error: 密码不能为空！";
    QTest::newRow("not latin-1") << 1 << QString::fromUtf8("密") << "error: 密码含有不支持的字符！";
    QTest::newRow("accepted") << 1 << " new-pass "
                              << "info: 修改密码成功！";
}

void TstUserManage::changePassword()
{
    QFETCH(int, row);
    QFETCH(QString, password);
    QFETCH(QString, box);
    if (row >= 0)
        clickRow(row);
    // Read after the click, so that the selection alone is not mistaken for a change to the file.
    const QByteArray before = userFile();
    BoxRecorder boxes;
    child<QLineEdit>("lineEditUserPassword")->setText(password);
    click("pushButtonChangePassword");
    QCOMPARE(boxes.last(), box);
    if (!box.startsWith(QLatin1String("info"))) {
        QCOMPARE(userFile(), before);
        return;
    }
    CUserManage::deleteInstance();
    // The store is reread from the file: op2 has the trimmed "new-pass" under its own name's key.
    const User_Info user = CUserManage::getInstance()->getUserById(20);
    QCOMPARE(user.passWord(),
             VortanHelper::transformPassword(QStringLiteral("new-pass"),
                                             QStringLiteral("op2") + VortanHelper::passwordSalt()));
    // op1 keeps the password makeUser gave it, so the change touched only the selected user.
    QCOMPARE(CUserManage::getInstance()->getUserById(10).passWord(),
             makeUser(10, QStringLiteral("op1")).passWord());
}

void TstUserManage::rightsSavedThroughPage()
{
    UserManageRightWidget *right = page()->rightWidget();
    // Row 0 is op1, Id 10, and clicking it fills both the left name field and the right side.
    clickRow(0);
    QCOMPARE(right->currentUserId(), qint64(10));
    QCOMPARE(child<QLineEdit>("lineEditUserName1eft")->text(), QStringLiteral("op1"));

    // Outputs: range 5 to 8 only; the end cannot go below the start.
    child<QSpinBox>("spinBoxStart")->setValue(5);
    QCOMPARE(child<QSpinBox>("spinBoxEnd")->minimum(), 5);
    child<QSpinBox>("spinBoxEnd")->setValue(3);
    QCOMPARE(child<QSpinBox>("spinBoxEnd")->value(), 5);
    child<QSpinBox>("spinBoxEnd")->setValue(8);
    click("pushButtonCheckedAll");
    click("pushButtonChecked");
    // The spin boxes count from 1, so 5 to 8 become ids 4 to 7. After both clicks only those four
    // are checked, so no box outside the range remains ticked from the click before.
    QCOMPARE(checkedIds(right->outputGroup()), range(4, 7));

    // Inputs: all, then one box off by hand; "取消选择" on the inputs leaves
    // the outputs alone.
    click("pushButtonUnchecked_2");
    QVERIFY(checkedIds(right->inputGroup()).isEmpty());
    click("pushButtonCheckedAll_2");
    // Input id 3, labelled "4", is unticked with a real click so that the box's own handling runs.
    QTest::mouseClick(right->inputGroup()->button(3), Qt::LeftButton);
    QList<int> inputs = range(0, 159);
    inputs.removeAll(3);
    QCOMPARE(checkedIds(right->inputGroup()), inputs);
    QCOMPARE(checkedIds(right->outputGroup()), range(4, 7));

    BoxRecorder boxes;
    click("pushButtonOk");
    QCOMPARE(boxes.last(), QStringLiteral("info: 保存设置成功！"));

    // After the save, both maps hold all 160 entries, and the unticked ones are stored explicitly
    // as false.
    CUserManage::deleteInstance();
    const User_Info saved = CUserManage::getInstance()->getUserById(10);
    QCOMPARE(saved.InputRights.size(), 160);
    QCOMPARE(saved.OutputRights.size(), 160);
    for (int i = 0; i < 160; ++i) {
        QCOMPARE(saved.InputRights.value(i), i != 3);
        QCOMPARE(saved.OutputRights.value(i), i >= 4 && i <= 7);
    }
    // op2 still has no output rights: the save wrote only op1.
    QVERIFY(CUserManage::getInstance()->getUserById(20).OutputRights.isEmpty());

    // Another user shows its own (empty) rights; unsaved changes are dropped.
    clickRow(1);
    QCOMPARE(right->currentUserId(), qint64(20));
    QVERIFY(checkedIds(right->inputGroup()).isEmpty());
    click("pushButtonCheckedAll");
    clickRow(0);
    QCOMPARE(checkedIds(right->inputGroup()), inputs);
    QCOMPARE(checkedIds(right->outputGroup()), range(4, 7));
    QVERIFY(CUserManage::getInstance()->getUserById(20).OutputRights.isEmpty());
}

void TstUserManage::partialRightsLoadAndSave()
{
    CUserManage *store = CUserManage::getInstance();
    User_Info user = store->getUserById(20);
    // Keys outside 0..159 (200, -1, 160) and an explicit false are written straight through the
    // store, with no page involved.
    user.InputRights = {{0, true}, {2, true}, {5, false}, {200, true}, {-1, true}};
    user.OutputRights = {{159, true}, {160, true}};
    QVERIFY(store->edit(user, true));

    clickRow(1);
    UserManageRightWidget *right = page()->rightWidget();
    // The page ticks only true entries that fall within 0..159.
    QCOMPARE(checkedIds(right->inputGroup()), (QList<int>{0, 2}));
    QCOMPARE(checkedIds(right->outputGroup()), (QList<int>{159}));

    BoxRecorder boxes;
    click("pushButtonOk");
    QCOMPARE(boxes.last(), QStringLiteral("info: 保存设置成功！"));
    const User_Info saved = store->getUserById(20);
    // The save writes a full map from 0 to 159. QMap::keys(true) lists only keys whose value is
    // true, so 0 and 2 are the only inputs allowed, and the out-of-range keys are gone.
    QCOMPARE(saved.InputRights.size(), 160);
    QCOMPARE(saved.InputRights.firstKey(), 0);
    QCOMPARE(saved.InputRights.lastKey(), 159);
    QCOMPARE(saved.InputRights.keys(true), (QList<int>{0, 2}));
    QCOMPARE(saved.OutputRights.keys(true), (QList<int>{159}));
}

void TstUserManage::deleteUsers()
{
    UserManageRightWidget *right = page()->rightWidget();
    BoxRecorder boxes;
    // With nothing selected, the delete is refused.
    click("pushButtonDeleteUser");
    QCOMPARE(boxes.last(), QStringLiteral("error: 请从列表中选择一个用户！"));

    clickRow(0);
    click("pushButtonDeleteUser");
    QCOMPARE(boxes.last(), QStringLiteral("info: 删除用户成功！"));
    QCOMPARE(tableNames(), QStringList{"op2"});
    // The remaining user is selected on both sides.
    QCOMPARE(table()->currentRow(), 0);
    QCOMPARE(child<QLineEdit>("lineEditUserName1eft")->text(), QStringLiteral("op2"));
    QCOMPARE(right->currentUserId(), qint64(20));

    // All inputs are ticked first, so the checks below show that deleting the last user also
    // clears the boxes.
    click("pushButtonCheckedAll_2");
    click("pushButtonDeleteUser");
    QCOMPARE(boxes.last(), QStringLiteral("info: 删除用户成功！"));
    QCOMPARE(table()->rowCount(), 0);
    QCOMPARE(table()->currentRow(), -1);
    QVERIFY(child<QLineEdit>("lineEditUserName1eft")->text().isEmpty());
    QVERIFY(child<QLineEdit>("lineEditUserNameCurrunt")->text().isEmpty());
    QCOMPARE(right->currentUserId(), qint64(-1));
    QVERIFY(checkedIds(right->inputGroup()).isEmpty());
    QVERIFY(checkedIds(right->outputGroup()).isEmpty());

    // Saving with no user selected fails, because there is no user to read.
    click("pushButtonOk");
    QCOMPARE(boxes.last(), QStringLiteral("error: 获取用户信息失败！"));

    CUserManage::deleteInstance();
    CUserManage *store = CUserManage::getInstance();
    // An unknown Id comes back with Id -1. The administrators survive, including Admin (Id 1) from
    // the shipped file.
    QCOMPARE(store->getUserById(10).Id, qint64(-1));
    QCOMPARE(store->getUserById(20).Id, qint64(-1));
    QCOMPARE(store->getUserById(5).userName(), QStringLiteral("Root"));
    QCOMPARE(store->getUserById(1).userName(), QStringLiteral("Admin"));
}

void TstUserManage::changesAfterFileReplaced_data()
{
    QTest::addColumn<QString>("action"); // "add bob", "delete row 0", "password row 0"
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("fileNames"); // empty: the file stays as replaced
    QTest::addColumn<QStringList>("tableNamesAfter");

    QTest::newRow("add onto the users found")
        << "add bob" << "info: 新增用户成功！" << QStringList{"Root", "op1", "op3", "bob"}
        << QStringList{"op1", "op3", "bob"};
    QTest::newRow("delete a user the file no longer holds")
        << "delete row 1" << "info: 删除用户成功！" << QStringList{"Root", "op1", "op3"}
        << QStringList{"op1", "op3"};
    QTest::newRow("password of a user the file no longer holds")
        << "password row 1"
        << "error: 修改密码失败！\n用户配置文件在读取后已被修改，该更改不适用于其中的用户，文件未被改写。"
        << QStringList() << QStringList{"op1", "op3"};
}

// The page shows op1 and op2 when the user file is replaced by hand with one
// that holds Root, op1 and op3. What the operator then does goes onto the
// users the file holds, or is refused with the reason; the table shows the
// users as the file has them.
void TstUserManage::changesAfterFileReplaced()
{
    QFETCH(QString, action);
    QFETCH(QString, box);
    QFETCH(QStringList, fileNames);
    QFETCH(QStringList, tableNamesAfter);
    QCOMPARE(tableNames(), (QStringList{"op1", "op2"}));
    const QByteArray replaced =
        userListJson(QJsonArray{record(5, "Root", 0), record(10, "op1", 1), record(30, "op3", 1)});
    QVERIFY(m_folder->writeFile(CUserManage::configFilePath(), replaced));

    BoxRecorder boxes;
    if (action == QLatin1String("add bob")) {
        QTest::keyClicks(child<QLineEdit>("lineEditUserName1eft"), "bob");
        QTest::keyClicks(child<QLineEdit>("lineEditUserPassword"), "pw1");
        click("pushButtonAddUser");
    } else {
        clickRow(1);
        if (action.startsWith(QLatin1String("password"))) {
            QTest::keyClicks(child<QLineEdit>("lineEditUserPassword"), "pw2");
            click("pushButtonChangePassword");
        } else {
            click("pushButtonDeleteUser");
        }
    }
    // One box only: the refusal replaces the success message rather than following it.
    QCOMPARE(boxes.texts().size(), 1);
    QCOMPARE(boxes.last(), box);
    QCOMPARE(tableNames(), tableNamesAfter);
    if (fileNames.isEmpty()) {
        QCOMPARE(userFile(), replaced);
        return;
    }
    QStringList names;
    // Names are collected in file order, so the comparison also checks where bob was appended.
    for (const QJsonValue &user :
         QJsonDocument::fromJson(userFile()).object().value("user-list").toArray())
        names << user.toObject().value("UserName").toString();
    QCOMPARE(names, fileNames);
}

void TstUserManage::listFollowsFileReread_data()
{
    QTest::addColumn<bool>("op1Kept");  // the new file keeps op1 under its Id
    QTest::addColumn<bool>("saveHere"); // 保存设置 for op1 here, else a change elsewhere
    QTest::addColumn<QString>("box");   // what 保存设置 says; empty: no box
    QTest::addColumn<QStringList>("tableAfter");
    QTest::addColumn<QString>("selectedAfter"); // empty: nothing selected

    const QString refused =
        "error: 保存设置失败！\n"
        "用户配置文件在读取后已被修改，该更改不适用于其中的用户，文件未被改写。";
    // zed holds op1's Id now: the save is refused, and the list no longer
    // shows op1 (clicking it showed zed, and 删除用户 deleted zed).
    QTest::newRow("refused save, Id now zed's")
        << false << true << refused << QStringList{"zed", "op2"} << QString();
    // Another page's change (the logged-in administrator's own password)
    // made the store read the file.
    QTest::newRow("change elsewhere, Id now zed's")
        << false << false << QString() << QStringList{"zed", "op2"} << QString();
    // op1 is still op1: the save lands, and op1 stays selected.
    QTest::newRow("save, op1 kept")
        << true << true << "info: 保存设置成功！" << QStringList{"op1", "op3"} << "op1";
}

// op1 is selected when the user file is replaced by hand; then a change
// makes the store read the file again. The list shows what the store now
// holds, and acts only on the name a row shows.
void TstUserManage::listFollowsFileReread()
{
    QFETCH(bool, op1Kept);
    QFETCH(bool, saveHere);
    QFETCH(QString, box);
    QFETCH(QStringList, tableAfter);
    QFETCH(QString, selectedAfter);
    UserManageRightWidget *right = page()->rightWidget();
    // op1 is selected, and output id 7 is ticked without saving, so that a save here has a change
    // to write.
    clickRow(0);
    QCOMPARE(right->currentUserId(), qint64(10));
    QTest::mouseClick(right->outputGroup()->button(7), Qt::LeftButton);

    // Admin and Root are kept. The last two records are either op1 and op3, or zed taking Id 10
    // and op2 kept at Id 20.
    const QByteArray replaced =
        userListJson(QJsonArray{record(1, "Admin", 0), record(5, "Root", 0),
                                op1Kept ? record(10, "op1", 1) : record(10, "zed", 1),
                                op1Kept ? record(30, "op3", 1) : record(20, "op2", 1)});
    QVERIFY(m_folder->writeFile(CUserManage::configFilePath(), replaced));

    BoxRecorder boxes;
    CUserManage *store = CUserManage::getInstance();
    if (saveHere) {
        click("pushButtonOk");
    } else {
        // The other path changes Admin's password through the store directly; the store has to
        // reread the file before it can write.
        User_Info admin = store->getUserById(1);
        QVERIFY(admin.setPassword(QStringLiteral("other9")) == VortanHelper::PasswordProblem::None);
        QVERIFY(store->edit(admin, true));
    }
    // Either way, the store reports that it read the file again before acting.
    QVERIFY(store->fileWasReread());
    QCOMPARE(boxes.last(), box);
    QCOMPARE(tableNames(), tableAfter);
    QLineEdit *shown = child<QLineEdit>("lineEditUserNameCurrunt");
    if (selectedAfter.isEmpty()) {
        QCOMPARE(table()->currentRow(), -1);
        QCOMPARE(right->currentUserId(), qint64(-1));
        QVERIFY(shown->text().isEmpty());
        QVERIFY(child<QLineEdit>("lineEditUserName1eft")->text().isEmpty());
    } else {
        QCOMPARE(table()->item(table()->currentRow(), 0)->text(), selectedAfter);
        QCOMPARE(shown->text(), selectedAfter);
    }
    QJsonArray list = QJsonDocument::fromJson(userFile()).object().value("user-list").toArray();
    if (saveHere && !op1Kept) {
        // A refused save leaves the replaced file byte for byte.
        QCOMPARE(userFile(), replaced);
    } else if (saveHere) {
        // op1's rights as ticked, the rest of the file as it was found.
        QCOMPARE(list.at(2).toObject().value("UserName").toString(), QStringLiteral("op1"));
        QCOMPARE(list.at(2).toObject().value("output-rights").toArray().at(7).toBool(), true);
        QCOMPARE(list.at(3).toObject(), record(30, "op3", 1));
    }

    // Row 0 shows whom it names, on both sides, and 删除用户 deletes exactly
    // that user.
    const QString first = tableAfter.first();
    clickRow(0);
    QCOMPARE(child<QLineEdit>("lineEditUserName1eft")->text(), first);
    QCOMPARE(shown->text(), first);
    click("pushButtonDeleteUser");
    QCOMPARE(boxes.last(), QStringLiteral("info: 删除用户成功！"));
    QStringList fileNames;
    for (const QJsonValue &user :
         QJsonDocument::fromJson(userFile()).object().value("user-list").toArray())
        fileNames << user.toObject().value("UserName").toString();
    QStringList expected{"Admin", "Root"};
    expected << tableAfter.mid(1);
    QCOMPARE(fileNames, expected);
    QCOMPARE(tableNames(), tableAfter.mid(1));
}

void TstUserManage::exportImportRoundTrip()
{
    const QByteArray original = userFile();
    const QString backup = m_files.filePath("users.bak");
    BoxRecorder boxes;

    // An empty answer stands for a cancelled dialog: no box appears and no file is written.
    answerFileDialog(QString()); // cancelled: nothing happens
    click("pushButtonExport");
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(!QFile::exists(backup));

    // An earlier export of it that was killed left its temporary file.
    QFile leftover(backup + ".PmQrTs");
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.write("x");
    QVERIFY(leftover.flush());
    QVERIFY(leftover.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                 QFileDevice::FileModificationTime));
    leftover.close();
    answerFileDialog(backup);
    click("pushButtonExport");
    QCOMPARE(boxes.last(), QStringLiteral("info: 导出配置成功！"));
    // The export removes the old temporary file beside its target.
    QVERIFY(!leftover.exists());
    const QByteArray packed = fileBytes(backup);
    // The backup is qCompress of the user file. qCompress starts with the uncompressed length as
    // four big-endian bytes, so those bytes equal the file's size.
    QCOMPARE(packed, qCompress(original));
    QCOMPARE(qFromBigEndian<quint32>(packed.constData()), quint32(original.size()));

    // Change the store, select a user, then bring the backup back.
    CUserManage *store = CUserManage::getInstance();
    // Changing the store directly does not update the page, hence the explicit refresh.
    QVERIFY(store->del(10));
    QVERIFY(store->add(makeUser(30, QStringLiteral("op3"))));
    page()->leftWidget()->refreshUserTable();
    QCOMPARE(tableNames(), (QStringList{"op2", "op3"}));
    clickRow(1);
    QCOMPARE(page()->rightWidget()->currentUserId(), qint64(30));

    answerFileDialog(backup);
    click("pushButtonImport");
    QCOMPARE(boxes.last(), QStringLiteral("info: 导入配置成功！"));
    // The import puts back the exact file bytes. The table and the store follow it: op3 is gone
    // and op1 is back.
    QCOMPARE(userFile(), original);
    QCOMPARE(tableNames(), (QStringList{"op1", "op2"}));
    QCOMPARE(store->getUserById(30).Id, qint64(-1));
    QCOMPARE(store->getUserById(10).userName(), QStringLiteral("op1"));
    // The user selected before the import is gone: nothing is selected.
    QCOMPARE(page()->rightWidget()->currentUserId(), qint64(-1));
    QVERIFY(child<QLineEdit>("lineEditUserNameCurrunt")->text().isEmpty());
}

void TstUserManage::importChangesLoggedInPassword_data()
{
    QTest::addColumn<qint64>("importedId");    // Id of the backup's administrator
    QTest::addColumn<QString>("importedName"); // and its name ("Admin" is logged in)

    QTest::newRow("same record") << qint64(1) << "Admin";
    QTest::newRow("another console's Id") << qint64(77) << "Admin";
    // The logged-in user is gone and its Id now names someone else.
    QTest::newRow("logged-in user gone") << qint64(1) << "Boss";
}

void TstUserManage::importChangesLoggedInPassword()
{
    QFETCH(qint64, importedId);
    QFETCH(QString, importedName);
    // Any name other than Admin means the logged-in user is absent from the backup.
    const bool gone = importedName != QLatin1String("Admin");
    using namespace SettingsKeys::Client;
    // QCOMPARE returns from the case on failure; the guard still puts the session globals back, so
    // later cases keep the original login.
    const auto restoreSession =
        qScopeGuard([id = VortanHelper::lLoginID, name = VortanHelper::strUserName,
                     password = VortanHelper::strUserPassword, admin = VortanHelper::bIsAdmin] {
            VortanHelper::lLoginID = id;
            VortanHelper::strUserName = name;
            VortanHelper::strUserPassword = password;
            VortanHelper::bIsAdmin = admin;
        });
    // The same key serves both the old "472815" and the backup's "third1" transforms, since both
    // belong to Admin.
    const QString key = VortanHelper::passwordKey(QStringLiteral("Admin"));
    const QString oldTransform = VortanHelper::transformPassword(QStringLiteral("472815"), key);
    const QString newTransform = VortanHelper::transformPassword(QStringLiteral("third1"), key);

    // A backup whose Admin has the password "third1".
    QJsonObject admin = record(importedId, importedName, 0);
    admin.insert(QStringLiteral("PassWord"), newTransform);
    const QString backup = m_files.filePath("admin.bak");
    {
        QFile file(backup);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            qCompress(userListJson(QJsonArray{admin, record(10, QStringLiteral("op1"), 1)})));
    }

    // Logged in as Admin with 472815, remembered.
    CUserManage *store = CUserManage::getInstance();
    // The session is made consistent in three places before the import: the store record, the
    // VortanHelper globals and the client settings file.
    User_Info own = store->getUserByName(QStringLiteral("Admin"));
    QCOMPARE(own.Id, qint64(1));
    own.setPassword(oldTransform);
    QVERIFY(store->edit(own, true));
    VortanHelper::lLoginID = own.Id;
    VortanHelper::bIsAdmin = true;
    VortanHelper::strUserName = QStringLiteral("Admin");
    VortanHelper::strUserPassword = oldTransform;
    {
        QSettings client(QString::fromLatin1(File), QSettings::IniFormat);
        client.setValue(QLatin1String(UserName), QStringLiteral("Admin"));
        client.setValue(QLatin1String(RememberPassword), true);
        client.setValue(QLatin1String(UserPassword), oldTransform);
    }

    // The port grid, built at login, with input 2 usable.
    const auto restoreModel =
        qScopeGuard([model = VortanHelper::Device_Type] { VortanHelper::Device_Type = model; });
    VortanHelper::Device_Type = 8;
    MatrixSwitchRightWidget grid;
    QVERIFY(grid.inputButton(1)->isEnabled());

    BoxRecorder boxes;
    answerFileDialog(backup);
    click("pushButtonImport");
    QCOMPARE(boxes.last(), QStringLiteral("info: 导入配置成功！"));
    // The grid applies the imported record of the logged-in user at once:
    // its input 2 is denied. Without a record of that user, an administrator
    // keeps every port.
    QCOMPARE(grid.inputButton(0)->isEnabled(), true);
    // Input 2 is disabled only when the backup still holds the logged-in Admin. When Admin is
    // gone, the session stays an administrator and keeps every port.
    QCOMPARE(grid.inputButton(1)->isEnabled(), gone);
    // Matching the backup's Admin by name, the session takes its password and Id, including Id 77.
    // When Admin is gone, the session password is cleared, its Id becomes -1, and the remembered
    // password in the settings is left alone.
    QCOMPARE(VortanHelper::strUserPassword, gone ? QString() : newTransform);
    QCOMPARE(VortanHelper::lLoginID, gone ? qint64(-1) : importedId);
    QCOMPARE(QSettings(QString::fromLatin1(File), QSettings::IniFormat)
                 .value(QLatin1String(UserPassword))
                 .toString(),
             gone ? oldTransform : newTransform);

    // The port-switching page's old-password check follows: the old password
    // is refused, the imported one is taken, and the change lands on the
    // logged-in user's record.
    MatrixSwitchLeftWidget left;
    // Clears the recorder first, so the result holds only the boxes of this attempt.
    auto changeOnPortPage = [&](const QString &oldPassword, const QString &newPassword) {
        boxes.boxes.clear();
        left.lineEditPasswordOld()->setText(oldPassword);
        left.lineEditPasswordNew()->setText(newPassword);
        left.pushButtonChangePassword()->click();
        return boxes.texts();
    };
    QCOMPARE(changeOnPortPage("472815", "fourth1"), QStringList{QStringLiteral("旧密码错误！")});
    // The refused attempt left the imported password unchanged.
    QCOMPARE(store->getUserById(importedId).passWord(), newTransform);
    if (gone) {
        // No password of the session is taken, and the user who now holds
        // its Id keeps theirs.
        QCOMPARE(changeOnPortPage("third1", "fourth1"),
                 QStringList{QStringLiteral("旧密码错误！")});
        QCOMPARE(store->getUserById(importedId).passWord(), newTransform);
        return;
    }
    QCOMPARE(changeOnPortPage("third1", "fourth1"), QStringList{QStringLiteral("修改密码成功！")});
    // The change lands on the record under the imported Id, transformed with Admin's key.
    QCOMPARE(store->getUserById(importedId).passWord(),
             VortanHelper::transformPassword(QStringLiteral("fourth1"), key));
}

void TstUserManage::importRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    const QString damaged = QStringLiteral("不是用户备份文件，或已损坏");
    const QString incomplete = QStringLiteral("不是完整的用户配置，或其中有重复的用户");
    const QString noAdministrator = QStringLiteral("其中没有可登录的管理员账号");

    // A sound backup of Admin plus one operator, which the corrupted rows below start from.
    const QByteArray good = qCompress(userListJson({record(1, "Admin", 0), record(7, "x", 1)}));
    QJsonObject badRights = record(7, "x", 1);
    badRights.insert(QStringLiteral("input-rights"), QJsonArray{true, 3});
    QJsonObject textId = record(7, "x", 1);
    textId.insert(QStringLiteral("Id"), QStringLiteral("seven"));
    QJsonObject noName = record(7, "x", 1);
    noName.remove(QStringLiteral("UserName"));

    QTest::newRow("empty file") << QByteArray() << damaged;
    QTest::newRow("not compressed") << QByteArray("this is not a backup at all") << damaged;
    // Cutting or altering the packed bytes makes decompression fail, and each such failure is
    // reported as damaged.
    QTest::newRow("truncated") << good.left(good.size() / 2) << damaged;
    QTest::newRow("last byte missing") << good.left(good.size() - 1) << damaged;
    QTest::newRow("flipped byte") << QByteArray(good).replace(20, 1, "\x5a") << damaged;
    // The four-byte length prefix is replaced with a huge value, and the rest of the stream is
    // kept.
    QTest::newRow("huge announced size") << QByteArray("\x7f\xff\xff\xff") + good.mid(4) << damaged;
    QTest::newRow("compressed empty") << qCompress(QByteArray()) << damaged;
    // Input that inflates but is not a user list with the expected shape gets the second reason.
    QTest::newRow("not json") << qCompress("Hello, world") << incomplete;
    QTest::newRow("no user list") << qCompress("{\"users\": []}") << incomplete;
    QTest::newRow("user list not array") << qCompress("{\"user-list\": 3}") << incomplete;
    // A well-formed list with no usable administrator gets the third reason, and so does an empty
    // list.
    QTest::newRow("no administrator")
        << qCompress(userListJson({record(7, "x", 1)})) << noAdministrator;
    QTest::newRow("empty user list") << qCompress(userListJson({})) << noAdministrator;
    QTest::newRow("rights not true/false")
        << qCompress(userListJson({record(1, "Admin", 0), badRights})) << incomplete;
    QTest::newRow("text Id") << qCompress(userListJson({record(1, "Admin", 0), textId}))
                             << incomplete;
    QTest::newRow("record without name")
        << qCompress(userListJson({record(1, "Admin", 0), noName})) << incomplete;
    // A 100-character ASCII name is 100 bytes, over the 99-byte limit in the row's name.
    QTest::newRow("name over 99 bytes")
        << qCompress(userListJson({record(1, "Admin", 0), record(7, QString(100, 'n'), 1)}))
        << incomplete;
    QTest::newRow("repeated Id") << qCompress(
                                        userListJson({record(1, "Admin", 0), record(1, "y", 1)}))
                                 << incomplete;
    QTest::newRow("repeated name")
        << qCompress(userListJson({record(1, "Admin", 0), record(2, "Admin", 1)})) << incomplete;
    // Nobody could log in as the only administrator.
    QTest::newRow("administrator Id -1")
        << qCompress(userListJson({record(-1, "Admin", 0), record(7, "x", 1)})) << noAdministrator;
    QTest::newRow("administrator without name")
        << qCompress(userListJson({record(1, "", 0), record(7, "x", 1)})) << noAdministrator;
    QJsonObject noPassword = record(1, "Admin", 0);
    noPassword.insert(QStringLiteral("PassWord"), QString());
    QTest::newRow("administrator without password")
        << qCompress(userListJson({noPassword, record(7, "x", 1)})) << noAdministrator;
    QJsonObject plainPassword = record(1, "Admin", 0);
    plainPassword.insert(QStringLiteral("PassWord"), QStringLiteral("472815"));
    QTest::newRow("administrator password not a transform")
        << qCompress(userListJson({plainPassword, record(7, "x", 1)})) << noAdministrator;
    // A stream that inflates to more than it announces.
    QByteArray longer = qCompress(userListJson({record(1, "Admin", 0), record(7, "x", 1)}));
    // The prefix now announces one byte less than the stream inflates to, so a stream must inflate
    // to exactly the announced size to be accepted.
    qToBigEndian<quint32>(qFromBigEndian<quint32>(longer.constData()) - 1, longer.data());
    QTest::newRow("announces one byte less") << longer << damaged;
}

void TstUserManage::importBomb()
{
    // 1.5 MB announcing 100 bytes that inflate to 1.5 GiB: the import stops
    // at the announced size instead of filling memory.
    QByteArray packed("\x00\x00\x00\x64", 4);
    {
        // Deflating 1.5 GiB takes seconds; once the window is all zeros every
        // flushed mebibyte of zeros compresses to the same bytes, so the
        // stream is built from one such piece and closed with the checksum
        // of the whole.
        constexpr int mebibytes = 1536;
        // deflateInit writes the zlib header and Adler-32 trailer format that qCompress uses after
        // its four-byte prefix; level 9 keeps the pieces small.
        z_stream zs = {};
        QCOMPARE(deflateInit(&zs, 9), Z_OK);
        const QByteArray zeros(1 << 20, '\0');
        QByteArray chunk(1 << 16, Qt::Uninitialized);
        // Feeds one mebibyte of zeros and drains the output in 64 KiB chunks. When a chunk is left
        // partly empty, deflate has no more pending output for this call.
        const auto deflateMebibyte = [&](int flush) {
            QByteArray out;
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
            zs.avail_in = uInt(zeros.size());
            do {
                zs.next_out = reinterpret_cast<Bytef *>(chunk.data());
                zs.avail_out = uInt(chunk.size());
                deflate(&zs, flush);
                out.append(chunk.constData(), chunk.size() - int(zs.avail_out));
            } while (zs.avail_out == 0);
            return out;
        };
        // The first mebibyte differs from the rest, because it carries the header and fills the
        // window.
        packed += deflateMebibyte(Z_SYNC_FLUSH);
        const QByteArray piece = deflateMebibyte(Z_SYNC_FLUSH);
        // A third piece that equals the second shows that the repetition holds, so copying the
        // piece stands in for deflating every mebibyte.
        QCOMPARE(deflateMebibyte(Z_SYNC_FLUSH), piece);
        // The first mebibyte, then the pieces, then the last one with the end.
        for (int mb = 1; mb < mebibytes - 1; ++mb)
            packed += piece;
        QByteArray tail = deflateMebibyte(Z_FINISH);
        deflateEnd(&zs);
        // The trailer: Adler-32 of all the zeros, big-endian.
        const uLong one = adler32(adler32(0, nullptr, 0),
                                  reinterpret_cast<const Bytef *>(zeros.constData()),
                                  uInt(zeros.size()));
        uLong whole = one;
        for (int mb = 1; mb < mebibytes; ++mb)
            whole = adler32_combine(whole, one, z_off_t(zeros.size()));
        qToBigEndian<quint32>(quint32(whole), tail.data() + tail.size() - 4);
        packed += tail;
    }
    // The whole packed file stays under 2 MiB.
    QVERIFY(packed.size() < 2 * 1024 * 1024);
    const QString backup = m_files.filePath("bomb.bak");
    {
        QFile file(backup);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(packed);
    }
    const QByteArray before = userFile();
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the process's peak so far, so only growth caused by the import can show in the
    // later reading.
    const long peakBefore = usage.ru_maxrss; // KiB
    QElapsedTimer timer;
    timer.start();

    BoxRecorder boxes;
    answerFileDialog(backup);
    click("pushButtonImport");
    QCOMPARE(boxes.texts(),
             QStringList{QStringLiteral("导入配置失败！\n%1：不是用户备份文件，或已损坏")
                             .arg(shownPath(backup))});
    QCOMPARE(userFile(), before);
    getrusage(RUSAGE_SELF, &usage);
    // 64 × 1024 KiB is 64 MiB, far below the 1.5 GiB the stream inflates to.
    QVERIFY2(
        usage.ru_maxrss - peakBefore < 64 * 1024,
        qPrintable(QStringLiteral("memory peak grew by %1 KiB").arg(usage.ru_maxrss - peakBefore)));
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    // unpackBackup returns an empty array for the oversized stream, and returns a sound backup's
    // JSON unchanged.
    QCOMPARE(UserManageLeftWidget::unpackBackup(packed), QByteArray());
    // A sound backup comes back whole.
    const QByteArray json = userListJson({record(1, "Admin", 0)});
    QCOMPARE(UserManageLeftWidget::unpackBackup(qCompress(json)), json);
}

void TstUserManage::importRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString backup = m_files.filePath("bad.bak");
    // The temporary folder persists between rows, so the previous row's file is removed first.
    QFile::remove(backup);
    {
        QFile file(backup);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Checking the written count also covers the empty row, which writes zero bytes.
        QCOMPARE(file.write(content), qint64(content.size()));
    }
    const QByteArray before = userFile();
    const QList<User_Info> usersBefore = CUserManage::getInstance()->getUserList();

    BoxRecorder boxes;
    answerFileDialog(backup);
    click("pushButtonImport");
    // Exactly one box appears, naming the backup in shownPath form and giving the row's reason.
    QCOMPARE(boxes.texts(),
             QStringList{QStringLiteral("导入配置失败！\n%1：%2").arg(shownPath(backup), reason)});
    QCOMPARE(userFile(), before);
    // A refused import leaves the file, the store's user count and the table as they were.
    QCOMPARE(CUserManage::getInstance()->getUserList().size(), usersBefore.size());
    QCOMPARE(tableNames(), (QStringList{"op1", "op2"}));
}

void TstUserManage::importCannotWriteStore()
{
    const QString backup = m_files.filePath("ok.bak");
    {
        QFile f(backup);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(qCompress(userListJson({record(1, "Admin", 0)})));
    }
    // A folder where the user file should be: it cannot be replaced.
    QVERIFY(QFile::remove(CUserManage::configFilePath()));
    QVERIFY(QDir().mkpath(CUserManage::configFilePath()));
    BoxRecorder boxes;
    answerFileDialog(backup);
    click("pushButtonImport");
    QCOMPARE(boxes.last(),
             QStringLiteral("error: 导入配置失败！\n%1：%2")
                 .arg(shownPath(CUserManage::configFilePath()), qt_error_string(EISDIR)));
    // The refusal keeps the store and the table as they were before the import.
    QCOMPARE(tableNames(), (QStringList{"op1", "op2"}));
    QVERIFY(CUserManage::getInstance()->getUserById(10).Id == 10);
}

void TstUserManage::exportWithoutUserFile()
{
    // Without a user file, the export names that file with the system's ENOENT text and writes no
    // backup.
    QVERIFY(QFile::remove(CUserManage::configFilePath()));
    const QString backup = m_files.filePath("none.bak");
    BoxRecorder boxes;
    answerFileDialog(backup);
    click("pushButtonExport");
    QCOMPARE(boxes.last(),
             QStringLiteral("error: 导出配置失败！\n%1：%2")
                 .arg(shownPath(CUserManage::configFilePath()), qt_error_string(ENOENT)));
    QVERIFY(!QFile::exists(backup));
}

void TstUserManage::exportImportCannotWrite_data()
{
    QTest::addColumn<bool>("importing"); // else exporting
    QTest::addColumn<bool>("diskFull");  // else a read-only folder

    QTest::newRow("export, read-only folder") << false << false;
    QTest::newRow("export, disk full") << false << true;
    QTest::newRow("import, read-only data folder") << true << false;
    QTest::newRow("import, disk full") << true << true;
}

// The file that an export or import writes cannot be written. The operator
// is told which file and why; the good file that was there stays as it was
// and nothing of the attempt is left beside it.
void TstUserManage::exportImportCannotWrite()
{
    QFETCH(bool, importing);
    QFETCH(bool, diskFull);

    // Export: an earlier backup in its own folder. Import: a sound backup,
    // and the user file in the data folder.
    const QString folder = importing ? m_folder->filePath("data") : m_files.filePath("exports");
    QVERIFY(QDir().mkpath(folder));
    const QString backup =
        importing ? m_files.filePath("import.bak") : QDir(folder).filePath("users.bak");
    // target is the file the attempt would replace. For an export, that is the backup itself.
    const QString target =
        importing ? QFileInfo(CUserManage::configFilePath()).absoluteFilePath() : backup;
    {
        QFile file(backup);
        // Truncate is needed because the backup persists from earlier rows.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(importing ? qCompress(userListJson({record(1, "Admin", 0), record(7, "x", 1)}))
                             : QByteArray("an earlier backup"));
    }
    // These snapshots are what the attempt must leave unchanged: target's bytes, the folder's
    // listing and the store's user count.
    const QByteArray good = fileBytes(target);
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    const QList<User_Info> usersBefore = CUserManage::getInstance()->getUserList();

    QString reason;
    BoxRecorder boxes;
    {
        // Both guards undo their setup at the end of this block. A full file system may not be
        // available, in which case the row is skipped rather than failed.
        QScopedPointer<FullFileSystem> full;
        QScopedPointer<ReadOnlyFolder> readOnly;
        if (diskFull) {
            full.reset(new FullFileSystem(folder));
            if (!full->isValid())
                QSKIP(qPrintable("no full file system to write to: " + full->problem()));
            reason = qt_error_string(ENOSPC);
        } else {
            readOnly.reset(new ReadOnlyFolder(folder));
            QVERIFY2(readOnly->isValid(), qPrintable(readOnly->problem()));
            reason = readOnly->reason();
        }
        // The export's target already exists, so the save dialog asks whether to replace it. The
        // answer must be armed before the click.
        if (!importing)
            confirmOverwrite();
        answerFileDialog(backup);
        click(importing ? "pushButtonImport" : "pushButtonExport");
        // Checked while the file system is still there.
        QCOMPARE(fileBytes(target), good);
        QStringList now = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        now.removeAll(QStringLiteral(".filler"));
        QCOMPARE(now, entries);
    }
    // One box, naming target in shownPath form with the error text the setup produced.
    QCOMPARE(boxes.texts(), QStringList{(importing ? QStringLiteral("导入配置失败！\n%1：%2")
                                                   : QStringLiteral("导出配置失败！\n%1：%2"))
                                            .arg(shownPath(target), reason)});
    QCOMPARE(fileBytes(target), good);
    QCOMPARE(CUserManage::getInstance()->getUserList().size(), usersBefore.size());
    QCOMPARE(tableNames(), (QStringList{"op1", "op2"}));
}

// Builds a main that creates the application object the widgets need and runs every slot. The moc
// include below is needed because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstUserManage)
#include "tst_usermanage.moc"
