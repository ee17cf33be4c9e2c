#include "cusermanage.h"
#include "descipher.h"
#include "passwordtransform.h"
#include "readonlyfolder.h"
#include "settingskeys.h"
#include "testprogramfolder.h"
#include "userstoreevents.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <csignal>
#include <tuple>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using VortanHelper::PasswordProblem;

Q_DECLARE_METATYPE(VortanHelper::PasswordProblem)

namespace {

User_Info makeUser(qint64 id, const QString &name, int group = 1)
{
    User_Info user;
    user.Id = id;
    user.Group = group;
    user.setUserName(name);
    user.setPassword(QStringLiteral("pw") + QString::number(id));
    return user;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A user file as someone other than the store writes it: records of
// name (Id, group, description) in the order given.
QByteArray handWrittenFile(const QList<std::tuple<qint64, QString, QString>> &users)
{
    QJsonArray list;
    for (const auto &entry : users) {
        const User_Info user = makeUser(std::get<0>(entry), std::get<1>(entry));
        list.append(QJsonObject{{"Id", double(user.Id)},
                                {"Group", 1},
                                {"UserName", user.userName()},
                                {"PassWord", user.passWord()},
                                {"Description", std::get<2>(entry)},
                                {"input-rights", QJsonArray{true, false}},
                                {"output-rights", QJsonArray{true}}});
    }
    return QJsonDocument(QJsonObject{{"user-list", list}}).toJson(QJsonDocument::Compact);
}

QStringList fileUserNames(const QString &path);

QJsonArray fileUserList(const QString &path)
{
    return QJsonDocument::fromJson(readAll(path))
        .object()
        .value(QLatin1String("user-list"))
        .toArray();
}

QString userFile()
{
    return CUserManage::configFilePath();
}

// Makes writes in the calling process fail as on a full disk: files may grow
// to a few bytes only. Restores the limit when it goes out of scope.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

QStringList fileUserNames(const QString &path)
{
    QStringList names;
    for (const QJsonValue &user : fileUserList(path))
        names << user.toObject().value(QLatin1String("UserName")).toString();
    return names;
}

} // namespace

class TestUsers : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { CUserManage::deleteInstance(); }

    // Password transform
    void desKnownAnswers_data();
    void desKnownAnswers();
    void transformBlocks_data();
    void transformBlocks();
    void transformKey();
    void checkPassword_data();
    void checkPassword();

    // User record
    void fieldWidths_data();
    void fieldWidths();

    // User store
    void readFixture();
    void textsOverTheirField_data();
    void textsOverTheirField();
    void deleteByIdAndName();
    void readUnusableFile_data();
    void readUnusableFile();
    void readRepeatedId_data();
    void readRepeatedId();
    void addDelEditRules();
    void editWithoutSave();
    void roundTrip();
    void fileChangedOnDisk_data();
    void fileChangedOnDisk();
    void unwritableFile_data();
    void unwritableFile();
    void shippedUserFile();
};

void TestUsers::desKnownAnswers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Raw bytes as Latin-1 text, so the engine sees exactly these bytes.
    auto bytes = [](const char *hex) { return QString::fromLatin1(QByteArray::fromHex(hex)); };
    QTest::newRow("standard block") << bytes("0123456789ABCDEF") << bytes("133457799BBCDFF1")
                                    << QStringLiteral("85E813540F0AB405");
    QTest::newRow("block to zero") << bytes("8787878787878787") << bytes("0E329232EA6D0D73")
                                   << QStringLiteral("0000000000000000");
    QTest::newRow("Admin password") << QStringLiteral("secret12") << QStringLiteral("Admin5836")
                                    << QStringLiteral("B41E233A83DCB10E");
}

void TestUsers::desKnownAnswers()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    DesCipher cipher;
    QCOMPARE(cipher.encrypt(text, key), expected);
    QCOMPARE(VortanHelper::transformPassword(text, key), expected);
}

void TestUsers::transformBlocks_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("hexLength");

    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("1 character") << QStringLiteral("7") << 16;
    QTest::newRow("8 characters") << QStringLiteral("secret12") << 16;
    QTest::newRow("9 characters") << QStringLiteral("secret123") << 32;
    QTest::newRow("16 characters") << QStringLiteral("0123456789abcdef") << 32;
    QTest::newRow("17 characters") << QStringLiteral("0123456789abcdefg") << 48;
}

// Each 8-byte block is enciphered alone (no chaining) and the last one is
// filled up with zero bytes: block i of the transform is the transform of the
// i-th eight characters on their own.
void TestUsers::transformBlocks()
{
    QFETCH(QString, password);
    QFETCH(int, hexLength);
    const QString key = QStringLiteral("Admin5836");

    const QString transform = VortanHelper::transformPassword(password, key);
    QCOMPARE(transform.size(), hexLength);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]*$")).match(transform).hasMatch());
    for (int block = 0; block * 8 < password.size(); ++block) {
        const QString alone = VortanHelper::transformPassword(password.mid(block * 8, 8), key);
        QCOMPARE(transform.mid(block * 16, 16), alone);
    }
    // Zero padding: a text ending in NUL bytes is the same text.
    if (!password.isEmpty() && password.size() % 8 != 0) {
        const QString padded = password + QString(8 - password.size() % 8, QChar(0));
        QCOMPARE(VortanHelper::transformPassword(padded, key), transform);
    }
}

