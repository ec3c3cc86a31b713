#pragma once

#include <QByteArray>

namespace mx {

// The three shared secrets of the protocol. They are settings: copies that change them form a room
// of their own. The defaults are what every other copy on a LAN speaks.
struct ProtocolKeys {
    static constexpr char DefaultPacketKey[] = "Murmurax";
    static constexpr char DefaultBodyKey[] = "70461";
    static constexpr char DefaultPasswordKey[] = "Vortel";

    QByteArray packetKey = DefaultPacketKey;
    QByteArray bodyKey = DefaultBodyKey;
    QByteArray passwordKey = DefaultPasswordKey;

    // The envelope key: in LAN mode the packet key; on a relay session the packet key followed by
    // the session key up to its first NUL, at most 16 bytes of it.
    QByteArray envelopeKey(bool lanMode, const QByteArray& sessionKey) const;
};

} // namespace mx
