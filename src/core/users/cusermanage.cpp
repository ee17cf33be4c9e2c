/*
 * Keeps the user accounts in memory, keyed by Id, and mirrors them to the JSON file
 * data/UserConfig.dat. load reads the file leniently and remembers the exact bytes it read. Every
 * later write reads the file again and compares it with those bytes: writeConfig refuses a file
 * that differs, while tryChange strictly re-parses it and applies the change to what it now holds.
 * A change is a function applied to a copy of the map, and the copy becomes the store only when
 * the change applies and the write succeeds. commitChange then signals UserStoreEvents, and a file
 * that could not be read at load is not overwritten while it exists.
 */
#include "cusermanage.h"

#include "credentials.h"
#include "settingswrite.h"
#include "userstoreevents.h"

#include <QAtomicPointer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

Q_LOGGING_CATEGORY(lcUsers, "orvix.users")

namespace {

// The single store. It is published with release order, so a thread that sees the pointer also
// sees the users it loaded. It is null before the first getInstance and after deleteInstance.
QAtomicPointer<CUserManage> s_instance;

// Keys of the file: the root object holds "user-list", an array of user objects that use the keys
// below.
const QLatin1String kUserList("user-list");
const QLatin1String kId("Id");
const QLatin1String kGroup("Group");
const QLatin1String kUserName("UserName");
const QLatin1String kPassWord("PassWord");
const QLatin1String kDescription("Description");
const QLatin1String kInputRights("input-rights");
const QLatin1String kOutputRights("output-rights");

// Element i becomes the right of port i, and a non-bool element reads as not allowed. An absent
// key reaches here as an empty array and gives an empty map.
QMap<int, bool> rightsFromJson(const QJsonArray &array)
{
    QMap<int, bool> rights;
    for (int i = 0; i < array.size(); ++i)
        rights.insert(i, array.at(i).toBool());
    return rights;
}

// Element i of the array is port i: the array runs from port 0 to the highest
// port in the map, a port without an entry being written as not allowed, so
// that no right moves to another port when the file is read back.
QJsonArray rightsToJson(const QMap<int, bool> &rights)
{
    QJsonArray array;
    if (rights.isEmpty())
        return array;
    // Example: {1: true, 3: true} is written as [false, true, false, true], which rightsFromJson
    // reads back as ports 0 to 3 with ports 1 and 3 allowed.
    const int last = rights.lastKey();
    for (int port = 0; port <= last; ++port)
        array.append(rights.value(port, false));
    return array;
}

// A text of the file as the operator can find it there: whole when short,
// else its start.
QString shownText(const QString &text)
{
    const int shown = 24;
    // A 30-character name is shown as its first 24 characters followed by an ellipsis.
    return text.size() <= shown ? text : text.left(shown) + QChar(0x2026);
}

// Uses the keys read by parseConfig, and the rights go through rightsToJson, so a written record
// reads back with the same ports.
QJsonObject userToJson(const User_Info &user)
{
    QJsonObject object;
    object.insert(kId, QJsonValue(user.Id));
    object.insert(kGroup, user.Group);
    object.insert(kUserName, user.userName());
    object.insert(kPassWord, user.passWord());
    object.insert(kDescription, user.description());
    object.insert(kInputRights, rightsToJson(user.InputRights));
    object.insert(kOutputRights, rightsToJson(user.OutputRights));
    return object;
}

} // namespace

// The store is filled before getInstance publishes it. A failed load leaves it empty and marked
// unreadable, and later writes then leave an existing file alone.
CUserManage::CUserManage()
{
    // Nobody can hold a view of a store still being made.
    load();
}

CUserManage *CUserManage::getInstance()
{
    // Fast path without the lock once the store exists.
    CUserManage *instance = s_instance.loadAcquire();
    if (!instance) {
        static QMutex mutex;
        QMutexLocker locker(&mutex);
        // Checked again under the lock, because another thread may have made the store while this
        // one waited.
        instance = s_instance.loadAcquire();
        if (!instance) {
            instance = new CUserManage;
            s_instance.storeRelease(instance);
            static bool cleanupRegistered = false;
            // Cleanup is registered only once, and only when an application object exists. Without
            // one, the store lives until the process ends.
            if (!cleanupRegistered && QCoreApplication::instance()) {
                qAddPostRoutine(&CUserManage::deleteInstance);
                cleanupRegistered = true;
            }
        }
    }
    return instance;
}

