#pragma once

#include "server/RelayOutside.h"

#include <QByteArray>
#include <QHash>
#include <QList>

namespace mx {

struct TPacket;

// A room user as the relay announces him: nick, address, gender and away state.
struct RosterEntry {
    QByteArray nick;
    QByteArray address;
    QByteArray gender = "Male";
    bool away = false;
};

// Who joined the room, kept up to date from the packets passed on in it (joins, keep-alives,
// join answers, leaves, away states, nick changes), by nick without regard to case.
class RoomRoster {
public:
    // Takes one passed-on packet; true when the roster changed.
    bool note(const RoomMember& sender, const TPacket& packet);
    // True when the user was in the roster.
    bool remove(const QByteArray& nick);
    void clear() { m_entries.clear(); }
    QList<RosterEntry> entries() const { return m_entries.values(); }
    const QHash<QByteArray, RosterEntry>& byNick() const { return m_entries; }

private:
    QHash<QByteArray, RosterEntry> m_entries; // by folded nick
};

} // namespace mx
