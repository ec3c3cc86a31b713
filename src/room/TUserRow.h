#pragma once

#include "UserStatus.h"

#include <QString>

namespace mx {

// One user of the room. The fields are typed; the *Text() accessors give the decimal text the
// list shows and other copies of the program use ("0".."3", "0"/"1", "0".."12").
struct TUserRow {
    QString Nick;
    int ClientType = ClientLan;       // 0..3
    QString IP;                       // dotted IPv4 address
    bool TimeOut = false;             // marker "1": a time-out check found no keep-alive since
    int Gender = 0;                   // 0 male, 1 female
    int UserStatus = StatusAvailable; // 0..12
    int ImageIndex = IconAvailable;   // 0..20

    QString ClientTypeText() const { return QString::number(ClientType); }
    QString TimeOutText() const { return TimeOut ? QStringLiteral("1") : QStringLiteral("0"); }
    QString GenderText() const { return QString::number(Gender); }
    QString UserStatusText() const { return QString::number(UserStatus); }

    // Every typed field within its range.
    bool isValid() const;

    bool operator==(const TUserRow&) const = default;
};

} // namespace mx