void CUserManage::deleteInstance()
{
    // Null is swapped in before the delete, so a later getInstance makes a new store instead of
    // returning the deleted one.
    delete s_instance.fetchAndStoreOrdered(nullptr);
}

QString CUserManage::configFilePath()
{
    // A relative path, so QFile resolves it against the process's current folder.
    return QStringLiteral("data/UserConfig.dat");
}

bool CUserManage::readConfig()
{
    // Both signals go out even when the read fails, so views show the now empty store.
    const bool read = load();
    emit UserStoreEvents::instance()->fileReread();
    emit UserStoreEvents::instance()->usersChanged();
    return read;
}

bool CUserManage::load()
{
    // The store starts empty and marked unreadable. m_keepFile stays true for an existing file
    // until a read succeeds, while a missing file leaves it false so the next write may create
    // one.
    m_users.clear();
    m_unreadable = true;
    m_keepFile = QFileInfo::exists(configFilePath());
    // m_fileSeen and m_fileBytes describe the file as last read or written; every later write
    // compares the disk against them.
    m_fileSeen = m_keepFile;
    m_fileBytes.clear();

    QFile file(configFilePath());
    // A folder in the file's place opens, and reads as nothing.
    const bool folder = QFileInfo(file.fileName()).isDir();
    if (folder || !file.open(QIODevice::ReadOnly)) {
        m_readProblem = folder ? QStringLiteral("Is a directory") : file.errorString();
        qCWarning(lcUsers) << "用户配置文件无法打开：" << file.fileName() << m_readProblem;
        return false;
    }
    const QByteArray bytes = file.readAll();
    // A read error after a successful open is treated like a failed open.
    if (file.error() != QFileDevice::NoError) {
        m_readProblem = file.errorString();
        qCWarning(lcUsers) << "用户配置文件无法读取：" << file.fileName() << m_readProblem;
        return false;
    }
    QMap<qint64, User_Info> users;
    // Refused like a file that cannot be read: the store keeps its hands
    // off it until it is mended.
    if (!parseConfig(bytes, &users, false, &m_readProblem))
        return false;
    // Only a full successful parse replaces the state, so the four fields below change together.
    m_users = users;
    m_unreadable = false;
    m_keepFile = false;
    m_readProblem.clear();
    // The exact bytes are kept, not the parsed users, so any outside edit, even to spacing, counts
    // as a change.
    m_fileBytes = bytes;
    return true;
}

