#pragma once

#include "IgnoreCheck.h"

#include <QString>

namespace mx {

class UserListModel;

// "TWriting" from nick: its row's status moves to the typing form (0,1→2, 3,4→5, 6,7→8, 9,10→11).
// The icon follows the new code unless the nick is ignored, whose icon stays 3 or 4. A nick
// without a row changes nothing. Returns whether the status changed.
bool Recv_WRITING(UserListModel& users, const QString& nick, const IgnoreCheck& isIgnored);

// "TWritingEnd" from nick: back to the available form (1,2→0, 4,5→3, 7,8→6, 10,11→9), so an away
// user who typed shows as available afterwards. Icon and return value as for Recv_WRITING.
bool Recv_WRITINGEND(UserListModel& users, const QString& nick, const IgnoreCheck& isIgnored);

} // namespace mx
