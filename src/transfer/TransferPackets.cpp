#include "TransferPackets.h"

#include "protocol/Packet.h"
#include "protocol/TextHelpers.h"
#include "shell/MXSession.h"

namespace mx::TransferPackets {

void send(MXSession& session, const QByteArray& type, const QByteArray& param1,
          const QByteArray& param2, const QByteArray& param3, const QByteArray& payload,
          bool uncounted) {
    sendWithSerial(session, type, RandomInt(), param1, param2, param3, payload, uncounted);
}

void sendWithSerial(MXSession& session, const QByteArray& type, const QByteArray& serial,
                    const QByteArray& param1, const QByteArray& param2, const QByteArray& param3,
                    const QByteArray& payload, bool uncounted) {
    const QByteArray packet = BuildPacket(type, serial, param1, param2, param3,
                                          session.wire(session.settings().Nick()), payload);
    PacketSender& sender = session.sender();
    sender.WyslijPakiet(packet);
    if (uncounted)
        sender.BytesSent = qint32(quint32(sender.BytesSent) - quint32(packet.size()));
}

bool forOwnNick(MXSession& session, const QByteArray& field) {
    return session.args().Text(field) == session.settings().Nick();
}

} // namespace mx::TransferPackets
