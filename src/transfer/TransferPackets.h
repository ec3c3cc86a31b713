#pragma once

#include <QByteArray>
#include <QString>

namespace mx {

class MXSession;
struct Received;

// The packets of file transfer carry the own nick and go to everybody, as peers expect them; the
// block traffic alone goes to the peer (sendBlockPacket).
namespace TransferPackets {

// Sends to everybody with a fresh serial.
void send(MXSession& session, const QByteArray& type, const QByteArray& param1,
          const QByteArray& param2, const QByteArray& param3, const QByteArray& payload);
// Block-mode traffic ("TFile" and "TSendFileMore"), the same bytes as a broadcast would carry, to
// the peer's address alone: the file's contents do not reach every host on the LAN, and neither
// copy has to read its own blocks back. Taken out of the sent-traffic statistic at once.
void sendBlockPacket(MXSession& session, const QString& peer, const QByteArray& type,
                     const QByteArray& serial, const QByteArray& param1, const QByteArray& param2,
                     const QByteArray& param3, const QByteArray& payload);

// Param1 (or another field) names the own nick.
bool forOwnNick(MXSession& session, const QByteArray& field);
// The same within a running transfer: the nick this copy had when it began counts too, as the
// partner may go on using it after the own user renamed.
bool forOwnNick(MXSession& session, const QByteArray& field, const QString& ownNickThen);

// A packet from the partner of a running transfer: from his address, under the nick the
// transfer began with or the one he has now (renames on the way do not lose the transfer).
inline bool fromPartner(const QString& nick, const QString& address, const QString& partnerNick,
                        const QString& partnerFirstNick, const QString& partnerAddress) {
    return address == partnerAddress && (nick == partnerNick || nick == partnerFirstNick);
}

inline constexpr char CancelPayload[] = "<Komunikat>";

} // namespace TransferPackets
} // namespace mx
