#pragma once

#include "user_info.h"

#include <QList>

// Which ports the logged-in user may switch. The stored rights apply to every
// user, administrators included: a port whose right is stored false is not
// switchable. Without a stored right an administrator may switch the port and
// an ordinary user may not (nor may a user without a record).
namespace PortRights {

bool allowed(const User_Info &user, bool isAdmin, int port, bool input);

// The logged-in user's own record as the store holds it now: the record
// under the login Id when it bears the login name (a login is made by name;
// once the user file was replaced or imported, that Id may name another
// user). *foreign (when given) tells that the Id names another user; the
// record is then the default one.
User_Info loggedInUser(bool *foreign = nullptr);
// Whether the logged-in user may switch port now, by loggedInUser. When the
// login Id names another user the session has no rights at all, not even an
// administrator's: none of that user's rights are its own.
bool loggedInUserMay(int port, bool input);

// Outputs cut into consecutive chunks of at most size, in list order.
QList<QList<int>> chunks(const QList<int> &outputs, int size);

} // namespace PortRights
