#include "RelayBrokerBridge.h"

#include "MqttClient.h"
#include "PasswordSource.h"
#include "RelayConfig.h"
#include "RelayForwarding.h"
#include "RelayRouter.h"
#include "common/Clock.h"
#include "protocol/Packet.h"
#include "protocol/TcpFrameCodec.h"
#include "protocol/TextHelpers.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>

namespace mx {
namespace {

QByteArray folded(const QByteArray& nick) {
    return nick.toLower();
}

QString text(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}

QByteArray plainOf(const TPacket& p) {
    return BuildPacket(p.PacketType, p.Serial, p.Param1, p.Param2, p.Param3, p.Nick, p.Payload);
}

QByteArray defaultRelayId(quint16 port) {
    QString host = QSysInfo::machineHostName();
    host.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return (host.isEmpty() ? QStringLiteral("relay") : host).toLatin1() + '-' +
           QByteArray::number(port);
}

// The broker password's file: owner-only, its first line.
std::optional<QByteArray> readPasswordFile(const QString& path, QString* error) {
    QFile file(path);
    if (file.exists() && file.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther)) {
        *error = QStringLiteral("broker password file %1 is readable or writable by others; "
                                "run: chmod o-rw %1")
                     .arg(path);
        return std::nullopt;
    }
    std::optional<QByteArray> password;
    PasswordFile(path).read([&](const PasswordSource::Result& result) {
        if (result.password)
            password = result.password->toUtf8();
        else
            *error = QStringLiteral("cannot read the broker password: %1").arg(result.problem);
    });
    return password;
}

} // namespace

RelayBrokerBridge::RelayBrokerBridge(RelayRouter& router, const RelayConfig& config, Clock& clock,
                                     QObject* parent)
    : QObject(parent), m_router(router), m_config(config), m_clock(clock),
      m_relayId(config.relayId.isEmpty() ? defaultRelayId(config.port) : config.relayId),
      m_presenceTimer(clock.createTimer()), m_tick(clock.createTimer()) {
    m_tick->setInterval(TickMs);
    connect(m_tick.get(), &MxTimer::timeout, this, &RelayBrokerBridge::tick);
    m_presenceTimer->setSingleShot(true);
    m_presenceTimer->setInterval(PresenceDelayMs);
    connect(m_presenceTimer.get(), &MxTimer::timeout, this, &RelayBrokerBridge::publishPresence);
}

RelayBrokerBridge::~RelayBrokerBridge() = default;

bool RelayBrokerBridge::start(QString* error) {
    MqttClient::Settings settings;
    settings.host = m_config.brokerHost;
    settings.port = m_config.brokerPort;
    settings.tls = m_config.brokerTls;
    settings.caFile = m_config.brokerCaFile;
    settings.user = m_config.brokerUser;
    if (!m_config.brokerPasswordFile.isEmpty()) {
        const auto password = readPasswordFile(m_config.brokerPasswordFile, error);
        if (!password)
            return false;
        settings.password = *password;
    }
    settings.clientId = m_config.room + ':' + m_relayId;
    // The broker declares us dead after one and a half keep-alives: within the users' time-out.
    settings.keepAliveSeconds = std::clamp(m_config.timeoutSeconds / 3, 5, 60);
    settings.willTopic = topic("presence/" + m_relayId);
    settings.willPayload = BrokerPresence{m_relayId, {}, true}.encode();
    settings.willRetain = true;
    m_boot = QRandomGenerator::system()->generate64();

    m_mqtt = std::make_unique<MqttClient>(settings, m_clock);
    connect(m_mqtt.get(), &MqttClient::connected, this, &RelayBrokerBridge::linked);
    connect(m_mqtt.get(), &MqttClient::disconnected, this, &RelayBrokerBridge::unlinked);
    connect(m_mqtt.get(), &MqttClient::message, this, &RelayBrokerBridge::received);
    if (!m_mqtt->start(error)) {
        *error = QStringLiteral("--broker: %1").arg(*error);
        return false;
    }
    m_tick->start();
    report(QStringLiteral("broker"), {},
           QStringLiteral("joining room %1 as %2 through %3:%4")
               .arg(text(m_config.room), text(m_relayId), m_config.brokerHost)
               .arg(m_config.brokerPort));
    return true;
}

