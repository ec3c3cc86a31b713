#pragma once

#include "server/RelayConfig.h"
#include "server/RelayEvent.h"

#include <QList>
#include <memory>

namespace mx {

class Clock;
class RelayServer;

// Relays of a test room joined through a broker on loopback.
RelayConfig BrokerRelayConfig(const QByteArray& relayId, quint16 brokerPort);
// A listening relay whose events go to events; null (with the reason as a warning) when it
// cannot start.
std::unique_ptr<RelayServer> StartRelay(const RelayConfig& config, Clock& clock,
                                        QList<RelayEvent>& events);
// Waits until the relay is linked to the broker (up to ten seconds of real time).
bool WaitLinked(const RelayServer& relay);

} // namespace mx
