/*
 * Bridges the relay's logged-in users with plain LAN chat copies on one or more joined LANs.
 * Traffic from the router arrives through passedOn(), deliverPrivate() and userGone() and is
 * broadcast or sent, scrambled with the product key. LAN datagrams go through datagram(), which
 * applies the rate limit, then decodes them and hands them to handleLanPacket(). From there they
 * reach the router and the relay's other LANs. m_lanUsers records the LAN users by folded nick,
 * and m_remote lists the logged-in users announced on the LANs, which keepAlive() repeats. LANs
 * must be added before start(), because start() announces the relay and starts both timers.
 */
#include "RelayLanBridge.h"

#include "RelayConfig.h"
#include "RelayForwarding.h"
#include "RelayRouter.h"
#include "RelaySession.h"
#include "common/Clock.h"
#include "protocol/DatagramTransport.h"
#include "protocol/Packet.h"
#include "protocol/Scrambler.h"
#include "protocol/TcpFrameCodec.h"
#include "protocol/TextHelpers.h"

#include <QHostInfo>
#include <QSet>

namespace mx {
namespace {

// Interval of the LAN-user timeout scan in tick().
constexpr int TickMs = 1000;

// Nick keys are compared case-insensitively, so "Bob" and "BOB" share one m_lanUsers entry.
QByteArray folded(const QByteArray& nick) {
    return nick.toLower();
}

QString text(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}

// What logged-in users say that crosses to the LANs. Join answers do not: the relay answers a
// LAN join for all of its users itself.
bool crossesToLan(const QByteArray& type) {
    static const QSet<QByteArray> types = {"TEnter",      "TExit",     "TPublic",     "TAway",
                                           "TAwayEnd",    "TWriting",  "TWritingEnd", "TTopicSet",
                                           "TNickChange", "TPublicKey"};
    return types.contains(type);
}

// What LAN copies say that reaches the logged-in users.
bool crossesFromLan(const QByteArray& type) {
    // Unlike the outgoing set, this includes join answers, keep-alives and the private types,
    // which are filtered further in handleLanPacket().
    static const QSet<QByteArray> types = {
        "TEnter",       "TEnterResponse",  "TTimeOut",    "TExit",      "TPublic",     "TAway",
        "TAwayEnd",     "TWriting",        "TWritingEnd", "TTopicSet",  "TNickChange", "TPriv",
        "TPrivWriting", "TPrivWritingEnd", "TPublicKey",  "TSealedPriv"};
    return types.contains(type);
}

// A relay server's own presence packets carry this marker.
bool isRelayPresence(const TPacket& packet) {
    // Checks the literal marker, not m_config.nick; ownPresence() puts the same literal in Param2.
    return packet.Param2 == "MXServer" || packet.Payload == "MXServer";
}

} // namespace

// Both timers are created idle; start() starts them and stop() halts them.
RelayLanBridge::RelayLanBridge(RelayRouter& router, const RelayConfig& config, Clock& clock,
                               QObject* parent)
    : QObject(parent), m_router(router), m_config(config), m_clock(clock),
      m_keepAlive(clock.createTimer()), m_tick(clock.createTimer()) {
    m_keepAlive->setInterval(KeepAliveMs);
    connect(m_keepAlive.get(), &MxTimer::timeout, this, &RelayLanBridge::keepAlive);
    m_tick->setInterval(TickMs);
    connect(m_tick.get(), &MxTimer::timeout, this, &RelayLanBridge::tick);
}

RelayLanBridge::~RelayLanBridge() = default;

// The position in m_lans is the LAN number used by every other method. A transport added with
// listens false is used only for sending.
void RelayLanBridge::addLan(DatagramTransport* transport, const QHostAddress& address,
                            int prefixLength, bool listens) {
    m_lans.append({transport, address, prefixLength});
    transport->setLocalAddress(address.toString());
    if (listens)
        connect(transport, &DatagramTransport::datagramReceived, this, &RelayLanBridge::datagram);
}

void RelayLanBridge::start() {
    // Opens the first rate window of overRate() at start time.
    m_secondStartedMs = m_clock.monotonicMs();
    const QByteArray computer = "murmurax-relay@" + QHostInfo::localHostName().toLatin1();
    broadcast(m_router.ownPacket("TEnter", "Male", "MXServer", Random3, computer));
    m_keepAlive->start();
    m_tick->start();
    for (const Lan& lan : m_lans)
        report(QStringLiteral("lan"), {}, lan.address.toString(),
               QStringLiteral("joined the LAN %1/%2")
                   .arg(lan.address.toString())
                   .arg(lan.prefixLength));
}

void RelayLanBridge::stop() {
    if (m_stopped)
        return;
    // The flag makes a second stop() do nothing and turns every later router callback and datagram
    // into a no-op.
    m_stopped = true;
    m_keepAlive->stop();
    m_tick->stop();
    // Each logged-in user's exit is sent before the relay's own, and clearing m_remote afterwards
    // means a later userGone() finds nobody to time out.
    for (const RosterEntry& user : m_remote.byNick())
        broadcast(BuildPacket("MXSrvExit", RandomInt(), user.gender, Random2, user.address,
                              user.nick, Komunikat));
    m_remote.clear();
    broadcast(ownPresence("TExit"));
}

// ---- logged-in users to the LANs ----

void RelayLanBridge::passedOn(const RoomMember& sender, const TPacket& packet,
                              const QByteArray& serverForm) {
    if (m_stopped)
        return;
    // A keep-alive or an answer only makes the user known here: the relay's own keep-alive
    // speaks for him on the LANs.
    m_remote.note(sender, packet);
    if (crossesToLan(packet.PacketType))
        broadcast(serverForm);
}

// Returns false when the addressee is not a LAN user, when a TPriv payload cannot be parsed, or
// when the type has no server form.
bool RelayLanBridge::deliverPrivate(const RoomMember& sender, const TPacket& packet) {
    if (m_stopped)
        return false;
    // TPriv needs the parsed line because the LAN copy is scrambled again with the addressee's
    // nick and address.
    if (packet.PacketType == "TPriv") {
        const auto line = ParsePrivateLine(packet);
        const auto user = line ? m_lanUsers.constFind(folded(line->peerNick)) : m_lanUsers.cend();
        if (user == m_lanUsers.cend())
            return false;
        // The addressee's copy checks that the line names it and its own address.
        sendTo(user->lan, user->address,
               BuildPrivateForm(packet, *line, sender.address, user->nick, user->address));
        return true;
    }
    const auto form = ServerFormOf(packet.PacketType);
    if (!form)
        return false;
    const auto user = m_lanUsers.constFind(folded(AddresseeOf(packet, *form)));
    if (user == m_lanUsers.cend())
        return false;
    sendTo(user->lan, user->address, BuildServerForm(packet, *form, sender.address));
    return true;
}

void RelayLanBridge::userGone(const RoomMember& user, bool leaveSent) {
    // The user is removed even after stop(), but the LAN is told only when the user had been
    // announced there and did not send a leave himself.
    const bool joined = m_remote.remove(user.nick);
    if (m_stopped || !joined || leaveSent)
        return;
    broadcast(m_router.ownPacket("TTimedOut", Random1, Random2, Random3, user.nick));
}

bool RelayLanBridge::hasNick(const QByteArray& nick) const {
    return m_lanUsers.contains(folded(nick));
}

// The answers go only to the newcomer's LAN. Each user's payload is its address, a NUL and its
// away status.
void RelayLanBridge::answerJoin(int lan) {
    // The newcomer learns the relay and every logged-in user from these answers.
    broadcastOn(lan, m_router.ownPacket("TEnterResponse", m_router.topicCaption(), "Male",
                                        m_router.topicInfo(), "MXServer"));
    for (const RosterEntry& user : m_remote.byNick())
        broadcastOn(lan,
                    BuildPacket("MXSrvEnterResponse", RandomInt(), QByteArray(), user.gender,
                                "NotSet", user.nick, user.address + '\0' + remoteStatus(user)));
}

// Runs every KeepAliveMs: the relay's own presence first, then one keep-alive for each logged-in
// user, so LAN clients keep those rows alive.
void RelayLanBridge::keepAlive() {
    broadcast(ownPresence("TTimeOut"));
    for (const RosterEntry& user : m_remote.byNick())
        broadcast(BuildPacket("MXSrvTimeOut", RandomInt(), user.gender, Random2, user.address,
                              user.nick, remoteStatus(user)));
}

QByteArray RelayLanBridge::remoteStatus(const RosterEntry& user) const {
    return user.away ? "OnAway" : "NotOnAway";
}

// A keep-alive carries the away state; every other type carries Komunikat.
QByteArray RelayLanBridge::ownPresence(const QByteArray& type) const {
    return m_router.ownPacket(type, "Male", "MXServer", Random3,
                              type == "TTimeOut" ? QByteArray("NotOnAway") : QByteArray(Komunikat));
}

// ---- the LANs to logged-in users ----

void RelayLanBridge::datagram(const QByteArray& data, const QString& from) {
    if (m_stopped)
        return;
    const QHostAddress sender(from);
    const int lan = lanOf(sender);
    if (lan < 0)
        return; // not from a LAN the relay joined, or the relay's own broadcast
    // The rate is checked before decoding, so packets over the limit cost no unscrambling or
    // parsing.
    if (overRate(m_lans[lan], from))
        return;
    const TPacket packet = ParsePacket(Szyfruj(data, m_config.productKey));
    handleLanPacket(lan, packet, from.toLatin1());
}

void RelayLanBridge::handleLanPacket(int lan, const TPacket& packet, const QByteArray& from) {
    const QByteArray& type = packet.PacketType;
    // Server forms are another relay's forwarding, and relays do not pass each other on.
    if (!crossesFromLan(type) || isRelayPresence(packet))
        return;
    // A packet using the relay's own nick, or a nick the router reports as held elsewhere than
    // this bridge, is dropped and reported.
    if (folded(packet.Nick) == folded(m_config.nick) ||
        m_router.nickHeldElsewhere(packet.Nick, this)) {
        report(QStringLiteral("dropped"), packet.Nick, text(from),
               text(type) + QStringLiteral(": a LAN packet under a logged-in user's nick"));
        return;
    }
    const auto form = ServerFormOf(type);
    // TPriv and every type addressed to one user take the private path.
    if (type == "TPriv" || (form && form->audience == ServerForm::Audience::Addressee))
        return privateFromLan(lan, packet, from);

    if (type == "TExit") {
        const auto user = m_lanUsers.constFind(folded(packet.Nick));
        // A TExit is accepted only from the address recorded for that nick; any other host's exit
        // for it is ignored.
        if (user == m_lanUsers.cend() || user->address != from)
            return;
        m_lanUsers.erase(user);
        return passOn(lan, packet, from);
    }
    if (type == "TNickChange") {
        const QByteArray newNick = NormaliseNick(packet.Payload);
        if (m_router.nickTaken(newNick) || folded(newNick) == folded(m_config.nick)) {
            report(QStringLiteral("dropped"), packet.Nick, text(from),
                   QStringLiteral("TNickChange: %1 is taken").arg(text(newNick)));
            return;
        }
        const auto user = m_lanUsers.find(folded(packet.Nick));
        if (user == m_lanUsers.end() || user->address != from)
            return;
        LanUser renamed = *user;
        m_lanUsers.erase(user);
        renamed.nick = newNick;
        m_lanUsers.insert(folded(newNick), renamed);
        return passOn(lan, packet, from);
    }
    bool isNew = false;
    // A new nick arriving while the table already holds MaxLanUsers entries is dropped completely,
    // TEnter included.
    if (!heard(lan, packet.Nick, from, &isNew))
        return;
    if (type == "TEnter")
        answerJoin(lan);
    // Keep-alives matter to the logged-in users only when they bring someone back: rows of
    // users reached through the relay are never timed out by the clients themselves.
    if (type == "TTimeOut" && !isNew)
        return;
    passOn(lan, packet, from);
}

// Known nicks are refreshed, taking the latest address and LAN, so a nick heard from another host
// moves to that host. isNew may be null.
bool RelayLanBridge::heard(int lan, const QByteArray& nick, const QByteArray& from, bool* isNew) {
    const QByteArray key = folded(nick);
    auto user = m_lanUsers.find(key);
    if (user == m_lanUsers.end()) {
        if (m_lanUsers.size() >= MaxLanUsers)
            return false;
        user = m_lanUsers.insert(key, {nick, from, lan, 0});
        if (isNew)
            *isNew = true;
    }
    user->nick = nick;
    user->address = from;
    user->lan = lan;
    user->heardAtMs = m_clock.monotonicMs();
    return true;
}

void RelayLanBridge::passOn(int lan, const TPacket& packet, const QByteArray& from) {
    // Types without a server form update the roster in heard() but are not passed on.
    const auto form = ServerFormOf(packet.PacketType);
    if (!form)
        return;
    m_router.fromOutside(this, {packet.Nick, from}, packet);
    // The relay's other LANs share the room too: there the sender is reached through the relay.
    broadcastOnOthers(lan, BuildServerForm(packet, *form, from));
}

void RelayLanBridge::privateFromLan(int lan, const TPacket& packet, const QByteArray& from) {
    const auto form = ServerFormOf(packet.PacketType);
    // For TPriv, a copy to a user on another LAN ends the handling; otherwise a well-formed line
    // goes to the router, and a payload that cannot be parsed is dropped.
    if (packet.PacketType == "TPriv") {
        // Only the form addressed to a relay user: nick and address in front of the line.
        const auto line = ParsePrivateLine(packet);
        if (line && toOtherLan(lan, line->peerNick, line->peerAddress, [&](const LanUser& user) {
                return BuildPrivateForm(packet, *line, from, user.nick, user.address);
            }))
            return;
        if (line)
            m_router.privateFromOutside(this, {packet.Nick, from}, packet);
        return;
    }
    // form is set here: handleLanPacket() only takes this path for TPriv or for a form whose
    // audience is Addressee.
    const QByteArray& nick = AddresseeOf(packet, *form);
    // An empty address matches the addressee at any address.
    if (!toOtherLan(lan, nick, {},
                    [&](const LanUser&) { return BuildServerForm(packet, *form, from); }))
        m_router.privateFromOutside(this, {packet.Nick, from}, packet);
}

// Returns false when the nick is unknown, on the sender's own LAN (which hears the sender
// directly), or at a different address. A copy larger than TcpFrameCodec::MaxPacketSize is not
// sent, yet still counts as handled.
bool RelayLanBridge::toOtherLan(int lan, const QByteArray& nick, const QByteArray& address,
                                const std::function<QByteArray(const LanUser&)>& build) {
    const auto user = m_lanUsers.constFind(folded(nick));
    if (user == m_lanUsers.cend() || user->lan == lan ||
        (!address.isEmpty() && address != user->address))
        return false;
    const QByteArray plain = build(*user);
    if (plain.size() <= TcpFrameCodec::MaxPacketSize)
        sendTo(user->lan, user->address, plain);
    return true;
}

void RelayLanBridge::tick() {
    const qint64 now = m_clock.monotonicMs();
    // For example, with timeoutSeconds 30 a LAN user not heard from for 30000 ms is removed on the
    // next tick.
    const qint64 limit = qint64(m_config.timeoutSeconds) * 1000;
    for (auto it = m_lanUsers.begin(); it != m_lanUsers.end();) {
        if (now - it->heardAtMs < limit) {
            ++it;
            continue;
        }
        // The nick, LAN and address are copied before erase() invalidates the entry.
        const QByteArray nick = it->nick;
        report(QStringLiteral("timeout"), nick, text(it->address), QStringLiteral("LAN user"));
        const int lan = it->lan;
        const QByteArray address = it->address;
        it = m_lanUsers.erase(it);
        m_router.outsideUserGone(this, {nick, address});
        // Its own LAN times it out by itself; on the others it is reached through the relay.
        broadcastOnOthers(lan, m_router.ownPacket("TTimedOut", Random1, Random2, Random3, nick));
    }
}

bool RelayLanBridge::overRate(Lan& lan, const QString& from) {
    const qint64 now = m_clock.monotonicMs();
    // Fixed one-second windows: once a second has passed, the counters of every LAN and every
    // sender reset together, and each LAN's drops from the closing window are reported.
    if (now - m_secondStartedMs >= 1000) {
        m_secondStartedMs = now;
        m_senderPackets.clear();
        for (Lan& each : m_lans) {
            if (each.droppedThisSecond > 0)
                report(QStringLiteral("dropped"), {}, each.address.toString(),
                       QStringLiteral("%1 LAN packets over the rate limit")
                           .arg(each.droppedThisSecond));
            each.packetsThisSecond = 0;
            each.droppedThisSecond = 0;
        }
    }
    // operator[] adds a zero counter for a first-time sender.
    int& fromSender = m_senderPackets[from];
    // Once the LAN's own count is over its limit, the || short-circuits, so the sender's counter
    // is not raised for that packet.
    if (++lan.packetsThisSecond > MaxPacketsPerSecond ||
        ++fromSender > MaxPacketsPerSenderPerSecond) {
        ++lan.droppedThisSecond;
        return true;
    }
    return false;
}

// ---- sending on the LANs ----

void RelayLanBridge::broadcast(const QByteArray& plain) {
    for (int lan = 0; lan < m_lans.size(); ++lan)
        broadcastOn(lan, plain);
}

void RelayLanBridge::broadcastOn(int lan, const QByteArray& plain) {
    // Every LAN copy is scrambled with the product key, the same key datagram() uses to decode
    // incoming packets.
    m_lans[lan].transport->send(Szyfruj(plain, m_config.productKey),
                                QString::fromLatin1(BroadcastAddress));
}

void RelayLanBridge::broadcastOnOthers(int lan, const QByteArray& plain) {
    for (int other = 0; other < m_lans.size(); ++other)
        if (other != lan)
            broadcastOn(other, plain);
}

void RelayLanBridge::sendTo(int lan, const QByteArray& address, const QByteArray& plain) {
    m_lans[lan].transport->send(Szyfruj(plain, m_config.productKey), text(address));
}

// LANs are checked in the order they were added. The first LAN whose own address equals the sender
// yields -1 at once; otherwise the first subnet containing the sender wins.
int RelayLanBridge::lanOf(const QHostAddress& address) const {
    for (int i = 0; i < m_lans.size(); ++i) {
        const Lan& lan = m_lans[i];
        if (address == lan.address)
            return -1;
        if (address.isInSubnet(lan.address, lan.prefixLength))
            return i;
    }
    return -1;
}

void RelayLanBridge::report(const QString& kind, const QByteArray& nick, const QString& address,
                            const QString& what) {
    Q_EMIT event({kind, text(nick), address, what});
}

} // namespace mx
