#pragma once

#include "protocol/Packet.h"

#include <QByteArray>
#include <optional>

namespace mx {

// How the relay passes on what a client sends: the server type name, where the sender's address
// goes, and who receives the copy. Types without a server form are never forwarded.
struct ServerForm {
    enum class AddressIn { Nowhere, PayloadFront, Param1, Param2, Param3 };
    enum class Audience { Everyone, Others, Addressee };
    // Where a packet for one addressee names that user's nick.
    enum class AddresseeIn { Payload, Param1 };

    QByteArray serverType;
    AddressIn addressIn = AddressIn::Nowhere;
    Audience audience = Audience::Everyone;
    AddresseeIn addresseeIn = AddresseeIn::Payload;
};

std::optional<ServerForm> ServerFormOf(const QByteArray& clientType);

// The nick a packet for one addressee is meant for.
const QByteArray& AddresseeOf(const TPacket& packet, const ServerForm& form);

// The forwarded copy: the server type name and the sender's address where the form keeps it.
QByteArray BuildServerForm(const TPacket& packet, const ServerForm& form,
                           const QByteArray& senderAddress);

// A private line as the sender hands it to the relay: the addressee's nick and address travel in
// front of the twice-scrambled line.
struct PrivateLine {
    QByteArray peerNick;
    QByteArray peerAddress;
    QByteArray line;
};
// Nothing when the payload lacks the two leading fields.
std::optional<PrivateLine> ParsePrivateLine(const TPacket& packet);

// The "MXSrvPriv" copy for the addressee: the sender's address, then the line scrambled again
// together with the addressee's nick and address, as a private line on the LAN carries it.
QByteArray BuildPrivateForm(const TPacket& packet, const PrivateLine& line,
                            const QByteArray& senderAddress, const QByteArray& addresseeNick,
                            const QByteArray& addresseeAddress);

} // namespace mx
