#pragma once

#include "DatagramTransport.h"

#include <QSet>
#include <deque>
#include <vector>

namespace mx {

class MemoryTransport;

// An in-memory LAN segment for tests and benchmarks. Datagrams are queued when sent and delivered
// by deliver(), so handlers never run inside the send that caused them, as with real sockets.
class MemoryNetwork {
public:
    ~MemoryNetwork();

    // Delivers queued datagrams, also those sent while delivering, up to a bound; returns how many.
    int deliver(int maxDatagrams = 100000);
    qsizetype pending() const { return qsizetype(m_queue.size()); }

    // Sends to this address fail, as with no route to it.
    void setUnreachable(const QString& address, bool unreachable = true);

private:
    friend class MemoryTransport;
    struct Datagram {
        QByteArray data;
        QString from;
        QString to;
    };
    void attach(MemoryTransport* endpoint) { m_endpoints.push_back(endpoint); }
    void detach(MemoryTransport* endpoint);
    bool reachable(const QString& address) const { return !m_unreachable.contains(address); }

    std::vector<MemoryTransport*> m_endpoints;
    std::deque<Datagram> m_queue;
    QSet<QString> m_unreachable;
};

class MemoryTransport final : public DatagramTransport {
    Q_OBJECT
public:
    MemoryTransport(MemoryNetwork& network, QString address, QObject* parent = nullptr);
    ~MemoryTransport() override;

    bool listen() override;
    void stopListening() override { m_listening = false; }
    void setLocalAddress(const QString& address) override { m_localAddress = address; }
    qint64 send(const QByteArray& datagram, const QString& remoteAddress) override;
    QString errorString() const override { return m_error; }

    QString address() const { return m_address; }
    QString localAddress() const { return m_localAddress; }
    bool listening() const { return m_listening; }
    // Every datagram this endpoint sent, with its destination, in order.
    const std::vector<std::pair<QByteArray, QString>>& sent() const { return m_sent; }
    void clearSent() { m_sent.clear(); }

private:
    friend class MemoryNetwork;
    MemoryNetwork* m_network;
    QString m_address;
    QString m_localAddress;
    QString m_error;
    bool m_listening = false;
    std::vector<std::pair<QByteArray, QString>> m_sent;
};

} // namespace mx
