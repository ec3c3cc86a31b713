/*
 * Keeps the room roster current from passed-on packets. Entries are keyed by the lower-cased nick.
 * note picks a branch by packet type and returns true only when an entry was added, removed or
 * altered, so a repeated identical packet reports no change.
 */
#include "RoomRoster.h"

#include "protocol/Packet.h"
#include "protocol/TextHelpers.h"

namespace mx {
namespace {

// Lookups, inserts and removals all go through this, so "Bob" and "bob" share one entry.
QByteArray folded(const QByteArray& nick) {
    return nick.toLower();
}

} // namespace

bool RoomRoster::note(const RoomMember& sender, const TPacket& packet) {
    const QByteArray& type = packet.PacketType;
    // The packet's own nick: for a nick change it is the old one (the session has the new).
    const QByteArray key = folded(packet.Nick);
    if (type == "TEnter" || type == "TTimeOut" || type == "TEnterResponse") {
        // Joins carry the away flag in Param2, while keep-alives and join answers carry it in
        // Payload.
        const bool away = type == "TEnter" ? packet.Param2 == "OnAway" : packet.Payload == "OnAway";
        // Nick and address come from the session that passed the packet on. Any Param1 other than
        // exactly "Female" is stored as "Male".
        const RosterEntry entry{
            sender.nick, sender.address,
            packet.Param1 == "Female" ? QByteArray("Female") : QByteArray("Male"), away};
        auto known = m_entries.find(key);
        // An identical entry already present counts as no change.
        if (known != m_entries.end() && known->nick == entry.nick &&
            known->address == entry.address && known->gender == entry.gender &&
            known->away == entry.away)
            return false;
        m_entries.insert(key, entry);
        return true;
    }
    if (type == "TExit")
        return remove(packet.Nick);
    if (type == "TAway" || type == "TAwayEnd") {
        const auto entry = m_entries.find(key);
        // Unknown nicks and away states that already match are ignored.
        if (entry == m_entries.end() || entry->away == (type == "TAway"))
            return false;
        entry->away = type == "TAway";
        return true;
    }
    if (type == "TNickChange") {
        const auto entry = m_entries.find(key);
        if (entry == m_entries.end())
            return false;
        // The entry is copied before erase because the iterator is invalid afterwards. If another
        // entry already sits under the new folded nick, insert replaces it.
        RosterEntry renamed = *entry;
        m_entries.erase(entry);
        renamed.nick = NormaliseNick(packet.Payload);
        m_entries.insert(folded(renamed.nick), renamed);
        return true;
    }
    return false;
}

bool RoomRoster::remove(const QByteArray& nick) {
    return m_entries.remove(folded(nick)) > 0;
}

} // namespace mx
