// The relay on its LAN: a core copy and a raw sender on an in-memory LAN with the relay's
// transport, and relay clients over loopback sessions.
#include "RelayTestClient.h"
#include "SessionFixture.h"
#include "common/ManualClock.h"
#include "keys/Fingerprint.h"
#include "keys/KeyExchange.h"
#include "protocol/ProtocolKeys.h"
#include "protocol/Scrambler.h"
#include "protocol/TextHelpers.h"
#include "room/UserListModel.h"
#include "server/RelayLanBridge.h"
#include "server/RelayServer.h"

#include <QTest>

using namespace mx;
using namespace Qt::StringLiterals;
using mx::test::SessionFixture;

namespace {

constexpr char RelayLanAddress[] = "10.0.0.9";
constexpr char MaxAddress[] = "10.0.0.2";

// A private line as the sender's copy scrambles it: with its nick, then with the serial.
QByteArray scrambledLine(const QByteArray& line, const QByteArray& nick, const QByteArray& serial) {
    return Szyfruj(Szyfruj(line, nick), serial);
}

} // namespace

class RelayLanTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SessionFixture> lea; // a copy of the core on the LAN
    std::unique_ptr<MemoryTransport> relayLan;
    std::unique_ptr<MemoryTransport> max; // a LAN party speaking raw packets
    QList<TPacket> heardByMax;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<RelayServer> relay;
    std::unique_ptr<RelayTestClient> rob;
    QList<RelayEvent> events;

    void maxSends(const QByteArray& type, const QByteArray& nick, const QByteArray& p1,
                  const QByteArray& p2, const QByteArray& p3, const QByteArray& payload,
                  const QString& to = QString::fromLatin1(BroadcastAddress)) {
        max->send(Szyfruj(BuildPacket(type, RandomInt(), p1, p2, p3, nick, payload), "Murmurax"),
                  to);
    }
    // Lets datagrams and session frames settle.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            lea->deliver();
            QTest::qWait(20);
        }
        lea->deliver();
    }
    const TUserRow* leaRow(const QString& nick) const {
        const UserListModel& users = lea->session->users();
        const int row = users.LVFindItem(nick);
        return row < 0 ? nullptr : &users.row(row);
    }
    bool robHas(const QByteArray& type, const QByteArray& nick) {
        return std::any_of(rob->received.begin(), rob->received.end(), [&](const TPacket& p) {
            return p.PacketType == type && p.Nick == nick;
        });
    }

