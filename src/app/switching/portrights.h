#pragma once

#include "user_info.h"

#include <QList>

// Which ports the logged-in user may switch. Administrators may switch every
// port; an ordinary user only the ports whose right is explicitly true (a
// port without an entry, or a user without a record, is not switchable).
namespace PortRights {

bool allowed(const User_Info &user, bool isAdmin, int port, bool input);

// Outputs cut into consecutive chunks of at most size, in list order.
QList<QList<int>> chunks(const QList<int> &outputs, int size);

} // namespace PortRights
