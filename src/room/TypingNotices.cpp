/*
 * Both typing notices go through one routine that finds the nick's row, maps its status with the
 * given function and writes it back only when the code changes.
 */
#include "TypingNotices.h"

#include "UserListModel.h"
#include "UserStatus.h"

namespace mx {

namespace {

bool applyTypingNotice(UserListModel& users, const QString& nick, const IgnoreCheck& isIgnored,
                       int (*nextStatus)(int)) {
    const int index = users.LVFindItem(nick);
    if (index < 0)
        return false;
    const int status = users.row(index).UserStatus;
    const int next = nextStatus(status);
    // A status the function leaves unchanged emits nothing and returns false.
    if (next == status)
        return false;
    // An ignored nick gets only the new status; its icon stays.
    if (IsIgnored(isIgnored, nick))
        users.SetUserStatus(index, next);
    else
        users.SetStatusAndIcon(index, next, IconForStatus(next));
    return true;
}

} // namespace

bool Recv_WRITING(UserListModel& users, const QString& nick, const IgnoreCheck& isIgnored) {
    return applyTypingNotice(users, nick, isIgnored, StatusAfterWriting);
}

bool Recv_WRITINGEND(UserListModel& users, const QString& nick, const IgnoreCheck& isIgnored) {
    return applyTypingNotice(users, nick, isIgnored, StatusAfterWritingEnd);
}

} // namespace mx
