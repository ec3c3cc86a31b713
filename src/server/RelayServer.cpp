/*
 * Accepts TCP connections, TLS ones too when a certificate is configured, takes each through
 * login, and hands sessions that log in to the RelayRouter. It also enforces the limits around
 * them: caps on total and per-address connections, a login throttle, an input rate per session,
 * reader backlogs and time-outs. A session goes from LoggingIn to LoggedIn to Closing. handle()
 * routes packets by that stage, while closeSession() and sessionClosed() keep m_sessions,
 * m_pending and the per-address counts in step. A one-second tick expires slow logins, floods,
 * stalled readers and silent sessions, a resume timer retries sessions whose reading was held
 * back, and shutdown() closes everything and emits finished() once no session is left.
 */
#include "RelayServer.h"

#include "RelayBrokerBridge.h"
#include "RelayCertificate.h"
#include "RelayLanBridge.h"
#include "RelayRouter.h"
#include "RelaySession.h"
#include "ServerTrust.h"
#include "common/Clock.h"
#include "protocol/Scrambler.h"
#include "protocol/TextHelpers.h"
#include "protocol/UdpTransport.h"

#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpSocket>

namespace mx {
namespace {

// Same limit as the router applies to nick changes, and the value in the refusal text below.
constexpr int MaxNickLength = 26;
constexpr int TickMs = 1000;
// A closing session whose client does not take the last bytes is cut off after this long.
constexpr qint64 ClosingGraceMs = 5000;
// A held session is tried again this often (its rate refills meanwhile).
constexpr int ResumeMs = 50;
// Reports about one address (turned away, throttled, flooding) come at most once per minute.
constexpr qint64 ReportPeriodMs = 60000;
// At one tick a second, the throttle and report tables are pruned once a minute.
constexpr int PruneEveryTicks = 60;

// sizeof counts the terminating NUL, so bounded(62) picks one of the 62 letters and digits for
// each of the 16 bytes.
QByteArray freshSessionKey() {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray key(16, Qt::Uninitialized);
    for (char& c : key)
        c = alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))];
    return key;
}

QString text(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}

} // namespace

