#pragma once

#include <QByteArray>

namespace mx {

struct TPacket;

// A user of the room as the relay passes his packets on: his nick and the address the room
// knows him by.
struct RoomMember {
    QByteArray nick;
    QByteArray address;
};

// Users the relay reaches other than through its sessions (the LANs it joins, the other relays
// behind a broker), as the router sees them.
class RelayOutside {
public:
    virtual ~RelayOutside() = default;

    // A packet of a room user (logged in, or reached through another outside) that went to the
    // sessions in this server form.
    virtual void passedOn(const RoomMember& sender, const TPacket& packet,
                          const QByteArray& serverForm) = 0;
    // A private line or a packet for one addressee whose nick no session has; true when an
    // outside user of that nick took it.
    virtual bool deliverPrivate(const RoomMember& sender, const TPacket& packet) = 0;
    // A room user left; leaveSent tells a leave (already passed on) from a time-out.
    virtual void userGone(const RoomMember& user, bool leaveSent) = 0;
    // An outside user has this nick (compared without regard to case).
    virtual bool hasNick(const QByteArray& nick) const = 0;
};

} // namespace mx
