/*
 * Helpers that let a test set up relays joined through a broker on loopback. BrokerRelayConfig
 * builds the config, StartRelay listens and funnels every relay event into a caller-owned list,
 * and WaitLinked polls the relay's broker bridge until it reports a link.
 */
#include "BrokerRelays.h"

#include "server/RelayBrokerBridge.h"
#include "server/RelayServer.h"

#include <QTest>

namespace mx {

RelayConfig BrokerRelayConfig(const QByteArray& relayId, quint16 brokerPort) {
    RelayConfig config;
    config.listenAddress = QHostAddress::LocalHost;
    // Port 0 lets the system pick a free listening port.
    config.port = 0;
    config.brokerHost = QStringLiteral("127.0.0.1");
    config.brokerPort = brokerPort;
    config.relayId = relayId;
    return config;
}

std::unique_ptr<RelayServer> StartRelay(const RelayConfig& config, Clock& clock,
                                        QList<RelayEvent>& events) {
    auto server = std::make_unique<RelayServer>(config, clock);
    // With the server as context object, the connection ends with the server, but the list
    // captured by reference must outlive it.
    QObject::connect(server.get(), &RelayServer::event, server.get(),
                     [&events](const RelayEvent& e) { events.append(e); });
    QString error;
    if (!server->listen(&error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    return server;
}

bool WaitLinked(const RelayServer& relay) {
    // qWaitFor keeps the event loop running while it polls, so the link can be made during the
    // wait.
    return QTest::qWaitFor([&] { return relay.brokerBridge()->isLinked(); }, 10000);
}

} // namespace mx
