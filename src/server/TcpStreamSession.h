#pragma once

#include "protocol/StreamSession.h"

#include <QTcpSocket>

namespace mx {

// The relay session over TCP. Reports the outcome of a connect and of a close with a Windows
// Sockets error code (0 for success or a plain close) and, for failures Qt alone can describe,
// Qt's own text.
class TcpStreamSession final : public StreamSession {
    Q_OBJECT
public:
    explicit TcpStreamSession(QObject* parent = nullptr);
    ~TcpStreamSession() override;

    // Starts a connection from localAddress (empty: any) to host:port; the outcome arrives as
    // sessionConnected.
    void connectTo(const QString& localAddress, const QString& host, quint16 port);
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

    QTcpSocket m_socket;
    State m_state = State::Closed;
    int m_closeCode = 0;
    QString m_closeText;
    bool m_closing = false;
};

} // namespace mx
