#include "portrights.h"

namespace PortRights {

bool allowed(const User_Info &user, bool isAdmin, int port, bool input)
{
    if (isAdmin)
        return true;
    if (user.Id < 0 || port < 0)
        return false;
    return (input ? user.InputRights : user.OutputRights).value(port, false);
}

QList<QList<int>> chunks(const QList<int> &outputs, int size)
{
    QList<QList<int>> result;
    if (size < 1)
        return result;
    for (int i = 0; i < outputs.size(); i += size)
        result.append(outputs.mid(i, size));
    return result;
}

} // namespace PortRights