void TestUsers::transformKey()
{
    TestProgramFolder folder(false);
    const QString password = QStringLiteral("472815");

    // Default salt, and two users with the same password.
    QCOMPARE(VortanHelper::passwordSalt(), QStringLiteral("5836"));
    QCOMPARE(VortanHelper::passwordKey(QStringLiteral("Admin")), QStringLiteral("Admin5836"));
    const QString admin = VortanHelper::transformPassword(
        password, VortanHelper::passwordKey(QStringLiteral("Admin")));
    const QString guest = VortanHelper::transformPassword(
        password, VortanHelper::passwordKey(QStringLiteral("Guest")));
    QVERIFY(admin != guest);

    // Only the first eight key characters count: names of eight or more
    // characters give the same transform, whatever follows.
    const QString eight = VortanHelper::transformPassword(
        password, VortanHelper::passwordKey(QStringLiteral("operator")));
    QCOMPARE(VortanHelper::transformPassword(password, QStringLiteral("operator-two")), eight);

    // The salt comes from the settings.
    {
        QSettings settings(QString::fromLatin1(SettingsKeys::Main::File), QSettings::IniFormat);
        settings.setValue(QLatin1String(SettingsKeys::Main::PasswordSalt), QStringLiteral("1234"));
    }
    QCOMPARE(VortanHelper::passwordKey(QStringLiteral("Admin")), QStringLiteral("Admin1234"));
    QVERIFY(VortanHelper::transformPassword(
                password, VortanHelper::passwordKey(QStringLiteral("Admin"))) != admin);
    QCOMPARE(VortanHelper::transformPassword(password,
                                             VortanHelper::passwordKey(QStringLiteral("operator"))),
             eight);
}

void TestUsers::checkPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<PasswordProblem>("problem");

    QTest::newRow("factory password") << QStringLiteral("472815") << PasswordProblem::None;
    QTest::newRow("Latin-1 accent") << QStringLiteral("caf\u00e9") << PasswordProblem::None;
    QTest::newRow("48 characters") << QString(48, QLatin1Char('x')) << PasswordProblem::None;
    QTest::newRow("49 characters") << QString(49, QLatin1Char('x')) << PasswordProblem::TooLong;
    QTest::newRow("Chinese") << QStringLiteral("密码123") << PasswordProblem::BadCharacter;
    QTest::newRow("embedded NUL") << (QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"))
                                  << PasswordProblem::BadCharacter;
}

// The check guards the record: what it accepts fits the password field, what
// it refuses leaves the record unchanged.
void TestUsers::checkPassword()
{
    QFETCH(QString, password);
    QFETCH(PasswordProblem, problem);
    TestProgramFolder folder(false);

    QCOMPARE(VortanHelper::checkPassword(password), problem);

    User_Info user = makeUser(7, QStringLiteral("operator"));
    const QString before = user.passWord();
    QCOMPARE(user.setPassword(password), problem);
    if (problem == PasswordProblem::None) {
        QCOMPARE(user.passWord(),
                 VortanHelper::transformPassword(password, QStringLiteral("operator5836")));
        QCOMPARE(user.passWord().size(), (password.size() + 7) / 8 * 16);
    } else {
        QCOMPARE(user.passWord(), before);
    }
}

void TestUsers::fieldWidths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");

    const QString han(1, QChar(0x7528)); // three bytes in UTF-8
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("99 ASCII bytes") << QString(99, QLatin1Char('a')) << true;
    QTest::newRow("100 ASCII bytes") << QString(100, QLatin1Char('a')) << false;
    QTest::newRow("33 Chinese, 99 bytes") << han.repeated(33) << true;
    QTest::newRow("34 Chinese, 102 bytes") << han.repeated(34) << false;
    // Cutting at 99 bytes would split the last character.
    QTest::newRow("1 + 33 Chinese, 100 bytes") << QLatin1String("a") + han.repeated(33) << false;
}

void TestUsers::fieldWidths()
{
    QFETCH(QString, text);
    QFETCH(bool, fits);

    User_Info user;
    QVERIFY(user.setUserName(QStringLiteral("old")));
    QVERIFY(user.setDescription(QStringLiteral("old")));
    QVERIFY(user.setPassWord(QStringLiteral("OLD")));

    QCOMPARE(user.setUserName(text), fits);
    QCOMPARE(user.setDescription(text), fits);
    QCOMPARE(user.setPassWord(text), fits);
    QCOMPARE(user.userName(), fits ? text : QStringLiteral("old"));
    QCOMPARE(user.description(), fits ? text : QStringLiteral("old"));
    QCOMPARE(user.passWord(), fits ? text : QStringLiteral("OLD"));
}

