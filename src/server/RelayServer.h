#pragma once

#include "server/LoginThrottle.h"
#include "server/OncePerPeriod.h"
#include "server/RelayConfig.h"
#include "server/RelayEvent.h"
#include "server/RelayListener.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <memory>

namespace mx {

class Clock;
class MxTimer;
class RelayBrokerBridge;
class RelayLanBridge;
class RelayOutboxes;
class RelayRouter;
class RelaySession;
struct Received;

// murmurax-relay: accepts sessions, runs the login, watches liveness and hands the packets of
// logged-in clients to the router. One thread, driven by the event loop and the clock's timers.
class RelayServer : public QObject {
    Q_OBJECT
public:
    RelayServer(RelayConfig config, Clock& clock, QObject* parent = nullptr);
    ~RelayServer() override;

    bool listen(QString* error);
    quint16 port() const { return m_server.serverPort(); }

    // Tells every client that the relay stops, closes the sessions and emits finished().
    void shutdown();

    // The bridge to the relay's LANs, made on first use (listen() joins the --lan ones).
    RelayLanBridge& lanBridge();
    // The bridge to the other relays of the room; null without --broker.
    RelayBrokerBridge* brokerBridge() const { return m_broker; }

    qsizetype sessionCount() const { return m_sessions.size(); }
    qsizetype loggedInCount() const;
    // Connections that have not logged in yet.
    int pendingCount() const { return m_pending; }
    const RelayConfig& config() const { return m_config; }

Q_SIGNALS:
    void event(const mx::RelayEvent& event);
    void finished();

private:
    void acceptPending();
    // Why a new connection from this address cannot be taken; empty when it can.
    QByteArray refusalFor(const QByteArray& address);
    void evictOldestPending();
    void turnAway(class QTcpSocket* socket, const QByteArray& address, const QByteArray& why);
    void handle(RelaySession* session, const Received& received);
    void login(RelaySession* session, const Received& received);
    bool throttled(RelaySession* session);
    void refuse(RelaySession* session, const QByteArray& reason, bool reported = true);
    void loggedIn(RelaySession* session);
    // The read gate of every session: its own rate, and room at the readers.
    bool mayRead(RelaySession* session, qsizetype frameBytes);
    void hold(RelaySession* session);
    void resumeHeld();
    void scheduleResume();
    void warnFlooder(RelaySession* session, qint64 nowMs);
    void closeFlooder(RelaySession* session);
    void tick();
    void watchReader(RelaySession* session, qint64 nowMs);
    void timeOut(RelaySession* session, const QString& why);
    // Sends a logged-in session away: the others hear it time out, its own output is written
    // first.
    void sendAway(RelaySession* session, const QString& why);
    // A logged-in session leaves the room: the others hear it time out unless its leave went
    // through, and it is reported as kind.
    void leaveRoom(RelaySession* session, const QString& kind, const QString& why);
    void closeSession(RelaySession* session);
    void sessionClosed(RelaySession* session);
    void report(const QString& kind, const RelaySession* session, const QString& text);
    void finishWhenEmpty();
    bool joinLans(QString* error);
    bool joinBroker(QString* error);

    RelayConfig m_config;
    Clock& m_clock;
    RelayListener m_server;
    RelayRouter* m_router;
    RelayOutboxes* m_outboxes;
    QList<RelaySession*> m_sessions;
    std::unique_ptr<MxTimer> m_tick;
    QString m_fingerprint;
    RelayLanBridge* m_lan = nullptr;
    RelayBrokerBridge* m_broker = nullptr;
    std::unique_ptr<MxTimer> m_resumeTimer;
    struct AddressCount {
        int pending = 0;
        int total = 0;
    };
    QHash<QByteArray, AddressCount> m_addresses;
    int m_pending = 0;
    LoginThrottle m_throttle;
    OncePerPeriod m_turnAwayReports;
    OncePerPeriod m_throttleReports;
    OncePerPeriod m_floodReports;
    QList<QPointer<RelaySession>> m_held;
    bool m_resumePosted = false;
    int m_ticks = 0;
    bool m_shuttingDown = false;
    bool m_finished = false;
};

} // namespace mx
