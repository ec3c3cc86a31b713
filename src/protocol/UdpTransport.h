#pragma once

#include "DatagramTransport.h"

#include <QHostAddress>
#include <QUdpSocket>

namespace mx {

// DatagramTransport on real UDP sockets. One listening socket on port 22986 for every interface,
// one sending socket bound to the chosen local address and port 22985 (the kernel picks the
// interface of a broadcast from that address).
class UdpTransport final : public DatagramTransport {
    Q_OBJECT
public:
    explicit UdpTransport(QObject* parent = nullptr);

    bool listen() override;
    void stopListening() override { m_listener.close(); }
    void setLocalAddress(const QString& address) override;
    qint64 send(const QByteArray& datagram, const QString& remoteAddress) override;
    QString errorString() const override { return m_error; }

private:
    bool bindSender();
    void readPending();

    QUdpSocket m_listener;
    QUdpSocket m_sender;
    QHostAddress m_localAddress = QHostAddress::AnyIPv4;
    QString m_error;
    // The last sender's and destination's addresses with their texts: a file's blocks all come
    // from one host and go to one.
    quint32 m_lastSender = 0;
    QString m_lastSenderText;
    QString m_lastRemoteText;
    QHostAddress m_lastRemote;
};

} // namespace mx
