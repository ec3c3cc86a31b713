/*
 * Connects MemoryTransport endpoints within one process. send records a datagram and queues it
 * with the sender's address, but nothing arrives until deliver() pops it. deliver() then emits
 * datagramReceived on each listening endpoint whose address matches, or on all of them for a
 * broadcast, the sender included. Endpoints attach when built and detach when destroyed.
 */
#include "MemoryNetwork.h"

#include <algorithm>

namespace mx {

MemoryNetwork::~MemoryNetwork() {
    // Endpoints may outlive the network; clearing their pointer makes a later send fail and keeps
    // their destructor from detaching.
    for (MemoryTransport* endpoint : m_endpoints)
        endpoint->m_network = nullptr;
}

void MemoryNetwork::detach(MemoryTransport* endpoint) {
    m_endpoints.erase(std::remove(m_endpoints.begin(), m_endpoints.end(), endpoint),
                      m_endpoints.end());
}

void MemoryNetwork::setUnreachable(const QString& address, bool unreachable) {
    if (unreachable)
        m_unreachable.insert(address);
    else
        m_unreachable.remove(address);
}

int MemoryNetwork::deliver(int maxDatagrams) {
    int delivered = 0;
    // Datagrams that a receiver queues during this call go to the end of the queue and count
    // against the same limit.
    while (!m_queue.empty() && delivered < maxDatagrams) {
        const Datagram datagram = std::move(m_queue.front());
        m_queue.pop_front();
        // Counted even when no endpoint hears it.
        ++delivered;
        const bool broadcast = datagram.to == QLatin1String(BroadcastAddress);
        // Copy: a receiver may create or destroy endpoints.
        const std::vector<MemoryTransport*> endpoints = m_endpoints;
        for (MemoryTransport* endpoint : endpoints) {
            if (endpoint->m_listening && (broadcast || endpoint->m_address == datagram.to))
                Q_EMIT endpoint->datagramReceived(datagram.data, datagram.from);
        }
    }
    return delivered;
}

MemoryTransport::MemoryTransport(MemoryNetwork& network, QString address, QObject* parent)
    : DatagramTransport(parent), m_network(&network), m_address(std::move(address)) {
    m_network->attach(this);
}

MemoryTransport::~MemoryTransport() {
    if (m_network)
        m_network->detach(this);
}

bool MemoryTransport::listen() {
    m_listening = true;
    return true;
}

qint64 MemoryTransport::send(const QByteArray& datagram, const QString& remoteAddress) {
    // On failure nothing is recorded or queued.
    if (!m_network || !m_network->reachable(remoteAddress)) {
        m_error = QStringLiteral("Network unreachable");
        return -1;
    }
    m_sent.emplace_back(datagram, remoteAddress);
    m_network->m_queue.push_back({datagram, m_address, remoteAddress});
    return datagram.size();
}

} // namespace mx
