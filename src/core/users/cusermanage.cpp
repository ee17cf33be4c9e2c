#include "cusermanage.h"

#include "credentials.h"

#include <QAtomicPointer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSet>

Q_LOGGING_CATEGORY(lcUsers, "orvix.users")

namespace {

QAtomicPointer<CUserManage> s_instance;

const QLatin1String kUserList("user-list");
const QLatin1String kId("Id");
const QLatin1String kGroup("Group");
const QLatin1String kUserName("UserName");
const QLatin1String kPassWord("PassWord");
const QLatin1String kDescription("Description");
const QLatin1String kInputRights("input-rights");
const QLatin1String kOutputRights("output-rights");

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
    const int last = rights.lastKey();
    for (int port = 0; port <= last; ++port)
        array.append(rights.value(port, false));
    return array;
}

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

CUserManage::CUserManage()
{
    readConfig();
}

CUserManage *CUserManage::getInstance()
{
    CUserManage *instance = s_instance.loadAcquire();
    if (!instance) {
        static QMutex mutex;
        QMutexLocker locker(&mutex);
        instance = s_instance.loadAcquire();
        if (!instance) {
            instance = new CUserManage;
            s_instance.storeRelease(instance);
            static bool cleanupRegistered = false;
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
    delete s_instance.fetchAndStoreOrdered(nullptr);
}

QString CUserManage::configFilePath()
{
    return QStringLiteral("data/UserConfig.dat");
}

bool CUserManage::readConfig()
{
    m_users.clear();
    m_unreadable = true;
    m_keepFile = QFileInfo::exists(configFilePath());

    QFile file(configFilePath());
    // A folder in the file's place opens, and reads as nothing.
    const bool folder = QFileInfo(file.fileName()).isDir();
    if (folder || !file.open(QIODevice::ReadOnly)) {
        m_readProblem = folder ? QStringLiteral("Is a directory") : file.errorString();
        qCWarning(lcUsers) << "用户配置文件无法打开：" << file.fileName() << m_readProblem;
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_readProblem = file.errorString();
        qCWarning(lcUsers) << "用户配置文件无法读取：" << file.fileName() << m_readProblem;
        return false;
    }
    QMap<qint64, User_Info> users;
    if (!parseConfig(bytes, &users)) {
        m_readProblem = QStringLiteral("not a user file");
        return false;
    }
    m_users = users;
    m_unreadable = false;
    m_keepFile = false;
    m_readProblem.clear();
    return true;
}

bool CUserManage::parseConfig(const QByteArray &bytes, QMap<qint64, User_Info> *users, bool strict)
{
    users->clear();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcUsers) << "用户配置文件格式错误：" << error.errorString();
        return false;
    }
    const QJsonValue listValue = document.object().value(kUserList);
    if (strict && !listValue.isArray()) {
        qCWarning(lcUsers) << "用户配置文件缺少用户列表";
        return false;
    }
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
        return value.isDouble() && value.toDouble() == double(value.toVariant().toLongLong());
    };
    QSet<QString> names;
    const QJsonArray list = listValue.toArray();
    for (const QJsonValue &element : list) {
        const QJsonObject object = element.toObject();
        if (strict) {
            if (!element.isObject() || !isInteger(object.value(kId)) ||
                !isInteger(object.value(kGroup)) || !object.value(kUserName).isString() ||
                !object.value(kPassWord).isString() ||
                !(object.value(kDescription).isUndefined() ||
                  object.value(kDescription).isString()) ||
                !rightsAreWhole(object.value(kInputRights)) ||
                !rightsAreWhole(object.value(kOutputRights))) {
                qCWarning(lcUsers) << "用户记录不完整：" << object.value(kUserName).toString();
                users->clear();
                return false;
            }
        }
        User_Info user;
        if (object.contains(kId)) {
            user.Id = object.value(kId).toVariant().toLongLong();
        } else {
            user.Id = 0;
            qCWarning(lcUsers) << "用户记录缺少Id，按Id 0读取："
                               << object.value(kUserName).toString();
        }
        // A record without a group is an ordinary user, never an administrator.
        user.Group = object.value(kGroup).toInt(1);
        if (!user.setUserName(object.value(kUserName).toString()) ||
            !user.setPassWord(object.value(kPassWord).toString()) ||
            !user.setDescription(object.value(kDescription).toString())) {
            qCWarning(lcUsers) << "用户记录的文本超过99字节，已忽略该用户：Id" << user.Id;
            if (strict) {
                users->clear();
                return false;
            }
            continue;
        }
        if (strict && (users->contains(user.Id) || names.contains(user.userName()))) {
            qCWarning(lcUsers) << "用户记录重复：Id" << user.Id << user.userName();
            users->clear();
            return false;
        }
        names.insert(user.userName());
        user.InputRights = rightsFromJson(object.value(kInputRights).toArray());
        user.OutputRights = rightsFromJson(object.value(kOutputRights).toArray());
        users->insert(user.Id, user);
    }
    return true;
}

bool CUserManage::writeConfig()
{
    QJsonArray list;
    for (const User_Info &user : qAsConst(m_users))
        list.append(userToJson(user));
    QJsonObject root;
    root.insert(kUserList, list);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

    if (m_keepFile && QFileInfo::exists(configFilePath())) {
        qCWarning(lcUsers) << "用户配置文件无法读取，不覆盖：" << configFilePath();
        return false;
    }
    QSaveFile file(configFilePath());
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcUsers) << "用户配置文件无法写入：" << file.fileName() << file.errorString();
        return false;
    }
    // The file holds every account's password transform: owner only.
    file.setPermissions(VortanHelper::ownerOnlyPermissionsFor(configFilePath()));
    // The explicit flush matters: QSaveFile::commit() alone does not notice
    // a failure while its buffer is flushed (a full disk) and would replace
    // the file with a cut-off copy.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        qCWarning(lcUsers) << "用户配置文件写入失败：" << file.fileName() << file.errorString();
        file.cancelWriting(); // the temporary file goes, the old file stays
        return false;
    }
    qCDebug(lcUsers) << "用户配置数据写入配置文件成功！";
    return true;
}

bool CUserManage::add(const User_Info &user)
{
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
    m_users.insert(user.Id, user);
    if (!writeConfig()) {
        m_users.remove(user.Id);
        return false;
    }
    return true;
}

bool CUserManage::del(qint64 id)
{
    const auto it = m_users.find(id);
    if (it == m_users.end()) {
        qCDebug(lcUsers) << "删除用户失败：用户ID不存在！";
        return false;
    }
    const User_Info removed = it.value();
    m_users.erase(it);
    if (!writeConfig()) {
        m_users.insert(id, removed);
        return false;
    }
    return true;
}

bool CUserManage::edit(const User_Info &user, bool save)
{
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
    const User_Info previous = it.value();
    it.value() = user;
    if (save && !writeConfig()) {
        m_users.insert(user.Id, previous);
        return false;
    }
    return true;
}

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

QStringList CUserManage::getUserNameList() const
{
    QStringList names;
    for (const User_Info &user : m_users)
        names.append(user.userName());
    return names;
}

QList<User_Info> CUserManage::getUserList() const
{
    return m_users.values();
}