void TestUsers::readFixture()
{
    TestProgramFolder folder(false);
    QVERIFY(folder.writeFile(userFile(), R"({
    "user-list": [
        {"Id": 1700000000123, "Group": 0, "UserName": "Admin", "PassWord": "B41E233A83DCB10E",
         "Description": "管理员", "input-rights": [true, true], "output-rights": [true]},
        {"Id": 2, "Group": 1, "UserName": "admin", "PassWord": "AA", "Description": "",
         "input-rights": [true, false, true], "output-rights": []},
        {"Id": 3, "UserName": "nogroup", "PassWord": "BB", "Description": ""},
        {"Group": 1, "UserName": "noid", "PassWord": "CC", "Description": ""},
        {"Id": 4, "Group": 1, "UserName": "fourth", "PassWord": "DD", "Description": ""}
    ]
})"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("缺少Id.*noid")));
    CUserManage *store = CUserManage::getInstance();

    // Id order.
    QCOMPARE(
        store->getUserNameList(),
        QStringList({QStringLiteral("noid"), QStringLiteral("admin"), QStringLiteral("nogroup"),
                     QStringLiteral("fourth"), QStringLiteral("Admin")}));
    const QList<User_Info> list = store->getUserList();
    QCOMPARE(list.size(), 5);
    QCOMPARE(list.first().Id, qint64(0));
    QCOMPARE(list.last().Id, qint64(1700000000123));

    // Names differ only in case: both exist, look-up is case-sensitive.
    const User_Info admin = store->getUserByName(QStringLiteral("Admin"));
    QCOMPARE(admin.Id, qint64(1700000000123));
    QCOMPARE(admin.Group, 0);
    QCOMPARE(admin.passWord(), QStringLiteral("B41E233A83DCB10E"));
    QCOMPARE(admin.description(), QStringLiteral("管理员"));
    QCOMPARE(store->getUserByName(QStringLiteral("admin")).Id, qint64(2));
    QCOMPARE(store->getUserByName(QStringLiteral("ADMIN")).Id, qint64(-1));

    // Three rights elements are ports 0 to 2 and nothing else.
    const User_Info three = store->getUserById(2);
    QCOMPARE(three.InputRights, (QMap<int, bool>{{0, true}, {1, false}, {2, true}}));
    QVERIFY(three.OutputRights.isEmpty());

    // Without "Group" a user is an ordinary user; without "Id" it has Id 0.
    QCOMPARE(store->getUserByName(QStringLiteral("nogroup")).Group, 1);
    QCOMPARE(store->getUserByName(QStringLiteral("noid")).Id, qint64(0));

    // Unknown Id: the default record.
    const User_Info none = store->getUserById(99);
    QCOMPARE(none.Id, qint64(-1));
    QCOMPARE(none.Group, 1);
    QCOMPARE(none.userName(), QString());
}

void TestUsers::textsOverTheirField_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem"); // empty: the text fits and is kept

    const QString face = QString::fromUcs4(U"\U0001F600"); // 4 bytes of UTF-8
    QTest::newRow("description of 40 Chinese characters")
        << "Description" << QString(40, QChar(0x7528))
        << "用户记录 Id 3（“x”）的描述有 120 字节，超过 99 字节的上限";
    QTest::newRow("description of 33 Chinese characters: 99 bytes")
        << "Description" << QString(33, QChar(0x7528)) << QString();
    QTest::newRow("name of 100 bytes")
        << "UserName" << QString(100, QLatin1Char('n'))
        << "用户记录 Id 3（“nnnnnnnnnnnnnnnnnnnnnnnn…”）的用户名有 100 字节";
    QTest::newRow("name of 99 bytes") << "UserName" << QString(99, QLatin1Char('n')) << QString();
    QTest::newRow("password of 100 bytes")
        << "PassWord" << QString(100, QLatin1Char('A')) << "的密码有 100 字节";
    QTest::newRow("four-byte characters, 100 bytes")
        << "Description" << face.repeated(25) << "的描述有 100 字节";
    QTest::newRow("four-byte characters and three letters, 99 bytes")
        << "Description" << face.repeated(24) + "abc" << QString();
}

