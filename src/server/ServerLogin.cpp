/*
 * Runs the login exchange with the relay server and shows the server's notices, using handlers
 * that the constructor registers on the session for five packet types. A login moves from Waiting
 * to Sent to Done. A login request stores the session key and sends "TLogin". The first "TLoginOK"
 * or "TLoginRejected" after that ends the login, and reset() reopens it. On acceptance the server
 * is entered into presence as a peer, and its topic is shown and logged. Every handler drops
 * packets that came by UDP or arrive while the session is in LAN mode.
 */
#include "ServerLogin.h"

#include "ServerConnection.h"
#include "chat/DayLog.h"
#include "private/PrivateMessages.h"
#include "protocol/Packet.h"
#include "protocol/Scrambler.h"
#include "protocol/TextHelpers.h"
#include "room/Presence.h"
#include "shell/MXSession.h"

#include <QCryptographicHash>

namespace mx {

namespace {
// How many leading payload bytes of "TLoginRequest" become the session key.
constexpr int SessionKeyLength = 16;
} // namespace

ServerLogin::ServerLogin(MXSession& session, ServerConnection& connection)
    : m_session(session), m_connection(connection) {
    session.onPacket(QStringLiteral("TLoginRequest"),
                     [this](const Received& r) { Recv_LOGINREQUEST(r); });
    session.onPacket(QStringLiteral("TLoginOK"), [this](const Received& r) { Recv_LOGINOK(r); });
    session.onPacket(QStringLiteral("TLoginRejected"),
                     [this](const Received& r) { Recv_LOGINREJECTED(r); });
    session.onPacket(QStringLiteral("TRemoteMessage"),
                     [this](const Received& r) { Recv_REMOTEMESSAGE(r); });
    session.onPacket(QStringLiteral("TServerMessage"),
                     [this](const Received& r) { Recv_SERVERMESSAGE(r); });
}

QString ServerLogin::loginName() const {
    const QString& name = m_session.settings().LoginName();
    // An empty LoginName falls back to the nick, so a user who only set a nick still has a login
    // name.
    return name.isEmpty() ? m_session.settings().Nick() : name;
}

QByteArray ServerLogin::passwordDigest(const QByteArray& passwordBytes) {
    // An empty password gets no hash, so the digest field is empty rather than the MD5 of zero
    // bytes.
    if (passwordBytes.isEmpty())
        return {};
    return QCryptographicHash::hash(passwordBytes, QCryptographicHash::Md5);
}

bool ServerLogin::overSession(const Received& r) const {
    // Anyone on the LAN can broadcast these types; only the relay session may carry them.
    return !r.viaUDP && !m_session.LanMode();
}

void ServerLogin::Recv_LOGINREQUEST(const Received& r) {
    // Once a login is Done, further requests are ignored until reset() returns the stage to
    // Waiting.
    if (!overSession(r) || m_stage == Stage::Done)
        return;
    // The first 16 bytes are the key suffix; a shorter payload leaves the rest empty.
    m_session.sender().setSessionKey(r.packet.Payload.left(SessionKeyLength));
    // A missing password is treated as an empty one.
    const QByteArray password = m_session.wire(m_connection.password().value_or(QString()));
    // The stored form is the digest scrambled with the password key, and "TLogin" scrambles it
    // once more: the same key restores it, so the digest itself travels.
    const QByteArray stored =
        Szyfruj(passwordDigest(password), m_session.settings().Keys().passwordKey);
    m_session.sender().sendOverSession(
        BuildPacket("TLogin", RandomInt(), m_session.wire(loginName()), Random2, Random3,
                    m_session.wire(m_session.settings().Nick()),
                    Szyfruj(stored, m_session.settings().Keys().passwordKey)));
    // Only this stage lets the OK and rejection handlers act.
    m_stage = Stage::Sent;
}

void ServerLogin::Recv_LOGINOK(const Received& r) {
    // An answer that comes without a "TLogin" sent by this object is ignored.
    if (!overSession(r) || m_stage != Stage::Sent)
        return;
    // The stage is set before anything else, so a repeated "TLoginOK" finds Done and is dropped.
    m_stage = Stage::Done;
    const TPacket& p = r.packet;
    m_session.sender().sendOverSession(BuildPacket(
        "TEnter", RandomInt(), m_session.ownGender(), m_session.IsAway ? "OnAway" : "NotOnAway",
        Random3, m_session.wire(m_session.settings().Nick()),
        m_session.wire(m_session.settings().ComputerName())));

    // The relay itself enters presence as a peer. Its nick comes from the packet, its address from
    // the sender, its topic from Param1 and its topic details from Param3.
    EnterResponseArgs server;
    server.nick = m_session.args().Nick(r);
    server.address = r.fromIP;
    server.topic = m_session.args().Text(p.Param1);
    server.topicInfo = m_session.args().Text(p.Param3);
    server.clientType = 3;
    // "Female" gives 1, and any other value, empty included, gives 0.
    server.gender = p.Param2 == "Female" ? 1 : 0;
    server.status = 0;
    m_session.presence().Recv_ENTERRESPONSE(server);

    const Settings& settings = m_session.settings();
    // With no topic the line stays empty. It is then not shown, and the day log's banner gets an
    // empty topic.
    const QString topicLine =
        server.topic.isEmpty() ? QString() : m_session.language().LngToStr1(74, 0, server.topic);
    if (settings.ShowTopicAtStart() && !topicLine.isEmpty()) {
        m_session.addSystemLine(QString());
        m_session.addSystemLine(topicLine);
        m_session.addSystemLine(QString());
    }
    if (settings.LogMessages())
        m_session.dayLog().startupEndBanner(topicLine);
    m_session.addSystemLine(m_session.language().LngToStr0(739, 0));
    // The connection hears of the acceptance only after presence and the system lines are updated.
    m_connection.loginAccepted();
}

void ServerLogin::Recv_LOGINREJECTED(const Received& r) {
    if (!overSession(r) || m_stage != Stage::Sent)
        return;
    m_stage = Stage::Done;
    m_session.addSystemLine(QStringLiteral("Invalid username or password"));
    m_connection.loginRefused();
}

void ServerLogin::Recv_REMOTEMESSAGE(const Received& r) {
    if (!overSession(r))
        return;
    PrivateRegistry& registry = m_session.privateMessages().registry();
    // A message is shown only if its sender's nick and address match an open private conversation;
    // a negative index drops it.
    const int index = registry.find(m_session.args().Nick(r), r.fromIP);
    if (index < 0)
        return;
    m_session.AddLineToRichEdit(
        ChatLine::system(m_session.args().Text(r.packet.Payload), registry.at(index).key()));
}

void ServerLogin::Recv_SERVERMESSAGE(const Received& r) {
    // Only notices whose Param1 trims to 2 are handled; a non-numeric Param1 becomes 0 and is
    // ignored.
    if (!overSession(r) || r.packet.Param1.trimmed().toInt() != 2)
        return;
    const int reason = r.packet.Param2.trimmed().toInt();
    const LanguageTable& lng = m_session.language();
    // A reason below 1, including a non-numeric one that reads as 0, uses language entry 210. A
    // reason of 1 uses 199. Any higher reason shows the packet's own payload text.
    const QString notice = reason < 1    ? lng.LngToStr0(210, 0)
                           : reason == 1 ? lng.LngToStr0(199, 0)
                                         : m_session.args().Text(r.packet.Payload);
    m_session.addSystemLine(lng.LngToStr1(145, 0, notice));
}

} // namespace mx
