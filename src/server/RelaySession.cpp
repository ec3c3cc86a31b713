/*
 * Moves one client's framed, scrambled traffic in both directions. Incoming bytes gather in
 * m_input, are cut into frames with a two-byte length, pass the server's read gate and go to the
 * dispatcher, which emits packetReceived. Outgoing packets are framed and scrambled into a
 * per-session outbox, and RelayOutboxes writes all the outboxes filled during a turn of the event
 * loop in one queued pass. A session that the gate holds, or that is closing, stops reading, so
 * unread data stays in the kernel.
 */
#include "RelaySession.h"

#include "protocol/ProtocolKeys.h"
#include "protocol/Scrambler.h"

#include <QHostAddress>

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
    // The flag is cleared and the list emptied before the pass, so a session that sends during a
    // flush is queued for a new pass.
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
    : QObject(parent), openedAt(now), lastFrameAt(now), input(rate), m_productKey(productKey),
      m_key(productKey), m_outputLimit(outputLimit), m_outboxes(outboxes),
      m_dispatcher([this] { return m_key; }) {
    // Frames are gathered per turn of the event loop already; Nagle's wait for an
    // acknowledgement would only hold a chat line back.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_stream = SessionStream::adopt(socket, FrameBytes, this);
    m_address = addressText(m_stream->peerAddress());
    m_dispatcher.setRunning(true);
    // Every type a client may send is handed to the server, which decides what to do with it.
    m_dispatcher.setHandlerForAll(
        [this](const Received& received) { Q_EMIT packetReceived(this, received); });
    connect(m_stream, &SessionStream::readyRead, this, &RelaySession::readAvailable);
    connect(m_stream, &SessionStream::disconnected, this, [this] {
        // abort() emits closed as well; the flag keeps it to one closed signal per session.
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
    return addressText(m_stream->localAddress());
}

bool RelaySession::send(const QByteArray& plain) {
    if (stage == Stage::Closing)
        return true;
    if (plain.size() > TcpFrameCodec::MaxPacketSize)
        return false;
    // The two extra bytes are the length. Example: with a limit of 1000 and 900 bytes unsent, a
    // 99-byte packet needs 1001, so overflowed is emitted and the packet is dropped, while send
    // still returns true.
    if (unsentBytes() + plain.size() + 2 > m_outputLimit) {
        Q_EMIT overflowed(this);
        return true;
    }
    // One line goes to every session, so the frame is built in place: the length, then the
    // packet scrambled with this session's key.
    const qsizetype at = m_outbox.size();
    m_outbox.resize(at + plain.size() + 2);
    // The low byte of the length comes first: a 300-byte packet starts with 0x2C, 0x01.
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
    m_stream->write(std::exchange(m_outbox, {}));
}

bool RelaySession::pull() {
    // room is what InputLimit leaves beside the bytes not handed on yet; the consumed prefix is
    // dropped only when there is room to read.
    const qsizetype room = InputLimit - (m_input.size() - m_inputAt);
    if (room <= 0)
        return false;
    m_input.remove(0, m_inputAt);
    m_inputAt = 0;
    return m_stream->readInto(m_input, room);
}

void RelaySession::updateReading() {
    m_stream->setReading(stage != Stage::Closing && !m_held);
}

void RelaySession::readAvailable() {
    m_held = false;
    while (stage != Stage::Closing) {
        const qsizetype waiting = m_input.size() - m_inputAt;
        // size stays -1 until both length bytes are here. An incomplete frame makes pull fetch
        // more, and the loop ends when pull brings nothing or the buffer is full.
        const qsizetype size = waiting < 2 ? -1
                                           : qsizetype(uchar(m_input[m_inputAt])) |
                                                 (qsizetype(uchar(m_input[m_inputAt + 1])) << 8);
        if (size < 0 || waiting < size + 2) {
            if (!pull())
                break;
            continue;
        }
        // The gate is asked before the frame is consumed, so a held session resumes at this same
        // frame.
        if (m_gate && !m_gate(this, size + 2)) {
            m_held = true;
            updateReading();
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
    updateReading();
}

void RelaySession::close() {
    stage = Stage::Closing;
    updateReading();
    flushOutbox();
    m_stream->close();
}

void RelaySession::abort() {
    stage = Stage::Closing;
    m_outbox.clear();
    m_stream->abort();
    if (!m_closedSignalled) {
        m_closedSignalled = true;
        Q_EMIT closed(this);
    }
}

} // namespace mx
