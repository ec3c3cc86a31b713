#include "TransferPackets.h"

#include "protocol/Packet.h"
#include "protocol/TextHelpers.h"
#include "shell/MXSession.h"

#include <algorithm>

namespace mx::TransferPackets {

void send(MXSession& session, const QByteArray& type, const QByteArray& param1,
          const QByteArray& param2, const QByteArray& param3, const QByteArray& payload) {
    session.sender().WyslijPakiet(BuildPacket(type, RandomInt(), param1, param2, param3,
                                              session.wire(session.settings().Nick()), payload));
}

void sendBlockPacket(MXSession& session, const QString& peer, const QByteArray& type,
                     const QByteArray& serial, const QByteArray& param1, const QByteArray& param2,
                     const QByteArray& param3, const QByteArray& payload) {
    const QByteArray packet = BuildPacket(type, serial, param1, param2, param3,
                                          session.wire(session.settings().Nick()), payload);
    PacketSender& sender = session.sender();
    sender.WyslijPakietP2P(packet, peer);
    sender.BytesSent = qint32(quint32(sender.BytesSent) - quint32(packet.size()));
}

bool forOwnNick(MXSession& session, const QByteArray& field) {
    // ASCII reads the same in every accepted code page, so the usual case (checked for every
    // block) needs no conversion.
    if (std::all_of(field.begin(), field.end(), [](char c) { return uchar(c) < 0x80; }))
        return QLatin1StringView(field) == session.settings().Nick();
    return session.args().Text(field) == session.settings().Nick();
}

bool forOwnNick(MXSession& session, const QByteArray& field, const QString& ownNickThen) {
    return forOwnNick(session, field) ||
           (!ownNickThen.isEmpty() && session.args().Text(field) == ownNickThen);
}

} // namespace mx::TransferPackets
