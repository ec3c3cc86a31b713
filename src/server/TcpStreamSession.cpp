#include "TcpStreamSession.h"

#include "WSocketErrors.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QSslConfiguration>

namespace mx {

TcpStreamSession::TcpStreamSession(QObject* parent) : StreamSession(parent) {
    const auto up = [this] {
        m_closeCode = 0;
        m_closeText.clear();
        setState(State::Connected);
        Q_EMIT sessionConnected(0, QString());
    };
    // A TLS session is up only once the handshake is done.
    connect(&m_socket, &QTcpSocket::connected, this, [this, up] {
        m_tcpUp = true;
        if (!m_tls)
            up();
    });
    connect(&m_socket, &QSslSocket::encrypted, this, up);
    connect(&m_socket, &QSslSocket::sslErrors, this, &TcpStreamSession::sslErrors);
    connect(&m_socket, &QTcpSocket::readyRead, this,
            [this] { Q_EMIT bytesReceived(m_socket.readAll()); });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &TcpStreamSession::socketError);
    connect(&m_socket, &QTcpSocket::disconnected, this, &TcpStreamSession::socketDisconnected);
}

TcpStreamSession::~TcpStreamSession() {
    // The owner is going away: no more events, whatever the socket still reports.
    m_socket.disconnect(this);
}

void TcpStreamSession::connectTo(const QString& localAddress, const QString& host, quint16 port,
                                 bool tls) {
    if (m_state != State::Closed)
        return;
    m_closing = false;
    m_closeCode = 0;
    m_closeText.clear();
    m_tcpUp = false;
    m_handshakeFailed = false;
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort(); // the rest of an earlier session that was still closing
    // An address the machine no longer has (a changed network) is left to the system.
    const QHostAddress local(localAddress);
    if (!local.isNull() && QNetworkInterface::allAddresses().contains(local))
        m_socket.bind(local);
    setState(State::Connecting);
    m_tls = tls;
    if (!tls) {
        m_socket.connectToHost(host, port);
        return;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    m_socket.setSslConfiguration(configuration);
    m_socket.connectToHostEncrypted(host, port);
}

void TcpStreamSession::sslErrors(const QList<QSslError>& errors) {
    Q_UNUSED(errors);
    // Nothing else is weighed here: the check pins or refuses the certificate as a whole.
    if (m_certificateCheck && m_certificateCheck(m_socket.peerCertificate()))
        m_socket.ignoreSslErrors();
}

void TcpStreamSession::closeGracefully() {
    if (m_state == State::Closed)
        return;
    m_closing = true;
    // Hand everything to the system first: a socket destroyed with data in its own buffer
    // would drop it, and disconnectFromHost() closes without resetting the connection.
    m_socket.flush();
    m_socket.disconnectFromHost();
    setState(State::Closed);
}

qint64 TcpStreamSession::write(const QByteArray& bytes) {
    if (m_state != State::Connected)
        return -1;
    return m_socket.write(bytes);
}

QString TcpStreamSession::peerAddress() const {
    return m_socket.peerAddress().toString();
}

QString TcpStreamSession::localAddress() const {
    return m_socket.localAddress().toString();
}

void TcpStreamSession::setState(State state) {
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void TcpStreamSession::socketError(QAbstractSocket::SocketError error) {
    if (m_closing)
        return;
    const QString text = m_socket.errorString();
    const int code = WSocketErrors::codeFor(error, text);
    if (m_state == State::Connecting) {
        m_handshakeFailed = m_tls && m_tcpUp;
        m_socket.abort();
        setState(State::Closed);
        Q_EMIT sessionConnected(code, text);
        return;
    }
    // The close itself follows as disconnected().
    m_closeCode = code;
    m_closeText = text;
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        socketDisconnected();
}

void TcpStreamSession::socketDisconnected() {
    if (m_closing || m_state != State::Connected)
        return;
    setState(State::Closed);
    Q_EMIT sessionClosed(m_closeCode, m_closeText);
}

} // namespace mx