// A record whose text does not fit its field (a hand edit, another
// program's file) can be kept neither whole nor without losing the text:
// the file is refused like one that cannot be read, naming the record, and
// nothing is ever written over it. Before, the record was skipped and the
// next add wrote the file without it.
void TestUsers::textsOverTheirField()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, problem);
    TestProgramFolder folder(false);
    const QJsonObject admin{{"Id", 1}, {"Group", 0}, {"UserName", "Admin"}, {"PassWord", "AA"}};
    QJsonObject odd{{"Id", 3}, {"Group", 1}, {"UserName", "x"}, {"PassWord", "BB"}};
    odd.insert(key, text);
    const QJsonObject after{{"Id", 4}, {"Group", 1}, {"UserName", "after"}, {"PassWord", "CC"}};
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{"user-list", QJsonArray{admin, odd, after}}}).toJson();
    QVERIFY(folder.writeFile(userFile(), bytes));
    if (!problem.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("99字节.*Id 3")));
    CUserManage *store = CUserManage::getInstance();

    if (!problem.isEmpty()) {
        // The operator's next add writes nothing over the file, and is
        // refused with the reason.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("不覆盖")));
        const bool added = store->add(makeUser(99, QStringLiteral("guest")));
        QCOMPARE(readAll(userFile()), bytes);
        QVERIFY(!added);
        QVERIFY2(store->lastFailure().contains(problem), qPrintable(store->lastFailure()));
        QVERIFY(store->fileUnreadable());
        QVERIFY(store->getUserList().isEmpty());
        QVERIFY2(store->readProblem().contains(problem), qPrintable(store->readProblem()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("不覆盖")));
        QVERIFY(!store->writeConfig());
        QCOMPARE(readAll(userFile()), bytes);
        return;
    }
    // A text that fits is kept whole and written back as it was.
    QVERIFY(!store->fileUnreadable());
    QCOMPARE(store->getUserNameList(),
             (QStringList{"Admin", key == "UserName" ? text : "x", "after"}));
    QVERIFY(store->add(makeUser(99, QStringLiteral("guest"))));
    const QJsonArray list = fileUserList(userFile());
    QCOMPARE(list.size(), 4);
    QCOMPARE(list.at(1).toObject().value(key).toString().toUtf8(), text.toUtf8());
    QCOMPARE(fileUserNames(userFile()).last(), QStringLiteral("guest"));
}

// After the store read a replaced file again, the Id a view shows for a name
// may belong to another user: deleting by Id and the name shown never
// deletes that other user. Views are told of the re-read.
void TestUsers::deleteByIdAndName()
{
    TestProgramFolder folder(false);
    using T = std::tuple<qint64, QString, QString>;
    QVERIFY(folder.writeFile(
        userFile(), handWrittenFile({T{1, "Admin", ""}, T{10, "alice", ""}, T{20, "bob", ""}})));
    CUserManage *store = CUserManage::getInstance();
    QSignalSpy reread(UserStoreEvents::instance(), &UserStoreEvents::fileReread);
    QSignalSpy changed(UserStoreEvents::instance(), &UserStoreEvents::usersChanged);

    // zed now holds alice's Id; the store learns it when a change finds the
    // file changed and is refused.
    const QByteArray replaced =
        handWrittenFile({T{1, "Admin", ""}, T{10, "zed", ""}, T{20, "bob", ""}});
    QVERIFY(folder.writeFile(userFile(), replaced));
    User_Info alice = store->getUserById(10);
    alice.OutputRights.insert(7, true);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("已在磁盘上被修改")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("不适用")));
    QVERIFY(!store->edit(alice, true));
    QVERIFY(store->fileWasReread());
    QCOMPARE(reread.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(readAll(userFile()), replaced);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("不是要删除的用户")));
    QVERIFY(!store->del(10, QStringLiteral("alice")));
    QCOMPARE(store->lastFailure(),
             QStringLiteral("Id 10 的用户是“zed”，不是“alice”，未删除任何用户。"));
    QVERIFY(!store->fileWasReread());
    QCOMPARE(readAll(userFile()), replaced);
    QCOMPARE(changed.count(), 1);

    QVERIFY(store->del(10, QStringLiteral("zed")));
    QCOMPARE(fileUserNames(userFile()), (QStringList{"Admin", "bob"}));
    QCOMPARE(reread.count(), 1);
    QCOMPARE(changed.count(), 2);
}

void TestUsers::readUnusableFile_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("warning"); // empty: the file is usable but holds no users

    QTest::newRow("missing") << false << QByteArray() << QStringLiteral("无法打开");
    QTest::newRow("not JSON") << true << QByteArray("{\"user-list\": [")
                              << QStringLiteral("格式错误");
    QTest::newRow("JSON array") << true << QByteArray("[{\"Id\": 1}]")
                                << QStringLiteral("格式错误");
    QTest::newRow("no user-list") << true << QByteArray("{\"users\": [{\"Id\": 1}]}") << QString();
}

