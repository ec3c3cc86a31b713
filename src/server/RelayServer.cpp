#include "RelayServer.h"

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

constexpr int MaxNickLength = 26;
constexpr int TickMs = 1000;
// A closing session whose client does not take the last bytes is cut off after this long.
constexpr qint64 ClosingGraceMs = 5000;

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

RelayServer::RelayServer(RelayConfig config, Clock& clock, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_clock(clock), m_server(clock),
      m_router(new RelayRouter(m_config, clock, this)), m_outboxes(new RelayOutboxes(this)),
      m_tick(clock.createTimer()) {
    connect(m_router, &RelayRouter::event, this, &RelayServer::event);
    connect(&m_server, &QTcpServer::newConnection, this, &RelayServer::acceptPending);
    connect(&m_server, &RelayListener::turnedAway, this,
            [this](const QString& address, const QString& why) {
                Q_EMIT event({QStringLiteral("refused"), {}, address, why});
            });
    m_tick->setInterval(TickMs);
    connect(m_tick.get(), &MxTimer::timeout, this, &RelayServer::tick);
}

RelayServer::~RelayServer() = default;

bool RelayServer::listen(QString* error) {
    if (!m_config.tlsCertFile.isEmpty()) {
        const auto tls = RelayCertificate::load(m_config.tlsCertFile, m_config.tlsKeyFile, error);
        if (!tls)
            return false;
        if (!QSslSocket::supportsSsl()) {
            *error = QStringLiteral("TLS is not available (Qt found no OpenSSL library)");
            return false;
        }
        const QByteArray refusal = *TcpFrameCodec::encode(Szyfruj(
            m_router->serverNotice("This relay accepts encrypted sessions only: turn ServerTLS "
                                   "on (1) and connect again"),
            m_config.productKey));
        m_server.setTls(*tls, m_config.tlsOnly, refusal);
        m_fingerprint = ServerTrust::fingerprint(tls->localCertificate());
    }
    m_server.setListenBacklogSize(1024);
    if (!m_server.listen(m_config.listenAddress, m_config.port)) {
        *error = QStringLiteral("cannot listen on port %1: %2")
                     .arg(m_config.port)
                     .arg(m_server.errorString());
        return false;
    }
    m_tick->start();
    if (!m_config.lanAddresses.isEmpty() && !joinLans(error))
        return false;
    Q_EMIT event(
        {QStringLiteral("listening"),
         {},
         m_config.listenAddress.toString(),
         QStringLiteral("port %1, %2")
                 .arg(m_server.serverPort())
                 .arg(m_config.users ? QStringLiteral("%1 accounts").arg(m_config.users->size())
                                     : QStringLiteral("every login accepted")) +
             (m_fingerprint.isEmpty() ? QStringLiteral(", plain sessions only")
                                      : QStringLiteral(", TLS%1, certificate SHA-256 %2")
                                            .arg(m_config.tlsOnly ? QStringLiteral(" only")
                                                                  : QStringLiteral(" and plain"),
                                                 m_fingerprint))});
    return true;
}

RelayLanBridge& RelayServer::lanBridge() {
    if (!m_lan) {
        m_lan = new RelayLanBridge(*m_router, m_config, m_clock, this);
        m_router->setOutside(m_lan);
        connect(m_lan, &RelayLanBridge::event, this, &RelayServer::event);
    }
    return *m_lan;
}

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

qsizetype RelayServer::loggedInCount() const {
    return m_router->sessions().size();
}

void RelayServer::acceptPending() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_shuttingDown || m_sessions.size() >= m_config.maxSessions) {
            turnAway(socket);
            continue;
        }
        auto* session = new RelaySession(socket, m_config.productKey, m_config.outputLimit,
                                         m_clock.now(), *m_outboxes, this);
        m_sessions.append(session);
        connect(session, &RelaySession::packetReceived, this, &RelayServer::handle);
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
        report(QStringLiteral("connected"), session,
               session->encrypted() ? QStringLiteral("TLS") : QStringLiteral("plain"));
        // The login request travels under the plain product key; everything after it under the
        // product key and the session's own key.
        const QByteArray key = freshSessionKey();
        session->send(m_router->ownPacket("TLoginRequest", Random1, Random2, Random3, key));
        session->setSessionKey(key);
    }
}

void RelayServer::turnAway(QTcpSocket* socket) {
    const QByteArray notice = m_router->serverNotice(
        m_shuttingDown ? QByteArray("The relay server is shutting down")
                       : "The relay server is full (" + QByteArray::number(m_config.maxSessions) +
                             " sessions); try again later");
    socket->write(*TcpFrameCodec::encode(Szyfruj(notice, m_config.productKey)));
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    Q_EMIT event({QStringLiteral("full"),
                  {},
                  socket->peerAddress().toString(),
                  QStringLiteral("turned away")});
    socket->disconnectFromHost();
}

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

