/*
 * Accepts TCP connections and, once TLS is set, holds each new socket in an undecided list until
 * its first byte shows a TLS hello, a plain client, or a time limit decides. incomingConnection
 * wraps the descriptor in a QSslSocket and records it, firstBytes peeks at the first byte and
 * either starts the server handshake or hands the socket on, and tick sweeps the list for stalled
 * connections. Every exit from the list goes through forget, then either handOn, which queues the
 * socket for nextPendingConnection, or turnAway, which closes it and emits turnedAway with the
 * reason.
 */
#include "RelayListener.h"

#include "common/Clock.h"

#include <QSslSocket>
#include <algorithm>

namespace mx {
namespace {
constexpr int TickMs = 250;
// The content type byte that opens a TLS record carrying a handshake message, as a client hello
// does.
constexpr char TlsHandshakeRecord = 0x16;
} // namespace

RelayListener::RelayListener(Clock& clock, QObject* parent)
    : QTcpServer(parent), m_clock(clock), m_tick(clock.createTimer()) {
    m_tick->setInterval(TickMs);
    connect(m_tick.get(), &MxTimer::timeout, this, &RelayListener::tick);
}

RelayListener::~RelayListener() = default;

void RelayListener::setTls(const QSslConfiguration& configuration, bool tlsOnly,
                           const QByteArray& refusalFrame) {
    m_tls = true;
    m_tlsOnly = tlsOnly;
    m_configuration = configuration;
    m_refusalFrame = refusalFrame;
}

void RelayListener::incomingConnection(qintptr descriptor) {
    if (!m_tls) {
        // A plain socket: nothing of TLS in the way of the relay's busiest path.
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    auto* socket = new QSslSocket(this);
    // Nothing refers to the socket yet, so it is deleted here rather than left to a signal.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QHostAddress address = socket->peerAddress();
    // Only sockets still waiting count towards m_addressLimit; sessions already handed on from the
    // same peer do not.
    const auto fromAddress =
        std::count_if(m_undecided.cbegin(), m_undecided.cend(),
                      [&](const Undecided& w) { return w.address == address; });
    if (fromAddress >= m_addressLimit) {
        // Connections that neither speak nor finish a handshake must not pile up.
        turnAway(socket, QStringLiteral("too many connections from one address waiting for "
                                        "their first bytes"));
        return;
    }
    // turnAway removes the oldest entry through forget before the newcomer is appended, so the
    // list stays at MaxUndecided.
    if (m_undecided.size() >= MaxUndecided && m_undecided.first().socket) {
        // The oldest has had the longest to speak; a newcomer may be a real user.
        turnAway(
            m_undecided.first().socket,
            QStringLiteral("the oldest of too many connections waiting for their first bytes"));
    }
    // The monotonic clock keeps tick's ages right across wall-clock changes; the timer runs only
    // while something is waiting, since forget stops it when the list empties.
    m_undecided.append({socket, address, m_clock.monotonicMs(), false});
    if (!m_tick->isActive())
        m_tick->start();
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { firstBytes(socket); });
    // Covers a peer hanging up while undecided; once handOn or turnAway runs, disconnect(this)
    // cuts these connections.
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        forget(socket);
        socket->deleteLater();
    });
}

void RelayListener::firstBytes(QSslSocket* socket) {
    if (socket->isEncrypted() || socket->mode() != QSslSocket::UnencryptedMode)
        return; // the handshake reads for itself
    char first = 0;
    // peek leaves the byte in the buffer, so the handshake or the plain session still reads it.
    if (socket->peek(&first, 1) != 1)
        return;
    if (first != TlsHandshakeRecord) {
        // Something plain spoke first: no TLS client, and no client of ours either.
        if (m_tlsOnly)
            return turnAway(socket, QStringLiteral("plain session refused (TLS only)"),
                            m_refusalFrame);
        forget(socket);
        return handOn(socket);
    }
    // From now tick applies HandshakeLimitMs instead of PlainDecisionMs, still counted from the
    // connection's arrival.
    for (Undecided& waiting : m_undecided)
        if (waiting.socket == socket)
            waiting.handshaking = true;
    socket->setSslConfiguration(m_configuration);
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        forget(socket);
        handOn(socket);
    });
    // After encrypted, handOn has disconnected this object, so only errors before the handshake
    // completes end up here.
    connect(socket, &QSslSocket::errorOccurred, this, [this, socket] {
        if (!socket->isEncrypted())
            turnAway(socket, QStringLiteral("TLS handshake failed: ") + socket->errorString());
    });
    socket->startServerEncryption();
}

void RelayListener::handOn(QSslSocket* socket) {
    // From here the session owns the socket and listens to it.
    socket->disconnect(this);
    // The owner is told to take the socket with nextPendingConnection.
    addPendingConnection(socket);
    Q_EMIT newConnection();
}

void RelayListener::turnAway(QSslSocket* socket, const QString& reason,
                             const QByteArray& lastWords) {
    forget(socket);
    // Dropping this object's connections first keeps the earlier disconnected handler from running
    // forget and deleteLater a second time.
    socket->disconnect(this);
    Q_EMIT turnedAway(socket->peerAddress().toString(), reason);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // Written before disconnectFromHost, which waits for pending data to be sent before closing.
    if (!lastWords.isEmpty())
        socket->write(lastWords);
    socket->disconnectFromHost();
    // A socket already unconnected will not emit disconnected, so it is deleted here.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void RelayListener::forget(QSslSocket* socket) {
    // Entries whose socket was destroyed have a null QPointer and are purged on every call, so
    // forget(nullptr) only purges.
    m_undecided.removeIf([socket](const Undecided& w) { return !w.socket || w.socket == socket; });
    if (m_undecided.isEmpty())
        m_tick->stop();
}

void RelayListener::tick() {
    const qint64 now = m_clock.monotonicMs();
    // A copy, because turnAway, handOn and forget remove entries from m_undecided during the loop.
    const QList<Undecided> undecided = m_undecided;
    for (const Undecided& waiting : undecided) {
        QSslSocket* socket = waiting.socket;
        if (!socket) {
            forget(nullptr);
            continue;
        }
        const qint64 age = now - waiting.since;
        if (waiting.handshaking) {
            // A handshake started at 0.9 s still gets until 10 s after arrival, not 10 s after its
            // first byte.
            if (age >= HandshakeLimitMs)
                turnAway(socket, QStringLiteral("TLS handshake not finished in time"));
        } else if (age >= PlainDecisionMs) {
            if (m_tlsOnly) {
                turnAway(socket, QStringLiteral("plain session refused (TLS only)"),
                         m_refusalFrame);
            } else {
                forget(socket);
                handOn(socket);
            }
        }
    }
}

} // namespace mx