// Strict mode, used on a file changed by someone else, requires a user list and every field with
// its right type, and refuses duplicate names. Lenient mode reads a missing list as no users and
// missing fields with defaults. Both modes refuse duplicate Ids and texts that do not fit.
bool CUserManage::parseConfig(const QByteArray &bytes, QMap<qint64, User_Info> *users, bool strict,
                              QString *problem)
{
    // Cleared at the start and on every refusal, so the caller never receives a partial map.
    users->clear();
    // Why the file is refused, in the operator's words.
    auto refuse = [&](const QString &why) {
        if (problem)
            *problem = why;
        users->clear();
        return false;
    };
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcUsers) << "用户配置文件格式错误：" << error.errorString();
        // The offset is the byte position where the JSON parser stopped.
        return refuse(
            error.error != QJsonParseError::NoError
                ? QCoreApplication::translate("CUserManage", "不是用户文件：第 %1 字节处%2")
                      .arg(QString::number(error.offset), error.errorString())
                : QCoreApplication::translate("CUserManage", "不是用户文件"));
    }
    const QJsonValue listValue = document.object().value(kUserList);
    if (strict && !listValue.isArray()) {
        qCWarning(lcUsers) << "用户配置文件缺少用户列表";
        return refuse(QCoreApplication::translate("CUserManage", "不是用户文件：没有用户列表"));
    }
    // An absent rights key passes. A present one must be an array holding only booleans.
    auto rightsAreWhole = [](const QJsonValue &value) {
        if (value.isUndefined())
            return true;
        if (!value.isArray())
            return false;
        for (const QJsonValue &element : value.toArray()) {
            if (!element.isBool())
                return false;
        }
        return true;
    };
    auto isInteger = [](const QJsonValue &value) {
        // A number whose value survives conversion to a whole number: 3.0 passes, 3.5 fails, and a
        // string fails as not a number.
        return value.isDouble() && value.toDouble() == double(value.toVariant().toLongLong());
    };
    QHash<qint64, QString> namesById;
    QHash<QString, qint64> idsByName;
    const QJsonArray list = listValue.toArray();
    for (int index = 0; index < list.size(); ++index) {
        const QJsonValue element = list.at(index);
        const QJsonObject object = element.toObject();
        const QString name = object.value(kUserName).toString();
        if (strict) {
            // A non-object element is refused here. In lenient mode it reads as an empty object,
            // so its Id becomes 0.
            if (!element.isObject() || !isInteger(object.value(kId)) ||
                !isInteger(object.value(kGroup)) || !object.value(kUserName).isString() ||
                !object.value(kPassWord).isString() ||
                !(object.value(kDescription).isUndefined() ||
                  object.value(kDescription).isString()) ||
                !rightsAreWhole(object.value(kInputRights)) ||
                !rightsAreWhole(object.value(kOutputRights))) {
                qCWarning(lcUsers) << "用户记录不完整：" << name;
                return refuse(
                    QCoreApplication::translate("CUserManage", "第 %1 条用户记录（“%2”）不完整")
                        .arg(QString::number(index + 1), shownText(name)));
            }
        }
        User_Info user;
        // A missing Id becomes 0, so in lenient mode a second record without an Id collides with
        // the first and the file is refused.
        if (object.contains(kId)) {
            user.Id = object.value(kId).toVariant().toLongLong();
        } else {
            user.Id = 0;
            qCWarning(lcUsers) << "用户记录缺少Id，按Id 0读取：" << name;
        }
        // Two records under one Id cannot both be kept: a store that took
        // one of them would drop the other at its next write.
        const auto taken = namesById.constFind(user.Id);
        if (taken != namesById.cend()) {
            qCWarning(lcUsers) << "用户记录重复：Id" << user.Id << name;
            return refuse(
                QCoreApplication::translate("CUserManage",
                                            "用户记录 Id %1 重复：“%2”与“%3”共用此Id")
                    .arg(QString::number(user.Id), shownText(taken.value()), shownText(name)));
        }
        // The Id is remembered with its name so that a later duplicate can name both records.
        namesById.insert(user.Id, name);
        // A record without a group is an ordinary user, never an administrator.
        user.Group = object.value(kGroup).toInt(1);
        // A text that does not fit its field cannot be kept whole, and a
        // record kept without it would be written back without it: the file
        // is refused, as one the store cannot hold.
        const struct
        {
            // Each entry holds a label marked for translation (translated only when the message is
            // built), the text, and the User_Info setter that takes it. A setter returning false
            // refuses the file.
            const char *field;
            QString text;
            bool (User_Info::*set)(const QString &);
        } texts[] = {
            {QT_TRANSLATE_NOOP("CUserManage", "用户名"), name, &User_Info::setUserName},
            {QT_TRANSLATE_NOOP("CUserManage", "密码"), object.value(kPassWord).toString(),
             &User_Info::setPassWord},
            {QT_TRANSLATE_NOOP("CUserManage", "描述"), object.value(kDescription).toString(),
             &User_Info::setDescription},
        };
        for (const auto &text : texts) {
            if ((user.*text.set)(text.text))
                continue;
            qCWarning(lcUsers) << "用户记录的文本超过99字节，用户配置文件不可用：Id" << user.Id
                               << text.field;
            return refuse(
                QCoreApplication::translate(
                    "CUserManage", "用户记录 Id %1（“%2”）的%3有 %4 字节，超过 %5 字节的上限")
                    .arg(QString::number(user.Id), shownText(name),
                         QCoreApplication::translate("CUserManage", text.field),
                         QString::number(text.text.toUtf8().size()),
                         QString::number(User_Info::FieldSize - 1)));
        }
        // Names are compared exactly. Lenient mode keeps two users with one name, and idsByName
        // then holds the later Id.
        if (strict && idsByName.contains(user.userName())) {
            qCWarning(lcUsers) << "用户名称重复：Id" << user.Id << user.userName();
            return refuse(
                QCoreApplication::translate("CUserManage", "用户名“%1”重复：Id %2 与 Id %3")
                    .arg(shownText(name), QString::number(idsByName.value(user.userName())),
                         QString::number(user.Id)));
        }
        idsByName.insert(user.userName(), user.Id);
        // Rights are read only after the checks. A key that is absent or not an array gives no
        // rights.
        user.InputRights = rightsFromJson(object.value(kInputRights).toArray());
        user.OutputRights = rightsFromJson(object.value(kOutputRights).toArray());
        // Duplicate Ids were refused above, so no record is overwritten here.
        users->insert(user.Id, user);
    }
    return true;
}

