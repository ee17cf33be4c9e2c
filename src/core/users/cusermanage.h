#pragma once

#include "user_info.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>

// The local user store: every account of "data/UserConfig.dat", loaded once
// into memory, looked up by name or Id, and written back whole after each
// change. A process-wide singleton made on first use.
//
// add, del and a saving edit change the store only when the file could be
// written: when writing fails they leave the store as it was and return false.
//
// The store never writes over a file that changed on disk since it read or
// wrote it (replaced by hand, imported by another program): a change then
// re-reads the file and is applied to what it found (an edit changes only
// the fields it changed, of the same user under the same Id and name). When
// the change cannot be applied there (the user is gone, the name or Id is
// taken, the file no longer reads as a user file), it is refused and the
// file is left as it is; the store then holds what the file holds when the
// file could be read. lastFailure() tells why in the operator's words.
class CUserManage
{
public:
    static CUserManage *getInstance();
    // Deletes the store (done at application exit); the next getInstance
    // makes a new one from the file.
    static void deleteInstance();

    // Relative to the program folder, which is the working folder.
    static QString configFilePath();
    // The user file's bytes as they are on disk now; false, with the
    // system's reason in *problem, when it cannot be read (missing: true
    // with *exists false).
    static bool readFileNow(QByteArray *bytes, bool *exists, QString *problem);

    // False when the name (case-sensitive) or the Id is already stored, or
    // when the file cannot be written.
    bool add(const User_Info &user);
    // False when the Id is not stored or the file cannot be written.
    bool del(qint64 id);
    // Deletes the user shown to the operator as name under id: false, with
    // the reason in lastFailure(), when the store holds another user under
    // that Id (the file was read again since the name was shown).
    bool del(qint64 id, const QString &name);
    // Replaces the stored record of user.Id. False when the Id is not stored,
    // when another user has the same name, or when save is true and the file
    // cannot be written. Without save only the memory changes, until the next
    // write.
    bool edit(const User_Info &user, bool save);

    // The first user (in Id order) with exactly this name; a default record
    // (Id -1, group 1) when there is none.
    User_Info getUserByName(const QString &name) const;
    // The user with this Id; a default record when there is none.
    User_Info getUserById(qint64 id) const;
    // The logged-in user's own record: the user stored under id when it
    // bears name. A login is made by name and keeps the Id it found; once
    // the file was replaced that Id may belong to another account, which is
    // not the logged-in user. A default record otherwise; *mismatch then
    // tells, in the operator's words, that the Id names another user (empty
    // when the Id is not stored at all).
    User_Info getUserByIdAndName(qint64 id, const QString &name, QString *mismatch = nullptr) const;
    QStringList getUserNameList() const;
    QList<User_Info> getUserList() const;

    // Replaces the store by the file's content. Returns false (and leaves the
    // store empty) when the file cannot be opened or is not a user file (one
    // that holds two records under one Id, or a text longer than its field,
    // included); the store then never writes over it. Views are told
    // (UserStoreEvents).
    bool readConfig();
    // Whether the last read found no usable user file (missing, not
    // readable, cut short, not a user file), and why, in the operator's
    // words: the record (its Id) and what is wrong with it, or the system's
    // reason.
    bool fileUnreadable() const { return m_unreadable; }
    QString readProblem() const { return m_readProblem; }
    // Parses the content of a user file into users (keyed by Id). No Id may
    // repeat, and every text must fit its field (a record cut or left out
    // would be written back so). Lenient (as readConfig reads): a record
    // without Id reads as Id 0, one without group as group 1. Strict: every
    // record must be whole (an integer Id and group, rights of true/false
    // values) and no name may repeat either. Used to check a file before it
    // replaces the store. On false, *problem (when given) names the record
    // and says why, in the operator's words (translated).
    static bool parseConfig(const QByteArray &bytes, QMap<qint64, User_Info> *users,
                            bool strict = false, QString *problem = nullptr);
    // Writes the whole store atomically, readable by its owner only. Returns
    // false when the file could not be written; the old file is then intact.
    // A file that exists but could not be read is never replaced: the store
    // does not know the accounts it holds.
    // False too when the file changed on disk since it was read or written:
    // the store holds no change to apply to it.
    bool writeConfig();

    // Why the last add, del, saving edit or writeConfig wrote nothing, in the
    // operator's words (translated); empty after one that wrote the file or
    // was refused by the rules of add, del and edit alone.
    QString lastFailure() const { return m_lastFailure; }
    // A failure text for the operator, followed by lastFailure() when there
    // is one.
    QString withFailureReason(const QString &failure) const
    {
        return withReason(failure, m_lastFailure);
    }
    // failure, followed on a line of its own by reason when there is one.
    static QString withReason(const QString &failure, const QString &reason)
    {
        return reason.isEmpty() ? failure : failure + QLatin1Char('\n') + reason;
    }
    // Whether the last add, del or saving edit found the file changed on disk
    // and re-read it (the store then holds what the file held, with the
    // change applied when it was). Views of the users are told through
    // UserStoreEvents whenever this happens.
    bool fileWasReread() const { return m_reread; }

private:
    // readConfig without telling views (the constructor's read: no view can
    // hold users of a store still being made).
    bool load();
    bool removeUser(qint64 id, const QString &name);
    // Refuses (with the reason) to write over a file that could not be read.
    bool keepsUnreadFile();
    CUserManage();
    ~CUserManage() = default;
    CUserManage(const CUserManage &) = delete;
    CUserManage &operator=(const CUserManage &) = delete;

    QMap<qint64, User_Info> m_users;
    bool m_unreadable = false;
    bool m_keepFile = false; // the file exists but could not be read
    QString m_readProblem;
    QString m_lastFailure;
    bool m_reread = false;
    // The file as the store last read or wrote it: whether it existed, and
    // its bytes. A file that differs from this changed on disk.
    bool m_fileSeen = false;
    QByteArray m_fileBytes;

    using Change = std::function<bool(QMap<qint64, User_Info> *users)>;
    // Applies change to the stored users (or, when the file changed on disk,
    // to the users the file holds now) and writes the result. change returns
    // false when it does not apply; it then sets m_lastFailure only when the
    // file had changed.
    // Tells views (UserStoreEvents) what changed.
    bool commitChange(const Change &change);
    bool tryChange(const Change &change);
    bool writeUsers(const QMap<qint64, User_Info> &users);
    QByteArray serialise(const QMap<qint64, User_Info> &users) const;
};