// An unusable file leaves the store empty (a login then finds no account).
void TestUsers::readUnusableFile()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QString, warning);
    TestProgramFolder folder(false);
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("data")));
    if (exists)
        QVERIFY(folder.writeFile(userFile(), content));

    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    CUserManage *store = CUserManage::getInstance();
    QVERIFY(store->getUserList().isEmpty());
    QCOMPARE(store->getUserByName(QStringLiteral("Admin")).Id, qint64(-1));

    // readConfig reports the same and empties a store that held users.
    QVERIFY(
        folder.writeFile(userFile(), "{\"user-list\": [{\"Id\": 1, \"UserName\": \"Admin\"}]}"));
    QVERIFY(store->readConfig());
    QCOMPARE(store->getUserNameList(), QStringList{QStringLiteral("Admin")});
    if (exists)
        QVERIFY(folder.writeFile(userFile(), content));
    else
        QVERIFY(QFile::remove(userFile()));
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QCOMPARE(store->readConfig(), warning.isEmpty());
    QVERIFY(store->getUserList().isEmpty());
}

void TestUsers::readRepeatedId_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("repeatedId");

    const QJsonObject admin{{"Id", 1}, {"Group", 0}, {"UserName", "Admin"}, {"PassWord", "AA"}};
    const QJsonObject op2{{"Id", 1}, {"Group", 1}, {"UserName", "op2"}, {"PassWord", "BB"}};
    const QJsonObject op3{{"Id", 3}, {"Group", 1}, {"UserName", "op3"}, {"PassWord", "CC"}};
    QJsonObject noId1 = op2, noId2 = op3;
    noId1.remove("Id");
    noId2.remove("Id");
    auto file = [](const QJsonArray &list) {
        return QJsonDocument(QJsonObject{{"user-list", list}}).toJson();
    };
    QTest::newRow("administrator and operator under one Id") << file({admin, op2}) << qint64(1);
    QTest::newRow("repeat after another record") << file({op2, op3, admin}) << qint64(1);
    // Both read as Id 0.
    QTest::newRow("two records without Id") << file({admin, noId1, noId2}) << qint64(0);
    // A record the lenient read would skip still holds its Id.
    QJsonObject longText = op2;
    longText.insert("Description", QString(100, QLatin1Char('d')));
    QTest::newRow("repeat in a record with an oversized text")
        << file({admin, longText}) << qint64(1);
}

// A user file in which two records share an Id is not a user file the store
// can keep: read as it stands, a later write would drop one of them. It is
// refused like a file that cannot be read (the login then says so) and never
// written over.
void TestUsers::readRepeatedId()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, repeatedId);
    TestProgramFolder folder(false);
    QVERIFY(folder.writeFile(userFile(), content));

    const QRegularExpression repeated(QStringLiteral("重复.*Id %1\\b").arg(repeatedId));
    QTest::ignoreMessage(QtWarningMsg, repeated);
    if (repeatedId == 0) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("缺少Id")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("缺少Id")));
    }
    CUserManage *store = CUserManage::getInstance();
    QVERIFY(store->fileUnreadable());
    QVERIFY(store->getUserList().isEmpty());
    QVERIFY2(store->readProblem().contains(QStringLiteral("Id %1").arg(repeatedId)),
             qPrintable(store->readProblem()));

    QVERIFY(!store->add(makeUser(99, QStringLiteral("u1"))));
    QVERIFY2(store->lastFailure().contains(store->readProblem()), qPrintable(store->lastFailure()));
    QVERIFY(!store->writeConfig());
    QCOMPARE(readAll(userFile()), content);

    // readConfig refuses it the same way.
    QTest::ignoreMessage(QtWarningMsg, repeated);
    if (repeatedId == 0) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("缺少Id")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("缺少Id")));
    }
    QVERIFY(!store->readConfig());
    QVERIFY(store->fileUnreadable());
    QVERIFY(!store->add(makeUser(99, QStringLiteral("u1"))));
    QCOMPARE(readAll(userFile()), content);
}

void TestUsers::addDelEditRules()
{
    TestProgramFolder folder(false);
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("data")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("无法打开")));
    CUserManage *store = CUserManage::getInstance();

    QVERIFY(store->add(makeUser(10, QStringLiteral("Admin"), 0)));
    QVERIFY(store->add(makeUser(20, QStringLiteral("admin")))); // differs in case only
    const QByteArray written = readAll(userFile());
    QCOMPARE(fileUserList(userFile()).size(), 2);

    // Refusals leave memory and file alone.
    QVERIFY(!store->add(makeUser(30, QStringLiteral("Admin"))));    // name taken
    QVERIFY(!store->add(makeUser(20, QStringLiteral("newcomer")))); // Id taken
    QVERIFY(!store->del(99));
    QVERIFY(!store->edit(makeUser(99, QStringLiteral("ghost")), true)); // Id not stored
    QVERIFY(!store->edit(makeUser(20, QStringLiteral("Admin")), true)); // another user's name
    QCOMPARE(store->getUserNameList(),
             QStringList({QStringLiteral("Admin"), QStringLiteral("admin")}));
    QCOMPARE(store->getUserById(20).passWord(), makeUser(20, QStringLiteral("admin")).passWord());
    QCOMPARE(readAll(userFile()), written);

    // An edit may keep the user's own name; it changes the whole record.
    User_Info changed = store->getUserById(20);
    changed.Group = 0;
    changed.OutputRights.insert(3, true);
    QVERIFY(store->edit(changed, true));
    const QJsonObject stored = fileUserList(userFile()).at(1).toObject();
    QCOMPARE(stored.value(QLatin1String("Group")).toInt(), 0);
    QCOMPARE(stored.value(QLatin1String("output-rights")).toArray(),
             QJsonArray({false, false, false, true}));

    QVERIFY(store->del(10));
    QCOMPARE(store->getUserById(10).Id, qint64(-1));
    QCOMPARE(fileUserList(userFile()).size(), 1);
    QCOMPARE(fileUserList(userFile()).at(0).toObject().value(QLatin1String("UserName")).toString(),
             QStringLiteral("admin"));
}