// Users are written in ascending Id order. The result is what m_fileBytes holds after a successful
// write.
QByteArray CUserManage::serialise(const QMap<qint64, User_Info> &users) const
{
    QJsonArray list;
    for (const User_Info &user : users)
        list.append(userToJson(user));
    QJsonObject root;
    root.insert(kUserList, list);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// A missing file is not a failure: it returns true with exists false and bytes empty, which
// matches a store that saw no file.
bool CUserManage::readFileNow(QByteArray *bytes, bool *exists, QString *problem)
{
    bytes->clear();
    const QFileInfo info(configFilePath());
    *exists = info.exists();
    if (!*exists)
        return true;
    if (info.isDir()) {
        *problem = QStringLiteral("Is a directory");
        return false;
    }
    QFile file(configFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return false;
    }
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *problem = file.errorString();
        return false;
    }
    return true;
}

// m_users is left unchanged; tryChange adopts the new map only after this returns true.
bool CUserManage::writeUsers(const QMap<qint64, User_Info> &users)
{
    const QByteArray bytes = serialise(users);
    QString reason;
    // The file holds every account's password transform: owner only.
    if (!VortanHelper::replaceFileContents(configFilePath(), bytes, &reason,
                                           VortanHelper::ownerOnlyPermissionsFor(configFilePath()))) {
        // The old file stays whole; the temporary one is gone.
        qCWarning(lcUsers) << "用户配置文件写入失败：" << configFilePath() << reason;
        m_lastFailure = QCoreApplication::translate("CUserManage", "用户配置文件无法写入：%1：%2")
                            .arg(QDir::toNativeSeparators(configFilePath()), reason);
        return false;
    }
    // The store now knows the file as it wrote it, so the next comparison passes unless someone
    // else writes in between.
    m_fileSeen = true;
    m_fileBytes = bytes;
    qCDebug(lcUsers) << "用户配置数据写入配置文件成功！";
    return true;
}

// Once the unreadable file has been removed, writing is allowed again and creates a fresh file.
bool CUserManage::keepsUnreadFile()
{
    // A file that could not be read at start-up is never replaced by what
    // this store holds without it.
    if (!m_keepFile || !QFileInfo::exists(configFilePath()))
        return false;
    qCWarning(lcUsers) << "用户配置文件无法读取，不覆盖：" << configFilePath();
    m_lastFailure = QCoreApplication::translate("CUserManage", "用户配置文件无法读取，未被改写：%1")
                        .arg(m_readProblem);
    return true;
}

// Writes the whole in-memory store, including edits made with save false. Unlike tryChange, it
// never rereads a changed file; it refuses it. It emits no signal.
bool CUserManage::writeConfig()
{
    m_lastFailure.clear();
    if (keepsUnreadFile())
        return false;
    QByteArray now;
    bool exists = false;
    QString problem;
    // A file that cannot be read now is refused with the same message as a changed one.
    if (!readFileNow(&now, &exists, &problem) || exists != m_fileSeen || now != m_fileBytes) {
        qCWarning(lcUsers) << "用户配置文件已在磁盘上被修改，不覆盖：" << configFilePath();
        m_lastFailure = QCoreApplication::translate(
            "CUserManage", "用户配置文件在读取后已被修改，未被改写。");
        return false;
    }
    return writeUsers(m_users);
}

// fileReread goes out even when the change then failed, because the store already holds the reread
// file. It is emitted before usersChanged.
bool CUserManage::commitChange(const Change &change)
{
    const bool committed = tryChange(change);
    // Views follow once the store holds its new state.
    if (m_reread)
        emit UserStoreEvents::instance()->fileReread();
    if (committed || m_reread)
        emit UserStoreEvents::instance()->usersChanged();
    return committed;
}

