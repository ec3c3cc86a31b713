#pragma once

#include "server/RelayEvent.h"
#include "server/RelayOutside.h"
#include "server/RoomRoster.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>

namespace mx {

class Clock;
class DatagramTransport;
class MxTimer;
class RelayRouter;
struct RelayConfig;
struct TPacket;

// Makes the relay a party of the LANs it joins. On each LAN it announces itself as a relay
// server, passes what logged-in users say on by broadcast in the server forms (so LAN copies
// list them as users reached through a relay) and their private lines to the addressee alone;
// what LAN copies say reaches the logged-in users in the server forms with the sender's address.
// LAN input is unauthenticated: it never reaches a relay user's state, and its cost is bounded.
class RelayLanBridge : public QObject, public RelayOutside {
    Q_OBJECT
public:
    static constexpr int KeepAliveMs = 5000;
    static constexpr int MaxLanUsers = 1000;
    // Datagrams taken from one LAN per second, and from one sender.
    static constexpr int MaxPacketsPerSecond = 1000;
    static constexpr int MaxPacketsPerSenderPerSecond = 60;

    RelayLanBridge(RelayRouter& router, const RelayConfig& config, Clock& clock,
                   QObject* parent = nullptr);
    ~RelayLanBridge() override;

    // A LAN on which this host has address (prefixLength bits of network). The transport sends
    // from that address; a listening transport hears the datagrams of every LAN joined.
    void addLan(DatagramTransport* transport, const QHostAddress& address, int prefixLength,
                bool listens);
    // Announces the relay on every LAN and starts its keep-alive.
    void start();
    // The relay stops: its users and the relay itself leave every LAN.
    void stop();

    qsizetype lanUserCount() const { return m_lanUsers.size(); }

    void passedOn(const RoomMember& sender, const TPacket& packet,
                  const QByteArray& serverForm) override;
    bool deliverPrivate(const RoomMember& sender, const TPacket& packet) override;
    void userGone(const RoomMember& user, bool leaveSent) override;
    bool hasNick(const QByteArray& nick) const override;

Q_SIGNALS:
    void event(const mx::RelayEvent& event);

private:
    struct Lan {
        DatagramTransport* transport;
        QHostAddress address;
        int prefixLength;
        int packetsThisSecond = 0;
        int droppedThisSecond = 0;
    };
    struct LanUser {
        QByteArray nick;
        QByteArray address;
        int lan = 0;
        qint64 heardAtMs = 0;
    };

    void datagram(const QByteArray& data, const QString& from);
    void handleLanPacket(int lan, const TPacket& packet, const QByteArray& from);
    // Adds or refreshes the sender; false when the list is full.
    bool heard(int lan, const QByteArray& nick, const QByteArray& from, bool* isNew = nullptr);
    // What a LAN copy said, to the logged-in users and to the relay's other LANs.
    void passOn(int lan, const TPacket& packet, const QByteArray& from);
    void privateFromLan(int lan, const TPacket& packet, const QByteArray& from);
    // A packet for nick when nick is a user of another LAN than lan (and at address, when
    // given): sent there as build makes it. False when nick is no such user.
    bool toOtherLan(int lan, const QByteArray& nick, const QByteArray& address,
                    const std::function<QByteArray(const LanUser&)>& build);
    void answerJoin(int lan);
    void keepAlive();
    void tick();
    bool overRate(Lan& lan, const QString& from);

    void broadcast(const QByteArray& plain);
    void broadcastOn(int lan, const QByteArray& plain);
    void broadcastOnOthers(int lan, const QByteArray& plain);
    void sendTo(int lan, const QByteArray& address, const QByteArray& plain);
    QByteArray remoteStatus(const RosterEntry& user) const;
    QByteArray ownPresence(const QByteArray& type) const;
    int lanOf(const QHostAddress& address) const;
    void report(const QString& kind, const QByteArray& nick, const QString& address,
                const QString& text);

    RelayRouter& m_router;
    const RelayConfig& m_config;
    Clock& m_clock;
    QList<Lan> m_lans;
    QHash<QByteArray, LanUser> m_lanUsers; // by folded nick
    // Room users reached through the relay (logged in, or on another relay).
    RoomRoster m_remote;
    QHash<QString, int> m_senderPackets; // this second
    qint64 m_secondStartedMs = 0;
    std::unique_ptr<MxTimer> m_keepAlive;
    std::unique_ptr<MxTimer> m_tick;
    bool m_stopped = false;
};

} // namespace mx
