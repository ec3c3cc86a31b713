/*
 * Keeps the room's logged-in sessions in a list and in a nick index folded to lower case, and
 * forwards what they and outside users send. RelayServer adds a session once it has logged in and
 * removes it when it leaves. handle() checks each packet from a session, rebuilds it in its server
 * form with the sender's address, and sends it to the sessions and then to every registered
 * outside. Packets from an outside arrive through fromOutside() and privateFromOutside() and reach
 * the sessions here and the other outsides, but never their own origin. The topic and the time of
 * the last user information request are kept between calls.
 */
#include "RelayRouter.h"

#include "RelaySession.h"
#include "common/Clock.h"
#include "protocol/Dispatcher.h"
#include "protocol/TcpFrameCodec.h"
#include "protocol/TextHelpers.h"

#include <QSysInfo>

namespace mx {
namespace {

// Limit for nick changes; RelayServer checks logins against the same value.
constexpr int MaxNickLength = 26;
// Information answers are passed on this long after a user asked for them; answers to the
// relay's own liveness question are not.
constexpr qint64 InfoAnswerWindowMs = 10000;

// Key of m_byNick, so "Ala" and "ALA" share one entry and cannot both be logged in.
QByteArray folded(const QByteArray& nick) {
    return nick.toLower();
}

// Latin-1 maps each byte to one character, so nicks and payloads reach events and refusal texts
// without a decoding failure.
QString text(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}

} // namespace

// m_startedAt is the start of the uptime that infoAnswer() reports.
RelayRouter::RelayRouter(const RelayConfig& config, Clock& clock, QObject* parent)
    : QObject(parent), m_config(config), m_clock(clock), m_startedAt(clock.now()) {}

// QHash::insert replaces an entry with the same folded nick, so callers must check nickTaken()
// before adding.
void RelayRouter::add(RelaySession* session) {
    m_sessions.append(session);
    m_byNick.insert(folded(session->nick), session);
}

// A session that was never added, or was already removed, returns here, so the outsides are told
// only once per session.
void RelayRouter::remove(RelaySession* session) {
    if (!m_sessions.removeOne(session))
        return;
    m_byNick.remove(folded(session->nick));
    for (RelayOutside* outside : std::as_const(m_outsides))
        outside->userGone({session->nick, session->address()}, session->leaveSent);
}

// A null asking outside excludes nobody, so every outside is asked.
bool RelayRouter::nickTaken(const QByteArray& nick) const {
    return nickHeldElsewhere(nick, nullptr);
}

// Leaving out the asking outside lets it check a nick without finding its own user.
bool RelayRouter::nickHeldElsewhere(const QByteArray& nick, const RelayOutside* asking) const {
    return findNick(nick) || outsideHasNick(nick, asking);
}

bool RelayRouter::outsideHasNick(const QByteArray& nick, const RelayOutside* asking) const {
    return std::any_of(m_outsides.begin(), m_outsides.end(), [&](const RelayOutside* outside) {
        return outside != asking && outside->hasNick(nick);
    });
}

// The notice is queued before the signal; RelayServer::sendAway answers the signal by taking the
// session out of the room and closing it.
bool RelayRouter::yieldNick(const QByteArray& nick, const QString& why) {
    RelaySession* session = findNick(nick);
    if (!session)
        return false;
    session->send(serverNotice("The nick " + session->nick +
                               " was taken elsewhere in the room at the same moment as here; "
                               "log in again under another nick."));
    Q_EMIT sessionMustLeave(session, why);
    return true;
}

// QHash::value returns nullptr for a nick that nobody here holds.
RelaySession* RelayRouter::findNick(const QByteArray& nick) const {
    return m_byNick.value(folded(nick), nullptr);
}

// Packets for a single addressee are rejected here because they belong to privateFromOutside(). An
// oversized server form is not sent to the sessions, but the packet and that form still go on to
// every other outside.
void RelayRouter::fromOutside(RelayOutside* origin, const RoomMember& sender,
                              const TPacket& packet) {
    const auto form = ServerFormOf(packet.PacketType);
    if (!form || form->audience == ServerForm::Audience::Addressee)
        return;
    if (packet.PacketType == "TTopicSet")
        setTopic(packet, sender.address);
    const QByteArray plain = BuildServerForm(packet, *form, sender.address);
    if (plain.size() <= TcpFrameCodec::MaxPacketSize)
        sendToEveryone(plain);
    for (RelayOutside* outside : std::as_const(m_outsides))
        if (outside != origin)
            outside->passedOn(sender, packet, plain);
}

// Returns true once a session here or another outside has taken the packet.
bool RelayRouter::privateFromOutside(RelayOutside* origin, const RoomMember& sender,
                                     const TPacket& packet) {
    QByteArray plain;
    RelaySession* addressee = nullptr;
    if (packet.PacketType == "TPriv") {
        // The sender's copy names the addressee's nick and address in front of the line.
        const auto line = ParsePrivateLine(packet);
        // A TPriv without a readable addressee line is refused.
        if (!line)
            return false;
        addressee = findNick(line->peerNick);
        // A session here with the nick but another address is not the addressee; the line is
        // refused outright and not offered to the other outsides.
        if (addressee && line->peerAddress != addressee->address())
            return false;
        if (addressee)
            plain = BuildPrivateForm(packet, *line, sender.address, addressee->nick,
                                     addressee->address());
    } else {
        const auto form = ServerFormOf(packet.PacketType);
        if (!form || form->audience != ServerForm::Audience::Addressee)
            return false;
        addressee = findNick(AddresseeOf(packet, *form));
        if (addressee)
            plain = BuildServerForm(packet, *form, sender.address);
    }
    // No session here holds the nick, so the other outsides are offered the packet, and the first
    // that takes it ends the search.
    if (!addressee)
        return outsideTakesPrivate(origin, sender, packet);
    // An oversized copy is not sent, but the packet still counts as taken.
    if (plain.size() <= TcpFrameCodec::MaxPacketSize)
        addressee->send(plain);
    return true;
}

// Other outsides get false for the leave flag, because no leave packet came from this user.
void RelayRouter::outsideUserGone(RelayOutside* origin, const RoomMember& user) {
    sendToEveryone(ownPacket("TTimedOut", Random1, Random2, Random3, user.nick));
    for (RelayOutside* outside : std::as_const(m_outsides))
        if (outside != origin)
            outside->userGone(user, false);
}

// any_of stops at the first outside whose deliverPrivate() succeeds; with a null origin, as for a
// session's packet, every outside is tried in the order it was added.
bool RelayRouter::outsideTakesPrivate(const RelayOutside* origin, const RoomMember& sender,
                                      const TPacket& packet) {
    return std::any_of(m_outsides.begin(), m_outsides.end(), [&](RelayOutside* outside) {
        return outside != origin && outside->deliverPrivate(sender, packet);
    });
}

void RelayRouter::sendToEveryone(const QByteArray& plain) {
    sendToOthers(nullptr, plain);
}

// A null sender excludes nobody, which is how sendToEveryone() reaches every session.
void RelayRouter::sendToOthers(const RelaySession* sender, const QByteArray& plain) {
    // A copy: a session that cannot keep up leaves the room while we walk it.
    const QList<RelaySession*> sessions = m_sessions;
    for (RelaySession* session : sessions) {
        if (session != sender)
            session->send(plain);
    }
}

// Each call draws a fresh RandomInt() serial and signs the packet with the relay's configured
// nick.
QByteArray RelayRouter::ownPacket(const QByteArray& type, const QByteArray& param1,
                                  const QByteArray& param2, const QByteArray& param3,
                                  const QByteArray& payload) const {
    return BuildPacket(type, RandomInt(), param1, param2, param3, m_config.nick, payload);
}

QByteArray RelayRouter::serverNotice(const QByteArray& noticeText) const {
    // Kind 2 with a reason code above 1: the client shows the text itself.
    return ownPacket("TServerMessage", "2", "2", Random3, noticeText);
}

// Age in days with 13 decimals, a semicolon, then the setter's address: a topic set 36 hours ago
// gives 129600000 / 86400000 = 1.5000000000000 followed by ';' and the address. "NotSet" is
// returned until a topic is set.
QByteArray RelayRouter::topicInfo() const {
    if (!m_topicSetAt.isValid())
        return "NotSet";
    const double days = double(m_topicSetAt.msecsTo(m_clock.now())) / 86400000.0;
    return QByteArray::number(days, 'f', 13) + ';' + m_topicSetBy;
}

// Uptime is given as hours:minutes, so 125 minutes gives "2:05". The payload is this session's
// local address, a NUL byte, then the relay's name at its host name.
QByteArray RelayRouter::infoAnswer(const RelaySession* to) const {
    const qint64 minutes = m_startedAt.secsTo(m_clock.now()) / 60;
    const QByteArray running = QByteArray::number(minutes / 60) + ':' +
                               QByteArray::number(minutes % 60).rightJustified(2, '0');
    const QByteArray who = "murmurax-relay@" + QSysInfo::machineHostName().toLatin1();
    return ownPacket("MXSrvInfo", "MXServer", QSysInfo::prettyProductName().toLatin1(), running,
                     to->localAddress() + '\0' + who);
}

// The checks run in order: a repeated TLogin, a nick that is not the session's own, a remote
// command answered only to the sender, and then any type without a server form, which is dropped.
void RelayRouter::handle(RelaySession* sender, const Received& received) {
    const TPacket& packet = received.packet;
    if (packet.PacketType == "TLogin")
        return drop(sender, packet.PacketType, QStringLiteral("already logged in"));
    if (packet.Nick != sender->nick)
        return drop(sender, packet.PacketType,
                    QStringLiteral("nick %1 is not the session's").arg(text(packet.Nick)));
    if (packet.PacketType == "TRemoteControl")
        return answerRemoteControl(sender, packet.Payload);
    const auto form = ServerFormOf(packet.PacketType);
    if (!form)
        return drop(sender, packet.PacketType, QStringLiteral("not forwarded by the relay"));

    // TPriv is tested before the audience, so it always takes the private path.
    if (packet.PacketType == "TPriv")
        return forwardPrivate(sender, packet);
    if (form->audience == ServerForm::Audience::Addressee)
        return forwardToAddressee(sender, packet, *form);
    // A refused nick change stops here, so the change is never forwarded; on success the index
    // already holds the new nick.
    if (packet.PacketType == "TNickChange" && !changeNick(sender, packet))
        return;
    // An answer to the relay's own probe clears the flag and is forwarded only while a user's
    // request is still recent; otherwise it is kept here. A TInfo sent without a probe is always
    // forwarded.
    if (packet.PacketType == "TInfo" && sender->probeOutstanding) {
        sender->probeOutstanding = false;
        const bool asked = m_lastInfoRequestAt.isValid() &&
                           m_lastInfoRequestAt.msecsTo(m_clock.now()) < InfoAnswerWindowMs;
        if (!asked)
            return;
    }

    const QByteArray plain = BuildServerForm(packet, *form, sender->address());
    // The size check comes before any state change, so an oversized topic neither becomes the
    // topic nor reaches anyone.
    if (plain.size() > TcpFrameCodec::MaxPacketSize)
        return drop(sender, packet.PacketType, QStringLiteral("forwarded copy too long"));
    if (packet.PacketType == "TTopicSet") {
        setTopic(packet, sender->address());
        report(QStringLiteral("topic"), sender, text(packet.Payload));
    } else if (packet.PacketType == "TExit") {
        // Marks the leave, so a later close is reported as "left" and no TTimedOut is sent for
        // this session.
        sender->leaveSent = true;
    } else if (packet.PacketType == "TInfoRequest") {
        // Opens the window that lets probe answers through, and the relay answers at once for
        // itself; the request is then forwarded so that the other users answer too.
        m_lastInfoRequestAt = m_clock.now();
        sender->send(infoAnswer(sender));
    }
    // An Others audience leaves out the sender; every other audience echoes the packet back to the
    // sender as well.
    if (form->audience == ServerForm::Audience::Others)
        sendToOthers(sender, plain);
    else
        sendToEveryone(plain);
    for (RelayOutside* outside : std::as_const(m_outsides))
        outside->passedOn({sender->nick, sender->address()}, packet, plain);
}

// The caption becomes "text (nick)"; the setter's address and the time feed topicInfo() and the
// topic command.
void RelayRouter::setTopic(const TPacket& packet, const QByteArray& setFrom) {
    m_topicCaption = packet.Payload + " (" + packet.Nick + ')';
    m_topicSetBy = setFrom;
    m_topicSetAt = m_clock.now();
}

// Sessions here take precedence; the outsides are tried only when none holds the nick, and if
// neither does, the line is dropped.
void RelayRouter::forwardPrivate(RelaySession* sender, const TPacket& packet) {
    const auto line = ParsePrivateLine(packet);
    if (!line)
        return drop(sender, packet.PacketType, QStringLiteral("no addressee"));
    RelaySession* addressee = findNick(line->peerNick);
    if (!addressee && outsideTakesPrivate(nullptr, {sender->nick, sender->address()}, packet))
        return;
    if (!addressee)
        return drop(sender, packet.PacketType,
                    QStringLiteral("%1 is not logged in").arg(text(line->peerNick)));
    const QByteArray plain =
        BuildPrivateForm(packet, *line, sender->address(), addressee->nick, addressee->address());
    if (plain.size() > TcpFrameCodec::MaxPacketSize)
        return drop(sender, packet.PacketType, QStringLiteral("forwarded copy too long"));
    addressee->send(plain);
}

void RelayRouter::forwardToAddressee(RelaySession* sender, const TPacket& packet,
                                     const ServerForm& form) {
    const QByteArray& nick = AddresseeOf(packet, form);
    RelaySession* addressee = findNick(nick);
    if (!addressee && outsideTakesPrivate(nullptr, {sender->nick, sender->address()}, packet))
        return;
    if (!addressee)
        return drop(sender, packet.PacketType,
                    QStringLiteral("%1 is not logged in").arg(text(nick)));
    const QByteArray plain = BuildServerForm(packet, form, sender->address());
    if (plain.size() > TcpFrameCodec::MaxPacketSize)
        return drop(sender, packet.PacketType, QStringLiteral("forwarded copy too long"));
    addressee->send(plain);
}

// A nick that differs from the sender's own only in case passes, because findNick() then returns
// the sender itself; the relay's own nick, another session's nick and any outside user's nick are
// refused. A refusal tells the sender and returns false, which stops the forwarding in handle().
bool RelayRouter::changeNick(RelaySession* sender, const TPacket& packet) {
    const QByteArray newNick = NormaliseNick(packet.Payload);
    QString refusal;
    if (newNick == "(null)")
        refusal = QStringLiteral("the new nick is empty");
    else if (newNick.size() > MaxNickLength)
        refusal = QStringLiteral("the new nick is longer than %1 characters").arg(MaxNickLength);
    else if (folded(newNick) == folded(m_config.nick) ||
             (findNick(newNick) && findNick(newNick) != sender) || outsideHasNick(newNick, nullptr))
        refusal = QStringLiteral("%1 is already logged in").arg(text(newNick));
    if (!refusal.isEmpty()) {
        sender->send(serverNotice("Nick change refused: " + refusal.toLatin1() +
                                  "; the relay still knows you as " + sender->nick));
        drop(sender, packet.PacketType, refusal);
        return false;
    }
    report(QStringLiteral("nick"), sender, text(newNick));
    // The old key must be removed before the nick changes, since the folded nick is the key.
    m_byNick.remove(folded(sender->nick));
    sender->nick = newNick;
    m_byNick.insert(folded(newNick), sender);
    return true;
}

// Commands ignore case, surrounding blanks and one leading slash, so " /USERS " works like
// "users".
void RelayRouter::answerRemoteControl(RelaySession* sender, const QByteArray& line) {
    QByteArray command = line.trimmed().toLower();
    if (command.startsWith('/'))
        command.remove(0, 1);
    QList<QByteArray> answer;
    if (command == "help") {
        answer << "Commands: users (who is logged in), topic (the room's topic), help (this list)";
    } else if (command == "users") {
        answer << QByteArray::number(m_sessions.size()) + " logged in:";
        QByteArray row;
        for (const RelaySession* session : m_sessions) {
            const QByteArray entry = session->nick + " (" + session->address() + ')';
            // Rows are wrapped at 400 bytes: an entry that would push a non-empty row past 400
            // starts a new row, so a single entry longer than 400 still fits in one row.
            if (!row.isEmpty() && row.size() + entry.size() > 400) {
                answer << row;
                row.clear();
            }
            row += (row.isEmpty() ? "" : ", ") + entry;
        }
        answer << row;
    } else if (command == "topic") {
        if (m_topicCaption.isEmpty())
            answer << "No topic is set";
        else
            answer << "Topic: " + m_topicCaption + ", set from " + m_topicSetBy + " at " +
                          m_topicSetAt.toString(QStringLiteral("yyyy-MM-dd hh:mm")).toLatin1();
    } else {
        // The echo uses the trimmed original line, so its case is kept.
        answer << "Unknown command \"" + line.trimmed() + "\"; send help for the list";
    }
    // Each row goes out as its own TRemoteMessage, and only to the sender.
    for (const QByteArray& row : answer)
        sender->send(ownPacket("TRemoteMessage", Random1, Random2, Random3, row));
}

// Nothing is sent back to the sender; the drop only becomes an event.
void RelayRouter::drop(const RelaySession* sender, const QByteArray& type, const QString& reason) {
    report(QStringLiteral("dropped"), sender, text(type) + QStringLiteral(": ") + reason);
}

void RelayRouter::report(const QString& kind, const RelaySession* session, const QString& what) {
    Q_EMIT event({kind, text(session->nick), text(session->address()), what});
}

} // namespace mx