// The change edits a copy of the map and returns whether it applies to the users it finds there.
bool CUserManage::tryChange(const Change &change)
{
    m_lastFailure.clear();
    m_reread = false;
    if (keepsUnreadFile())
        return false;
    QByteArray now;
    bool exists = false;
    QString problem;
    if (!readFileNow(&now, &exists, &problem)) {
        qCWarning(lcUsers) << "用户配置文件无法读取，不覆盖：" << configFilePath() << problem;
        m_lastFailure = QCoreApplication::translate(
            "CUserManage", "用户配置文件无法读取，未被改写：%1").arg(problem);
        return false;
    }
    // Example: no file existed at load (m_fileSeen false) and one exists now, so the file counts
    // as reread even if its bytes are empty.
    const bool reloaded = exists != m_fileSeen || now != m_fileBytes;
    QMap<qint64, User_Info> next = m_users;
    if (reloaded) {
        // Someone else wrote the file: the change goes onto what it holds now.
        // Strictly read, so that no record of it is dropped by the rewrite.
        qCWarning(lcUsers) << "用户配置文件已在磁盘上被修改，重新读取：" << configFilePath();
        QMap<qint64, User_Info> found;
        QString why;
        // A file that has vanished gives an empty store, and the change is applied to no users.
        if (exists && !parseConfig(now, &found, true, &why)) {
            // Which record and why, so that the file can be mended.
            m_lastFailure =
                withReason(QCoreApplication::translate(
                               "CUserManage",
                               "用户配置文件在读取后已被修改，且不是完整的用户文件，未被改写。"),
                           why);
            return false;
        }
        // The store takes the reread file even if the change then does not apply or the write
        // fails.
        m_users = found;
        m_fileSeen = exists;
        m_fileBytes = now;
        m_reread = true;
        next = found;
    }
    const bool applies = change(&next);
    if (!applies) {
        if (reloaded) {
            qCWarning(lcUsers) << "更改不适用于修改后的用户配置文件，未写入";
            m_lastFailure = QCoreApplication::translate(
                "CUserManage",
                "用户配置文件在读取后已被修改，该更改不适用于其中的用户，文件未被改写。");
        }
        // When the file was unchanged, the caller's own checks already covered this case, so
        // m_lastFailure stays empty.
        return false;
    }
    if (!writeUsers(next))
        return false;
    m_users = next;
    return true;
}

// Id and name are checked against the store first, then again inside the change against the users
// of a reread file.
bool CUserManage::add(const User_Info &user)
{
    m_lastFailure.clear();
    m_reread = false;
    const QString name = user.userName();
    for (const User_Info &stored : qAsConst(m_users)) {
        if (stored.userName() == name) {
            qCDebug(lcUsers) << "添加用户失败：用户名称已经存在！";
            return false;
        }
    }
    if (m_users.contains(user.Id)) {
        qCDebug(lcUsers) << "添加用户失败：用户ID已经存在！";
        return false;
    }
    return commitChange([&](QMap<qint64, User_Info> *users) {
        if (users->contains(user.Id))
            return false;
        for (const User_Info &stored : qAsConst(*users)) {
            if (stored.userName() == name)
                return false;
        }
        users->insert(user.Id, user);
        return true;
    });
}

bool CUserManage::del(qint64 id)
{
    m_lastFailure.clear();
    m_reread = false;
    const auto it = m_users.constFind(id);
    if (it == m_users.cend()) {
        qCDebug(lcUsers) << "删除用户失败：用户ID不存在！";
        return false;
    }
    // The name is taken from the store, so a reread file with a different user under this Id is
    // left alone.
    return removeUser(id, it.value().userName());
}

bool CUserManage::del(qint64 id, const QString &name)
{
    m_lastFailure.clear();
    m_reread = false;
    const auto it = m_users.constFind(id);
    if (it == m_users.cend()) {
        qCDebug(lcUsers) << "删除用户失败：用户ID不存在！";
        return false;
    }
    if (it.value().userName() != name) {
        qCWarning(lcUsers) << "删除用户失败：Id下的用户不是要删除的用户：Id" << id << name;
        m_lastFailure = QCoreApplication::translate(
                            "CUserManage", "Id %1 的用户是“%2”，不是“%3”，未删除任何用户。")
                            .arg(QString::number(id), it.value().userName(), name);
        return false;
    }
    return removeUser(id, name);
}