void TestUsers::editWithoutSave()
{
    TestProgramFolder folder(false);
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("data")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("无法打开")));
    CUserManage *store = CUserManage::getInstance();
    QVERIFY(store->add(makeUser(1, QStringLiteral("operator"))));
    const QByteArray before = readAll(userFile());

    User_Info changed = store->getUserById(1);
    QVERIFY(changed.setDescription(QStringLiteral("night shift")));
    QVERIFY(store->edit(changed, false));
    QCOMPARE(store->getUserById(1).description(), QStringLiteral("night shift"));
    QCOMPARE(readAll(userFile()), before);

    // The next write carries the unsaved change along.
    QVERIFY(store->add(makeUser(2, QStringLiteral("guest"))));
    CUserManage::deleteInstance();
    QCOMPARE(CUserManage::getInstance()->getUserById(1).description(),
             QStringLiteral("night shift"));
}

void TestUsers::roundTrip()
{
    TestProgramFolder folder(false);
    // An existing file readable by everyone, as a copied installation has it.
    QVERIFY(folder.writeFile(userFile(), "{\"user-list\": []}"));
    QVERIFY(QFile::setPermissions(userFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
    CUserManage *store = CUserManage::getInstance();

    User_Info first = makeUser(1700000000123, QStringLiteral("值班员"));
    QVERIFY(first.setDescription(QStringLiteral("控制室 \"A\"")));
    first.InputRights = {{0, true}, {5, false}, {7, true}};
    User_Info second = makeUser(2, QStringLiteral("Admin"), 0);
    for (int port = 0; port < 160; ++port)
        second.OutputRights.insert(port, port % 2 == 0);
    QVERIFY(store->add(first));
    QVERIFY(store->add(second));

    // Ascending Id order, indented, rights dense from port 0.
    const QByteArray bytes = readAll(userFile());
    QVERIFY(bytes.contains("\n    \"user-list\": [\n"));
    const QJsonArray list = fileUserList(userFile());
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).toObject().value(QLatin1String("Id")).toVariant().toLongLong(), qint64(2));
    QCOMPARE(list.at(1).toObject().value(QLatin1String("input-rights")).toArray(),
             QJsonArray({true, false, false, false, false, false, false, true}));

    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(userFile()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));

    CUserManage::deleteInstance();
    store = CUserManage::getInstance();
    const User_Info back = store->getUserById(1700000000123);
    QCOMPARE(back.userName(), first.userName());
    QCOMPARE(back.passWord(), first.passWord());
    QCOMPARE(back.description(), first.description());
    QCOMPARE(back.Group, 1);
    QCOMPARE(back.InputRights, (QMap<int, bool>{{0, true},
                                                {1, false},
                                                {2, false},
                                                {3, false},
                                                {4, false},
                                                {5, false},
                                                {6, false},
                                                {7, true}}));
    QCOMPARE(store->getUserById(2).OutputRights, second.OutputRights);
    QCOMPARE(store->getUserById(2).Group, 0);

    // Reading and writing again changes nothing.
    QVERIFY(store->writeConfig());
    QCOMPARE(readAll(userFile()), bytes);
}

enum class StoreChange { OwnPassword, AddGuest, DeleteOperator, WriteAsIs };
Q_DECLARE_METATYPE(StoreChange)