// The router's events become this server's events, and its sessionMustLeave requests are carried
// out by sendAway().
RelayServer::RelayServer(RelayConfig config, Clock& clock, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_clock(clock), m_server(clock),
      m_router(new RelayRouter(m_config, clock, this)), m_outboxes(new RelayOutboxes(this)),
      m_tick(clock.createTimer()), m_resumeTimer(clock.createTimer()),
      m_throttle(m_config.loginThrottle), m_turnAwayReports(ReportPeriodMs),
      m_throttleReports(ReportPeriodMs), m_floodReports(ReportPeriodMs) {
    connect(m_router, &RelayRouter::event, this, &RelayServer::event);
    connect(m_router, &RelayRouter::sessionMustLeave, this, &RelayServer::sendAway);
    connect(&m_server, &QTcpServer::newConnection, this, &RelayServer::acceptPending);
    connect(&m_server, &RelayListener::turnedAway, this,
            [this](const QString& address, const QString& why) {
                Q_EMIT event({QStringLiteral("refused"), {}, address, why});
            });
    m_tick->setInterval(TickMs);
    connect(m_tick.get(), &MxTimer::timeout, this, &RelayServer::tick);
    m_resumeTimer->setInterval(ResumeMs);
    connect(m_resumeTimer.get(), &MxTimer::timeout, this, &RelayServer::resumeHeld);
    // A flush may have emptied the backlogs of readers, so held senders get another try.
    m_outboxes->afterFlush = [this] { scheduleResume(); };
}

RelayServer::~RelayServer() = default;

// TLS setup runs only when a certificate file is configured; a failed load or a missing TLS
// library ends listen() with the error filled in.
bool RelayServer::listen(QString* error) {
    if (!m_config.tlsCertFile.isEmpty()) {
        const auto tls = RelayCertificate::load(m_config.tlsCertFile, m_config.tlsKeyFile, error);
        if (!tls)
            return false;
        if (!QSslSocket::supportsSsl()) {
            *error = QStringLiteral("TLS is not available (Qt found no OpenSSL library)");
            return false;
        }
        // The refusal for plain clients is built once here, as a whole frame under the product
        // key, and handed to the listener together with the TLS-only setting.
        const QByteArray refusal = *TcpFrameCodec::encode(Szyfruj(
            m_router->serverNotice("This relay accepts encrypted sessions only: turn ServerTLS "
                                   "on (1) and connect again"),
            m_config.productKey));
        m_server.setTls(*tls, m_config.tlsOnly, refusal);
        m_server.setAddressLimit(m_config.maxPendingPerAddress);
        m_fingerprint = ServerTrust::fingerprint(tls->localCertificate());
    }
    m_server.setListenBacklogSize(1024);
    if (!m_server.listen(m_config.listenAddress, m_config.port)) {
        *error = QStringLiteral("cannot listen on port %1: %2")
                     .arg(m_config.port)
                     .arg(m_server.errorString());
        return false;
    }
    // The tick starts only once the port is open; the LAN and broker bridges are joined after
    // that, and a failure in either makes listen() return false.
    m_tick->start();
    if (!m_config.lanAddresses.isEmpty() && !joinLans(error))
        return false;
    if (!m_config.brokerHost.isEmpty() && !joinBroker(error))
        return false;
    // With no accounts and no certificate, for example, the details read "port N, every login
    // accepted, plain sessions only".
    Q_EMIT event(
        {QStringLiteral("listening"),
         {},
         m_config.listenAddress.toString(),
         QStringLiteral("port %1, %2")
                 .arg(m_server.serverPort())
                 .arg(!m_config.users ? QStringLiteral("every login accepted")
                      : m_config.users->size() == 1
                          ? QStringLiteral("1 account")
                          : QStringLiteral("%1 accounts").arg(m_config.users->size())) +
             (m_fingerprint.isEmpty() ? QStringLiteral(", plain sessions only")
                                      : QStringLiteral(", TLS%1, certificate SHA-256 %2")
                                            .arg(m_config.tlsOnly ? QStringLiteral(" only")
                                                                  : QStringLiteral(" and plain"),
                                                 m_fingerprint))});
    return true;
}

// The bridge is created on the first call only, registered with the router as an outside, and its
// events are passed on.
RelayLanBridge& RelayServer::lanBridge() {
    if (!m_lan) {
        m_lan = new RelayLanBridge(*m_router, m_config, m_clock, this);
        m_router->addOutside(m_lan);
        connect(m_lan, &RelayLanBridge::event, this, &RelayServer::event);
    }
    return *m_lan;
}

bool RelayServer::joinBroker(QString* error) {
    m_broker = new RelayBrokerBridge(*m_router, m_config, m_clock, this);
    m_router->addOutside(m_broker);
    connect(m_broker, &RelayBrokerBridge::event, this, &RelayServer::event);
    return m_broker->start(error);
}

// Each LAN address must belong to an interface of this host; its prefix length comes from the last
// matching entry. Only the first transport listens, and addLan() is told which one that is.
bool RelayServer::joinLans(QString* error) {
    bool listening = false;
    for (const QHostAddress& address : m_config.lanAddresses) {
        int prefixLength = -1;
        for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces())
            for (const QNetworkAddressEntry& entry : nic.addressEntries())
                if (entry.ip() == address)
                    prefixLength = entry.prefixLength();
        if (prefixLength < 0) {
            *error =
                QStringLiteral("--lan %1: this host has no such address").arg(address.toString());
            return false;
        }
        auto* transport = new UdpTransport(this);
        // One listener hears every LAN; the bridge tells them apart by the sender's network.
        if (!listening && !transport->listen()) {
            *error = QStringLiteral("--lan: cannot listen on UDP port %1: %2")
                         .arg(ListenPort)
                         .arg(transport->errorString());
            return false;
        }
        lanBridge().addLan(transport, address, prefixLength, !listening);
        listening = true;
    }
    lanBridge().start();
    return true;
}

