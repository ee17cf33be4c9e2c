#pragma once

#include "passwordtransform.h"

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

// One operator account of the local user store. The text fields are fixed
// 100-byte buffers holding UTF-8 with a terminating NUL, so a field holds at
// most 99 bytes; the setters refuse a text that does not fit rather than cut it.
struct User_Info
{
    static constexpr int FieldSize = 100;

    qint64 Id = -1;                 // unique key; -1 marks "no such user"
    int Group = 1;                  // 0 administrator, anything else an ordinary user
    char sUserName[FieldSize] = {}; // user name
    char PassWord[FieldSize] = {};  // the password's transform, never the password
    char Description[FieldSize] = {};
    QMap<int, bool> InputRights;  // 0-based input port -> may be switched
    QMap<int, bool> OutputRights; // 0-based output port -> may be switched

    QString userName() const { return QString::fromUtf8(sUserName); }
    QString passWord() const { return QString::fromUtf8(PassWord); }
    QString description() const { return QString::fromUtf8(Description); }

    // Each stores text whole and returns true, or returns false and leaves the
    // field as it was when the text needs more than 99 bytes of UTF-8.
    bool setUserName(const QString &text);
    bool setPassWord(const QString &transform);
    bool setDescription(const QString &text);

    // Sets the stored password to the transform of password under this
    // record's user name (set the name first). A password that
    // VortanHelper::checkPassword refuses leaves the record unchanged.
    VortanHelper::PasswordProblem setPassword(const QString &password);

    bool isAdministrator() const { return Group == 0; }
};

Q_DECLARE_METATYPE(User_Info)
