#pragma once

#include <QByteArray>

namespace mx {

class RelaySession;
struct TPacket;

// Users the relay reaches other than through its sessions (the LANs it joins), as the router
// sees them.
class RelayOutside {
public:
    virtual ~RelayOutside() = default;

    // A logged-in user's packet that went to the sessions in this server form.
    virtual void passedOn(const RelaySession& sender, const TPacket& packet,
                          const QByteArray& serverForm) = 0;
    // A private line or private typing notice for a nick no session has; true when an outside
    // user of that nick took it.
    virtual bool deliverPrivate(const RelaySession& sender, const TPacket& packet) = 0;
    // A logged-in user left the room (leaveSent tells a leave from a time-out).
    virtual void userGone(const RelaySession& session) = 0;
    // An outside user has this nick (compared without regard to case).
    virtual bool hasNick(const QByteArray& nick) const = 0;
};

} // namespace mx
