#pragma once

#include <QString>

namespace mx {

class MXSession;

// Validates a new own nick and announces it. 0 done; 1 empty or holding a NUL; 2 longer than 26
// characters; 3 another user in the list has it; 4 the same as the current nick.
int ChangeNick(MXSession& session, const QString& newNick);

} // namespace mx
