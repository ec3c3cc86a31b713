// Relays joined through a real Mosquitto broker on loopback: one room across relays, private
// lines to the one relay that holds the addressee, a dead relay's users timed out, and nothing
// lost or doubled when the broker restarts.
#include "BrokerRelays.h"
#include "MosquittoBroker.h"
#include "RelayTestClient.h"
#include "common/Clock.h"
#include "protocol/Scrambler.h"
#include "protocol/TextHelpers.h"
#include "server/MqttClient.h"
#include "server/RelayBrokerBridge.h"
#include "server/RelayServer.h"

#include <QTest>

using namespace mx;

namespace {

constexpr int CrossRelayWaitMs = 10000;

bool hasPacket(const RelayTestClient& client, const QByteArray& type, const QByteArray& nick,
               const QByteArray& payloadPart = {}) {
    return std::any_of(client.received.begin(), client.received.end(), [&](const TPacket& p) {
        return p.PacketType == type && p.Nick == nick && p.Payload.contains(payloadPart);
    });
}

qsizetype countPackets(const RelayTestClient& client, const QByteArray& type,
                       const QByteArray& payloadPart) {
    return std::count_if(client.received.begin(), client.received.end(), [&](const TPacket& p) {
        return p.PacketType == type && p.Payload.contains(payloadPart);
    });
}

bool waitForPacket(const RelayTestClient& client, const QByteArray& type, const QByteArray& nick,
                   const QByteArray& payloadPart = {}) {
    return QTest::qWaitFor([&] { return hasPacket(client, type, nick, payloadPart); },
                           CrossRelayWaitMs);
}

} // namespace

class RelayBrokerTest : public QObject {
    Q_OBJECT

    SystemClock clock;
    std::unique_ptr<MosquittoBroker> broker;
    std::unique_ptr<RelayServer> north;
    std::unique_ptr<RelayServer> south;
    std::unique_ptr<RelayTestClient> ann; // on north
    std::unique_ptr<RelayTestClient> bob; // on south
    QList<RelayEvent> events;

    std::unique_ptr<RelayServer> relay(const QByteArray& id) {
        RelayConfig config = BrokerRelayConfig(id, broker->port());
        // A lost relay's users time out after 3 s of grace.
        config.timeoutSeconds = 6;
        return StartRelay(config, clock, events);
    }

    static bool linked(const RelayServer& server) { return WaitLinked(server); }

    std::unique_ptr<RelayTestClient> logIn(const RelayServer& server, const QByteArray& nick) {
        auto client = std::make_unique<RelayTestClient>();
        if (!client->logIn(server.port(), nick))
            return nullptr;
        return client;
    }
    static void join(RelayTestClient& client) {
        client.send("TEnter", "Male", "NotOnAway", Random3, client.nick.toLower() + "-pc");
    }
    std::unique_ptr<RelayTestClient> enter(const RelayServer& server, const QByteArray& nick) {
        auto client = logIn(server, nick);
        if (client)
            join(*client);
        return client;
    }

    // A private line as a copy hands it to its relay: the addressee's nick and address first.
    static void sendPrivate(RelayTestClient& from, const QByteArray& to, const QByteArray& line) {
        const QByteArray serial = RandomInt();
        from.sendPacket(BuildPacket("TPriv", serial, "1", "2", "3", from.nick,
                                    to + '\0' + "127.0.0.1" + '\0' +
                                        Szyfruj(Szyfruj(line, from.nick), serial)));
    }

private Q_SLOTS:
    void init() {
        events.clear();
        broker = std::make_unique<MosquittoBroker>();
        QVERIFY(broker->start());
        north = relay("north");
        south = relay("south");
        QVERIFY(north && south);
        QVERIFY(linked(*north) && linked(*south));
        // Both are in before either joins, so each sees the other's join.
        ann = logIn(*north, "Ann");
        bob = logIn(*south, "Bob");
        QVERIFY(ann && bob);
        join(*ann);
        join(*bob);
        // Each learns the other: Ann's join crosses to Bob, and Bob's to Ann.
        QVERIFY(waitForPacket(*ann, "MXSrvEnter", "Bob"));
        QVERIFY(waitForPacket(*bob, "MXSrvEnter", "Ann"));
    }

    void cleanup() {
        if (QTest::currentTestFailed())
            for (const RelayEvent& e : events)
                qWarning("%s %s %s %s", qPrintable(e.kind), qPrintable(e.nick),
                         qPrintable(e.address), qPrintable(e.text));
        ann.reset();
        bob.reset();
        north.reset();
        south.reset();
        broker.reset();
    }