private Q_SLOTS:
    void init() {
        lea = std::make_unique<SessionFixture>(u"Lea"_s);
        lea->start();
        relayLan =
            std::make_unique<MemoryTransport>(lea->network, QString::fromLatin1(RelayLanAddress));
        relayLan->listen();
        max = std::make_unique<MemoryTransport>(lea->network, QString::fromLatin1(MaxAddress));
        max->listen();
        heardByMax.clear();
        connect(max.get(), &DatagramTransport::datagramReceived, this,
                [this](const QByteArray& data) {
                    heardByMax.append(ParsePacket(Szyfruj(data, "Murmurax")));
                });

        clock = std::make_unique<ManualClock>();
        RelayConfig config;
        config.listenAddress = QHostAddress::LocalHost;
        config.port = 0;
        relay = std::make_unique<RelayServer>(config, *clock);
        events.clear();
        connect(relay.get(), &RelayServer::event, this,
                [this](const RelayEvent& e) { events.append(e); });
        QString error;
        QVERIFY2(relay->listen(&error), qPrintable(error));
        relay->lanBridge().addLan(relayLan.get(),
                                  QHostAddress(QString::fromLatin1(RelayLanAddress)), 24, true);
        relay->lanBridge().start();
        maxSends("TEnter", "Max", "Male", "NotOnAway", Random3, "max-pc");
        settle();

        rob = std::make_unique<RelayTestClient>();
        QVERIFY(rob->logIn(relay->port(), "Rob"));
        rob->send("TEnter", "Male", "NotOnAway", Random3, "rob-pc");
        QTRY_VERIFY(leaRow(u"Rob"_s) != nullptr || (lea->deliver(), false));
        settle();
    }

    void cleanup() {
        rob.reset();
        relay.reset();
        max.reset();
        relayLan.reset();
        lea.reset();
    }

    void relayAndRemoteUsersJoinTheLanCopiesList() {
        const TUserRow* server = leaRow(u"MXServer"_s);
        QVERIFY(server);
        QCOMPARE(server->ClientType, 2);
        QCOMPARE(server->ImageIndex, 20);
        const TUserRow* remote = leaRow(u"Rob"_s);
        QVERIFY(remote);
        QCOMPARE(remote->ClientType, 1);
        QCOMPARE(remote->IP, u"127.0.0.1"_s);

        // The remote user learns the LAN users from their answers to his join, in server forms.
        QTRY_VERIFY(robHas("MXSrvEnterResponse", "Lea") || (settle(), false));
        for (const TPacket& p : rob->received)
            if (p.PacketType == "MXSrvEnterResponse" && p.Nick == "Lea")
                QVERIFY(p.Payload.startsWith("10.0.0.1\0"_ba));

        // A copy joining later hears the relay and every remote user answer.
        heardByMax.clear();
        maxSends("TEnter", "Max", "Male", "NotOnAway", Random3, "max-pc");
        settle();
        QStringList answers;
        for (const TPacket& p : heardByMax)
            if (p.PacketType.contains("EnterResponse"))
                answers << QString::fromLatin1(p.PacketType + ' ' + p.Nick);
        QVERIFY2(answers.contains(u"TEnterResponse MXServer"_s), qPrintable(answers.join(u',')));
        QVERIFY2(answers.contains(u"MXSrvEnterResponse Rob"_s), qPrintable(answers.join(u',')));
    }

    void publicLinesCrossBothWays() {
        rob->send("TPublic", "0", "0", "0", Szyfruj("hello office", ProtocolKeys::DefaultBodyKey));
        settle();
        QTRY_VERIFY(!lea->frontEnd.linesContaining(u"hello office"_s).isEmpty() ||
                    (settle(), false));

        lea->session->typeLine(u"hello remote"_s);
        settle();
        QVERIFY(rob->waitFor("MXSrvPublic"));
        const QList<TPacket> lines = rob->take("MXSrvPublic");
        const auto fromLea = std::find_if(lines.begin(), lines.end(),
                                          [](const TPacket& p) { return p.Nick == "Lea"; });
        QVERIFY(fromLea != lines.end());
        QVERIFY(fromLea->Payload.startsWith("10.0.0.1\0"_ba));
        QCOMPARE(Szyfruj(fromLea->Payload.mid(9), ProtocolKeys::DefaultBodyKey), "hello remote"_ba);

        // No echo: the relay never sends a LAN line back onto the LAN.
        for (const TPacket& p : heardByMax)
            QVERIFY(!(p.PacketType == "MXSrvPublic" && p.Nick == "Lea"));
    }

    void keysCrossBothWays() {
        // A remote user's key, asking for the LAN copy's in return: the answer goes where the
        // relay hears it, not to the remote user's address (which the LAN cannot reach).
        const QByteArray robKey = QByteArray(32, '\x11').toBase64();
        rob->send("TPublicKey", "1", "Request", Random3, robKey);
        settle();
        QTRY_VERIFY(lea->session->keys().partner(u"Rob"_s).announced || (settle(), false));
        QVERIFY(rob->waitFor("MXSrvPublicKey"));
        const QList<TPacket> keys = rob->take("MXSrvPublicKey");
        QVERIFY(std::any_of(keys.begin(), keys.end(), [&](const TPacket& p) {
            const auto key = PublicKey::fromByteArray(QByteArray::fromBase64(p.Payload));
            return p.Nick == "Lea" && p.Param2 == "Announce" && key &&
                   Fingerprint(*key) == lea->session->keys().ownFingerprint();
        }));
    }

    void privateLinesReachTheAddresseeAlone() {
        // Remote to LAN: a unicast to Lea in the form her copy checks (her nick and address).
        const QByteArray serial = RandomInt();
        rob->sendPacket(BuildPacket("TPriv", serial, "0", "0", "0", "Rob",
                                    "Lea\0"_ba + "10.0.0.1\0"_ba +
                                        scrambledLine("just for you", "Rob", serial)));
        settle();
        QTRY_VERIFY(std::any_of(lea->frontEnd.lines.begin(), lea->frontEnd.lines.end(),
                                [](const auto& l) { return l.text.contains(u"just for you"_s); }) ||
                    (settle(), false));
        for (const TPacket& p : heardByMax)
            QVERIFY(p.PacketType != "MXSrvPriv");

        // LAN to remote: the server-bound form, to Rob's session only.
        const QByteArray serial2 = RandomInt();
        maxSends("TPriv", "Max", "0", "0", "0",
                 "Rob\0"_ba + "127.0.0.1\0"_ba + scrambledLine("hi rob", "Max", serial2));
        settle();
        QVERIFY(rob->waitFor("MXSrvPriv"));
        const TPacket priv = rob->take("MXSrvPriv").first();
        QCOMPARE(priv.Nick, "Max"_ba);
        QVERIFY(priv.Payload.startsWith("10.0.0.2\0"_ba));
    }

    void lanInputCannotPoseAsARelayUser() {
        RelayTestClient ann;
        QVERIFY(ann.logIn(relay->port(), "Ann"));
        ann.send("TEnter", "Female", "NotOnAway", Random3, "ann-pc");
        settle();
        ann.received.clear();

        maxSends("TPublic", "Rob", "0", "0", "0", Szyfruj("forged", ProtocolKeys::DefaultBodyKey));
        maxSends("TExit", "rob", "Male", Random2, Random3, Komunikat);
        maxSends("TAway", "Rob", Random1, Random2, Random3, "gone");
        maxSends("TNickChange", "Max", Random1, Random2, Random3, "Ann");
        // Another relay's forwarding is not passed on either.
        maxSends("MXSrvPublic", "Zed", "0", "0", "0", "10.9.9.9\0x"_ba);
        settle();
        QVERIFY(ann.sync());
        for (const TPacket& p : ann.received)
            QVERIFY2(p.Nick != "Rob" && p.Nick != "Zed" && p.PacketType != "MXSrvNickChange",
                     p.PacketType.constData());
        QVERIFY(relay->loggedInCount() == 2);

        // A login under a LAN user's nick is refused.
        RelayTestClient max2;
        QVERIFY(!max2.logIn(relay->port(), "MAX"));
    }

    void theRelaySpeaksForARenamedUserUnderHisNewNick() {
        rob->send("TNickChange", Random1, Random2, Random3, "Robert");
        rob->nick = "Robert";
        QVERIFY(rob->sync());
        settle();
        heardByMax.clear();
        clock->advance(RelayLanBridge::KeepAliveMs);
        settle();
        QStringList speaksFor;
        for (const TPacket& p : heardByMax)
            if (p.PacketType == "MXSrvTimeOut")
                speaksFor << QString::fromLatin1(p.Nick);
        QCOMPARE(speaksFor, QStringList{u"Robert"_s});
    }

    void silentLanUsersTimeOutAndRemoteLeavesReachTheLan() {
        rob->received.clear();
        // Neither Lea nor Max sends keep-alives on the relay's clock; Rob keeps talking.
        for (int step = 0; step < 7; ++step) {
            clock->advance(5000);
            QVERIFY(rob->sync());
        }
        QVERIFY(rob->waitFor("TTimedOut"));
        QStringList gone;
        for (const TPacket& p : rob->take("TTimedOut"))
            gone << QString::fromLatin1(p.Payload);
        QVERIFY(gone.contains(u"Max"_s));
        QCOMPARE(relay->lanBridge().lanUserCount(), 0);

        // Rob's session ends without a leave: the LAN hears it as a time-out.
        heardByMax.clear();
        rob->socket.abort();
        QTRY_COMPARE(relay->loggedInCount(), 0);
        settle();
        QVERIFY(std::any_of(heardByMax.begin(), heardByMax.end(), [](const TPacket& p) {
            return p.PacketType == "TTimedOut" && p.Payload == "Rob";
        }));
        QCOMPARE(leaRow(u"Rob"_s), nullptr);
    }

    // A second LAN of the relay (Zoe's) shares the room with the first (Lea's and Max's): each
    // side lists the other's users as reached through the relay, lines cross, a private line
    // reaches its addressee alone, and a silent user is timed out on the other LAN.
    void aSecondLanSharesTheRoom() {
        MemoryNetwork second;
        MemoryTransport relaySecond(second, u"10.0.1.9"_s);
        relaySecond.listen();
        MemoryTransport zoe(second, u"10.0.1.2"_s);
        zoe.listen();
        QList<TPacket> heardByZoe;
        connect(&zoe, &DatagramTransport::datagramReceived, this, [&](const QByteArray& data) {
            heardByZoe.append(ParsePacket(Szyfruj(data, "Murmurax")));
        });
        const auto zoeSends = [&](const QByteArray& type, const QByteArray& p1,
                                  const QByteArray& p2, const QByteArray& payload,
                                  const QString& to = QString::fromLatin1(BroadcastAddress)) {
            zoe.send(Szyfruj(BuildPacket(type, RandomInt(), p1, p2, Random3, "Zoe", payload),
                             "Murmurax"),
                     to);
            second.deliver();
            settle();
        };
        const auto zoeHeard = [&](const QByteArray& type, const QByteArray& nick) {
            second.deliver();
            return std::any_of(heardByZoe.begin(), heardByZoe.end(), [&](const TPacket& p) {
                return p.PacketType == type && p.Nick == nick;
            });
        };
        relay->lanBridge().addLan(&relaySecond, QHostAddress(u"10.0.1.9"_s), 24, true);

        zoeSends("TEnter", "Female", "NotOnAway", "zoe-pc");
        const TUserRow* zoeAtLea = leaRow(u"Zoe"_s);
        QVERIFY(zoeAtLea);
        QCOMPARE(zoeAtLea->ClientType, 1);
        QVERIFY(robHas("MXSrvEnter", "Zoe") || (rob->sync() && robHas("MXSrvEnter", "Zoe")));

        // Lea's line reaches Zoe's LAN in the server form; Zoe's reaches Lea.
        lea->session->typeLine(u"hello second floor"_s);
        settle();
        QVERIFY(zoeHeard("MXSrvPublic", "Lea"));
        zoeSends("TPublic", "0", "0", Szyfruj("hello first floor", ProtocolKeys::DefaultBodyKey));
        QVERIFY(!lea->frontEnd.linesContaining(u"hello first floor"_s).isEmpty());

        // Max's private line to Zoe goes to the relay, then to Zoe alone, not onto Lea's LAN.
        heardByMax.clear();
        const QByteArray serial = RandomInt();
        maxSends("TPriv", "Max", "0", "0", "0",
                 "Zoe\0"_ba + "10.0.1.2\0"_ba + scrambledLine("for zoe", "Max", serial),
                 QString::fromLatin1(RelayLanAddress));
        settle();
        QVERIFY(zoeHeard("MXSrvPriv", "Max"));
        for (const TPacket& p : heardByMax)
            QVERIFY(p.PacketType != "MXSrvPriv");

        // Zoe falls silent: Lea's LAN hears that she timed out.
        heardByMax.clear();
        for (int step = 0; step < 7; ++step) {
            clock->advance(5000);
            QVERIFY(rob->sync());
        }
        settle();
        QVERIFY(std::any_of(heardByMax.begin(), heardByMax.end(), [](const TPacket& p) {
            return p.PacketType == "TTimedOut" && p.Payload == "Zoe";
        }));
        QCOMPARE(leaRow(u"Zoe"_s), nullptr);
    }

    void lanInputIsBoundedPerSecond() {
        rob->received.clear();
        for (int i = 0; i < 200; ++i)
            maxSends("TPublic", "Max", "0", "0", "0",
                     Szyfruj("line " + QByteArray::number(i), ProtocolKeys::DefaultBodyKey));
        settle();
        QVERIFY(rob->sync());
        const qsizetype passed = rob->take("MXSrvPublic").size();
        QVERIFY2(passed <= RelayLanBridge::MaxPacketsPerSenderPerSecond,
                 QByteArray::number(passed).constData());
        QVERIFY(passed > 0);
    }

    void theRelayLeavesTheLanWhenItStops() {
        relay->shutdown();
        settle();
        QVERIFY(std::any_of(heardByMax.begin(), heardByMax.end(), [](const TPacket& p) {
            return p.PacketType == "TExit" && p.Nick == "MXServer" && p.Param2 == "MXServer";
        }));
        QVERIFY(std::any_of(heardByMax.begin(), heardByMax.end(), [](const TPacket& p) {
            return p.PacketType == "MXSrvExit" && p.Nick == "Rob";
        }));
        QCOMPARE(leaRow(u"Rob"_s), nullptr);
    }
};

QTEST_GUILESS_MAIN(RelayLanTest)
#include "tst_relaylan.moc"