// Counts the sessions in the room, not the connections still logging in or closing.
qsizetype RelayServer::loggedInCount() const {
    return m_router->sessions().size();
}

// Drains every pending connection in one call.
void RelayServer::acceptPending() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const QByteArray address = RelaySession::addressText(socket->peerAddress());
        if (const QByteArray why = refusalFor(address); !why.isEmpty()) {
            turnAway(socket, address, why);
            continue;
        }
        // The eviction runs before the new session is appended, so the newcomer is never the one
        // evicted.
        if (m_pending >= m_config.maxPending)
            evictOldestPending();
        auto* session = new RelaySession(
            socket, m_config.productKey, m_config.outputLimit, m_clock.now(), *m_outboxes,
            InputRate(m_config.inputRate, m_clock.monotonicMs()), this);
        m_sessions.append(session);
        // operator[] creates a zeroed entry for an address seen for the first time.
        AddressCount& count = m_addresses[address];
        ++count.total;
        ++count.pending;
        ++m_pending;
        // The flag makes sure loggedIn() or sessionClosed() releases the pending count exactly
        // once.
        session->countedPending = true;
        session->setReadGate(
            [this](RelaySession* s, qsizetype frameBytes) { return mayRead(s, frameBytes); });
        connect(session, &RelaySession::packetReceived, this, &RelayServer::handle);
        // Any complete frame resets the silence clock and allows another probe.
        connect(session, &RelaySession::frameReceived, this, [this](RelaySession* s) {
            s->lastFrameAt = m_clock.now();
            s->probeSent = false;
        });
        connect(session, &RelaySession::overflowed, this, [this](RelaySession* s) {
            report(
                QStringLiteral("overflow"), s,
                QStringLiteral("%1 bytes unsent; the client cannot keep up").arg(s->unsentBytes()));
            timeOut(s, QStringLiteral("cannot keep up"));
        });
        connect(session, &RelaySession::closed, this, &RelayServer::sessionClosed);
        // A reader that takes what waited for it may let a held sender go on.
        connect(session->stream(), &SessionStream::bytesWritten, this, [this] {
            if (!m_held.isEmpty())
                scheduleResume();
        });
        // An address that is made to wait after failed logins is reported once a period, not
        // once per connection.
        if (m_throttle.waitMs(address, {}, m_clock.monotonicMs()) == 0)
            report(QStringLiteral("connected"), session,
                   session->encrypted() ? QStringLiteral("TLS") : QStringLiteral("plain"));
        // The login request travels under the plain product key; everything after it under the
        // product key and the session's own key.
        const QByteArray key = freshSessionKey();
        // The key is set only after this send, so the request itself carries no session key.
        session->send(m_router->ownPacket("TLoginRequest", Random1, Random2, Random3, key));
        session->setSessionKey(key);
    }
}

// Checks run in order: shutting down, the total of all connections, including those logging in or
// closing, and the per-address counts. An empty result means accept; value() gives zero counts for
// an unseen address.
QByteArray RelayServer::refusalFor(const QByteArray& address) {
    if (m_shuttingDown)
        return "The relay server is shutting down";
    if (m_sessions.size() >= m_config.maxSessions)
        return "The relay server is full (" + QByteArray::number(m_config.maxSessions) +
               " sessions); try again later";
    const AddressCount count = m_addresses.value(address);
    if (count.total >= m_config.maxPerAddress || count.pending >= m_config.maxPendingPerAddress)
        return "Too many connections from your address; try again later";
    return {};
}

// m_sessions is in accept order, so the first session still logging in is the oldest; if none is
// logging in, nothing is evicted.
void RelayServer::evictOldestPending() {
    // The oldest has had the longest to log in; a real login takes one round trip.
    for (RelaySession* session : std::as_const(m_sessions)) {
        if (session->stage == RelaySession::Stage::LoggingIn) {
            report(QStringLiteral("closed"), session,
                   QStringLiteral("the oldest of %1 connections not logged in").arg(m_pending));
            session->abort();
            return;
        }
    }
}