void RelayBrokerBridge::stop() {
    if (m_stopped || !m_mqtt)
        return;
    // The other relays time our users out now rather than after the broker's keep-alive.
    m_local.clear();
    m_presenceTimer->stop();
    m_tick->stop();
    if (m_linked)
        m_mqtt->publish(topic("presence/" + m_relayId), {}, 1, true);
    m_stopped = true;
    m_mqtt->stop();
}

QByteArray RelayBrokerBridge::topic(const QByteArray& leaf) const {
    return m_config.room + '/' + leaf;
}

// ---- the link ----

void RelayBrokerBridge::linked() {
    m_linked = true;
    // Relays lost while we were away get their grace from now: they reconnect as we did.
    const qint64 graceEnds = m_clock.monotonicMs() + willGraceMs();
    for (qint64& due : m_lostRelays)
        due = std::max(due, graceEnds);
    m_mqtt->subscribe(topic("room"), 1);
    m_mqtt->subscribe(topic("relay/" + m_relayId), 1);
    // Also brings the retained presence of every relay, afresh after each reconnect.
    m_mqtt->subscribe(topic("presence/+"), 1);
    publishPresence();
    report(QStringLiteral("broker"), {},
           QStringLiteral("linked to the other relays through %1:%2")
               .arg(m_config.brokerHost)
               .arg(m_config.brokerPort));
    if (m_wasLinked)
        m_router.sendToEveryone(m_router.serverNotice("The link to the other relays is back"));
    m_wasLinked = true;
}

void RelayBrokerBridge::unlinked(const QString& why) {
    if (m_stopped)
        return;
    if (m_linked) {
        m_linked = false;
        report(QStringLiteral("broker"), {},
               QStringLiteral("link to the other relays lost (%1); reconnecting").arg(why));
        m_router.sendToEveryone(
            m_router.serverNotice("The link to the other relays is down: users on other relays "
                                  "are out of reach until it is back"));
    } else if (m_dropReports.note("unreachable", m_clock.monotonicMs()) > 0) {
        report(QStringLiteral("broker"), {},
               QStringLiteral("cannot reach the broker %1:%2 (%3); still trying")
                   .arg(m_config.brokerHost)
                   .arg(m_config.brokerPort)
                   .arg(why));
    }
}

// ---- what the room's users here say, to the other relays ----

void RelayBrokerBridge::passedOn(const RoomMember& sender, const TPacket& packet,
                                 const QByteArray&) {
    if (m_stopped)
        return;
    if (m_local.note(sender, packet))
        presenceChanged();
    // Keep-alives stay here: each relay's presence in the broker speaks for its users.
    if (packet.PacketType != "TTimeOut")
        publish(BrokerMessage::Kind::Room, topic("room"), {packet.Nick, sender.address},
                plainOf(packet));
}

bool RelayBrokerBridge::deliverPrivate(const RoomMember& sender, const TPacket& packet) {
    if (m_stopped)
        return false;
    QByteArray nick;
    if (packet.PacketType == "TPriv") {
        const auto line = ParsePrivateLine(packet);
        if (!line)
            return false;
        nick = line->peerNick;
    } else if (const auto form = ServerFormOf(packet.PacketType)) {
        nick = AddresseeOf(packet, *form);
    }
    const auto user = m_remote.constFind(folded(nick));
    if (user == m_remote.cend())
        return false;
    // Only the relay that holds the addressee gets it; a sealed line stays sealed.
    publish(BrokerMessage::Kind::ToUser, topic("relay/" + user->relayId), sender, plainOf(packet));
    return true;
}

void RelayBrokerBridge::userGone(const RoomMember& user, bool leaveSent) {
    if (m_stopped || !m_local.remove(user.nick))
        return;
    presenceChanged();
    // A leave has gone out already as a room message.
    if (!leaveSent)
        publish(BrokerMessage::Kind::Gone, topic("room"), user, {});
}

bool RelayBrokerBridge::hasNick(const QByteArray& nick) const {
    return m_remote.contains(folded(nick));
}

