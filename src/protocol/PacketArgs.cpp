/*
 * Turns a routed packet into the argument structs of the presence and public-message handlers,
 * converting wire bytes to text through the shared WireText. The sender's address depends on the
 * route: on a LAN it is the datagram's source address, and through the relay server it is taken
 * from a field inside the packet.
 */
#include "PacketArgs.h"

#include "Scrambler.h"
#include "TextHelpers.h"

namespace mx {
namespace {

// Status of an answer or keep-alive. Texts outside the list count as available.
int statusFromPayload(const QByteArray& payload, bool withIgnoring) {
    // EnterResponse calls this with the ignoring states and TimeOut without them, so a TimeOut
    // carrying an ignoring text reports 0.
    if (payload == "OnAway")
        return 1;
    if (payload == "Writing")
        return 2;
    if (withIgnoring) {
        if (payload == "IgnoringYou-NotOnAway")
            return 3;
        if (payload == "IgnoringYou-OnAway")
            return 4;
        if (payload == "IgnoringYou-Writing")
            return 5;
    }
    return 0;
}

} // namespace

int PacketArgs::ClientType(const Received& r, bool serverMarker) {
    // Example: a relay server's packet arriving through the server gives 1 + 2 = 3, and a user's
    // packet on a LAN gives 0.
    return (r.viaServer ? 1 : 0) + (serverMarker ? 2 : 0);
}

PublicArgs PacketArgs::Public(const Received& r) const {
    PublicArgs args;
    QByteArray address = r.fromIP.toLatin1();
    QByteArray payload = r.packet.Payload;
    // Through the server the payload begins with the sender's address and a NUL. The split takes
    // the address off and leaves the body in payload. Without a NUL the address stays the source
    // IP.
    if (r.viaServer)
        SplitAtFirstNul(r.packet.Payload, 1, address, payload);
    args.nick = Nick(r);
    args.address = QString::fromLatin1(address);
    // The body is scrambled with the body key inside the envelope, and Szyfruj is applied again to
    // undo it before the bytes become text.
    args.message = m_text.toText(Szyfruj(payload, m_bodyKey));
    args.viaServer = r.viaServer;
    args.color = MessageColor(r.packet);
    return args;
}

EnterArgs PacketArgs::Enter(const Received& r) const {
    const TPacket& p = r.packet;
    EnterArgs args;
    args.nick = Nick(r);
    args.info = m_text.toText(p.Payload);
    args.address = r.viaServer ? QString::fromLatin1(p.Param3) : r.fromIP;
    args.clientType = ClientType(r, p.Param2 == "MXServer");
    args.gender = GenderFlag(p.Param1);
    args.away = p.Param2 == "OnAway";
    return args;
}

ExitArgs PacketArgs::Exit(const Received& r) const {
    const TPacket& p = r.packet;
    return {Nick(r), r.viaServer ? QString::fromLatin1(p.Param3) : r.fromIP,
            ClientType(r, p.Param2 == "MXServer"), GenderFlag(p.Param1)};
}

EnterResponseArgs PacketArgs::EnterResponse(const Received& r) const {
    const TPacket& p = r.packet;
    QByteArray address = r.fromIP.toLatin1();
    QByteArray payload = p.Payload;
    if (r.viaServer)
        SplitAtFirstNul(p.Payload, 1, address, payload);
    EnterResponseArgs args;
    args.nick = Nick(r);
    args.address = QString::fromLatin1(address);
    args.topic = m_text.toText(p.Param1);
    args.topicInfo = m_text.toText(p.Param3);
    // Here the server marker is the payload left after the address is split off, not Param2 as in
    // Enter, Exit and TimeOut.
    args.clientType = ClientType(r, payload == "MXServer");
    args.gender = GenderFlag(p.Param2);
    args.status = statusFromPayload(payload, true);
    return args;
}

TimeOutArgs PacketArgs::TimeOut(const Received& r) const {
    const TPacket& p = r.packet;
    return {Nick(r), r.viaServer ? QString::fromLatin1(p.Param3) : r.fromIP,
            ClientType(r, p.Param2 == "MXServer"), GenderFlag(p.Param1),
            statusFromPayload(p.Payload, false)};
}

} // namespace mx
