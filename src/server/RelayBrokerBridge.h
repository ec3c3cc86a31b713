#pragma once

#include "server/BrokerMessage.h"
#include "server/OncePerPeriod.h"
#include "server/RelayEvent.h"
#include "server/RelayOutside.h"
#include "server/RoomRoster.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <memory>

namespace mx {

class Clock;
class MqttClient;
class MxTimer;
class RelayRouter;
struct RelayConfig;

// Joins this relay to the other relays of the room through an MQTT broker. What the room's users
// here say (logged in, or on the relay's LANs) is published; what the other relays publish
// reaches the users here as if those users were our own. Each relay keeps its users' presence in
// the broker (retained), and the broker's last will empties it when the relay dies.
//
// Topics under the room: "room" (for everyone), "relay/ID" (for the users of one relay),
// "presence/ID" (retained: the users of one relay).
class RelayBrokerBridge : public QObject, public RelayOutside {
    Q_OBJECT
public:
    // Messages the broker has not acknowledged yet; beyond it new ones are dropped and counted,
    // so a slow broker never holds up the relay's own users.
    static constexpr int MaxUnacknowledged = 20000;
    static constexpr int MaxRemoteUsers = 100000;
    static constexpr int PresenceDelayMs = 250;
    static constexpr int TickMs = 1000;

    RelayBrokerBridge(RelayRouter& router, const RelayConfig& config, Clock& clock,
                      QObject* parent = nullptr);
    ~RelayBrokerBridge() override;

    // False (with the reason) when the settings cannot be used; an unreachable broker is not an
    // error: the bridge keeps trying.
    bool start(QString* error);
    // Empties our presence and disconnects cleanly.
    void stop();

    bool isLinked() const { return m_linked; }
    const QByteArray& relayId() const { return m_relayId; }
    qsizetype remoteUserCount() const { return m_remote.size(); }
    qint64 droppedCount() const { return m_dropped; }
    // Relays the broker lost whose users wait for them to come back.
    qsizetype lostRelayCount() const { return m_lostRelays.size(); }

    void passedOn(const RoomMember& sender, const TPacket& packet,
                  const QByteArray& serverForm) override;
    bool deliverPrivate(const RoomMember& sender, const TPacket& packet) override;
    void userGone(const RoomMember& user, bool leaveSent) override;
    bool hasNick(const QByteArray& nick) const override;

Q_SIGNALS:
    void event(const mx::RelayEvent& event);

private:
    struct RemoteUser {
        QByteArray nick;
        QByteArray address;
        QByteArray relayId;
    };

    void linked();
    void unlinked(const QString& why);
    void received(const QByteArray& topic, const QByteArray& payload);
    void handleMessage(const BrokerMessage& message);
    void handlePresence(const QByteArray& relayId, const BrokerPresence& presence);
    // How long a relay the broker lost may take to come back before its users time out.
    qint64 willGraceMs() const;
    void tick();
    // A keep-alive in the user's name: sessions and LAN copies list him.
    // Gives the session here holding nick up to otherRelay when that relay has priority;
    // false when the nick stays here (or is not a session's).
    bool yieldNick(const QByteArray& nick, const QByteArray& otherRelay);
    void announce(const RoomMember& user, const QByteArray& gender, bool away);
    void learnFromRoom(const BrokerMessage& message, const TPacket& packet);
    void publish(BrokerMessage::Kind kind, const QByteArray& topic, const RoomMember& sender,
                 const QByteArray& packet);
    void presenceChanged();
    void publishPresence();
    QByteArray topic(const QByteArray& leaf) const;
    void report(const QString& kind, const QByteArray& nick, const QString& text);

    RelayRouter& m_router;
    const RelayConfig& m_config;
    Clock& m_clock;
    QByteArray m_relayId;
    quint64 m_boot = 0;
    quint64 m_sequence = 0;
    std::unique_ptr<MqttClient> m_mqtt;
    std::unique_ptr<MxTimer> m_presenceTimer;
    std::unique_ptr<MxTimer> m_tick;
    QHash<QByteArray, qint64> m_lostRelays; // relay id -> when its users time out
    RoomRoster m_local;                     // our users in the room (logged in, or on our LANs)
    QHash<QByteArray, RemoteUser> m_remote; // by folded nick: other relays' users
    BrokerDuplicates m_duplicates;
    OncePerPeriod m_dropReports{60000};
    qint64 m_dropped = 0;
    bool m_linked = false;
    bool m_wasLinked = false;
    bool m_stopped = false;
};

} // namespace mx
