/*
 * Drives one relay session from a test over a real loopback socket, plain or TLS. logIn connects,
 * waits for the relay's login request, answers with the login and the password's MD5 digest, and
 * waits for acceptance or rejection. Outgoing packets are built, passed through Szyfruj with the
 * current key and framed by TcpFrameCodec. readAvailable reverses this: from TLoginRequest on, the
 * key also carries that packet's first 16 payload bytes. Echoed sync markers go to a separate set,
 * so received holds only real traffic; every wait polls the event loop for up to five seconds.
 */
#include "RelayTestClient.h"

#include "protocol/Scrambler.h"
#include "protocol/TextHelpers.h"

#include <QCryptographicHash>
#include <QTest>

namespace mx {

QByteArray Md5(const QByteArray& password) {
    return QCryptographicHash::hash(password, QCryptographicHash::Md5);
}

RelayTestClient::RelayTestClient(QObject* parent) : QObject(parent) {
    connect(&socket, &QTcpSocket::readyRead, this, &RelayTestClient::readAvailable);
}

bool RelayTestClient::connectTo(quint16 port) {
    if (!from.isNull())
        socket.bind(from);
    if (!tls) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(5000);
    }
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    // Polling isEncrypted waits for the TLS handshake to finish, not only for the TCP connection.
    return QTest::qWaitFor([this] { return socket.isEncrypted(); }, 5000);
}

bool RelayTestClient::logIn(quint16 port, const QByteArray& nickName, const QByteArray& login,
                            const QByteArray& password) {
    nick = nickName;
    if (!connectTo(port) || !waitFor("TLoginRequest"))
        return false;
    // The password goes as its raw 16-byte MD5 digest, not as hex text.
    send("TLogin", login, Random2, Random3, Md5(password));
    // Waiting for either answer lets a rejected login return false at once rather than after the
    // full five seconds.
    return QTest::qWaitFor([this] { return has("TLoginOK") || has("TLoginRejected"); }, 5000) &&
           has("TLoginOK");
}

void RelayTestClient::send(const QByteArray& type, const QByteArray& param1,
                           const QByteArray& param2, const QByteArray& param3,
                           const QByteArray& payload) {
    sendAs(nick, type, param1, param2, param3, payload);
}

void RelayTestClient::sendAs(const QByteArray& nickName, const QByteArray& type,
                             const QByteArray& param1, const QByteArray& param2,
                             const QByteArray& param3, const QByteArray& payload) {
    // RandomInt fills the serial field.
    sendPacket(BuildPacket(type, RandomInt(), param1, param2, param3, nickName, payload));
}

void RelayTestClient::sendPacket(const QByteArray& plain) {
    // sendRaw skips scrambling and framing, for tests that need malformed bytes on the wire.
    sendRaw(*TcpFrameCodec::encode(Szyfruj(plain, m_key)));
}

void RelayTestClient::sendRaw(const QByteArray& bytes) {
    socket.write(bytes);
    socket.flush();
}

bool RelayTestClient::waitFor(const QByteArray& type) {
    return QTest::qWaitFor([&] { return has(type); }, 5000);
}

bool RelayTestClient::sync() {
    // The counter makes each marker unique, e.g. "sync 3", so the echo of an earlier sync cannot
    // satisfy a later one.
    const QByteArray marker = "sync " + QByteArray::number(++m_syncCount);
    send("TPublic", "0", "0", "0", marker);
    // The key includes the nick, so another client's marker with the same count does not match.
    return QTest::qWaitFor([&] { return m_markers.contains(nick + ':' + marker); }, 5000);
}

bool RelayTestClient::waitForDisconnect() {
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                           5000);
}

QList<TPacket> RelayTestClient::take(const QByteArray& type) {
    QList<TPacket> matching;
    // Packets of other types stay in received in their arrival order.
    received.removeIf([&](const TPacket& p) {
        if (p.PacketType != type)
            return false;
        matching.append(p);
        return true;
    });
    return matching;
}

bool RelayTestClient::has(const QByteArray& type) const {
    return std::any_of(received.begin(), received.end(),
                       [&](const TPacket& p) { return p.PacketType == type; });
}

void RelayTestClient::readAvailable() {
    for (const QByteArray& frame : m_codec.feed(socket.readAll())) {
        const TPacket packet = ParsePacket(Szyfruj(frame, m_key));
        // Markers of this client and the others are no part of what a test looks at.
        const qsizetype marker = packet.Payload.indexOf(QByteArray("\0sync ", 6));
        // Only public lines are checked. The pattern includes the NUL that ends the address part,
        // so mid(marker + 1) yields e.g. "sync 3", the form sync builds its key from.
        if (packet.PacketType == "MXSrvPublic" && marker >= 0) {
            m_markers.insert(packet.Nick + ':' + packet.Payload.mid(marker + 1));
            continue;
        }
        // The login request brings the key of everything after it.
        if (packet.PacketType == "TLoginRequest")
            m_key = "Murmurax" + packet.Payload.left(16);
        // TLoginRequest itself is kept too, for tests that read its payload.
        received.append(packet);
    }
}

} // namespace mx
