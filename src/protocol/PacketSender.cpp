#include "PacketSender.h"

#include "DatagramTransport.h"
#include "Scrambler.h"
#include "TcpFrameCodec.h"

namespace mx {

PacketSender::PacketSender(DatagramTransport& udp, ProtocolKeys& keys, QObject* parent)
    : QObject(parent), m_udp(udp), m_keys(keys) {}

void PacketSender::setStreamSession(StreamSession* session) {
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (m_session)
        connect(m_session, &StreamSession::stateChanged, this, &PacketSender::sessionStateChanged);
}

void PacketSender::setLocalAddress(const QString& address) {
    m_udp.setLocalAddress(address);
}

void PacketSender::WyslijPakiet(const QByteArray& packet) {
    if (m_lanMode)
        sendDatagram(packet, QLatin1String(BroadcastAddress));
    else
        WyslijPakietTCP(packet);
}

void PacketSender::WyslijPakietP2P(const QByteArray& packet, const QString& address) {
    if (m_lanMode)
        sendDatagram(packet, address);
}

void PacketSender::sendDatagram(const QByteArray& packet, const QString& address) {
    const qint64 written = m_udp.send(Szyfruj(packet, m_keys.envelopeKey(true, {})), address);
    if (written < 0) {
        Q_EMIT sendFailed(
            QStringLiteral("Cannot send to %1: %2").arg(address, m_udp.errorString()));
        return;
    }
    countSent(written);
}

void PacketSender::WyslijPakietTCP(const QByteArray& packet) {
    QString error;
    const auto frame =
        TcpFrameCodec::encode(Szyfruj(packet, m_keys.envelopeKey(false, m_sessionKey)), &error);
    if (!frame) {
        Q_EMIT sendFailed(error);
        return;
    }
    const auto state = m_session ? m_session->state() : StreamSession::State::Closed;
    if (state == StreamSession::State::Connecting) {
        // Instead of spinning the event loop until the session settles, keep the frame in order.
        m_waiting.push_back(*frame);
        return;
    }
    if (state != StreamSession::State::Connected) {
        Q_EMIT notConnected();
        return;
    }
    countSent(m_session->write(*frame));
}

void PacketSender::sessionStateChanged(StreamSession::State state) {
    if (state == StreamSession::State::Connecting)
        return;
    std::deque<QByteArray> waiting;
    waiting.swap(m_waiting);
    for (const QByteArray& frame : waiting) {
        if (m_terminating)
            return;
        if (state == StreamSession::State::Connected && m_session)
            countSent(m_session->write(frame));
        else
            Q_EMIT notConnected();
    }
}

void PacketSender::countSent(qint64 bytes) {
    if (bytes <= 0)
        return;
    BytesSent = qint32(quint32(BytesSent) + quint32(bytes)); // wraps like the 32-bit counter
    Q_EMIT bytesSentChanged(BytesSent);
}

} // namespace mx
