#pragma once

#include "server/RelayConfig.h"
#include "server/RelayEvent.h"
#include "server/RelayListener.h"

#include <QList>
#include <QObject>
#include <memory>

namespace mx {

class Clock;
class MxTimer;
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
    bool joinLans(QString* error);

    RelayConfig m_config;
    Clock& m_clock;
    RelayListener m_server;
    RelayRouter* m_router;
    RelayOutboxes* m_outboxes;
    QList<RelaySession*> m_sessions;
    std::unique_ptr<MxTimer> m_tick;
    QString m_fingerprint;
    RelayLanBridge* m_lan = nullptr;
    bool m_shuttingDown = false;
    bool m_finished = false;
};

} // namespace mx
