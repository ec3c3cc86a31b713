#pragma once

#include "protocol/Dispatcher.h"
#include "protocol/TcpFrameCodec.h"
#include "server/InputRate.h"
#include "server/SessionStream.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <functional>

namespace mx {

class RelaySession;

// The sessions that gathered frames during this turn of the event loop. They are all written
// in one pass when the loop comes round again, so a session gets one write however many lines
// were forwarded to it meanwhile, and no write notifier per session is woken.
class RelayOutboxes : public QObject {
public:
    explicit RelayOutboxes(QObject* parent = nullptr) : QObject(parent) {}
    void add(RelaySession* session);
    // Called after each pass: readers may have room again.
    std::function<void()> afterFlush;

private:
    void flushAll();

    QList<QPointer<RelaySession>> m_waiting;
    bool m_posted = false;
};

// One client's TCP session with the relay: deframes and unscrambles what arrives through the
// core's dispatcher, scrambles and frames what is sent, and keeps the session's login and
// liveness state. The server decides what the packets mean, and when the next frame may be read:
// what is not read yet stays in the kernel, so a sender that sends too much is slowed by TCP
// itself instead of costing the relay memory.
class RelaySession : public QObject {
    Q_OBJECT
public:
    enum class Stage { LoggingIn, LoggedIn, Closing };
    // True when the next frame, of this many bytes with its length, may be read now.
    using ReadGate = std::function<bool(RelaySession*, qsizetype)>;

    RelaySession(QTcpSocket* socket, const QByteArray& productKey, qint64 outputLimit,
                 const QDateTime& now, RelayOutboxes& outboxes, const InputRate& rate,
                 QObject* parent = nullptr);

    void setReadGate(ReadGate gate) { m_gate = std::move(gate); }
    // Reads and hands on the complete frames the gate lets through. A session the gate stopped
    // is held until this is called again.
    void readAvailable();
    bool held() const { return m_held; }

    // Scrambles the plain packet with the session's key and queues the frame for the end of
    // this turn. False when the packet is too long for a frame; closes the session (reason
    // "cannot keep up") when the unsent output would pass the limit.
    bool send(const QByteArray& plain);
    // Writes the frames gathered this turn: straight to the kernel when nothing older waits.
    void flushOutbox();
    // Keys everything after the login request with the product key and this suffix.
    void setSessionKey(const QByteArray& key);

    // Writes what is queued, then closes. Abort closes at once, dropping unsent output.
    void close();
    void abort();

    Stage stage = Stage::LoggingIn;
    QByteArray nick;
    QByteArray login;
    // A leave packet went through; closing is then no time-out.
    bool leaveSent = false;
    // An information request went out because the client fell silent.
    bool probeOutstanding = false;
    // The question went out during the current silence.
    bool probeSent = false;
    QDateTime openedAt;
    QDateTime lastFrameAt;
    // How much this client may send, and since when (monotonic ms, -1: not) it has been sending
    // more than that without its input running dry.
    InputRate input;
    qint64 floodingSinceMs = -1;
    qint64 floodWarnedAtMs = -1;
    // Counted among the connections that have not logged in.
    bool countedPending = false;
    // In the server's list of held sessions to try again.
    bool awaitingResume = false;
    // Its close is not reported (a login refused unchecked: reported once a period instead).
    bool quiet = false;
    // Since when its own unsent output has been holding the others back (-1: not).
    qint64 backlogSinceMs = -1;

    const QByteArray& address() const { return m_address; }
    // An address as the relay shows it: IPv4 without the IPv6 mapping.
    static QByteArray addressText(const QHostAddress& address);
    // The relay's own address as this client reaches it.
    QByteArray localAddress() const;
    QDateTime closingAt;
    qint64 unsentBytes() const { return m_stream->bytesToWrite() + m_outbox.size(); }
    qsizetype bufferedInput() const {
        return m_input.size() - m_inputAt + qsizetype(m_stream->bytesAvailable());
    }
    SessionStream* stream() const { return m_stream; }
    bool encrypted() const { return m_stream->encrypted(); }

Q_SIGNALS:
    void packetReceived(mx::RelaySession* session, const mx::Received& received);
    // A frame arrived, whether or not it made sense: the client is alive.
    void frameReceived(mx::RelaySession* session);
    // The client cannot keep up with its output.
    void overflowed(mx::RelaySession* session);
    void closed(mx::RelaySession* session);

private:
    SessionStream* m_stream;
    QByteArray m_productKey;
    QByteArray m_key;
    QByteArray m_address;
    qint64 m_outputLimit;
    RelayOutboxes& m_outboxes;
    QByteArray m_outbox;
    bool m_inOutboxes = false;
    // Takes what arrived into the input waiting here, beside at most two frames; false when
    // nothing came.
    bool pull();
    // Arrivals are noticed while the session would read them; otherwise they wait in the kernel.
    void updateReading();

    static constexpr qsizetype FrameBytes = TcpFrameCodec::MaxPacketSize + 2;
    static constexpr qsizetype InputLimit = 2 * FrameBytes;
    Dispatcher m_dispatcher;
    ReadGate m_gate;
    bool m_held = false;
    // Received bytes not handed on yet, from m_inputAt.
    QByteArray m_input;
    qsizetype m_inputAt = 0;
    bool m_closedSignalled = false;
};

} // namespace mx
