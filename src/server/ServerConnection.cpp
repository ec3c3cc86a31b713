/*
 * Drives the one TCP session with the relay through the states Connecting, Login and Connected,
 * with Lost and Reconnecting after a failure, Refused after a bad login, and CertificateChanged
 * after a pin mismatch. Before a session opens, a password is taken from the one kept in memory,
 * then from the password source, then from the user. Received bytes pass through the frame codec
 * to the dispatcher. The PacketSender's queueing and logged-in flags decide when queued packets go
 * out. Three timers handle the reconnect back-off, the login time limit and the settle delay after
 * a rejoin.
 */
#include "ServerConnection.h"

#include "ServerLogin.h"
#include "ServerTrust.h"
#include "TcpStreamSession.h"
#include "WSocketErrors.h"
#include "protocol/Dispatcher.h"
#include "protocol/PacketArgs.h"
#include "room/UserListModel.h"
#include "shell/MXSession.h"

#include <QStringList>
#include <algorithm>

namespace mx {

namespace {
constexpr int FirstDelayMs = 2000;
constexpr int LongestDelayMs = 60000;
} // namespace

// Starts at 2000 ms and doubles once per attempt after the first. Attempts 1, 2, 3, 4 and 5 give
// 2, 4, 8, 16 and 32 s, and attempt 6 gives 64 s, which is clamped to 60 s. Doubling stops once
// the cap is reached, so large attempt numbers cannot overflow. An attempt of 0 or less gives 2 s.
int ServerConnection::reconnectDelayMs(int attempt) {
    int delay = FirstDelayMs;
    for (int i = 1; i < attempt && delay < LongestDelayMs; ++i)
        delay *= 2;
    return std::min(delay, LongestDelayMs);
}

ServerConnection::ServerConnection(MXSession& session)
    : QObject(&session), m_session(session), m_stream(std::make_unique<TcpStreamSession>()),
      m_reconnectTimer(session.clock().createTimer()), m_loginTimer(session.clock().createTimer()),
      m_settleTimer(session.clock().createTimer()) {
    // Created in the body, after every member it may use has been built.
    m_login = std::make_unique<ServerLogin>(session, *this);
    m_reconnectTimer->setSingleShot(true);
    connect(m_reconnectTimer.get(), &MxTimer::timeout, this,
            &ServerConnection::reconnectTimerFired);
    m_stream->setCertificateCheck(
        [this](const QSslCertificate& certificate) { return checkCertificate(certificate); });
    m_loginTimer->setSingleShot(true);
    m_loginTimer->setInterval(LoginLimitMs);
    connect(m_loginTimer.get(), &MxTimer::timeout, this, &ServerConnection::loginTimerFired);
    m_settleTimer->setSingleShot(true);
    m_settleTimer->setInterval(RejoinSettleMs);
    connect(m_settleTimer.get(), &MxTimer::timeout, this, [this] {
        if (m_state == State::Connected)
            m_session.sender().setLoggedIn(true);
    });
    connect(m_stream.get(), &TcpStreamSession::sessionConnected, this,
            &ServerConnection::sessionConnected);
    connect(m_stream.get(), &TcpStreamSession::sessionClosed, this,
            &ServerConnection::sessionClosed);
    // One chunk may hold several frames or only part of one. The codec keeps any remainder until
    // the next chunk arrives.
    connect(m_stream.get(), &StreamSession::bytesReceived, this, [this](const QByteArray& chunk) {
        for (const QByteArray& frame : m_frames.feed(chunk))
            m_session.dispatcher().ReceivePacket(frame, m_stream->peerAddress(), int(frame.size()),
                                                 false);
    });
    connect(&m_session.dispatcher(), &Dispatcher::packetRouted, this,
            &ServerConnection::watchOwnEcho);
    PacketSender& sender = m_session.sender();
    // In server mode each written packet waits in m_unconfirmed until the relay echoes it back
    // (watchOwnEcho).
    connect(&sender, &PacketSender::packetWritten, this, [this](const QByteArray& packet) {
        if (!m_session.LanMode())
            m_unconfirmed.written(packet);
    });
    connect(&sender, &PacketSender::fileTransferRefused, this, [this](const QByteArray& type) {
        if (type == "TSendFileRequest" || type == "TSendDirRequest")
            addLine(m_session.language().LngToStr0(554, 0));
    });
    // Drops are counted per packet type. The "queue full" line appears once until reportDropped
    // clears the flag. In Refused, Off or Connected the summary is given at once; while connecting
    // it waits for loginAccepted.
    connect(&sender, &PacketSender::packetDropped, this, [this](const QByteArray& type) {
        ++m_dropped[type];
        if (m_state != State::Refused && m_state != State::Off && !m_queueFullReported) {
            m_queueFullReported = true;
            addLine(m_session.language().LngToStr0(553, 0));
        }
        if (m_state == State::Refused || m_state == State::Off || m_state == State::Connected)
            reportDropped();
    });
}

ServerConnection::~ServerConnection() = default;

void ServerConnection::setPasswordSource(std::unique_ptr<PasswordSource> source) {
    m_passwordSource = std::move(source);
}

QString ServerConnection::stateName(State state) {
    // Indexed by the enum's numeric value, so the order must match State's eight members.
    static const QStringList names = {
        QStringLiteral("off"),          QStringLiteral("connecting"),
        QStringLiteral("login"),        QStringLiteral("connected"),
        QStringLiteral("refused"),      QStringLiteral("lost"),
        QStringLiteral("reconnecting"), QStringLiteral("certificate-changed")};
    return names.at(int(state));
}

// Lost, Refused, Off and CertificateChanged count as inactive. Lost lasts only until lose moves on
// to Reconnecting, unless the session is closed.
bool ServerConnection::active() const {
    return m_state == State::Connecting || m_state == State::Login || m_state == State::Connected ||
           m_state == State::Reconnecting;
}

QString ServerConnection::ownAddress() const {
    return m_echoAddress.isEmpty() ? m_stream->localAddress() : m_echoAddress;
}

void ServerConnection::start() {
    if (m_session.LanMode())
        return;
    PacketSender& sender = m_session.sender();
    sender.setStreamSession(m_stream.get());
    sender.setLoggedIn(false);
    sender.setQueueing(true);
    connectToServer();
}

QString ServerConnection::loginName() const {
    return m_login->loginName();
}

QString ServerConnection::serverAddress() const {
    return m_session.settings().ServerAddress();
}

void ServerConnection::toggle() {
    if (m_session.LanMode())
        return;
    if (active())
        disconnectFromServer();
    else
        connectToServer();
}

void ServerConnection::connectToServer() {
    // m_passwordPending keeps a second prompt or keyring read from starting while one is still
    // under way.
    if (m_session.LanMode() || m_session.closed() || active() || m_passwordPending)
        return;
    const Settings& settings = m_session.settings();
    if (settings.ServerAddress().trimmed().isEmpty()) {
        addLine(m_session.language().LngToStr0(559, 0));
        return;
    }
    m_session.sender().setQueueing(true);
    if (m_password) {
        havePassword(m_password);
        return;
    }
    m_passwordPending = true; // also while the keyring is read
    const auto ask = [this](bool canStore) { askUser(555, 556, canStore); };
    if (!m_passwordSource) {
        ask(false);
        return;
    }
    // A problem reading the source is shown, but the connect still goes on. A stored password is
    // used unless the server refused one and the source can store a new answer. When the source
    // cannot store, its password is tried again.
    m_passwordSource->read([this, ask](const PasswordSource::Result& result) {
        if (!result.problem.isEmpty())
            addLine(m_session.language().LngToStr1(557, 0, result.problem));
        // A kept password the server refused is asked for again, and the answer kept instead.
        if (result.password && !(m_passwordRefused && result.canStore))
            havePassword(result.password);
        else
            ask(result.canStore);
    });
}

QString ServerConnection::serverText() const {
    return QStringLiteral("%1:%2")
        .arg(m_session.settings().ServerAddress())
        .arg(m_session.settings().ServerPort());
}

void ServerConnection::askUser(int promptText, int cancelledText, bool canStore) {
    m_passwordPending = true;
    const QString prompt =
        m_session.language().LngToStr2(promptText, 0, m_login->loginName(), serverText());
    // The prompt answer arrives later. A closed session ignores it, and a cancel only shows the
    // cancelledText line. Storing runs without waiting for the login, and a store error is shown
    // but does not stop it.
    m_session.frontEnd().askPassword(
        prompt, [this, cancelledText, canStore](std::optional<QString> entry) {
            m_passwordPending = false;
            if (m_session.closed())
                return;
            if (!entry) {
                addLine(m_session.language().LngToStr0(cancelledText, 0));
                return;
            }
            if (canStore && m_passwordSource)
                m_passwordSource->store(*entry, [this](const QString& error) {
                    if (!error.isEmpty())
                        addLine(m_session.language().LngToStr1(558, 0, error));
                });
            m_passwordRefused = false;
            havePassword(entry);
        });
}

void ServerConnection::askNewPassword() {
    const LanguageTable& lng = m_session.language();
    // Server mode chosen for the next start counts: its password can be set beforehand.
    if (m_session.LanMode() && m_session.settings().LanMode()) {
        m_session.frontEnd().showError(lng.LngToStr0(605, 0));
        return;
    }
    const QString prompt = lng.LngToStr2(600, 0, m_login->loginName(), serverText());
    // Cancelling reports the outcome "unchanged" and keeps the old password.
    m_session.frontEnd().askPassword(prompt, [this](std::optional<QString> entry) {
        if (entry)
            useNewPassword(*entry);
        else
            reportPasswordChange(QStringLiteral("unchanged"),
                                 m_session.language().LngToStr0(601, 0));
    });
}

// m_password is set before anything else, so the next login uses the new password whatever happens
// to storing. The source is read first only to learn whether it can store. When it cannot store,
// or storing fails, the outcome is "run"; otherwise it is "kept".
void ServerConnection::useNewPassword(const QString& password) {
    // The running session stays as it is; the next login (a reconnect included) uses this one.
    m_password = password;
    m_passwordRefused = false;
    const auto forThisRun = [this] {
        reportPasswordChange(QStringLiteral("run"), m_session.language().LngToStr0(603, 0));
    };
    if (!m_passwordSource)
        return forThisRun();
    m_passwordSource->read([this, password, forThisRun](const PasswordSource::Result& result) {
        if (!result.canStore)
            return forThisRun();
        m_passwordSource->store(password, [this, forThisRun](const QString& error) {
            if (!error.isEmpty()) {
                addLine(m_session.language().LngToStr1(558, 0, error));
                return forThisRun();
            }
            reportPasswordChange(QStringLiteral("kept"), m_session.language().LngToStr0(602, 0));
        });
    });
}

void ServerConnection::reportPasswordChange(const QString& outcome, const QString& line) {
    addLine(line);
    Q_EMIT passwordChanged(outcome, line);
}

void ServerConnection::havePassword(const std::optional<QString>& password) {
    // Clearing the pending flag lets a later connectToServer run again.
    m_passwordPending = false;
    m_password = password;
    // An answer that comes after a switch back to the LAN only keeps the password.
    if (!m_session.closed() && !active() && !m_session.LanMode())
        openSession();
}

// Clears per-session state before the handshake, because checkCertificate fills m_pinnedNow and
// m_changedFingerprint during it. The login timer started here covers the connect and the login
// together (LoginLimitMs).
void ServerConnection::openSession() {
    m_reconnectTimer->stop();
    m_stream->closeGracefully(); // a refused session the server left open
    m_echoAddress.clear();
    m_frames.reset();
    m_pinnedNow = false;
    m_changedFingerprint.clear();
    const Settings& settings = m_session.settings();
    const QString connecting = m_session.language().LngToStr2(
        550, 0, settings.ServerAddress(), QString::number(settings.ServerPort()));
    addLine(connecting);
    setState(State::Connecting, connecting);
    m_loginTimer->start();
    m_stream->connectTo(settings.IPAddress(), settings.ServerAddress().trimmed(),
                        settings.ServerPort(), settings.ServerTLS());
}

// A failure with a recorded changed fingerprint goes to CertificateChanged instead of lose, so no
// reconnect is scheduled. Any other failure is lost and retried. On success the TLS fingerprint is
// shown, along with a note if it was pinned just now, and the login starts. The login timer keeps
// running because Login does not stop it.
void ServerConnection::sessionConnected(int code, const QString& qtText) {
    // The key suffix stays empty until the login delivers one.
    m_session.sender().setSessionKey(QByteArray());
    m_session.sender().setLoggedIn(false);
    const LanguageTable& lng = m_session.language();
    if (code != 0 && !m_changedFingerprint.isEmpty()) {
        // Not retried: a changed certificate may be someone in between.
        const QString line = lng.LngToStr3(
            941, 0, serverKey(), m_changedFingerprint,
            ServerTrust(m_session.settings().store()).pinned(serverKey()).value_or(QString()));
        addLine(line);
        setState(State::CertificateChanged, line);
        return;
    }
    if (code != 0) {
        QString line = lng.LngToStr1(145, 0, errorText(code, qtText));
        if (m_stream->handshakeFailed())
            line += u' ' + lng.LngToStr0(944, 0);
        lose(line);
        return;
    }
    const QString line = m_session.language().LngToStr0(738, 0);
    addLine(line);
    if (tls()) {
        addLine(lng.LngToStr1(943, 0, fingerprint()));
        if (m_pinnedNow)
            addLine(lng.LngToStr2(940, 0, fingerprint(), serverKey()));
    }
    m_login->reset();
    setState(State::Login, line);
}

// After a refused login the closing is only reported: nothing is put back and no reconnect is
// scheduled.
void ServerConnection::sessionClosed(int code, const QString& qtText) {
    // Without the server nobody is reachable.
    m_session.users().Clear();
    m_session.sender().setLoggedIn(false);
    const QString line = code == 0
                             ? m_session.language().LngToStr0(210, 0)
                             : m_session.language().LngToStr1(159, 0, errorText(code, qtText));
    if (m_state == State::Refused) {
        addLine(line);
        return;
    }
    putBackUnconfirmed();
    lose(line);
}

void ServerConnection::putBackUnconfirmed() {
    const QList<QByteArray> lines = m_unconfirmed.takeAll();
    if (lines.isEmpty())
        return;
    int privateLines = 0;
    for (const QByteArray& packet : lines)
        privateLines += packet.startsWith(QByteArray("TPriv\0", 6));
    m_session.sender().putBack(lines);
    const LanguageTable& lng = m_session.language();
    if (lines.size() > privateLines)
        addLine(lng.LngToStr1(671, 0, QString::number(lines.size() - privateLines)));
    if (privateLines > 0)
        addLine(lng.LngToStr1(672, 0, QString::number(privateLines)));
}

void ServerConnection::loginTimerFired() {
    // The state may have moved on before the timer fired; only a session still connecting or
    // logging in is given up.
    if (m_state != State::Connecting && m_state != State::Login)
        return;
    // A relay that takes the connection but never finishes the login is given up like a lost one.
    m_stream->closeGracefully();
    m_session.sender().setLoggedIn(false);
    lose(m_session.language().LngToStr1(670, 0, QString::number(LoginLimitMs / 1000)));
}

// The state passes through Lost and then becomes Reconnecting. A closed session stays Lost. The
// first loss makes m_attempt 1, which waits 2 s; the delay is shown in whole seconds.
void ServerConnection::lose(const QString& line) {
    addLine(line);
    setState(State::Lost, line);
    if (m_session.closed())
        return;
    ++m_attempt;
    const int delay = reconnectDelayMs(m_attempt);
    m_reconnectTimer->setInterval(delay);
    m_reconnectTimer->start();
    const QString wait = m_session.language().LngToStr2(551, 0, QString::number(delay / 1000),
                                                        QString::number(m_attempt));
    addLine(wait);
    setState(State::Reconnecting, wait);
}

void ServerConnection::reconnectTimerFired() {
    if (m_state == State::Reconnecting && !m_session.closed())
        openSession();
}

// m_attempt above 0 means this login follows a loss. Sending is held back by the settle timer only
// when packets are queued. The timer re-checks that the state is still Connected when it fires.
void ServerConnection::loginAccepted() {
    const bool rejoin = m_attempt > 0;
    m_attempt = 0;
    m_passwordRefused = false;
    PacketSender& sender = m_session.sender();
    // After a loss the others reconnect at about the same moment: what waited goes out once
    // they are likely back, not into a room that is still empty.
    if (rejoin && sender.queued() > 0)
        m_settleTimer->start();
    else
        sender.setLoggedIn(true);
    setState(State::Connected, m_session.language().LngToStr0(739, 0));
    reportDropped();
}

// Queueing is turned off before the state change and the queue is dropped, so nothing waits for a
// login that failed. The drop summary follows.
void ServerConnection::loginRefused() {
    // Asked again at the next connect: the password may be what was wrong.
    m_password.reset();
    m_passwordRefused = true;
    m_session.sender().setQueueing(false);
    setState(State::Refused, QStringLiteral("Invalid username or password"));
    m_session.sender().dropQueue();
    reportDropped();
    // Not from inside the packet handler: answering may open a new session at once.
    QMetaObject::invokeMethod(this, &ServerConnection::askAfterRefusal, Qt::QueuedConnection);
}

void ServerConnection::askAfterRefusal() {
    const auto ask = [this](bool canStore) {
        if (m_state == State::Refused && !m_session.closed())
            askUser(872, 874, canStore);
    };
    if (!m_passwordSource) {
        ask(false);
        return;
    }
    m_passwordSource->read([this, ask](const PasswordSource::Result& result) {
        if (result.password && !result.canStore)
            addLine(m_session.language().LngToStr0(873, 0));
        else
            ask(result.canStore);
    });
}

// Sets m_state directly instead of calling setState, so no stateChanged is emitted and no line is
// shown.
void ServerConnection::stop() {
    m_reconnectTimer->stop();
    m_stream->closeGracefully();
    m_attempt = 0;
    m_session.sender().setQueueing(false);
    m_session.sender().setLoggedIn(false);
    m_state = State::Off;
}

// Unconfirmed lines are discarded, not put back. The leave packet is broadcast only from
// Connected, while the sender still counts as logged in and before the session is closed. The user
// list is cleared and the queue dropped before Off is reported.
void ServerConnection::disconnectFromServer() {
    if (!active())
        return;
    m_reconnectTimer->stop();
    m_settleTimer->stop();
    m_unconfirmed.takeAll();
    PacketSender& sender = m_session.sender();
    if (m_state == State::Connected)
        m_session.broadcast("TExit", m_session.ownGender(), Random2, Random3, Komunikat);
    sender.setQueueing(false);
    sender.setLoggedIn(false);
    m_stream->closeGracefully();
    m_session.users().Clear();
    sender.dropQueue();
    const QString line = m_session.language().LngToStr0(560, 0);
    addLine(line);
    setState(State::Off, line);
    reportDropped();
}

// Leaves the state and the sender as they are.
void ServerConnection::closeForExit() {
    m_reconnectTimer->stop();
    m_stream->closeGracefully();
}

// Resets the queue-full flag so the next drop reports again. For example, counts {TEnter: 2,
// TSendFileRequest: 1} give a total of 3 with "TEnter × 2, TSendFileRequest × 1". QMap lists the
// kinds in key order.
void ServerConnection::reportDropped() {
    m_queueFullReported = false;
    if (m_dropped.isEmpty())
        return;
    int total = 0;
    QStringList kinds;
    for (auto it = m_dropped.cbegin(); it != m_dropped.cend(); ++it) {
        total += it.value();
        kinds.append(QStringLiteral("%1 × %2").arg(QString::fromLatin1(it.key())).arg(it.value()));
    }
    m_dropped.clear();
    addLine(m_session.language().LngToStr2(552, 0, QString::number(total),
                                           kinds.join(QStringLiteral(", "))));
}

// Only TCP packets count. A public echo confirms a pending line, and our own join echo gives the
// address the relay sees, in Param3.
void ServerConnection::watchOwnEcho(const Received& r) {
    if (!r.viaUDP && r.packet.PacketType == "MXSrvPublic")
        m_unconfirmed.echoed(r.packet);
    if (r.viaUDP || r.packet.PacketType != "MXSrvEnter" ||
        m_session.args().Nick(r) != m_session.settings().Nick())
        return;
    m_echoAddress = QString::fromLatin1(r.packet.Param3);
}

QString ServerConnection::errorText(int code, const QString& qtText) const {
    if (code == WSocketErrors::Unmapped)
        return qtText;
    return WSocketErrors::WSocketErrorText(code, m_session.language());
}

QString ServerConnection::serverKey() const {
    const Settings& settings = m_session.settings();
    return ServerTrust::serverKey(settings.ServerAddress(), settings.ServerPort());
}

// A first-use verdict marks the fingerprint as pinned during this handshake, so sessionConnected
// can report it. A changed one is recorded and the handshake refused, and sessionConnected then
// sees the failure together with the fingerprint. The final return covers a verdict outside the
// three cases.
bool ServerConnection::checkCertificate(const QSslCertificate& certificate) {
    const QString seen = ServerTrust::fingerprint(certificate);
    switch (ServerTrust(m_session.settings().store()).check(serverKey(), seen)) {
    case ServerTrust::Verdict::FirstUse:
        m_pinnedNow = true;
        return true;
    case ServerTrust::Verdict::Pinned:
        return true;
    case ServerTrust::Verdict::Changed:
        m_changedFingerprint = seen;
        return false;
    }
    return false;
}

bool ServerConnection::tls() const {
    return m_stream->state() == StreamSession::State::Connected && m_stream->encrypted();
}

// In CertificateChanged the stream is not connected, so the refused fingerprint is returned
// instead.
QString ServerConnection::fingerprint() const {
    if (m_state == State::CertificateChanged)
        return m_changedFingerprint;
    return tls() ? ServerTrust::fingerprint(m_stream->peerCertificate()) : QString();
}

void ServerConnection::trustServer() {
    if (m_state != State::CertificateChanged || m_changedFingerprint.isEmpty()) {
        addLine(m_session.language().LngToStr0(947, 0));
        return;
    }
    ServerTrust(m_session.settings().store()).pin(serverKey(), m_changedFingerprint);
    addLine(m_session.language().LngToStr2(942, 0, m_changedFingerprint, serverKey()));
    m_changedFingerprint.clear();
    m_state = State::Off;
    connectToServer();
}

// Leaving Connecting or Login stops the login limit. Leaving Connected stops the settle delay, so
// neither fires in a later state.
void ServerConnection::setState(State state, const QString& text) {
    m_state = state;
    if (state != State::Connecting && state != State::Login)
        m_loginTimer->stop();
    if (state != State::Connected)
        m_settleTimer->stop();
    Q_EMIT stateChanged(state, text);
}

void ServerConnection::addLine(const QString& text) {
    m_session.addSystemLine(text);
}

} // namespace mx
