/*
 * Translates client packet types into the forms the relay passes on. A fixed table maps each
 * forwardable client type to a server type, a place for the sender's address and an audience.
 * BuildServerForm() applies that mapping to one packet. Private lines take their own path:
 * ParsePrivateLine() splits the addressee fields off the payload and removes both scrambling
 * layers. BuildPrivateForm() then re-targets the line at one addressee and scrambles it again in
 * the same order the sender used.
 */
#include "RelayForwarding.h"

#include "protocol/Scrambler.h"
#include "protocol/TextHelpers.h"

#include <QHash>

namespace mx {

std::optional<ServerForm> ServerFormOf(const QByteArray& clientType) {
    using A = ServerForm::AddressIn;
    using To = ServerForm::Audience;
    // The table is built once, on the first call. A type missing from it yields nothing, and
    // callers then drop the packet. For example, TExit becomes MXSrvExit with the sender's address
    // in Param3, sent to Others, so it is not echoed back to the sender.
    static const QHash<QByteArray, ServerForm> forms = {
        {"TPublic", {"MXSrvPublic", A::PayloadFront, To::Everyone}},
        {"TPriv", {"MXSrvPriv", A::PayloadFront, To::Addressee}},
        {"TEnter", {"MXSrvEnter", A::Param3, To::Everyone}},
        {"TExit", {"MXSrvExit", A::Param3, To::Others}},
        {"TEnterResponse", {"MXSrvEnterResponse", A::PayloadFront, To::Everyone}},
        {"TTimeOut", {"MXSrvTimeOut", A::Param3, To::Others}},
        {"TWriting", {"MXSrvWriting", A::Param1, To::Everyone}},
        {"TWritingEnd", {"MXSrvWritingEnd", A::Param1, To::Everyone}},
        {"TTopicSet", {"MXSrvTopicSet", A::Param2, To::Everyone}},
        {"TNickChange", {"MXSrvNickChange", A::Param2, To::Everyone}},
        {"TAway", {"MXSrvAway", A::Param2, To::Everyone}},
        {"TAwayEnd", {"MXSrvAwayEnd", A::Param2, To::Everyone}},
        {"TAwayMessageRequest", {"MXSrvMessageRequest", A::Nowhere, To::Everyone}},
        {"TAwayReason", {"MXSrvAwayReason", A::Param3, To::Everyone}},
        {"TInfoRequest", {"MXSrvInfoRequest", A::Nowhere, To::Everyone}},
        {"TInfo", {"MXSrvInfo", A::PayloadFront, To::Everyone}},
        {"TIgnore", {"MXSrvIgnore", A::Nowhere, To::Everyone}},
        {"TIgnoreEnd", {"MXSrvIgnoreEnd", A::Nowhere, To::Everyone}},
        {"TPrivWriting", {"MXSrvPrivWriting", A::Param1, To::Addressee}},
        {"TPrivWritingEnd", {"MXSrvPrivWritingEnd", A::Param1, To::Addressee}},
        // Key announcements, and sealed lines that cross as opaque payload to the addressee.
        {"TPublicKey", {"MXSrvPublicKey", A::Param3, To::Everyone}},
        {"TSealedPriv",
         {"MXSrvSealedPriv", A::PayloadFront, To::Addressee, ServerForm::AddresseeIn::Param1}},
    };
    const auto found = forms.constFind(clientType);
    if (found == forms.constEnd())
        return std::nullopt;
    return *found;
}

const QByteArray& AddresseeOf(const TPacket& packet, const ServerForm& form) {
    // TSealedPriv is the only entry that sets AddresseeIn::Param1; every other form takes the
    // addressee nick from Payload.
    return form.addresseeIn == ServerForm::AddresseeIn::Param1 ? packet.Param1 : packet.Payload;
}

QByteArray BuildServerForm(const TPacket& packet, const ServerForm& form,
                           const QByteArray& senderAddress) {
    // The copy keeps Serial, Nick and every field the form does not overwrite.
    TPacket out = packet;
    out.PacketType = form.serverType;
    switch (form.addressIn) {
    case ServerForm::AddressIn::Nowhere:
        break;
    case ServerForm::AddressIn::PayloadFront:
        out.Payload = senderAddress + '\0' + packet.Payload;
        break;
    case ServerForm::AddressIn::Param1:
        out.Param1 = senderAddress;
        break;
    case ServerForm::AddressIn::Param2:
        out.Param2 = senderAddress;
        break;
    case ServerForm::AddressIn::Param3:
        out.Param3 = senderAddress;
        break;
    }
    return BuildPacket(out.PacketType, out.Serial, out.Param1, out.Param2, out.Param3, out.Nick,
                       out.Payload);
}

std::optional<PrivateLine> ParsePrivateLine(const TPacket& packet) {
    const qsizetype first = packet.Payload.indexOf('\0');
    const qsizetype second = first < 0 ? -1 : packet.Payload.indexOf('\0', first + 1);
    if (second < 0)
        return std::nullopt;
    PrivateLine parsed;
    parsed.peerNick = packet.Payload.left(first);
    parsed.peerAddress = packet.Payload.mid(first + 1, second - first - 1);
    // The sender scrambled the line with its nick, then with the serial.
    parsed.line = Szyfruj(Szyfruj(packet.Payload.mid(second + 1), packet.Serial), packet.Nick);
    return parsed;
}

QByteArray BuildPrivateForm(const TPacket& packet, const PrivateLine& line,
                            const QByteArray& senderAddress, const QByteArray& addresseeNick,
                            const QByteArray& addresseeAddress) {
    // The addressee's nick is followed directly by its address with no separator between them, and
    // a NUL comes before the line.
    const QByteArray targeted = addresseeNick + addresseeAddress + '\0' + line.line;
    const QByteArray scrambled = Szyfruj(Szyfruj(targeted, packet.Nick), packet.Serial);
    return BuildPacket("MXSrvPriv", packet.Serial, packet.Param1, packet.Param2, packet.Param3,
                       packet.Nick, senderAddress + '\0' + scrambled);
}

} // namespace mx