void TestUsers::fileChangedOnDisk_data()
{
    QTest::addColumn<QByteArray>("replacement"); // null: the file is removed
    QTest::addColumn<StoreChange>("change");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QStringList>("namesAfter"); // in the file; empty: file untouched
    QTest::addColumn<QString>("failure");        // ends the reason given; empty: any

    using T = std::tuple<qint64, QString, QString>;
    const QByteArray bossAndOp2 =
        handWrittenFile({T{5, "Boss", ""}, T{6, "op2", ""}});
    // Boss took over the Id the logged-in Admin had.
    const QByteArray bossUnderAdminsId =
        handWrittenFile({T{1, "Boss", ""}, T{6, "op2", ""}});
    const QByteArray adminKeptOp2Added =
        handWrittenFile({T{1, "Admin", "by hand"}, T{2, "operator", ""}, T{6, "op2", ""}});
    const QByteArray guestTaken = handWrittenFile({T{1, "Admin", ""}, T{9, "guest", ""}});
    const QByteArray operatorGone = handWrittenFile({T{1, "Admin", ""}, T{6, "op2", ""}});

    QTest::newRow("own password, user gone")
        << bossAndOp2 << StoreChange::OwnPassword << false << QStringList() << QString();
    QTest::newRow("own password, Id now another user's")
        << bossUnderAdminsId << StoreChange::OwnPassword << false << QStringList() << QString();
    QTest::newRow("own password, user kept")
        << adminKeptOp2Added << StoreChange::OwnPassword << true
        << QStringList{"Admin", "operator", "op2"} << QString();
    QTest::newRow("add onto users found") << bossAndOp2 << StoreChange::AddGuest << true
                                          << QStringList{"guest", "Boss", "op2"} << QString();
    QTest::newRow("add, name taken in file")
        << guestTaken << StoreChange::AddGuest << false << QStringList() << QString();
    QTest::newRow("delete onto users found") << adminKeptOp2Added << StoreChange::DeleteOperator
                                             << true << QStringList{"Admin", "op2"} << QString();
    QTest::newRow("delete, already gone") << operatorGone << StoreChange::DeleteOperator << true
                                          << QStringList{"Admin", "op2"} << QString();
    QTest::newRow("write as is") << bossAndOp2 << StoreChange::WriteAsIs << false << QStringList()
                                 << QString();
    QTest::newRow("not a user file any more")
        << QByteArray("{\"user-list\": [{\"Id\": \"x\"}]}") << StoreChange::AddGuest << false
        << QStringList() << QStringLiteral("\n第 1 条用户记录（“”）不完整");
    // A description of 40 Chinese characters: read, the record would lose it.
    const QByteArray longText =
        handWrittenFile({T{1, "Admin", ""}, T{7, "op7", QString(40, QChar(0x957f))}});
    QTest::newRow("a text over its field")
        << longText << StoreChange::AddGuest << false << QStringList()
        << QStringLiteral("\n用户记录 Id 7（“op7”）的描述有 120 字节，超过 99 字节的上限");
    QTest::newRow("file removed") << QByteArray() << StoreChange::OwnPassword << false
                                  << QStringList() << QString();
}

// The file is replaced behind the store's back (by hand, by another program)
// after the store read it. A change then goes onto what the file holds now,
// or is refused with a reason and the file is left exactly as it was found:
// nothing the other writer put there is lost.
void TestUsers::fileChangedOnDisk()
{
    QFETCH(QByteArray, replacement);
    QFETCH(StoreChange, change);
    QFETCH(bool, applied);
    QFETCH(QStringList, namesAfter);
    QFETCH(QString, failure);

    TestProgramFolder folder(false);
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("data")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("无法打开")));
    CUserManage *store = CUserManage::getInstance();
    QVERIFY(store->add(makeUser(1, QStringLiteral("Admin"), 0)));
    QVERIFY(store->add(makeUser(2, QStringLiteral("operator"))));

    if (replacement.isNull())
        QVERIFY(QFile::remove(userFile()));
    else
        QVERIFY(folder.writeFile(userFile(), replacement));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("已在磁盘上被修改")));

    User_Info admin = store->getUserById(1);
    QVERIFY(admin.setPassword(QStringLiteral("new-secret")) == PasswordProblem::None);
    bool result = false;
    switch (change) {
    case StoreChange::OwnPassword:
        result = store->edit(admin, true);
        break;
    case StoreChange::AddGuest:
        result = store->add(makeUser(3, QStringLiteral("guest")));
        break;
    case StoreChange::DeleteOperator:
        result = store->del(2);
        break;
    case StoreChange::WriteAsIs:
        result = store->writeConfig();
        break;
    }
    QCOMPARE(result, applied);
    if (!applied) {
        QVERIFY(!store->lastFailure().isEmpty());
        QVERIFY2(store->lastFailure().endsWith(failure), qPrintable(store->lastFailure()));
        QCOMPARE(QFile::exists(userFile()), !replacement.isNull());
        QCOMPARE(readAll(userFile()), replacement);
        return;
    }
    QCOMPARE(store->lastFailure(), QString());
    QCOMPARE(fileUserNames(userFile()), namesAfter);
    QCOMPARE(store->getUserNameList(), namesAfter);
    // What the other writer put into a record the change did not touch stays.
    const QJsonArray list = fileUserList(userFile());
    for (const QJsonValue &value : list) {
        const QJsonObject user = value.toObject();
        if (user.value("UserName").toString() == QLatin1String("op2"))
            QCOMPARE(user.value("input-rights").toArray(), (QJsonArray{true, false}));
        if (user.value("UserName").toString() == QLatin1String("Admin")) {
            QCOMPARE(user.value("PassWord").toString(),
                     change == StoreChange::OwnPassword ? admin.passWord()
                                                        : makeUser(1, "Admin").passWord());
            QCOMPARE(user.value("Description").toString(),
                     replacement == handWrittenFile({{1, "Admin", "by hand"},
                                                     {2, "operator", ""},
                                                     {6, "op2", ""}})
                         ? QStringLiteral("by hand")
                         : QString());
        }
    }
    // The store goes on from the file it wrote: a next change needs no re-read.
    QVERIFY(store->add(makeUser(40, QStringLiteral("later"))));
    QCOMPARE(fileUserNames(userFile()), namesAfter << QStringLiteral("later"));
}

