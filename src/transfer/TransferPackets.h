#pragma once

#include <QByteArray>
#include <QString>

namespace mx {

class MXSession;
struct Received;

// The packets of file transfer go to everybody with the own nick, as peers expect them.
namespace TransferPackets {

// Sends with a fresh serial. Block-mode packets pass uncounted = true: they are taken out of the
// sent-traffic statistic at once.
void send(MXSession& session, const QByteArray& type, const QByteArray& param1,
          const QByteArray& param2, const QByteArray& param3, const QByteArray& payload,
          bool uncounted = false);
void sendWithSerial(MXSession& session, const QByteArray& type, const QByteArray& serial,
                    const QByteArray& param1, const QByteArray& param2, const QByteArray& param3,
                    const QByteArray& payload, bool uncounted);

// Param1 (or another field) names the own nick.
bool forOwnNick(MXSession& session, const QByteArray& field);

inline constexpr char CancelPayload[] = "<Komunikat>";

} // namespace TransferPackets
} // namespace mx