// The notice goes out under the product key alone, because no session key exists yet. The socket
// deletes itself once it disconnects.
void RelayServer::turnAway(QTcpSocket* socket, const QByteArray& address, const QByteArray& why) {
    socket->write(
        *TcpFrameCodec::encode(Szyfruj(m_router->serverNotice(why), m_config.productKey)));
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // note() gives a non-zero count only when a report for this address is due, so a burst of
    // refusals yields one event per period.
    if (const int count = m_turnAwayReports.note(address, m_clock.monotonicMs()))
        Q_EMIT event({QStringLiteral("full"),
                      {},
                      QString::fromLatin1(address),
                      QStringLiteral("turned away (%1 since the last report): %2")
                          .arg(count)
                          .arg(text(why))});
    socket->disconnectFromHost();
}

// Packets that arrive while a session is closing are ignored.
void RelayServer::handle(RelaySession* session, const Received& received) {
    switch (session->stage) {
    case RelaySession::Stage::LoggingIn:
        if (received.packet.PacketType == "TLogin")
            login(session, received);
        else
            report(QStringLiteral("dropped"), session,
                   text(received.packet.PacketType) + QStringLiteral(": not logged in yet"));
        break;
    case RelaySession::Stage::LoggedIn:
        m_router->handle(session, received);
        break;
    case RelaySession::Stage::Closing:
        break;
    }
}

// Login and nick are stored before any check, so refusals and throttle reports can name them. The
// throttle and password check run only when accounts are configured, and the nick checks only
// after them.
void RelayServer::login(RelaySession* session, const Received& received) {
    const TPacket& packet = received.packet;
    session->login = packet.Param1;
    session->nick = packet.Nick;
    if (m_config.users) {
        if (throttled(session))
            return;
        if (!m_config.users->check(packet.Param1, packet.Payload)) {
            m_throttle.failed(session->address(), session->login, m_clock.monotonicMs());
            return refuse(session, "Invalid login name or password");
        }
        m_throttle.succeeded(session->address(), session->login);
    }
    if (packet.Nick == "(null)")
        return refuse(session, "The nick is empty");
    if (packet.Nick.size() > MaxNickLength)
        return refuse(session, "The nick is longer than 26 characters");
    // nickTaken() asks the sessions and every outside; the relay's own nick is compared without
    // regard to case.
    if (m_router->nickTaken(packet.Nick) || packet.Nick.toLower() == m_config.nick.toLower())
        return refuse(session, "The nick " + packet.Nick + " is already logged in");
    loggedIn(session);
}

// The wait is rounded up to whole seconds: 1001 ms gives 2 s, and 1000 ms gives 1 s.
bool RelayServer::throttled(RelaySession* session) {
    const qint64 now = m_clock.monotonicMs();
    const qint64 wait = m_throttle.waitMs(session->address(), session->login, now);
    if (wait <= 0)
        return false;
    // The password is not even looked at: a right one would tell a guesser as much as a wrong.
    const QByteArray seconds = QByteArray::number((wait + 999) / 1000);
    if (const int count = m_throttleReports.note(session->address(), now))
        report(QStringLiteral("throttled"), session,
               QStringLiteral("%1 login tries refused unchecked since the last report (login %2); "
                              "failed logins from this address wait %3 s")
                   .arg(count)
                   .arg(text(session->login.left(64)), text(seconds)));
    // quiet keeps sessionClosed() from adding a "closed" event, and refuse() is told not to
    // report, so only the throttled report per period remains.
    session->quiet = true;
    refuse(session, "Too many failed logins; try again in " + seconds + " s", false);
    return true;
}

// The pending counts are released before the router takes the session; TLoginOK carries the topic
// caption and its age.
void RelayServer::loggedIn(RelaySession* session) {
    session->stage = RelaySession::Stage::LoggedIn;
    session->lastFrameAt = m_clock.now();
    if (session->countedPending) {
        session->countedPending = false;
        --m_pending;
        --m_addresses[session->address()].pending;
    }
    m_router->add(session);
    session->send(m_router->ownPacket("TLoginOK", m_router->topicCaption(), "Male",
                                      m_router->topicInfo(), Komunikat));
    report(QStringLiteral("login"), session, text(session->login));
}