void TestUsers::unwritableFile_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("read-only folder") << false;
    QTest::newRow("disk full") << true;
}

// When the file cannot be written, add, del and a saving edit report false,
// the store keeps its state and the file its old content.
void TestUsers::unwritableFile()
{
    QFETCH(bool, diskFull);

    TestProgramFolder folder(false);
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("data")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("无法打开")));
    CUserManage *store = CUserManage::getInstance();
    QVERIFY(store->add(makeUser(1, QStringLiteral("Admin"), 0)));
    QVERIFY(store->add(makeUser(2, QStringLiteral("operator"))));
    const QByteArray before = readAll(userFile());
    const QString dataDir = folder.filePath(QStringLiteral("data"));
    const QStringList entriesBefore = QDir(dataDir).entryList(QDir::Files);

    User_Info changed = store->getUserById(2);
    QVERIFY(changed.setDescription(QStringLiteral("changed")));
    {
        std::unique_ptr<FileSizeLimit> limit;
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (diskFull) {
            limit.reset(new FileSizeLimit(16));
        } else {
            readOnly.reset(new ReadOnlyFolder(dataDir));
            QVERIFY2(readOnly->isValid(), qPrintable(readOnly->problem()));
        }

        const QRegularExpression failure(QStringLiteral("无法写入|写入失败"));
        for (int i = 0; i < 4; ++i)
            QTest::ignoreMessage(QtWarningMsg, failure);
        QVERIFY(!store->writeConfig());
        QVERIFY(!store->add(makeUser(3, QStringLiteral("guest"))));
        QVERIFY(!store->del(2));
        QVERIFY(!store->edit(changed, true));
        if (readOnly)
            QVERIFY2(store->lastFailure().endsWith(readOnly->reason()),
                     qPrintable(store->lastFailure()));
    }
    QCOMPARE(store->getUserById(3).Id, qint64(-1));
    QCOMPARE(store->getUserById(2).description(), QString());
    QCOMPARE(store->getUserNameList(),
             QStringList({QStringLiteral("Admin"), QStringLiteral("operator")}));
    QCOMPARE(readAll(userFile()), before);
    QCOMPARE(QDir(dataDir).entryList(QDir::Files), entriesBefore); // no temporary left over

    // An edit that does not save still succeeds, and writing works again.
    QVERIFY(store->edit(changed, false));
    QVERIFY(store->writeConfig());
    CUserManage::deleteInstance();
    QCOMPARE(CUserManage::getInstance()->getUserById(2).description(), QStringLiteral("changed"));
}

// The user file a new installation ships with: one administrator with the
// factory password and every port, in exactly the layout the store writes.
void TestUsers::shippedUserFile()
{
    TestProgramFolder folder(true);
    QVERIFY2(QFile::exists(userFile()), "the program folder has no data/UserConfig.dat");
    const QByteArray shipped = readAll(userFile());
    CUserManage *store = CUserManage::getInstance();

    const QList<User_Info> users = store->getUserList();
    QCOMPARE(users.size(), 1);
    const User_Info admin = users.first();
    QCOMPARE(admin.userName(), QString::fromLatin1(SettingsKeys::Client::UserNameDefault));
    QCOMPARE(admin.Group, 0);
    QVERIFY(admin.Id >= 0);
    // The factory password is the one the shipped client settings hold.
    const QString factory =
        QSettings(TestProgramFolder::sourceDir() + "/resources/data/ClientConfig.dat",
                  QSettings::IniFormat)
            .value(SettingsKeys::Client::UserPassword)
            .toString();
    QCOMPARE(factory, QString("472815"));
    QCOMPARE(admin.passWord(),
             VortanHelper::transformPassword(factory, VortanHelper::passwordKey(admin.userName())));
    QCOMPARE(admin.InputRights.size(), 160);
    QCOMPARE(admin.OutputRights.size(), 160);
    QVERIFY(!admin.InputRights.values().contains(false));
    QVERIFY(!admin.OutputRights.values().contains(false));
    QCOMPARE(admin.InputRights.lastKey(), 159);

    QVERIFY(store->writeConfig());
    QCOMPARE(readAll(userFile()), shipped);
}

QTEST_GUILESS_MAIN(TestUsers)
#include "tst_users.moc"
