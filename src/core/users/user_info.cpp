/*
 * Implements the User_Info setters: each text field takes its UTF-8 whole or not at all, and
 * setPassword checks the password, transforms it under the record's current name and stores the
 * transform.
 */
#include "user_info.h"

#include "helpers.h"

namespace {
bool storeField(char (&field)[User_Info::FieldSize], const QString &text)
{
    // The field also needs its NUL, hence >=: 99 bytes of UTF-8 fit, 100 do not.
    if (text.toUtf8().size() >= User_Info::FieldSize)
        return false;
    return VortanHelper::copyToCharBuffer(field, text, User_Info::FieldSize);
}
} // namespace

bool User_Info::setUserName(const QString &text)
{
    return storeField(sUserName, text);
}

bool User_Info::setPassWord(const QString &transform)
{
    return storeField(PassWord, transform);
}

bool User_Info::setDescription(const QString &text)
{
    return storeField(Description, text);
}

VortanHelper::PasswordProblem User_Info::setPassword(const QString &password)
{
    const VortanHelper::PasswordProblem problem = VortanHelper::checkPassword(password);
    if (problem != VortanHelper::PasswordProblem::None)
        return problem;
    // The key is taken from the name stored now, so renaming the record later leaves this
    // transform under the old name.
    const QString transform =
        VortanHelper::transformPassword(password, VortanHelper::passwordKey(userName()));
    // checkPassword keeps the transform within the field.
    if (!setPassWord(transform))
        return VortanHelper::PasswordProblem::TooLong;
    return VortanHelper::PasswordProblem::None;
}