    void oneRoomAcrossRelays() {
        ann->send("TPublic", Random1, Random2, Random3, "hello from the north");
        QVERIFY(waitForPacket(*bob, "MXSrvPublic", "Ann", "hello from the north"));
        for (const TPacket& p : bob->received)
            if (p.PacketType == "MXSrvPublic")
                QVERIFY(p.Payload.startsWith(QByteArray("127.0.0.1") + '\0'));

        // The one nick is one user in the whole room.
        RelayTestClient twin;
        QVERIFY(!twin.logIn(south->port(), "ANN"));

        // A user who joins later hears the answers of the users on the other relay.
        auto cid = enter(*south, "Cid");
        QVERIFY(cid);
        QVERIFY(waitForPacket(*ann, "MXSrvEnter", "Cid"));
        ann->send("TEnterResponse", {}, "Male", "NotSet", "NotOnAway");
        QVERIFY(waitForPacket(*cid, "MXSrvEnterResponse", "Ann"));

        // A new nick crosses, and is taken in the whole room from then on.
        ann->send("TNickChange", Random1, Random2, Random3, "Anna");
        QVERIFY(waitForPacket(*bob, "MXSrvNickChange", "Ann", "Anna"));
        ann->nick = "Anna";
        RelayTestClient other;
        QVERIFY(!other.logIn(south->port(), "anna"));
        ann->send("TTopicSet", Random1, Random2, Random3, "plans");
        QVERIFY(waitForPacket(*cid, "MXSrvTopicSet", "Anna", "plans"));
        bob->send("TExit", "Male", Random2, Random3, Komunikat);
        QVERIFY(waitForPacket(*ann, "MXSrvExit", "Bob"));
    }

    void privateLineGoesOnlyToTheAddresseesRelay() {
        // A third relay with a user of its own sees nothing of a line between the others.
        auto west = relay("west");
        QVERIFY(west && linked(*west));
        auto dee = enter(*west, "Dee");
        QVERIFY(dee && waitForPacket(*ann, "MXSrvEnter", "Dee"));

        MqttClient sniffer({QStringLiteral("127.0.0.1"),
                            broker->port(),
                            false,
                            {},
                            {},
                            {},
                            "sniffer",
                            10,
                            {},
                            {},
                            false},
                           clock);
        QList<QByteArray> topics;
        connect(&sniffer, &MqttClient::connected, this,
                [&] { sniffer.subscribe("murmurax/#", 1); });
        connect(&sniffer, &MqttClient::message, this,
                [&](const QByteArray& topic) { topics.append(topic); });
        QString error;
        QVERIFY2(sniffer.start(&error), qPrintable(error));
        QVERIFY(QTest::qWaitFor([&] { return !topics.isEmpty(); }, CrossRelayWaitMs));
        topics.clear();

        sendPrivate(*ann, "Bob", "for bob only");
        QVERIFY(waitForPacket(*bob, "MXSrvPriv", "Ann"));
        const TPacket line = bob->take("MXSrvPriv").constFirst();
        QByteArray address, rest;
        SplitAtFirstNul(line.Payload, 1, address, rest);
        QCOMPARE(Szyfruj(Szyfruj(rest, line.Serial), "Ann"),
                 QByteArray("Bob127.0.0.1") + '\0' + "for bob only");
        QVERIFY(QTest::qWaitFor([&] { return topics.contains("murmurax/relay/south"); }, 5000));
        QCOMPARE(topics.count("murmurax/relay/south"), 1);
        QVERIFY(!topics.contains("murmurax/relay/west"));
        QVERIFY(!topics.contains("murmurax/room"));
        QVERIFY(dee->sync());
        QVERIFY(!dee->has("MXSrvPriv"));

        // A sealed line crosses as the opaque text it is.
        ann->send("TSealedPriv", "Bob", "127.0.0.1", Random3, "AQIDBAUGBwgJ+/8=");
        QVERIFY(waitForPacket(*bob, "MXSrvSealedPriv", "Ann", "AQIDBAUGBwgJ+/8="));
        sniffer.stop();
    }

    void usersOfADeadRelayTimeOutElsewhere() {
        // The relay vanishes without a word to the broker, as a crash or a power cut ends it.
        south.reset();
        QVERIFY(waitForPacket(*ann, "TTimedOut", "MXServer", "Bob"));
        // Its nick is free again for a login elsewhere.
        RelayTestClient again;
        QVERIFY(again.logIn(north->port(), "Bob"));
    }

    void aRelayThatComesBackAnnouncesItsUsersAfresh() {
        south->shutdown();
        QVERIFY(waitForPacket(*ann, "TTimedOut", "MXServer", "Bob"));
        south = relay("south");
        QVERIFY(south && linked(*south));
        ann->received.clear();
        bob = enter(*south, "Bob");
        QVERIFY(bob);
        QVERIFY(waitForPacket(*ann, "MXSrvEnter", "Bob"));
        ann->send("TEnterResponse", {}, "Male", "NotSet", "NotOnAway");
        QVERIFY(waitForPacket(*bob, "MXSrvEnterResponse", "Ann"));
        sendPrivate(*bob, "Ann", "back again");
        QVERIFY(waitForPacket(*ann, "MXSrvPriv", "Bob"));
    }

