#pragma once

#include "user_info.h"

#include <QList>

// Which ports the logged-in user may switch. The stored rights apply to every
// user, administrators included: a port whose right is stored false is not
// switchable. Without a stored right an administrator may switch the port and
// an ordinary user may not (nor may a user without a record).
namespace PortRights {

bool allowed(const User_Info &user, bool isAdmin, int port, bool input);

// Outputs cut into consecutive chunks of at most size, in list order.
QList<QList<int>> chunks(const QList<int> &outputs, int size);

} // namespace PortRights
