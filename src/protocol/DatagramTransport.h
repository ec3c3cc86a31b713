#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace mx {

inline constexpr quint16 SendPort = 22985;
inline constexpr quint16 ListenPort = 22986;
inline constexpr char BroadcastAddress[] = "255.255.255.255";

// The UDP side of the LAN: sends datagrams from the copy's own address, port 22985, to port 22986
// of one address or of everybody, and hears every datagram that reaches port 22986 (its own
// broadcasts included).
class DatagramTransport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts listening; false with errorString() when the port cannot be bound.
    virtual bool listen() = 0;
    // Stops hearing the LAN (server mode); listen() starts again.
    virtual void stopListening() {}
    // The local address to send from; empty means any.
    virtual void setLocalAddress(const QString& address) = 0;
    // Sends one datagram; returns the number of bytes sent, or -1 with errorString().
    virtual qint64 send(const QByteArray& datagram, const QString& remoteAddress) = 0;
    virtual QString errorString() const = 0;

Q_SIGNALS:
    void datagramReceived(const QByteArray& datagram, const QString& fromAddress);
};

} // namespace mx
