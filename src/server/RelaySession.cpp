#include "RelaySession.h"

#include "protocol/ProtocolKeys.h"
#include "protocol/Scrambler.h"

#include <QHostAddress>
#include <QSslSocket>
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace mx {

QByteArray RelaySession::addressText(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return (isV4 ? QHostAddress(v4) : address).toString().toLatin1();
}

void RelayOutboxes::add(RelaySession* session) {
    m_waiting.append(session);
    if (!m_posted) {
        m_posted = true;
        QMetaObject::invokeMethod(this, &RelayOutboxes::flushAll, Qt::QueuedConnection);
    }
}

void RelayOutboxes::flushAll() {
    m_posted = false;
    const QList<QPointer<RelaySession>> waiting = std::exchange(m_waiting, {});
    for (const QPointer<RelaySession>& session : waiting) {
        if (session)
            session->flushOutbox();
    }
    if (afterFlush)
        afterFlush();
}

RelaySession::RelaySession(QTcpSocket* socket, const QByteArray& productKey, qint64 outputLimit,
                           const QDateTime& now, RelayOutboxes& outboxes, const InputRate& rate,
                           QObject* parent)
    : QObject(parent), openedAt(now), lastFrameAt(now), input(rate), m_socket(socket),
      m_productKey(productKey), m_key(productKey), m_outputLimit(outputLimit), m_outboxes(outboxes),
      m_dispatcher([this] { return m_key; }) {
    m_socket->setParent(this);
    // Frames are gathered per turn of the event loop already; Nagle's wait for an
    // acknowledgement would only hold a chat line back.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // What the relay does not read yet waits in the kernel, and the sender's TCP window closes.
    m_socket->setReadBufferSize(FrameBytes);
    m_address = addressText(m_socket->peerAddress());
    m_dispatcher.setRunning(true);
    // Every type a client may send is handed to the server, which decides what to do with it.
    m_dispatcher.setHandlerForAll(
        [this](const Received& received) { Q_EMIT packetReceived(this, received); });
    const auto* tls = qobject_cast<const QSslSocket*>(m_socket);
    m_encrypted = tls && tls->isEncrypted();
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
    if (plain.size() > TcpFrameCodec::MaxPacketSize)
        return false;
    if (unsentBytes() + plain.size() + 2 > m_outputLimit) {
        Q_EMIT overflowed(this);
        return true;
    }
    // One line goes to every session, so the frame is built in place: the length, then the
    // packet scrambled with this session's key.
    const qsizetype at = m_outbox.size();
    m_outbox.resize(at + plain.size() + 2);
    m_outbox[at] = char(plain.size() & 0xff);
    m_outbox[at + 1] = char(plain.size() >> 8);
    SzyfrujInto(plain, m_key, m_outbox.data() + at + 2);
    if (!m_inOutboxes) {
        m_inOutboxes = true;
        m_outboxes.add(this);
    }
    return true;
}

void RelaySession::flushOutbox() {
    m_inOutboxes = false;
    if (m_outbox.isEmpty())
        return;
    const QByteArray out = std::exchange(m_outbox, {});
    qsizetype written = 0;
#ifdef Q_OS_UNIX
    // Nothing older is waiting in the socket, so the frames may go to the kernel directly;
    // what it does not take (or an error) is left to the socket's own buffer and handling.
    // (An encrypted session's bytes must pass through the TLS layer.)
    if (!m_encrypted && m_socket->bytesToWrite() == 0 &&
        m_socket->state() == QAbstractSocket::ConnectedState) {
        const ssize_t sent = ::send(int(m_socket->socketDescriptor()), out.constData(),
                                    size_t(out.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        written = sent > 0 ? qsizetype(sent) : 0;
    }
#endif
    if (written < out.size())
        m_socket->write(out.constData() + written, out.size() - written);
}

bool RelaySession::pull() {
    // Qt reads from the kernel again only once its own buffer has been emptied, so it is always
    // taken whole, and only when it fits beside what waits here (at most two frames).
    const qsizetype waiting = m_input.size() - m_inputAt;
    const qint64 buffered = m_socket->bytesAvailable();
    if (buffered == 0 || waiting + buffered > InputLimit)
        return false;
    m_input.remove(0, m_inputAt);
    m_inputAt = 0;
    // Copied, not adopted: what Qt hands over is its whole read block (16 kB), which an idle
    // session would otherwise keep.
    const QByteArray read = m_socket->readAll();
    m_input.append(read.constData(), read.size());
    return m_input.size() > waiting;
}

void RelaySession::readAvailable() {
    m_held = false;
    while (stage != Stage::Closing) {
        const qsizetype waiting = m_input.size() - m_inputAt;
        const qsizetype size = waiting < 2 ? -1
                                           : qsizetype(uchar(m_input[m_inputAt])) |
                                                 (qsizetype(uchar(m_input[m_inputAt + 1])) << 8);
        if (size < 0 || waiting < size + 2) {
            if (!pull())
                break;
            continue;
        }
        if (m_gate && !m_gate(this, size + 2)) {
            m_held = true;
            return;
        }
        const QByteArray frame = m_input.mid(m_inputAt + 2, size);
        m_inputAt += size + 2;
        Q_EMIT frameReceived(this);
        m_dispatcher.ReceivePacket(frame, QString::fromLatin1(m_address), int(frame.size()), false);
    }
    // Everything it sent has been taken: whatever it sent before was within its rate, and an
    // idle session keeps no input buffer.
    if (bufferedInput() == 0) {
        floodingSinceMs = -1;
        m_input.clear();
        m_inputAt = 0;
    }
}

void RelaySession::close() {
    stage = Stage::Closing;
    flushOutbox();
    m_socket->disconnectFromHost();
}

void RelaySession::abort() {
    stage = Stage::Closing;
    m_outbox.clear();
    m_socket->abort();
    if (!m_closedSignalled) {
        m_closedSignalled = true;
        Q_EMIT closed(this);
    }
}

} // namespace mx
