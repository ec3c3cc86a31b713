#pragma once

#include "server/RoomRoster.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <optional>

namespace mx {

// What relays tell each other through the broker. Our own format between our relays: the
// packet inside is the client form a logged-in user sent, with who sent it and from where.
struct BrokerMessage {
    enum class Kind : quint8 {
        Room = 'R',   // for everyone in the room
        ToUser = 'P', // for one user of the relay the topic names
        Gone = 'G',   // the sender vanished without a leave
    };
    QByteArray relayId;
    // Tells one run of a relay from the next, so numbering may start again.
    quint64 boot = 0;
    quint64 sequence = 0;
    Kind kind = Kind::Room;
    QByteArray nick;
    QByteArray address;
    QByteArray packet;

    QByteArray encode() const;
    static std::optional<BrokerMessage> decode(const QByteArray& bytes);
};

// A relay's users as it keeps them in the broker (retained). No users: the relay stopped. Its
// last will says the broker lost it, which may be for a moment only (the broker restarting).
struct BrokerPresence {
    using User = RosterEntry;
    QByteArray relayId;
    QList<User> users;
    bool lastWill = false;

    QByteArray encode() const;
    // An empty payload (a relay's clean stop) decodes as no users.
    static std::optional<BrokerPresence> decode(const QByteArray& bytes);
};

// Remembers which messages of each run of each relay have arrived, so a message the broker sends
// twice (QoS 1 after a reconnect) is taken once.
class BrokerDuplicates {
public:
    static constexpr quint64 Window = 4096;
    // True the first time a message is seen; messages older than the window count as seen.
    bool firstTime(const BrokerMessage& message);

private:
    struct Run {
        quint64 highest = 0;
        QList<quint64> recent; // sorted, within the window below highest
    };
    QHash<QByteArray, Run> m_runs;
};

} // namespace mx