    void aRelayBrieflyLostKeepsItsUsers() {
        // South has published its users since Bob joined (it waits a moment to gather changes).
        QTest::qWait(2 * RelayBrokerBridge::PresenceDelayMs);
        // What the broker says when it loses south (its will): south may only have lost its
        // link for a moment, or the broker may be restarting.
        MqttClient witness({QStringLiteral("127.0.0.1"),
                            broker->port(),
                            false,
                            {},
                            {},
                            {},
                            "witness",
                            10,
                            {},
                            {},
                            false},
                           clock);
        connect(&witness, &MqttClient::connected, this, [&] {
            witness.publish("murmurax/presence/south", BrokerPresence{"south", {}, true}.encode(),
                            1, false);
        });
        QString error;
        QVERIFY2(witness.start(&error), qPrintable(error));
        QVERIFY(QTest::qWaitFor([&] { return north->brokerBridge()->lostRelayCount() == 1; },
                                CrossRelayWaitMs));
        witness.stop();
        // Within the grace (3 s here) Bob stays listed; south's next presence ends the wait.
        QTest::qWait(1500);
        QVERIFY(ann->sync());
        QVERIFY(!hasPacket(*ann, "TTimedOut", "MXServer", "Bob"));
        bob->send("TAway", Random1, Random2, Random3, "lunch");
        QVERIFY(QTest::qWaitFor([&] { return north->brokerBridge()->lostRelayCount() == 0; },
                                CrossRelayWaitMs));
        QVERIFY(ann->sync());
        QVERIFY(!hasPacket(*ann, "TTimedOut", "MXServer", "Bob"));
    }

    void aNickTakenOnTwoRelaysAtOnceStaysWithOne() {
        // While the broker is away each relay lets "Eve" in, knowing nothing of the other.
        broker->stop();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !north->brokerBridge()->isLinked() && !south->brokerBridge()->isLinked();
            },
            5000));
        auto northEve = enter(*north, "Eve");
        auto southEve = enter(*south, "Eve");
        QVERIFY(northEve && southEve);
        QVERIFY(broker->start());
        QVERIFY(linked(*north) && linked(*south));
        // The relay with the smaller id keeps the nick; the other's user is told and sent away,
        // and its room then lists the Eve who stayed.
        QVERIFY(waitForPacket(*southEve, "TServerMessage", "MXServer", "taken elsewhere"));
        QVERIFY(southEve->waitForDisconnect());
        QVERIFY(waitForPacket(*bob, "TTimedOut", "MXServer", "Eve"));
        QVERIFY(!hasPacket(*northEve, "TServerMessage", "MXServer", "taken elsewhere"));
        northEve->send("TPublic", Random1, Random2, Random3, "still here");
        QVERIFY(waitForPacket(*bob, "MXSrvPublic", "Eve", "still here"));
        RelayTestClient third;
        QVERIFY(!third.logIn(south->port(), "eve"));
    }

    void aBrokerRestartLosesNoLineAndDoublesNone() {
        const auto linesAtBob = [&] { return countPackets(*bob, "MXSrvPublic", "line "); };
        ann->send("TPublic", Random1, Random2, Random3, "line 0");
        QVERIFY(QTest::qWaitFor([&] { return linesAtBob() == 1; }, CrossRelayWaitMs));

        broker->stop();
        QVERIFY(QTest::qWaitFor([&] { return !north->brokerBridge()->isLinked(); }, 5000));
        QVERIFY(waitForPacket(*ann, "TServerMessage", "MXServer", "link to the other relays"));
        // The room on each relay goes on meanwhile; what crosses waits.
        for (int i = 1; i <= 5; ++i)
            ann->send("TPublic", Random1, Random2, Random3, "line " + QByteArray::number(i));
        QVERIFY(ann->sync());
        // A relay started meanwhile, with a user, links late.
        auto west = relay("west");
        QVERIFY(west);
        auto dee = enter(*west, "Dee");
        QVERIFY(dee);
        QTest::qWait(1000);
        QVERIFY(broker->start());

        QVERIFY(linked(*north) && linked(*south) && linked(*west));
        // It lists the users who were there before it from their relays' presence.
        QVERIFY(waitForPacket(*dee, "MXSrvTimeOut", "Ann"));
        QVERIFY(waitForPacket(*dee, "MXSrvTimeOut", "Bob"));
        QVERIFY(waitForPacket(*ann, "MXSrvEnter", "Dee"));
        QVERIFY(QTest::qWaitFor([&] { return linesAtBob() >= 6; }, CrossRelayWaitMs));
        // Late duplicates from the broker's queues would come now.
        QVERIFY(bob->sync());
        QTest::qWait(500);
        QList<QByteArray> lines;
        for (const TPacket& p : bob->received)
            if (p.PacketType == "MXSrvPublic" && p.Payload.contains("line "))
                lines.append(p.Payload.mid(p.Payload.indexOf("line ")));
        QCOMPARE(lines,
                 (QList<QByteArray>{"line 0", "line 1", "line 2", "line 3", "line 4", "line 5"}));
        QVERIFY(waitForPacket(*ann, "TServerMessage", "MXServer", "is back"));
        // The broker sent every relay's will as it stopped; they all came back within the grace.
        QVERIFY(!hasPacket(*ann, "TTimedOut", "MXServer", "Bob"));
        QVERIFY(!hasPacket(*bob, "TTimedOut", "MXServer", "Ann"));
    }
};

QTEST_GUILESS_MAIN(RelayBrokerTest)
#include "tst_relaybroker.moc"
