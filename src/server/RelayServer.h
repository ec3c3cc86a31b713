#pragma once

#include "server/RelayConfig.h"
#include "server/RelayEvent.h"

#include <QList>
#include <QObject>
#include <QTcpServer>
#include <memory>

namespace mx {

class Clock;
class MxTimer;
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

    qsizetype sessionCount() const { return m_sessions.size(); }
    qsizetype loggedInCount() const;
    const RelayConfig& config() const { return m_config; }

Q_SIGNALS:
    void event(const mx::RelayEvent& event);
    void finished();

private:
    void acceptPending();
    void turnAway(class QTcpSocket* socket);
    void handle(RelaySession* session, const Received& received);
    void login(RelaySession* session, const Received& received);
    void refuse(RelaySession* session, const QByteArray& reason);
    void tick();
    void timeOut(RelaySession* session, const QString& why);
    void closeSession(RelaySession* session);
    void sessionClosed(RelaySession* session);
    void report(const QString& kind, const RelaySession* session, const QString& text);
    void finishWhenEmpty();

    RelayConfig m_config;
    Clock& m_clock;
    QTcpServer m_server;
    RelayRouter* m_router;
    RelayOutboxes* m_outboxes;
    QList<RelaySession*> m_sessions;
    std::unique_ptr<MxTimer> m_tick;
    bool m_shuttingDown = false;
    bool m_finished = false;
};

} // namespace mx
