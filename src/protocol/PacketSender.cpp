/*
 * Sends plain packets as scrambled datagrams in LAN mode, or as length-framed scrambled frames
 * over a relay StreamSession. In server mode a packet is written at once only when the session is
 * connected, the sender is logged in and nothing is waiting. Otherwise the plain packet joins a
 * queue capped at QueueLimit. flushQueue drains the queue in order when the session connects or
 * login is set, and a session that closes while queueing is off drops the queue. Each positive
 * write adds to the wrapping BytesSent counter.
 */
#include "PacketSender.h"

#include "DatagramTransport.h"
#include "Scrambler.h"
#include "TcpFrameCodec.h"

#include <algorithm>

namespace mx {

namespace {
// The type name: the text before the first NUL.
QByteArray typeOf(const QByteArray& packet) {
    const qsizetype nul = packet.indexOf('\0');
    return nul < 0 ? packet : packet.left(nul);
}

// Files travel on direct connections between the copies, which the relay does not make.
bool isFileTransfer(const QByteArray& type) {
    // The whole type name is matched case-sensitively, so only these exact names are refused over
    // the relay.
    static const QByteArrayList types = {"TSendFileRequest",
                                         "TSendFileAccept",
                                         "TSendFileNotAccept",
                                         "TCannotReceiveFile",
                                         "TDownloadFileCancel",
                                         "TUploadFileCancel",
                                         "TForceSendFile",
                                         "TForceSendFileAccept",
                                         "TCreateFile",
                                         "TCreateFileOK",
                                         "TFile",
                                         "TSendFileMore",
                                         "TSendFileOK",
                                         "TWantUploadViaUDP",
                                         "TSendDirRequest",
                                         "TSendDirAccept",
                                         "TSendDirOK"};
    return types.contains(type);
}
} // namespace

PacketSender::PacketSender(DatagramTransport& udp, ProtocolKeys& keys, QObject* parent)
    : QObject(parent), m_udp(udp), m_keys(keys) {}

void PacketSender::setStreamSession(StreamSession* session) {
    // Disconnecting from the previous session stops its state changes from flushing or dropping
    // this queue.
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
    // Datagrams always take the LAN envelope key, which ignores the session key.
    const qint64 written = m_udp.send(Szyfruj(packet, m_keys.envelopeKey(true, {})), address);
    // A failed send is reported and nothing is added to BytesSent.
    if (written < 0) {
        Q_EMIT sendFailed(
            QStringLiteral("Cannot send to %1: %2").arg(address, m_udp.errorString()));
        return;
    }
    countSent(written);
}

void PacketSender::WyslijPakietTCP(const QByteArray& packet) {
    if (isFileTransfer(typeOf(packet))) {
        Q_EMIT fileTransferRefused(typeOf(packet));
        return;
    }
    const bool connected = m_session && m_session->state() == StreamSession::State::Connected;
    // Requiring an empty queue keeps the order: a new packet goes behind older waiting ones
    // instead of overtaking them.
    if (connected && m_loggedIn && m_waiting.empty()) {
        sendOverSession(packet);
        return;
    }
    if (!m_queueing) {
        Q_EMIT notConnected();
        return;
    }
    // Instead of spinning the event loop until the session settles, keep the packet in order.
    if (qsizetype(m_waiting.size()) >= QueueLimit) {
        // When the queue is full the new packet is the one dropped, and the older packets keep
        // their places.
        Q_EMIT packetDropped(typeOf(packet));
        return;
    }
    m_waiting.push_back(packet);
}

void PacketSender::sendOverSession(const QByteArray& packet) {
    // The check is repeated because this method is public and also sends the login itself, before
    // m_loggedIn is set.
    if (!m_session || m_session->state() != StreamSession::State::Connected) {
        Q_EMIT notConnected();
        return;
    }
    QString error;
    // The key includes the current session key and is computed at write time, so queued plain
    // packets are scrambled for the login they actually go out on.
    const auto frame =
        TcpFrameCodec::encode(Szyfruj(packet, m_keys.envelopeKey(false, m_sessionKey)), &error);
    if (!frame) {
        Q_EMIT sendFailed(error);
        return;
    }
    const qint64 written = m_session->write(*frame);
    countSent(written);
    // A write of -1 or 0 is neither counted nor reported as written.
    if (written > 0)
        Q_EMIT packetWritten(packet);
}

void PacketSender::setLoggedIn(bool loggedIn) {
    m_loggedIn = loggedIn;
    flushQueue();
}

void PacketSender::sessionStateChanged(StreamSession::State state) {
    // A session that closes while queueing is on keeps the waiting packets for the next
    // connection, and Connecting changes nothing.
    if (state == StreamSession::State::Connected)
        flushQueue();
    else if (state == StreamSession::State::Closed && !m_queueing)
        dropQueue();
}

void PacketSender::flushQueue() {
    // The conditions are checked before each packet, so draining stops as soon as the session
    // leaves Connected, login is cleared or shutdown begins, and the rest stay queued.
    while (!m_waiting.empty() && !m_terminating && m_loggedIn && m_session &&
           m_session->state() == StreamSession::State::Connected) {
        const QByteArray packet = m_waiting.front();
        m_waiting.pop_front();
        sendOverSession(packet);
    }
}

void PacketSender::dropQueue() {
    std::deque<QByteArray> waiting;
    // Swapping first leaves m_waiting empty before any signal is emitted, so a packet sent from a
    // handler queues afresh and does not touch the list being reported.
    waiting.swap(m_waiting);
    for (const QByteArray& packet : waiting)
        Q_EMIT packetDropped(typeOf(packet));
}

void PacketSender::putBack(const QList<QByteArray>& packets) {
    // Example: with 195 waiting and 8 put back, room is 5, so packets[0..4] go to the front in
    // their order and packets[5..7] are reported dropped.
    const qsizetype room = std::max<qsizetype>(0, QueueLimit - qsizetype(m_waiting.size()));
    const qsizetype kept = std::min(room, packets.size());
    // The oldest go out first; the newest of them are the ones that do not fit.
    for (qsizetype i = kept - 1; i >= 0; --i)
        m_waiting.push_front(packets[i]);
    // The packets beyond the room are the newest of the batch, and each is reported by type.
    for (qsizetype i = kept; i < packets.size(); ++i)
        Q_EMIT packetDropped(typeOf(packets[i]));
}

void PacketSender::countSent(qint64 bytes) {
    if (bytes <= 0)
        return;
    // Unsigned addition cast back to 32 bits wraps instead of overflowing a signed int: 2147483647
    // plus 1 gives -2147483648.
    BytesSent = qint32(quint32(BytesSent) + quint32(bytes)); // wraps like the 32-bit counter
    Q_EMIT bytesSentChanged(BytesSent);
}

} // namespace mx
