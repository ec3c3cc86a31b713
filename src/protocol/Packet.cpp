/*
 * Builds and splits the plain text of a packet, whose fields are separated by NULs. BuildPacket
 * writes the type, serial, the fixed ProtocolVersion, three parameters, nick and payload in that
 * order. ParsePacket reads them back by position and normalises the nick.
 */
#include "Packet.h"

#include "TextHelpers.h"

namespace mx {

QByteArray BuildPacket(const QByteArray& packetType, const QByteArray& serial,
                       const QByteArray& param1, const QByteArray& param2, const QByteArray& param3,
                       const QByteArray& nick, const QByteArray& payload) {
    QByteArray out;
    // The 4 is the length of ProtocolVersion and the 7 counts the NUL separators, so the array is
    // never reallocated while appending.
    out.reserve(packetType.size() + serial.size() + 4 + param1.size() + param2.size() +
                param3.size() + nick.size() + payload.size() + 7);
    const char nul = '\0';
    out.append(packetType).append(nul).append(serial).append(nul).append(ProtocolVersion);
    out.append(nul).append(param1).append(nul).append(param2).append(nul).append(param3);
    out.append(nul).append(nick).append(nul).append(payload);
    return out;
}

TPacket ParsePacket(const QByteArray& plain) {
    TPacket packet;
    QByteArray* const fields[7] = {&packet.PacketType, &packet.Serial, &packet.Version,
                                   &packet.Param1,     &packet.Param2, &packet.Param3,
                                   &packet.Nick};
    qsizetype start = 0;
    for (QByteArray* field : fields) {
        const qsizetype nul = plain.indexOf('\0', start);
        // Text with fewer than seven NULs leaves the later fields empty, and what follows the last
        // NUL found becomes Payload: for example "TX\0" then "123" gives type "TX" and payload
        // "123".
        if (nul < 0)
            break;
        *field = plain.mid(start, nul - start);
        start = nul + 1;
    }
    packet.Payload = plain.mid(start);
    packet.Nick = NormaliseNick(packet.Nick);
    return packet;
}

} // namespace mx