// The rejection and the notice are queued before the close, so they leave ahead of it.
void RelayServer::refuse(RelaySession* session, const QByteArray& reason, bool reported) {
    session->send(m_router->ownPacket("TLoginRejected", Random1, Random2, Random3, Komunikat));
    session->send(m_router->serverNotice(reason));
    if (reported)
        report(QStringLiteral("refused"), session,
               text(session->login) + QStringLiteral(": ") + text(reason));
    closeSession(session);
}

// A logged-in sender is held while any reader's unsent output exceeds readerBacklog; sessions
// still logging in skip that check but not the input rate.
bool RelayServer::mayRead(RelaySession* session, qsizetype frameBytes) {
    // A reader with much unsent output holds every sender back until it has taken it, so a
    // burst costs the sender time, not the readers their sessions.
    if (session->stage == RelaySession::Stage::LoggedIn) {
        for (const RelaySession* reader : m_router->sessions()) {
            if (reader->unsentBytes() > m_config.readerBacklog) {
                hold(session);
                return false;
            }
        }
    }
    const qint64 now = m_clock.monotonicMs();
    // Within the rate, the frame is read; otherwise the session is held, and the flood clock
    // starts only the first time (a negative value means it is not running).
    if (session->input.take(frameBytes, now))
        return true;
    hold(session);
    if (session->floodingSinceMs < 0) {
        session->floodingSinceMs = now;
        warnFlooder(session, now);
    }
    return false;
}

// Warnings go only to logged-in sessions, at most once per report period each.
void RelayServer::warnFlooder(RelaySession* session, qint64 nowMs) {
    if (session->stage != RelaySession::Stage::LoggedIn ||
        (session->floodWarnedAtMs >= 0 && nowMs - session->floodWarnedAtMs < ReportPeriodMs))
        return;
    session->floodWarnedAtMs = nowMs;
    const InputRate::Limits& rate = m_config.inputRate;
    // The kB figure is integer division: a rate of 1500 bytes a second is shown as 1 kB.
    session->send(m_router->serverNotice(
        "Slow down: the relay passes on at most " + QByteArray::number(rate.linesPerSecond) +
        " lines and " + QByteArray::number(rate.bytesPerSecond / 1024) +
        " kB a second from you; the rest waits, and a session that keeps this up for " +
        QByteArray::number(m_config.floodSeconds) + " s is closed"));
    if (const int count = m_floodReports.note(session->address(), nowMs))
        report(QStringLiteral("flood"), session,
               QStringLiteral("sending faster than its rate (%1 times since the last report)")
                   .arg(count));
}

// awaitingResume keeps a session from being listed twice; the timer retries held sessions every 50
// ms.
void RelayServer::hold(RelaySession* session) {
    if (!session->awaitingResume) {
        session->awaitingResume = true;
        m_held.append(session);
    }
    if (!m_resumeTimer->isActive())
        m_resumeTimer->start();
}

// m_resumePosted merges many flushes into one queued resumeHeld() call.
void RelayServer::scheduleResume() {
    if (m_resumePosted || m_held.isEmpty())
        return;
    m_resumePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_resumePosted = false;
            resumeHeld();
        },
        Qt::QueuedConnection);
}

void RelayServer::resumeHeld() {
    // The list is emptied first, so a session that is held again during readAvailable() lands in a
    // fresh m_held.
    const QList<QPointer<RelaySession>> held = std::exchange(m_held, {});
    for (const QPointer<RelaySession>& session : held) {
        // The QPointer is null for a session already deleted.
        if (!session)
            continue;
        session->awaitingResume = false;
        if (session->held())
            session->readAvailable();
    }
    // The timer stops only when no session was held again during this pass.
    if (m_held.isEmpty())
        m_resumeTimer->stop();
}

