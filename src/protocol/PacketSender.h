#pragma once

#include "ProtocolKeys.h"
#include "StreamSession.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>

namespace mx {

class DatagramTransport;

// Sends plain packets: scrambles them with the envelope key and hands them to the UDP transport
// (LAN mode) or, framed, to the relay session (client/server mode). Counts BytesSent.
class PacketSender : public QObject {
    Q_OBJECT
public:
    PacketSender(DatagramTransport& udp, ProtocolKeys& keys, QObject* parent = nullptr);

    void setLanMode(bool lanMode) { m_lanMode = lanMode; }
    bool lanMode() const { return m_lanMode; }
    void setSessionKey(const QByteArray& key) { m_sessionKey = key; }
    const QByteArray& sessionKey() const { return m_sessionKey; }
    // The relay session used when not in LAN mode; the sender does not own it.
    void setStreamSession(StreamSession* session);
    // IPAddress: where broadcasts and unicasts leave from.
    void setLocalAddress(const QString& address);

    // To everybody: broadcast in LAN mode, to the relay server otherwise.
    void WyslijPakiet(const QByteArray& packet);
    // To one peer; LAN mode only, silently nothing otherwise.
    void WyslijPakietP2P(const QByteArray& packet, const QString& address);

    // Server mode: until the session is connected and logged in, packets wait in a queue of at
    // most queueLimit packets (kept as plain text: the key changes with each login). With
    // queueing off, a packet sent then is dropped with notConnected().
    void setQueueing(bool on) { m_queueing = on; }
    void setLoggedIn(bool loggedIn);
    bool loggedIn() const { return m_loggedIn; }
    // Writes at once when the session is connected, logged in or not (the login itself).
    void sendOverSession(const QByteArray& packet);
    // Drops every waiting packet, each reported with packetDropped().
    void dropQueue();
    // Puts packets that may not have reached the server back in front of the queue, oldest
    // first, to go out again after the next login; what does not fit is reported as dropped.
    void putBack(const QList<QByteArray>& packets);
    qsizetype queued() const { return qsizetype(m_waiting.size()); }
    static constexpr qsizetype QueueLimit = 200;

    qint32 BytesSent = 0;
    // While shutting down, packets that wait for a connecting session are dropped.
    void setTerminating(bool terminating) { m_terminating = terminating; }

Q_SIGNALS:
    // A send failed (no route, unknown address, oversized frame); the text explains it.
    void sendFailed(const QString& error);
    // A packet for the relay server was dropped because the session is not connected.
    void notConnected();
    void bytesSentChanged(qint32 bytesSent);
    // A packet for the relay server was not sent: the queue was full or was given up.
    void packetDropped(const QByteArray& packetType);
    // A packet went into the relay session (not that it arrived).
    void packetWritten(const QByteArray& packet);
    // A file-transfer packet in server mode: files do not cross the relay, nothing was sent.
    void fileTransferRefused(const QByteArray& packetType);

private:
    void sendDatagram(const QByteArray& packet, const QString& address);
    void WyslijPakietTCP(const QByteArray& packet);
    void sessionStateChanged(StreamSession::State state);
    void flushQueue();
    void countSent(qint64 bytes);

    DatagramTransport& m_udp;
    ProtocolKeys& m_keys;
    QPointer<StreamSession> m_session;
    bool m_lanMode = true;
    bool m_terminating = false;
    bool m_queueing = true;
    bool m_loggedIn = true;
    QByteArray m_sessionKey;
    // Plain packets sent while the session was not ready, oldest first.
    std::deque<QByteArray> m_waiting;
};

} // namespace mx