bool CUserManage::removeUser(qint64 id, const QString &name)
{
    // A user already missing from the file counts as removed. The write still happens, so the file
    // is rewritten.
    return commitChange([&](QMap<qint64, User_Info> *users) {
        const auto found = users->find(id);
        // Already gone from the file: nothing of it is left to remove.
        if (found == users->end())
            return true;
        // Another user under the same Id is not the one to remove.
        if (found.value().userName() != name)
            return false;
        users->erase(found);
        return true;
    });
}

// With save false, only memory changes and usersChanged is emitted; writeConfig writes it later.
bool CUserManage::edit(const User_Info &user, bool save)
{
    m_lastFailure.clear();
    m_reread = false;
    const auto it = m_users.find(user.Id);
    if (it == m_users.end()) {
        qCDebug(lcUsers) << "修改用户失败：用户ID不存在！";
        return false;
    }
    const QString name = user.userName();
    for (const User_Info &stored : qAsConst(m_users)) {
        if (stored.Id != user.Id && stored.userName() == name) {
            qCDebug(lcUsers) << "修改用户失败：用户名称已存在！";
            return false;
        }
    }
    if (!save) {
        it.value() = user;
        emit UserStoreEvents::instance()->usersChanged();
        return true;
    }
    // The record as the store knew it before the edit, used below to see which fields this edit
    // changed.
    const User_Info previous = it.value();
    return commitChange([&](QMap<qint64, User_Info> *users) {
        const auto found = users->find(user.Id);
        // The same user: same Id and the name the store knew it by.
        if (found == users->end() || found.value().userName() != previous.userName())
            return false;
        for (const User_Info &stored : qAsConst(*users)) {
            if (stored.Id != user.Id && stored.userName() == name)
                return false;
        }
        // Only what this edit changed goes over the record found.
        User_Info merged = found.value();
        if (user.Group != previous.Group)
            merged.Group = user.Group;
        if (user.userName() != previous.userName())
            merged.setUserName(user.userName());
        if (user.passWord() != previous.passWord())
            merged.setPassWord(user.passWord());
        if (user.description() != previous.description())
            merged.setDescription(user.description());
        if (user.InputRights != previous.InputRights)
            merged.InputRights = user.InputRights;
        if (user.OutputRights != previous.OutputRights)
            merged.OutputRights = user.OutputRights;
        found.value() = merged;
        return true;
    });
}

// Users are searched in Id order, so when lenient loading kept a duplicate name, the user with the
// lowest Id is returned.
User_Info CUserManage::getUserByName(const QString &name) const
{
    for (const User_Info &user : m_users) {
        if (user.userName() == name)
            return user;
    }
    return User_Info();
}

User_Info CUserManage::getUserById(qint64 id) const
{
    return m_users.value(id, User_Info());
}

User_Info CUserManage::getUserByIdAndName(qint64 id, const QString &name, QString *mismatch) const
{
    if (mismatch)
        mismatch->clear();
    const User_Info user = getUserById(id);
    // A result with an Id below 0 is passed on without comparing names. Otherwise the name must
    // match exactly, or an empty User_Info comes back with the reason in mismatch.
    if (user.Id < 0 || user.userName() == name)
        return user;
    qCWarning(lcUsers) << "登录Id下的用户不是登录的用户：Id" << id << name;
    if (mismatch)
        *mismatch = QCoreApplication::translate(
                        "CUserManage", "用户配置文件中Id %1 的用户不是当前登录的用户“%2”。")
                        .arg(id)
                        .arg(name);
    return User_Info();
}

QStringList CUserManage::getUserNameList() const
{
    // Names come in ascending Id order.
    QStringList names;
    for (const User_Info &user : m_users)
        names.append(user.userName());
    return names;
}

QList<User_Info> CUserManage::getUserList() const
{
    // Users come in ascending Id order, as copies; editing them does not change the store.
    return m_users.values();
}