void RelayServer::closeFlooder(RelaySession* session) {
    // Leaving the router first keeps the TTimedOut broadcast from reaching the flooder itself.
    m_router->remove(session);
    if (!session->leaveSent)
        m_router->sendToEveryone(
            m_router->ownPacket("TTimedOut", Random1, Random2, Random3, session->nick));
    session->leaveSent = true;
    report(QStringLiteral("timeout"), session,
           QStringLiteral("sent faster than its rate for %1 s").arg(m_config.floodSeconds));
    session->send(
        m_router->serverNotice("Closed: you kept sending faster than the relay passes on for " +
                               QByteArray::number(m_config.floodSeconds) + " s"));
    closeSession(session);
}

// A reader below the backlog clears its clock; the first tick above it starts the clock; and only
// once the backlog has lasted readerStallSeconds is the reader timed out. With 10 s, a backlog
// first seen at t ends the session at the tick at or after t + 10000 ms.
void RelayServer::watchReader(RelaySession* session, qint64 nowMs) {
    if (session->unsentBytes() <= m_config.readerBacklog) {
        session->backlogSinceMs = -1;
        return;
    }
    if (session->backlogSinceMs < 0) {
        session->backlogSinceMs = nowMs;
        return;
    }
    if (nowMs - session->backlogSinceMs < qint64(m_config.readerStallSeconds) * 1000)
        return;
    report(QStringLiteral("overflow"), session,
           QStringLiteral("%1 bytes unsent for %2 s; the client cannot keep up")
               .arg(session->unsentBytes())
               .arg(m_config.readerStallSeconds));
    timeOut(session, QStringLiteral("cannot keep up"));
}

void RelayServer::tick() {
    const QDateTime now = m_clock.now();
    const qint64 nowMs = m_clock.monotonicMs();
    const qint64 timeoutMs = qint64(m_config.timeoutSeconds) * 1000;
    if (++m_ticks % PruneEveryTicks == 0) {
        m_throttle.prune(nowMs);
        m_turnAwayReports.prune(nowMs);
        m_throttleReports.prune(nowMs);
        m_floodReports.prune(nowMs);
    }
    // A copy, because closing a session can remove it from m_sessions during the loop.
    const QList<RelaySession*> sessions = m_sessions;
    for (RelaySession* session : sessions) {
        switch (session->stage) {
        case RelaySession::Stage::LoggingIn:
            // The login deadline counts from the moment the connection was opened.
            if (session->openedAt.msecsTo(now) >= qint64(m_config.loginSeconds) * 1000) {
                report(QStringLiteral("refused"), session, QStringLiteral("no login in time"));
                closeSession(session);
            }
            break;
        case RelaySession::Stage::LoggedIn: {
            if (session->floodingSinceMs >= 0 &&
                nowMs - session->floodingSinceMs >= qint64(m_config.floodSeconds) * 1000) {
                closeFlooder(session);
                break;
            }
            watchReader(session, nowMs);
            // watchReader() may have timed the session out, which takes it out of the room.
            if (session->stage != RelaySession::Stage::LoggedIn)
                break;
            // A held session has frames waiting: it is not silent, the relay is not reading.
            const qint64 silent = session->held() ? 0 : session->lastFrameAt.msecsTo(now);
            // With a 60 s time-out, a probe goes out after 30 s of silence, and the session ends
            // at 60 s.
            if (silent >= timeoutMs) {
                timeOut(session, session->bufferedInput() > 0
                                     ? QStringLiteral("half a frame pending too long")
                                     : QStringLiteral("silent too long"));
            } else if (silent >= timeoutMs / 2 && !session->probeSent) {
                // Clients send no keep-alive over a session; everyone answers this question.
                session->probeSent = true;
                // probeOutstanding lets the router keep this session's answer from the others
                // unless a user asked recently.
                session->probeOutstanding = true;
                session->send(
                    m_router->ownPacket("MXSrvInfoRequest", Random1, Random2, Random3, Komunikat));
            }
            break;
        }
        case RelaySession::Stage::Closing:
            // A closing session still unclosed after the grace is aborted.
            if (session->closingAt.msecsTo(now) >= ClosingGraceMs)
                session->abort();
            break;
        }
    }
}