void RelayServer::login(RelaySession* session, const Received& received) {
    const TPacket& packet = received.packet;
    session->login = packet.Param1;
    session->nick = packet.Nick;
    const bool passwordOk = !m_config.users || m_config.users->check(packet.Param1, packet.Payload);
    if (!passwordOk)
        return refuse(session, "Invalid login name or password");
    if (packet.Nick == "(null)")
        return refuse(session, "The nick is empty");
    if (packet.Nick.size() > MaxNickLength)
        return refuse(session, "The nick is longer than 26 characters");
    if (m_router->nickTaken(packet.Nick) || packet.Nick.toLower() == m_config.nick.toLower())
        return refuse(session, "The nick " + packet.Nick + " is already logged in");

    session->stage = RelaySession::Stage::LoggedIn;
    session->lastFrameAt = m_clock.now();
    m_router->add(session);
    session->send(m_router->ownPacket("TLoginOK", m_router->topicCaption(), "Male",
                                      m_router->topicInfo(), Komunikat));
    report(QStringLiteral("login"), session, text(session->login));
}

void RelayServer::refuse(RelaySession* session, const QByteArray& reason) {
    session->send(m_router->ownPacket("TLoginRejected", Random1, Random2, Random3, Komunikat));
    session->send(m_router->serverNotice(reason));
    report(QStringLiteral("refused"), session,
           text(session->login) + QStringLiteral(": ") + text(reason));
    closeSession(session);
}

void RelayServer::tick() {
    const QDateTime now = m_clock.now();
    const qint64 timeoutMs = qint64(m_config.timeoutSeconds) * 1000;
    const QList<RelaySession*> sessions = m_sessions;
    for (RelaySession* session : sessions) {
        switch (session->stage) {
        case RelaySession::Stage::LoggingIn:
            if (session->openedAt.msecsTo(now) >= qint64(m_config.loginSeconds) * 1000) {
                report(QStringLiteral("refused"), session, QStringLiteral("no login in time"));
                closeSession(session);
            }
            break;
        case RelaySession::Stage::LoggedIn: {
            const qint64 silent = session->lastFrameAt.msecsTo(now);
            if (silent >= timeoutMs) {
                timeOut(session, session->bufferedInput() > 0
                                     ? QStringLiteral("half a frame pending too long")
                                     : QStringLiteral("silent too long"));
            } else if (silent >= timeoutMs / 2 && !session->probeSent) {
                // Clients send no keep-alive over a session; everyone answers this question.
                session->probeSent = true;
                session->probeOutstanding = true;
                session->send(
                    m_router->ownPacket("MXSrvInfoRequest", Random1, Random2, Random3, Komunikat));
            }
            break;
        }
        case RelaySession::Stage::Closing:
            if (session->closingAt.msecsTo(now) >= ClosingGraceMs)
                session->abort();
            break;
        }
    }
}

void RelayServer::timeOut(RelaySession* session, const QString& why) {
    if (session->stage == RelaySession::Stage::Closing)
        return;
    if (session->stage == RelaySession::Stage::LoggedIn) {
        m_router->remove(session);
        if (!session->leaveSent)
            m_router->sendToEveryone(
                m_router->ownPacket("TTimedOut", Random1, Random2, Random3, session->nick));
        session->leaveSent = true;
        report(QStringLiteral("timeout"), session, why);
    }
    session->abort();
}

void RelayServer::closeSession(RelaySession* session) {
    if (session->stage == RelaySession::Stage::Closing)
        return;
    if (session->stage == RelaySession::Stage::LoggedIn)
        m_router->remove(session);
    session->closingAt = m_clock.now();
    session->close();
}

void RelayServer::sessionClosed(RelaySession* session) {
    if (!m_sessions.removeOne(session))
        return;
    if (session->stage == RelaySession::Stage::LoggedIn) {
        m_router->remove(session);
        if (!session->leaveSent) {
            // A close without a leave packet looks like a time-out to the others.
            m_router->sendToEveryone(
                m_router->ownPacket("TTimedOut", Random1, Random2, Random3, session->nick));
            report(QStringLiteral("timeout"), session, QStringLiteral("closed without leaving"));
        } else {
            report(QStringLiteral("left"), session, {});
        }
    } else {
        report(QStringLiteral("closed"), session, {});
    }
    session->stage = RelaySession::Stage::Closing;
    session->deleteLater();
    if (m_shuttingDown)
        finishWhenEmpty();
}

void RelayServer::shutdown() {
    if (m_shuttingDown)
        return;
    m_shuttingDown = true;
    m_server.close();
    if (m_lan)
        m_lan->stop();
    Q_EMIT event({QStringLiteral("shutdown"),
                  {},
                  {},
                  QStringLiteral("%1 sessions told").arg(loggedInCount())});
    const QList<RelaySession*> sessions = m_router->sessions();
    for (RelaySession* session : sessions) {
        session->send(m_router->serverNotice("The relay server is shutting down"));
        session->send(m_router->ownPacket("MXSrvExit", "Male", "MXServer", session->localAddress(),
                                          Komunikat));
        session->leaveSent = true;
    }
    for (RelaySession* session : QList<RelaySession*>(m_sessions))
        closeSession(session);
    finishWhenEmpty();
}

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
