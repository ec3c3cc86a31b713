#pragma once

#include "protocol/Packet.h"
#include "protocol/TcpFrameCodec.h"

#include <QList>
#include <QSet>
#include <QSslSocket>

namespace mx {

// A client of the relay for tests: speaks the framing and the keys over a real loopback socket
// and keeps every packet it receives, unscrambled and split.
class RelayTestClient : public QObject {
    Q_OBJECT
public:
    explicit RelayTestClient(QObject* parent = nullptr);

    // Plain, or TLS (any certificate) when tls is set.
    bool connectTo(quint16 port);
    // Connects and logs in; true when the relay answered "TLoginOK".
    bool logIn(quint16 port, const QByteArray& nick, const QByteArray& login = "user",
               const QByteArray& password = "secret");

    void send(const QByteArray& type, const QByteArray& param1, const QByteArray& param2,
              const QByteArray& param3, const QByteArray& payload);
    void sendAs(const QByteArray& nick, const QByteArray& type, const QByteArray& param1,
                const QByteArray& param2, const QByteArray& param3, const QByteArray& payload);
    void sendPacket(const QByteArray& plain);
    void sendRaw(const QByteArray& bytes);

    // Waits until a packet of the type has arrived (up to five seconds of real time).
    bool waitFor(const QByteArray& type);
    // Sends a public line and waits for its echo: everything the relay sent this client before
    // it has arrived by then.
    bool sync();
    bool waitForDisconnect();
    // Removes and returns the packets of a type.
    QList<TPacket> take(const QByteArray& type);
    bool has(const QByteArray& type) const;

    QByteArray nick;
    // The loopback address this client connects from (127.0.0.2 ...); null: the system's choice.
    QHostAddress from;
    QList<TPacket> received;
    QSslSocket socket;
    bool tls = false;

private:
    void readAvailable();

    TcpFrameCodec m_codec;
    QByteArray m_key = "Murmurax";
    int m_syncCount = 0;
    QSet<QByteArray> m_markers;
};

QByteArray Md5(const QByteArray& password);

} // namespace mx