// A session already closing is left alone, so a session is never timed out twice.
void RelayServer::timeOut(RelaySession* session, const QString& why) {
    if (session->stage == RelaySession::Stage::Closing)
        return;
    leaveRoom(session, QStringLiteral("timeout"), why);
    session->abort();
}

// Only logged-in sessions are sent away; close() is used here, not abort().
void RelayServer::sendAway(RelaySession* session, const QString& why) {
    if (session->stage != RelaySession::Stage::LoggedIn)
        return;
    leaveRoom(session, QStringLiteral("closed"), why);
    session->close();
}

// The leave flag makes TTimedOut go out at most once per session, whichever path gets here first.
void RelayServer::leaveRoom(RelaySession* session, const QString& kind, const QString& why) {
    if (session->stage != RelaySession::Stage::LoggedIn)
        return;
    m_router->remove(session);
    if (!session->leaveSent)
        m_router->sendToEveryone(
            m_router->ownPacket("TTimedOut", Random1, Random2, Random3, session->nick));
    session->leaveSent = true;
    report(kind, session, why);
}

// Logged-in sessions leave the router here; closingAt starts the grace that tick() enforces.
void RelayServer::closeSession(RelaySession* session) {
    if (session->stage == RelaySession::Stage::Closing)
        return;
    if (session->stage == RelaySession::Stage::LoggedIn)
        m_router->remove(session);
    session->closingAt = m_clock.now();
    session->close();
}

// Sessions not in the list return early, so the counts are decremented once. An address entry is
// removed when its total reaches zero.
void RelayServer::sessionClosed(RelaySession* session) {
    if (!m_sessions.removeOne(session))
        return;
    AddressCount& count = m_addresses[session->address()];
    --count.total;
    if (session->countedPending) {
        session->countedPending = false;
        --count.pending;
        --m_pending;
    }
    if (count.total <= 0)
        m_addresses.remove(session->address());
    // The router's remove() ignores a session it no longer holds, so reaching here after
    // closeSession() is harmless.
    if (session->stage == RelaySession::Stage::LoggedIn) {
        // A close without a leave packet looks like a time-out to the others.
        if (session->leaveSent)
            leaveRoom(session, QStringLiteral("left"), {});
        else
            leaveRoom(session, QStringLiteral("timeout"), QStringLiteral("closed without leaving"));
    } else if (!session->quiet) {
        report(QStringLiteral("closed"), session, {});
    }
    session->stage = RelaySession::Stage::Closing;
    session->deleteLater();
    if (m_shuttingDown)
        finishWhenEmpty();
}

// A repeated call does nothing; the listener and bridges stop before any session is told.
void RelayServer::shutdown() {
    if (m_shuttingDown)
        return;
    m_shuttingDown = true;
    m_server.close();
    if (m_lan)
        m_lan->stop();
    if (m_broker)
        m_broker->stop();
    Q_EMIT event({QStringLiteral("shutdown"),
                  {},
                  {},
                  QStringLiteral("%1 sessions told").arg(loggedInCount())});
    const QList<RelaySession*> sessions = m_router->sessions();
    for (RelaySession* session : sessions) {
        session->send(m_router->serverNotice("The relay server is shutting down"));
        session->send(m_router->ownPacket("MXSrvExit", "Male", "MXServer", session->localAddress(),
                                          Komunikat));
        // leaveSent keeps each session's close from broadcasting a TTimedOut to the rest.
        session->leaveSent = true;
    }
    // A copy, because sessionClosed() may remove entries while the loop runs; sessions still
    // logging in are closed here too.
    for (RelaySession* session : QList<RelaySession*>(m_sessions))
        closeSession(session);
    finishWhenEmpty();
}

// finished() is emitted once, either here from shutdown() or from the last sessionClosed().
void RelayServer::finishWhenEmpty() {
    // A session with nothing left to write closes at once, inside shutdown() itself.
    if (m_sessions.isEmpty() && !m_finished) {
        m_finished = true;
        Q_EMIT finished();
    }
}

void RelayServer::report(const QString& kind, const RelaySession* session, const QString& what) {
    Q_EMIT event({kind, text(session->nick), text(session->address()), what});
}

} // namespace mx
