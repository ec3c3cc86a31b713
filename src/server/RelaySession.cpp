#include "RelaySession.h"

#include "protocol/ProtocolKeys.h"
#include "protocol/Scrambler.h"

#include <QHostAddress>

namespace mx {

namespace {

QByteArray addressText(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return (isV4 ? QHostAddress(v4) : address).toString().toLatin1();
}

} // namespace

RelaySession::RelaySession(QTcpSocket* socket, const QByteArray& productKey, qint64 outputLimit,
                           const QDateTime& now, QObject* parent)
    : QObject(parent), openedAt(now), lastFrameAt(now), m_socket(socket), m_productKey(productKey),
      m_key(productKey), m_outputLimit(outputLimit), m_dispatcher([this] { return m_key; }) {
    m_socket->setParent(this);
    m_address = addressText(m_socket->peerAddress());
    m_dispatcher.setRunning(true);
    // Every type a client may send is handed to the server, which decides what to do with it.
    const auto hand = [this](const Received& received) { Q_EMIT packetReceived(this, received); };
    for (const QString& type : Dispatcher::RoutedTypes())
        m_dispatcher.registerHandler(type, hand);
    for (const QString& type : Dispatcher::ServerBoundTypes())
        m_dispatcher.registerHandler(type, hand);
    connect(m_socket, &QTcpSocket::readyRead, this, &RelaySession::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (!m_closedSignalled) {
            m_closedSignalled = true;
            Q_EMIT closed(this);
        }
    });
}

void RelaySession::setSessionKey(const QByteArray& key) {
    ProtocolKeys keys;
    keys.packetKey = m_productKey;
    m_key = keys.envelopeKey(false, key);
}

QByteArray RelaySession::localAddress() const {
    return addressText(m_socket->localAddress());
}

bool RelaySession::send(const QByteArray& plain) {
    if (stage == Stage::Closing)
        return true;
    const auto frame = TcpFrameCodec::encode(Szyfruj(plain, m_key));
    if (!frame)
        return false;
    if (m_socket->bytesToWrite() + frame->size() > m_outputLimit) {
        Q_EMIT overflowed(this);
        return true;
    }
    m_socket->write(*frame);
    return true;
}

void RelaySession::readAvailable() {
    const QList<QByteArray> frames = m_codec.feed(m_socket->readAll());
    for (const QByteArray& frame : frames) {
        if (stage == Stage::Closing)
            return;
        Q_EMIT frameReceived(this);
        m_dispatcher.ReceivePacket(frame, QString::fromLatin1(m_address), int(frame.size()), false);
    }
}

void RelaySession::close() {
    stage = Stage::Closing;
    m_socket->disconnectFromHost();
}

void RelaySession::abort() {
    stage = Stage::Closing;
    m_socket->abort();
    if (!m_closedSignalled) {
        m_closedSignalled = true;
        Q_EMIT closed(this);
    }
}

} // namespace mx