void RelayBrokerBridge::publish(BrokerMessage::Kind kind, const QByteArray& toTopic,
                                const RoomMember& sender, const QByteArray& packet) {
    if (m_mqtt->unacknowledged() >= MaxUnacknowledged) {
        ++m_dropped;
        if (const int count = m_dropReports.note("dropped", m_clock.monotonicMs()))
            report(QStringLiteral("dropped"), sender.nick,
                   QStringLiteral("%1 messages for the other relays: the broker does not keep up "
                                  "(%2 dropped since start)")
                       .arg(count)
                       .arg(m_dropped));
        return;
    }
    const BrokerMessage message{m_relayId,   m_boot,         ++m_sequence, kind,
                                sender.nick, sender.address, packet};
    if (!m_mqtt->publish(toTopic, message.encode(), 1, false))
        ++m_dropped;
}

void RelayBrokerBridge::presenceChanged() {
    if (!m_presenceTimer->isActive())
        m_presenceTimer->start();
}

void RelayBrokerBridge::publishPresence() {
    if (m_stopped || !m_linked)
        return;
    m_presenceTimer->stop();
    const BrokerPresence presence{m_relayId, m_local.entries()};
    // No users: the retained message is removed, which the others read as "nobody here".
    m_mqtt->publish(topic("presence/" + m_relayId),
                    presence.users.isEmpty() ? QByteArray() : presence.encode(), 1, true);
}

// ---- what the other relays say, to the room's users here ----

void RelayBrokerBridge::received(const QByteArray& fromTopic, const QByteArray& payload) {
    if (m_stopped)
        return;
    const QByteArray presencePrefix = topic("presence/");
    if (fromTopic.startsWith(presencePrefix)) {
        const QByteArray relayId = fromTopic.mid(presencePrefix.size());
        if (relayId == m_relayId)
            return;
        if (const auto presence = BrokerPresence::decode(payload))
            handlePresence(relayId, *presence);
        else
            report(QStringLiteral("dropped"), {},
                   QStringLiteral("unreadable presence of relay %1").arg(text(relayId)));
        return;
    }
    const auto message = BrokerMessage::decode(payload);
    if (!message) {
        report(QStringLiteral("dropped"), {},
               QStringLiteral("unreadable message on %1").arg(text(fromTopic)));
        return;
    }
    if (message->relayId == m_relayId || !m_duplicates.firstTime(*message))
        return;
    handleMessage(*message);
}

void RelayBrokerBridge::handleMessage(const BrokerMessage& message) {
    const RoomMember sender{message.nick, message.address};
    // Another relay cannot speak for a user who is ours, unless both took the nick at once.
    if (m_router.nickHeldElsewhere(message.nick, this) &&
        (message.kind == BrokerMessage::Kind::Gone || !yieldNick(message.nick, message.relayId))) {
        report(QStringLiteral("dropped"), message.nick,
               QStringLiteral("a message of relay %1 under a nick of ours")
                   .arg(text(message.relayId)));
        return;
    }
    if (message.kind == BrokerMessage::Kind::Gone) {
        if (m_remote.remove(folded(message.nick)) > 0)
            m_router.outsideUserGone(this, sender);
        return;
    }
    const TPacket packet = ParsePacket(message.packet);
    if (folded(packet.Nick) != folded(message.nick) ||
        message.packet.size() > TcpFrameCodec::MaxPacketSize)
        return;
    if (message.kind == BrokerMessage::Kind::ToUser) {
        m_router.privateFromOutside(this, sender, packet);
        return;
    }
    const QByteArray& type = packet.PacketType;
    const bool unknown = !m_remote.contains(folded(message.nick));
    learnFromRoom(message, packet);
    // Someone first heard mid-conversation (his join went by before we linked) is listed first.
    if (unknown && type != "TEnter" && type != "TEnterResponse" && type != "TExit" &&
        type != "TNickChange" && m_remote.contains(folded(message.nick)))
        announce(sender, "Male", false);
    m_router.fromOutside(this, sender, packet);
}

void RelayBrokerBridge::learnFromRoom(const BrokerMessage& message, const TPacket& packet) {
    const QByteArray key = folded(message.nick);
    if (packet.PacketType == "TExit") {
        m_remote.remove(key);
        return;
    }
    if (packet.PacketType == "TNickChange") {
        m_remote.remove(key);
        const QByteArray newNick = NormaliseNick(packet.Payload);
        m_remote.insert(folded(newNick), {newNick, message.address, message.relayId});
        return;
    }
    if (m_remote.size() < MaxRemoteUsers || m_remote.contains(key))
        m_remote.insert(key, {message.nick, message.address, message.relayId});
}

