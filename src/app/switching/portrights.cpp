/*
 * Decides port rights from a user record and the admin flag, fetches the logged-in user's record
 * by Id and name, and cuts output lists into chunks.
 */
#include "portrights.h"

#include "cusermanage.h"
#include "vortanhelper.h"

namespace PortRights {

bool allowed(const User_Info &user, bool isAdmin, int port, bool input)
{
    if (port < 0)
        return false;
    // A negative Id marks a user without a record, so only the admin flag decides.
    if (user.Id < 0)
        return isAdmin;
    // A stored right wins; a port with no stored right falls back to isAdmin.
    return (input ? user.InputRights : user.OutputRights).value(port, isAdmin);
}

User_Info loggedInUser(bool *foreign)
{
    QString mismatch;
    const User_Info user = CUserManage::getInstance()->getUserByIdAndName(
        VortanHelper::lLoginID, VortanHelper::strUserName, &mismatch);
    if (foreign)
        *foreign = !mismatch.isEmpty();
    return user;
}

bool loggedInUserMay(int port, bool input)
{
    bool foreign = false;
    const User_Info user = loggedInUser(&foreign);
    return !foreign && allowed(user, VortanHelper::bIsAdmin, port, input);
}

QList<QList<int>> chunks(const QList<int> &outputs, int size)
{
    QList<QList<int>> result;
    if (size < 1)
        return result;
    // For example, five outputs with size 2 give [a,b], [c,d], [e].
    for (int i = 0; i < outputs.size(); i += size)
        result.append(outputs.mid(i, size));
    return result;
}

} // namespace PortRights
