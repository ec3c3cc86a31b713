#pragma once

#include "protocol/StreamSession.h"

#include <QSslCertificate>
#include <QSslSocket>
#include <functional>

namespace mx {

// The relay session over TCP, plain or inside TLS: the same stream either way. Reports the outcome
// of a connect and of a close with a Windows Sockets error code (0 for success or a plain close)
// and, for failures Qt alone can describe, Qt's own text.
class TcpStreamSession final : public StreamSession {
    Q_OBJECT
public:
    explicit TcpStreamSession(QObject* parent = nullptr);
    ~TcpStreamSession() override;

    // Starts a connection from localAddress (empty: any) to host:port, encrypted when tls; the
    // outcome arrives as sessionConnected (for TLS once the handshake is done).
    void connectTo(const QString& localAddress, const QString& host, quint16 port,
                   bool tls = false);
    // Asked about a certificate that no authority the system trusts vouches for (or that names
    // another host): true accepts it for this session.
    void setCertificateCheck(std::function<bool(const QSslCertificate&)> check) {
        m_certificateCheck = std::move(check);
    }
    bool encrypted() const { return m_socket.isEncrypted(); }
    // The last attempt reached the host but its TLS handshake failed (a relay without TLS, say).
    bool handshakeFailed() const { return m_handshakeFailed; }
    QSslCertificate peerCertificate() const { return m_socket.peerCertificate(); }
    // Sends what is still buffered, then closes in order: the other side reads everything,
    // the leave packet written just before included. No signal follows.
    void closeGracefully();

    State state() const override { return m_state; }
    qint64 write(const QByteArray& bytes) override;
    QString peerAddress() const override;
    QString localAddress() const;

Q_SIGNALS:
    void sessionConnected(int errorCode, const QString& qtText);
    void sessionClosed(int errorCode, const QString& qtText);

private:
    void setState(State state);
    void socketError(QAbstractSocket::SocketError error);
    void socketDisconnected();

    void sslErrors(const QList<QSslError>& errors);

    QSslSocket m_socket;
    bool m_tls = false;
    bool m_tcpUp = false;
    bool m_handshakeFailed = false;
    std::function<bool(const QSslCertificate&)> m_certificateCheck;
    State m_state = State::Closed;
    int m_closeCode = 0;
    QString m_closeText;
    bool m_closing = false;
};

} // namespace mx