qint64 RelayBrokerBridge::willGraceMs() const {
    // The broker notices a dead relay after at most half the time-out: the rest is grace.
    return qint64(m_config.timeoutSeconds) * 1000 / 2;
}

void RelayBrokerBridge::tick() {
    if (!m_linked)
        return;
    const qint64 now = m_clock.monotonicMs();
    for (const auto& [relayId, due] : m_lostRelays.asKeyValueRange())
        if (due <= now) {
            const QByteArray lost = relayId;
            report(QStringLiteral("broker"), {},
                   QStringLiteral("relay %1 did not come back").arg(text(lost)));
            handlePresence(lost, BrokerPresence{lost, {}});
            return; // the list changed; the next tick takes the next one
        }
}

void RelayBrokerBridge::handlePresence(const QByteArray& relayId, const BrokerPresence& presence) {
    // The broker lost that relay: a crash, or only a broken link or the broker's own restart
    // (which sends every relay's will). Its users stay while it may come back.
    if (presence.lastWill) {
        if (!m_lostRelays.contains(relayId)) {
            m_lostRelays.insert(relayId, m_clock.monotonicMs() + willGraceMs());
            report(QStringLiteral("broker"), {},
                   QStringLiteral("the broker lost relay %1; its users stay %2 s for it to come "
                                  "back")
                       .arg(text(relayId))
                       .arg(willGraceMs() / 1000));
        }
        return;
    }
    m_lostRelays.remove(relayId);
    QSet<QByteArray> present;
    for (const BrokerPresence::User& user : presence.users)
        present.insert(folded(user.nick));
    // Who that relay no longer has left without our hearing it (its death, or its restart).
    QList<RemoteUser> gone;
    for (auto it = m_remote.begin(); it != m_remote.end();) {
        if (it->relayId == relayId && !present.contains(it.key())) {
            gone.append(*it);
            it = m_remote.erase(it);
        } else {
            ++it;
        }
    }
    for (const RemoteUser& user : gone) {
        report(QStringLiteral("timeout"), user.nick,
               QStringLiteral("no longer on relay %1").arg(text(relayId)));
        m_router.outsideUserGone(this, {user.nick, user.address});
    }
    // Users we have not heard of yet (they joined before we linked) are listed everywhere here.
    for (const BrokerPresence::User& user : presence.users) {
        const QByteArray key = folded(user.nick);
        if (m_remote.contains(key) || m_remote.size() >= MaxRemoteUsers ||
            (m_router.nickHeldElsewhere(user.nick, this) && !yieldNick(user.nick, relayId)))
            continue;
        m_remote.insert(key, {user.nick, user.address, relayId});
        announce({user.nick, user.address}, user.gender, user.away);
    }
}

bool RelayBrokerBridge::yieldNick(const QByteArray& nick, const QByteArray& otherRelay) {
    // Two relays let the same nick in before either heard of the other (logins within the
    // presence delay, or while the broker was away): the relay with the smaller id keeps it,
    // the same choice on both sides. A nick held on this relay's LAN is never given up.
    if (otherRelay >= m_relayId || !m_router.findNick(nick))
        return false;
    return m_router.yieldNick(nick, QStringLiteral("relay %1 let the same nick in at the same "
                                                   "moment and keeps it")
                                        .arg(text(otherRelay)));
}

void RelayBrokerBridge::announce(const RoomMember& user, const QByteArray& gender, bool away) {
    const TPacket keepAlive{
        "TTimeOut",      RandomInt(),
        ProtocolVersion, gender == "Female" ? QByteArray("Female") : QByteArray("Male"),
        Random2,         Random3,
        user.nick,       away ? QByteArray("OnAway") : QByteArray("NotOnAway")};
    m_router.fromOutside(this, user, keepAlive);
}

void RelayBrokerBridge::report(const QString& kind, const QByteArray& nick, const QString& what) {
    Q_EMIT event({kind, text(nick), {}, what});
}

} // namespace mx
