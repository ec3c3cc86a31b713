// Private conversations and the direct path of one copy, on the in-memory LAN with a stepped
// clock: packets are fed in as a partner would send them, and what goes out is read back.
#include "SessionFixture.h"
#include "TestSupport.h"
#include "chat/PublicChat.h"
#include "private/PrivateLog.h"
#include "private/PrivateMessages.h"
#include "protocol/Packet.h"
#include "protocol/Scrambler.h"
#include "protocol/TextHelpers.h"
#include "room/UserListModel.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

namespace {

const QString BobIP = u"10.0.0.2"_s;

// A copy named "me" that sees Bob join.
struct Copy : SessionFixture {
    // The nick defaults to "me". addresseeCheck and the rename tests pass other nicks to check
    // rules that depend on the own nick.
    explicit Copy(const QString& name = u"me"_s) : SessionFixture(name) {}

    // Status 1 announces Bob as "OnAway" and any other value as "NotOnAway". The sent list and the
    // front end are then emptied, so each test sees only the traffic it causes itself.
    void startWithBob(int status = 0) {
        start();
        receive("TEnter", "Bob", "Male", status == 1 ? "OnAway" : "NotOnAway", Random3, "bobs",
                BobIP);
        clearSent();
        frontEnd.clear();
    }
    // Shortcuts to the session's private-message handler and to its registry of conversation
    // windows.
    PrivateMessages& priv() { return session->privateMessages(); }
    PrivateRegistry& registry() { return priv().registry(); }

    // A "TPriv" as Bob's copy builds it for targetId.
    void receivePriv(const QByteArray& line, const QByteArray& targetId,
                     const QByteArray& from = "Bob", const QString& fromIP = BobIP,
                     bool viaUDP = true) {
        // A fresh serial for every packet. The serial is also the second scrambling key of the
        // payload.
        const QByteArray serial = RandomInt();
        // The payload is the target id, a NUL, then the line. It is scrambled first with the
        // sender's nick and then with the serial, and sentPriv peels these off in the reverse
        // order.
        const QByteArray payload = Szyfruj(Szyfruj(targetId + '\0' + line, from), serial);
        // Params "1", "2" and "3" carry the sender's colour. receivedLineCreatesWindowAndAsksOnce
        // expects them back as ChatColor{1, 2, 3}.
        const QByteArray packet = BuildPacket("TPriv", serial, "1", "2", "3", from, payload);
        // The whole packet is scrambled once more with the packet key, as it would arrive on the
        // wire.
        const QByteArray scrambled = Szyfruj(packet, settings->Keys().packetKey);
        // The bytes go straight into the dispatcher with the given source address. viaUDP false is
        // the case the addressee rows call "via server".
        session->dispatcher().ReceivePacket(scrambled, fromIP, int(scrambled.size()), viaUDP);
    }
    void receivePrivForMe(const QByteArray& line) { receivePriv(line, "me10.0.0.1"); }

    // Sent "TPriv" packets with their destination and their line, freed of both keys.
    struct SentPriv {
        // The line area with both keys removed. It is peeled as serial first and then the sender
        // nick, mirroring how receivePriv builds it.
        QByteArray payload;
        QString to;
        TPacket packet;
    };
    // Filters sentPackets down to "TPriv" and keeps each packet's destination next to its decoded
    // payload.
    QList<SentPriv> sentPriv() const {
        QList<SentPriv> result;
        for (const auto& [packet, to] : sentPackets())
            if (packet.PacketType == "TPriv")
                result.append(
                    {Szyfruj(Szyfruj(packet.Payload, packet.Serial), packet.Nick), to, packet});
        return result;
    }
    // Returns -1 when the nick has no row. burstOfUnknownSendersStaysBounded uses this to prove
    // that a shown sender got no placeholder.
    int userStatus(const QString& who) const {
        const int row = session->users().LVFindItem(who);
        return row >= 0 ? session->users().row(row).UserStatus : -1;
    }
};

// The destination used while no direct path is established. The handshake tests compare it with
// BobIP.
QString broadcastAddress() {
    return u"255.255.255.255"_s;
}

} // namespace

// Every slot except the log-name test builds its own Copy, so no state carries over between tests.
class tst_Private : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openingCreatesOneWindowAndAsksForDirectPath();
    void openingIsRefused_data();
    void openingIsRefused();
    void sentLineFormByClientType_data();
    void sentLineFormByClientType();
    void sentLinesFloodAndCommands();
    void ownColourEqualToTransparentIsShownShifted();
    void addresseeCheck_data();
    void addresseeCheck();
    void receivedLineCreatesWindowAndAsksOnce();
    void receivedFloodIsNotShownButStillAsks();
    void unreadMarkAndPlaceholder();
    void burstOfUnknownSendersStaysBounded();
    void notificationRule_data();
    void notificationRule();
    void personalSoundByAddress();
    void droppedBeforeRunning();
    void typingIndicatorSent();
    void typingIndicatorReceived();
    void logFileNamesStayInFolder_data();
    void logFileNamesStayInFolder();
    void logWrittenForBothDirections();
    void logErrorStillSendsTheLine();
    void handshakeAndUnicast();
    void askedAgainFallsBackToBroadcast();
    void answererWithoutWindowKeepsNoState();
    void ipCheckEchoCorrectsAddress();
    void ipCheckFromOtherCopyRenames_data();
    void ipCheckFromOtherCopyRenames();
    void presenceChangesReachOpenWindow();
    void leftCaptionTakesTheLeaversGender();
};

void tst_Private::openingCreatesOneWindowAndAsksForDirectPath() {
    Copy copy;
    // Bob enters away, so the new window takes IconAway. P2PState 1 records that a
    // TPeerToPeerQuestion went out for him.
    copy.startWithBob(1);
    QSignalSpy created(&copy.registry(), &PrivateRegistry::created);
    const int index = copy.priv().ListView1DblClick(u"Bob"_s);
    QCOMPARE(index, 0);
    QCOMPARE(copy.registry().lstPriv(), QStringList{u"Bob10.0.0.2"_s});
    const PrivateConversation& conversation = copy.registry().at(index);
    QCOMPARE(conversation.P2PState, 1);
    QVERIFY(conversation.visible);
    QCOMPARE(conversation.icon, int(IconAway));
    // The question is the only packet sent. It carries Bob's nick as payload and goes to his
    // address rather than to the broadcast address.
    const auto sent = copy.sentPackets();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().first.PacketType, "TPeerToPeerQuestion"_ba);
    QCOMPARE(sent.first().first.Payload, "Bob"_ba);
    QCOMPARE(sent.first().second, BobIP);

    // Closing only hides; opening again reuses the window and asks again.
    copy.registry().hide(index);
    // The lowercase "bob" still finds Bob's row and returns the same window index. The created
    // signal stays at one, and a second question goes out.
    QCOMPARE(copy.priv().ListView1DblClick(u"bob"_s), index);
    QCOMPARE(created.size(), 1);
    QVERIFY(copy.registry().at(index).visible);
    QCOMPARE(copy.sentOfType("TPeerToPeerQuestion").size(), 2);
}

void tst_Private::openingIsRefused_data() {
    QTest::addColumn<QString>("nick");
    QTest::addColumn<int>("clientType");
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<bool>("opens");
    // The own nick is refused unless "-PM1AP" is among the switches. A client of type 2 is
    // refused. A type 3 server opens only when it is the configured relay server.
    QTest::newRow("oneself") << u"me"_s << 0 << QStringList{} << false;
    QTest::newRow("oneself with -pm1ap") << u"me"_s << 0 << QStringList{u"-PM1AP"_s} << true;
    QTest::newRow("user behind the server") << u"Cy"_s << 1 << QStringList{} << true;
    QTest::newRow("server on the LAN") << u"Srv"_s << 2 << QStringList{} << false;
    QTest::newRow("other relay server") << u"Srv"_s << 3 << QStringList{} << false;
    QTest::newRow("own relay server") << u"Srv"_s << 3 << QStringList{u"own"_s} << true;
    QTest::newRow("not in the list") << u"Nobody"_s << -1 << QStringList{} << false;
}

void tst_Private::openingIsRefused() {
    QFETCH(QString, nick);
    QFETCH(int, clientType);
    QFETCH(QStringList, switches);
    QFETCH(bool, opens);
    Copy copy;
    const bool ownServer = switches.removeAll(u"own"_s) > 0;
    copy.switches = switches;
    copy.preset(u"ServerAddress"_s, ownServer ? u"10.0.0.9"_s : u"10.0.0.200"_s);
    copy.start();
    // Client type -1 adds no row, which covers a nick that is not in the list.
    if (clientType >= 0) {
        TUserRow row;
        row.Nick = nick;
        row.ClientType = clientType;
        row.IP = nick == u"me" ? u"10.0.0.1"_s : u"10.0.0.9"_s;
        copy.session->users().AddOrUpdateRow(row);
    }
    copy.clearSent();
    const int index = copy.priv().ListView1DblClick(nick);
    QCOMPARE(index >= 0, opens);
    QCOMPARE(copy.registry().count(), opens ? 1 : 0);
    QCOMPARE(copy.sentOfType("TPeerToPeerQuestion").size(), opens ? 1 : 0);
    // A relay-server window that was allowed to open shows IconRelayServer instead of a presence
    // icon.
    if (opens && clientType == 3)
        QCOMPARE(copy.registry().at(index).icon, int(IconRelayServer));
}

void tst_Private::sentLineFormByClientType_data() {
    QTest::addColumn<int>("clientType");
    QTest::newRow("LAN user") << 0;
    QTest::newRow("user behind the server") << 1;
    QTest::newRow("relay server itself") << 3;
}

void tst_Private::sentLineFormByClientType() {
    QFETCH(int, clientType);
    Copy copy;
    // The own colour 10, 20, 30 is sent as the text params, which concatenate to "102030".
    copy.preset(u"ColorR"_s, 10);
    copy.preset(u"ColorG"_s, 20);
    copy.preset(u"ColorB"_s, 30);
    copy.preset(u"LogPrivMessages"_s, 1);
    copy.start();
    TUserRow row;
    row.Nick = u"Bob"_s;
    row.ClientType = clientType;
    row.IP = BobIP;
    copy.session->users().AddOrUpdateRow(row);
    // The window is created without a handshake. The line therefore leaves by broadcast, and its
    // 5-byte serial is checked below.
    const int index = copy.registry().FindOrCreatePriv(u"Bob"_s, BobIP);
    copy.clearSent();

    copy.priv().SendPrivLine(index, u"/me waves"_s);
    const auto sent = copy.sentPackets();
    QCOMPARE(sent.size(), 1);
    const TPacket& packet = sent.first().first;
    QCOMPARE(sent.first().second, broadcastAddress());
    QCOMPARE(packet.Nick, "me"_ba);
    QCOMPARE(packet.Serial.size(), 5);
    // The relay server itself receives a TRemoteControl with Random1 in Param1 and the line in
    // clear, not a TPriv.
    if (clientType == 3) {
        QCOMPARE(packet.PacketType, "TRemoteControl"_ba);
        QCOMPARE(packet.Param1, QByteArray(Random1));
        QCOMPARE(packet.Payload, "/me waves"_ba);
    } else {
        QCOMPARE(packet.PacketType, "TPriv"_ba);
        QCOMPARE(packet.Param1 + packet.Param2 + packet.Param3, "102030"_ba);
        QByteArray expected = "Bob10.0.0.2"_ba + '\0' + "/me waves";
        QByteArray scrambledPart = packet.Payload;
        // For a user behind the server, the payload starts with nick NUL address NUL in clear.
        // Only the rest is scrambled, and that rest holds the line without a target id.
        if (clientType == 1) {
            // Addressee in clear for the relay server, the line scrambled.
            const QByteArray head = "Bob"_ba + '\0' + "10.0.0.2" + '\0';
            QVERIFY(packet.Payload.startsWith(head));
            scrambledPart = packet.Payload.mid(head.size());
            expected = "/me waves";
        }
        // Peeling the serial and then the own nick must give back exactly what was expected for
        // this client type.
        QCOMPARE(Szyfruj(Szyfruj(scrambledPart, packet.Serial), "me"), expected);
    }
    // Shown in the window, logged unless talking to the relay server.
    QCOMPARE(copy.frontEnd.texts(u"Bob10.0.0.2"_s), QStringList{u"me waves"_s});
    // The log path is the logs folder plus "/privs/" plus PrivateLog::fileName of the partner and
    // today's date on the stepped clock. LogPrivMessages is preset to 1 here.
    const QString logFile =
        copy.logsDir() + u"/privs/"_s + PrivateLog::fileName(u"Bob"_s, copy.clock.now().date());
    QCOMPARE(QFile::exists(logFile), clientType != 3);
}

void tst_Private::sentLinesFloodAndCommands() {
    Copy copy;
    copy.startWithBob();
    const int index = copy.registry().FindOrCreatePriv(u"Bob"_s, BobIP);
    const QString pane = u"Bob10.0.0.2"_s;

    // Four identical lines in a row: three are sent and shown, and the fourth is refused by the
    // flood rule.
    for (int i = 0; i < 4; ++i)
        copy.priv().SendPrivLine(index, u"again"_s);
    QCOMPARE(copy.sentPriv().size(), 3);
    QCOMPARE(copy.frontEnd.texts(pane).size(), 3);
    // Each own line is shown with the prefix "[me]" followed by three spaces.
    QCOMPARE(copy.frontEnd.texts(pane).first(), u"[me]   again"_s);
    // The entry ages out ten ticks after it was counted.
    copy.advance(10000);
    copy.priv().SendPrivLine(index, u"again"_s);
    QCOMPARE(copy.sentPriv().size(), 4);

    copy.clearSent();
    copy.frontEnd.clear();
    // A bare "/me" and an empty line send nothing and show nothing.
    copy.priv().SendPrivLine(index, u"/me"_s);
    copy.priv().SendPrivLine(index, u""_s);
    QCOMPARE(copy.sentPackets().size(), 0);
    QCOMPARE(copy.frontEnd.lines.size(), 0);

    // An unknown command is not sent. The window shows it lowercased, while LastSent still keeps
    // the text exactly as typed.
    copy.priv().SendPrivLine(index, u"/XYZ some text"_s);
    QCOMPARE(copy.sentPackets().size(), 0);
    QCOMPARE(copy.frontEnd.texts(pane), QStringList{u"Unknown command: /xyz"_s});
    QCOMPARE(copy.registry().at(index).LastSent, u"/XYZ some text"_s);

    // Only the message part of "/bu" is underlined; the prefix stays bold.
    copy.frontEnd.clear();
    copy.priv().SendPrivLine(index, u"/bu look"_s);
    QCOMPARE(copy.sentPriv().size(), 1);
    const ChatLine line = copy.frontEnd.lines.last();
    QCOMPARE(line.text, u"[me]   look"_s);
    // 7 is the length of "[me]   ": one bracket, two letters, one bracket and three spaces.
    QCOMPARE(line.prefixLength, 7);
    // The first ChatStyle field is bold and the third is underline, as set by "/bu". The prefix
    // has only bold.
    QCOMPARE(line.style, (ChatStyle{true, false, true}));
    QCOMPARE(line.prefixStyle, (ChatStyle{true, false, false}));
}

void tst_Private::ownColourEqualToTransparentIsShownShifted() {
    Copy copy;
    copy.preset(u"ColorR"_s, 255);
    copy.preset(u"ColorG"_s, 0);
    copy.preset(u"ColorB"_s, 255);
    copy.startWithBob();
    // The transparent colour is set to exactly the own colour 255, 0, 255.
    copy.priv().setTransparentColor(0xFF00FF);
    const int index = copy.registry().FindOrCreatePriv(u"Bob"_s, BobIP);
    copy.priv().SendPrivLine(index, u"pink"_s);
    // Only the displayed blue moves from 255 to 254. Param3 of the packet still carries 255, so
    // the partner sees the real colour.
    QCOMPARE(copy.frontEnd.lines.last().color, (ChatColor{255, 0, 254}));
    QCOMPARE(copy.sentPriv().first().packet.Param3, "255"_ba);
}

void tst_Private::addresseeCheck_data() {
    QTest::addColumn<QString>("ownNick");
    QTest::addColumn<QByteArray>("targetId");
    QTest::addColumn<bool>("viaUDP");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("own nick and address") << u"Ann"_s << "Ann10.0.0.1"_ba << true << true;
    QTest::newRow("own nick, other address") << u"Ann"_s << "Ann10.0.0.7"_ba << true << false;
    QTest::newRow("longer nick by UDP") << u"Ann"_s << "Anna10.0.0.1"_ba << true << false;
    QTest::newRow("other case by UDP") << u"Ann"_s << "ann10.0.0.1"_ba << true << false;
    // None of the rows without UDP is accepted here, whether the id has a nick prefix, the bare
    // nick or another nick.
    QTest::newRow("nick prefix via server") << u"Ann"_s << "Anna10.0.0.7"_ba << false << false;
    QTest::newRow("own nick alone via server") << u"Ann"_s << "Ann"_ba << false << false;
    QTest::newRow("other nick via server") << u"Ann"_s << "Bob10.0.0.1"_ba << false << false;
}

void tst_Private::addresseeCheck() {
    QFETCH(QString, ownNick);
    QFETCH(QByteArray, targetId);
    QFETCH(bool, viaUDP);
    QFETCH(bool, accepted);
    // The copy takes the row's nick, while its own address stays the fixture's 10.0.0.1.
    Copy copy(ownNick);
    copy.startWithBob();
    copy.receivePriv("hello", targetId, "Bob", BobIP, viaUDP);
    QCOMPARE(copy.registry().count(), accepted ? 1 : 0);
    QCOMPARE(copy.frontEnd.texts(u"Bob10.0.0.2"_s).size(), accepted ? 1 : 0);
}

void tst_Private::receivedLineCreatesWindowAndAsksOnce() {
    Copy copy;
    copy.startWithBob();
    // The "/b" prefix is stripped and turns into bold. The line is shown under "[Bob]" in the
    // sender's colour 1, 2, 3.
    copy.receivePrivForMe("/b hi there");
    QCOMPARE(copy.registry().lstPriv(), QStringList{u"Bob10.0.0.2"_s});
    const ChatLine line = copy.frontEnd.lines.last();
    QCOMPARE(line.pane, u"Bob10.0.0.2"_s);
    QCOMPARE(line.text, u"[Bob]   hi there"_s);
    QCOMPARE(line.color, (ChatColor{1, 2, 3}));
    QVERIFY(line.style.bold);
    // Receiving the first line from an unknown window also sends the direct-path question and
    // moves the window to state 1.
    QCOMPARE(copy.registry().at(0).P2PState, 1);
    auto questions = copy.sentPackets();
    // Beside the question only the delivery receipt, which older copies drop unread.
    questions.removeIf([](const auto& sent) { return sent.first.PacketType == "TPrivDelivered"; });
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions.first().first.PacketType, "TPeerToPeerQuestion"_ba);
    QCOMPARE(questions.first().second, BobIP);

    // Known window: no second question. An empty line and a line for nobody are dropped.
    copy.clearSent();
    // An unknown command from the peer is shown verbatim rather than treated as a command.
    copy.receivePrivForMe("/zap more");
    QCOMPARE(copy.frontEnd.lines.last().text, u"[Bob]   /zap more"_s);
    // An empty line, and a line whose target id is empty, are dropped, so the pane still holds two
    // lines.
    copy.receivePrivForMe("");
    copy.receivePriv("x", "");
    QCOMPARE(copy.frontEnd.texts(u"Bob10.0.0.2"_s).size(), 2);
    // The one line shown is answered by a delivery receipt, and nothing else goes out.
    QCOMPARE(copy.sentOfType("TPrivDelivered").size(), 1);
    QCOMPARE(copy.sentPackets().size(), 1);

    // The same nick from another address is another window.
    copy.receivePriv("moved", "me10.0.0.1", "Bob", u"10.0.0.3"_s);
    QCOMPARE(copy.registry().count(), 2);

    // Ignored senders and packets before start-up completes are dropped.
    copy.ignore(u"Eve"_s);
    // A line from the ignored Eve creates no window.
    copy.receivePriv("psst", "me10.0.0.1", "Eve", u"10.0.0.4"_s);
    QCOMPARE(copy.registry().count(), 2);
}

void tst_Private::receivedFloodIsNotShownButStillAsks() {
    Copy copy;
    copy.startWithBob();
    // Three identical lines are all shown and all notified. This matches the three of four let
    // through on the sending side.
    for (int i = 0; i < 3; ++i)
        copy.receivePrivForMe("same");
    QCOMPARE(copy.frontEnd.notifications.size(), 3);
    // A refused line is neither shown nor notified, but still asks for the direct path.
    copy.registry().at(0).P2PState = 0;
    copy.clearSent();
    copy.receivePrivForMe("same");
    QCOMPARE(copy.frontEnd.texts(u"Bob10.0.0.2"_s).size(), 3);
    QCOMPARE(copy.frontEnd.notifications.size(), 3);
    QCOMPARE(copy.sentOfType("TPeerToPeerQuestion").size(), 1);
    // With AntiFloodOn off nothing is refused.
    copy.session->publicChat().AntiFloodOn = false;
    copy.receivePrivForMe("same");
    QCOMPARE(copy.frontEnd.texts(u"Bob10.0.0.2"_s).size(), 4);
}

void tst_Private::unreadMarkAndPlaceholder() {
    Copy copy;
    // With ShowPriv and AlwaysPlayPrivSound off and the main window hidden, the new window stays
    // hidden, and the line is announced through the tray and a desktop notice.
    copy.preset(u"ShowPriv"_s, 0);
    copy.preset(u"AlwaysPlayPrivSound"_s, 0);
    copy.startWithBob(1);
    copy.frontEnd.windowVisible = false;

    // A known user in the away state: 1 becomes 7 with icon 9; the tray is marked.
    copy.receivePrivForMe("psst");
    const int bob = copy.session->users().LVFindItem(u"Bob"_s);
    QCOMPARE(copy.userStatus(u"Bob"_s), 7);
    QCOMPARE(copy.session->users().ImageIndex(bob), 9);
    QVERIFY(!copy.registry().at(0).visible);
    QCOMPARE(copy.frontEnd.notifications.size(), 1);
    QVERIFY(copy.frontEnd.notifications.first().markTray);
    QVERIFY(copy.frontEnd.notifications.first().playSound);
    // The main window is hidden: a desktop notice shows the line.
    QCOMPARE(copy.frontEnd.desktopNotices,
             (QList<std::pair<QString, QString>>{
                 {copy.session->language().LngToStr1(620, 0, u"Bob"_s), u"psst"_s}}));
    // Already marked: no further sound for the next line.
    copy.receivePrivForMe("psst again");
    QCOMPARE(copy.userStatus(u"Bob"_s), 7);
    QVERIFY(!copy.frontEnd.notifications.last().playSound);

    // A stranger gets a placeholder row with status 12 and icon 15.
    copy.receivePriv("hi", "me10.0.0.1", "Stranger", u"10.0.0.8"_s);
    const int stranger = copy.session->users().LVFindItem(u"Stranger"_s);
    QVERIFY(stranger >= 0);
    // An unknown sender is added as a row with StatusNotInRoom, keeping the address the line came
    // from.
    QCOMPARE(copy.session->users().row(stranger).UserStatus, int(StatusNotInRoom));
    QCOMPARE(copy.session->users().row(stranger).IP, u"10.0.0.8"_s);
    QCOMPARE(copy.session->users().ImageIndex(stranger), int(IconNotInRoom));

    // Opening restores the status, or removes the placeholder.
    QVERIFY(copy.priv().ListView1DblClick(u"Bob"_s) >= 0);
    QCOMPARE(copy.userStatus(u"Bob"_s), 1);
    // Bob's image index is back to 1 together with status 1.
    QCOMPARE(copy.session->users().ImageIndex(copy.session->users().LVFindItem(u"Bob"_s)), 1);
    QVERIFY(copy.priv().ListView1DblClick(u"Stranger"_s) >= 0);
    // Opening the stranger's window removes the placeholder row entirely.
    QCOMPARE(copy.session->users().LVFindItem(u"Stranger"_s), -1);
}

void tst_Private::burstOfUnknownSendersStaysBounded() {
    // Forged lines from ever new nicks: only a few windows open by themselves each minute, the
    // rest wait in the list as unread placeholders. Users in the room are not held back.
    Copy copy;
    copy.startWithBob();
    QSignalSpy shown(&copy.registry(), &PrivateRegistry::showRequested);
    // All 1000 senders share one address but have different nicks. Each still gets its own
    // registry entry.
    for (int i = 0; i < 1000; ++i)
        copy.receivePriv("spam", "me10.0.0.1", "forged" + QByteArray::number(i), u"10.0.0.9"_s);
    // Only AutoShowBurst of them raise showRequested. The rest stay hidden, and the last one keeps
    // a placeholder row.
    QCOMPARE(shown.size(), PrivateMessages::AutoShowBurst);
    QCOMPARE(copy.registry().count(), 1000);
    QCOMPARE(copy.userStatus(u"forged999"_s), int(StatusNotInRoom));
    QCOMPARE(copy.userStatus(u"forged0"_s), -1); // shown, so no placeholder

    // A listed user's window still opens, and a held-back one opens when the user asks.
    copy.receivePrivForMe("hello");
    QCOMPARE(shown.size(), PrivateMessages::AutoShowBurst + 1);
    // A held-back window becomes visible when the user opens it from the list.
    QVERIFY(copy.priv().ListView1DblClick(u"forged999"_s) >= 0);
    QVERIFY(copy.registry().at(copy.registry().find(u"forged999"_s, u"10.0.0.9"_s)).visible);

    // A minute later the next stranger opens by itself again.
    copy.advance(60000);
    copy.receivePriv("hi", "me10.0.0.1", "newcomer", u"10.0.0.10"_s);
    QVERIFY(copy.registry().at(copy.registry().find(u"newcomer"_s, u"10.0.0.10"_s)).visible);
}

void tst_Private::notificationRule_data() {
    QTest::addColumn<bool>("showPriv");
    QTest::addColumn<bool>("alwaysPrivSound");
    QTest::addColumn<bool>("windowVisible");
    QTest::addColumn<bool>("mute");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("shown");
    // In these rows a sound plays unless muted, when AlwaysPlayPrivSound is on or the private
    // window was hidden. The window ends up shown when ShowPriv is on or it was already visible.
    QTest::newRow("hidden window pops up with sound")
        << true << false << false << false << true << true;
    QTest::newRow("open window, first-only sound")
        << true << false << true << false << false << true;
    QTest::newRow("open window, always sound") << true << true << true << false << true << true;
    QTest::newRow("muted") << true << true << false << true << false << true;
    QTest::newRow("ShowPriv off, always sound") << false << true << true << false << true << true;
    QTest::newRow("ShowPriv off, hidden stays hidden")
        << false << false << false << false << true << false;
}

void tst_Private::notificationRule() {
    QFETCH(bool, showPriv);
    QFETCH(bool, alwaysPrivSound);
    QFETCH(bool, windowVisible);
    QFETCH(bool, mute);
    QFETCH(bool, sound);
    QFETCH(bool, shown);
    Copy copy;
    copy.preset(u"ShowPriv"_s, showPriv ? 1 : 0);
    copy.preset(u"AlwaysPlayPrivSound"_s, alwaysPrivSound ? 1 : 0);
    copy.preset(u"Mute"_s, mute ? 1 : 0);
    copy.startWithBob();
    const int index = copy.registry().FindOrCreatePriv(u"Bob"_s, BobIP);
    // windowVisible here means the private window itself, not the main window of the front end.
    if (windowVisible)
        copy.registry().show(index);
    QSignalSpy shows(&copy.registry(), &PrivateRegistry::showRequested);
    copy.receivePrivForMe("ping");
    QCOMPARE(copy.registry().at(index).visible, shown);
    // showRequested fires only when a hidden window is made visible, never for one that is already
    // shown.
    QCOMPARE(shows.size(), shown && !windowVisible ? 1 : 0);
    const bool played =
        !copy.frontEnd.notifications.isEmpty() && copy.frontEnd.notifications.last().playSound;
    QCOMPARE(played, sound);
    if (played) {
        QCOMPARE(copy.frontEnd.notifications.last().event, TSoundEvent::Priv);
        // The played file is the one configured for the Priv sound event.
        QCOMPARE(copy.frontEnd.notifications.last().soundFile,
                 copy.settings->SoundPaths(TSoundEvent::Priv));
    }
}

void tst_Private::personalSoundByAddress() {
    Copy copy;
    copy.startWithBob();
    // A personal sound row holds the address in cell 0 and the file in cell 1.
    TAdvancedArray& personal = copy.settings->PrivSounds();
    const int row = personal.AddRow();
    personal.SetCell(row, 0, u"10.0.0.2"_s);
    personal.SetCell(row, 1, u"/sounds/bob.wav"_s);
    copy.receivePrivForMe("ring");
    QCOMPARE(copy.frontEnd.notifications.size(), 1);
    QCOMPARE(copy.frontEnd.notifications.last().soundFile, u"/sounds/bob.wav"_s);
    // Another address plays the Priv sound.
    copy.receivePriv("ring", "me10.0.0.1", "Bob", u"10.0.0.3"_s);
    QCOMPARE(copy.frontEnd.notifications.last().soundFile,
             copy.settings->SoundPaths(TSoundEvent::Priv));
}

void tst_Private::droppedBeforeRunning() {
    Copy copy;
    // create() builds the session without start(). A line arriving now makes no window, and after
    // a 100 ms clock step the same kind of line is accepted.
    copy.create();
    copy.receivePrivForMe("too early");
    QCOMPARE(copy.registry().count(), 0);
    copy.advance(100);
    copy.receivePrivForMe("in time");
    QCOMPARE(copy.registry().count(), 1);
}

void tst_Private::typingIndicatorSent() {
    Copy copy;
    copy.startWithBob();
    const int index = copy.registry().FindOrCreatePriv(u"Bob"_s, BobIP);
    // Text that starts with "/" counts as a command being typed, so nothing is sent for "/" or
    // "/m".
    copy.priv().Memo1Change(index, u"/"_s);
    copy.priv().Memo1Change(index, u"/m"_s);
    QCOMPARE(copy.sentPackets().size(), 0);
    // Emptying the box after those commands sends TPrivWriting and then TPrivWritingEnd, addressed
    // to Bob with Random1 in Param1. They go by broadcast because there is no direct path yet.
    copy.priv().Memo1Change(index, u""_s);
    auto sent = copy.sentPackets();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].first.PacketType, "TPrivWriting"_ba);
    QCOMPARE(sent[1].first.PacketType, "TPrivWritingEnd"_ba);
    QCOMPARE(sent[0].first.Payload, "Bob"_ba);
    QCOMPARE(sent[0].first.Param1, QByteArray(Random1));
    QCOMPARE(sent[0].second, broadcastAddress());

    // Typing sends one notice; sending the line clears the flag, emptying the box sends the pair.
    copy.clearSent();
    // Forcing state 2 puts the conversation on the direct path, so every packet that follows must
    // go to BobIP.
    copy.registry().at(index).P2PState = 2;
    copy.priv().Memo1Change(index, u"h"_s);
    copy.priv().Memo1Change(index, u"hi"_s);
    copy.priv().SendPrivLine(index, u"hi"_s);
    copy.priv().Memo1Change(index, u""_s);
    QStringList types;
    for (const auto& [packet, to] : copy.sentPackets()) {
        types.append(QString::fromLatin1(packet.PacketType));
        QCOMPARE(to, BobIP); // the direct path carries all private traffic
    }
    QCOMPARE(types,
             (QStringList{u"TPrivWriting"_s, u"TPriv"_s, u"TPrivWriting"_s, u"TPrivWritingEnd"_s}));
}

void tst_Private::typingIndicatorReceived() {
    Copy copy;
    copy.startWithBob(1);
    // Without a window nothing happens and none is created.
    copy.receive("TPrivWriting", "Bob", Random1, Random2, Random3, "me", BobIP);
    QCOMPARE(copy.registry().count(), 0);

    const int index = copy.registry().FindOrCreatePriv(u"Bob"_s, BobIP);
    // A notice naming another recipient leaves the icon at IconAvailable.
    copy.receive("TPrivWriting", "Bob", Random1, Random2, Random3, "someone", BobIP);
    QCOMPARE(copy.registry().at(index).icon, int(IconAvailable));
    copy.receive("TPrivWriting", "Bob", Random1, Random2, Random3, "me", BobIP);
    QCOMPARE(copy.registry().at(index).icon, int(IconPrivTyping));
    copy.receive("TPrivWritingEnd", "Bob", Random1, Random2, Random3, "me", BobIP);
    // The end notice replaces the typing icon with IconAway, matching Bob's away entry.
    QCOMPARE(copy.registry().at(index).icon, int(IconAway));
    // The relay server's twin names the sender's address in Param1.
    copy.receive("MXSrvPrivWriting", "Bob", "10.0.0.2", Random2, Random3, "me", u"10.0.0.99"_s);
    QCOMPARE(copy.registry().at(index).icon, int(IconPrivTyping));
}

void tst_Private::logFileNamesStayInFolder_data() {
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("expectedStart");
    QTest::newRow("bar removed") << u"a|b"_s << u"ab "_s;
    QTest::newRow("every forbidden character") << u"\\/:*?\"<>|x"_s << u"x "_s;
    QTest::newRow("climbing up") << u"../../etc/passwd"_s << u"....etcpasswd "_s;
    QTest::newRow("dot") << u"."_s << u". "_s;
    QTest::newRow("dot dot") << u".."_s << u".. "_s;
    QTest::newRow("NUL") << u"a"_s + QChar(0) + u"b"_s << u"ab "_s;
    // When nothing is left of the nick, the name starts with the space before the date.
    QTest::newRow("only forbidden") << u"//"_s << u" "_s;
}

void tst_Private::logFileNamesStayInFolder() {
    QFETCH(QString, nick);
    QFETCH(QString, expectedStart);
    // A fixed date gives an exact expected name, "x 2026-03-04.log" for the second row.
    const QDate date(2026, 3, 4);
    const QString name = PrivateLog::fileName(nick, date);
    QCOMPARE(name, expectedStart + u"2026-03-04.log"_s);

    // The privs folder does not exist yet. append has to create it and write the one file inside
    // it.
    QTemporaryDir dir;
    const QString privs = dir.filePath(u"logs/privs"_s);
    QString error;
    QVERIFY2(PrivateLog::append(privs, nick, QDateTime(date, QTime(12, 0)), u"line"_s, &error),
             qPrintable(error));
    // QDir::Hidden is included so that names starting with a dot are also counted.
    const QStringList inPrivs = QDir(privs).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(inPrivs, QStringList{name});
    // Nothing was written anywhere else.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    QCOMPARE(QDir(dir.filePath(u"logs"_s)).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

void tst_Private::logWrittenForBothDirections() {
    Copy copy;
    copy.preset(u"LogPrivMessages"_s, 1);
    copy.startWithBob();
    const int index = copy.registry().FindOrCreatePriv(u"Bob"_s, BobIP);
    // "/ME" is written to the log lowercased as "/me" under the own "[me]" prefix.
    copy.priv().SendPrivLine(index, u"/ME hello"_s);
    copy.receivePrivForMe("answer");
    // A peer's line break cannot start a fake entry of its own.
    copy.receivePrivForMe("ok\r\n12:00:00 [me]   fake");
    QFile file(copy.logsDir() + u"/privs/"_s +
               PrivateLog::fileName(u"Bob"_s, copy.clock.now().date()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Each entry ends in "\r\n", so splitting on '\n' gives three entries and one empty tail.
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[0].endsWith(" [me]   /me hello\r"), lines[0].constData());
    QVERIFY2(lines[1].endsWith(" [Bob]   answer\r"), lines[1].constData());
    // The peer's CR and LF are written as the literal text \r\n, which keeps the whole line in one
    // entry.
    QVERIFY2(lines[2].endsWith(" [Bob]   ok\\r\\n12:00:00 [me]   fake\r"), lines[2].constData());

    // Off unless both switches are on.
    Copy quiet;
    // Without the LogPrivMessages preset, sending a line creates no log file.
    quiet.startWithBob();
    quiet.priv().SendPrivLine(quiet.registry().FindOrCreatePriv(u"Bob"_s, BobIP), u"x"_s);
    QVERIFY(!QDir(quiet.logsDir() + u"/privs"_s)
                 .exists(PrivateLog::fileName(u"Bob"_s, quiet.clock.now().date())));
}

// The log comes before the send; a log that cannot be written must not swallow the line.
void tst_Private::logErrorStillSendsTheLine() {
    Copy copy;
    copy.preset(u"LogPrivMessages"_s, 1);
    copy.startWithBob();
    const QString privs = copy.logsDir() + u"/privs"_s;
    // The privs folder is replaced by a plain file of the same name, so appending to the log has
    // to fail.
    QVERIFY(QDir(privs).removeRecursively());
    QFile blocker(privs);
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();

    const int index = copy.registry().FindOrCreatePriv(u"Bob"_s, BobIP);
    copy.priv().SendPrivLine(index, u"still sent"_s);
    QCOMPARE(copy.sentPriv().size(), 1);
    // The failure shows exactly one "!!!EXCEPTION!!!" line, and the TPriv still goes out.
    QCOMPARE(copy.frontEnd.linesContaining(u"!!!EXCEPTION!!!"_s).size(), 1);

    // A received line is still shown and still notified.
    copy.frontEnd.clear();
    copy.receivePrivForMe("incoming");
    QCOMPARE(copy.frontEnd.texts(u"Bob10.0.0.2"_s), QStringList{u"[Bob]   incoming"_s});
    // The failed log of a received line is reported once again, after the front end was cleared.
    QCOMPARE(copy.frontEnd.linesContaining(u"!!!EXCEPTION!!!"_s).size(), 1);
    QCOMPARE(copy.frontEnd.notifications.size(), 1);
}

void tst_Private::handshakeAndUnicast() {
    Copy copy;
    copy.startWithBob();
    const int index = copy.priv().ListView1DblClick(u"Bob"_s);
    // Opening sends the question but does not yet mark the direct path as shown.
    QVERIFY(!copy.registry().at(index).directPathShown);
    copy.clearSent();
    // An answer naming someone else changes nothing.
    copy.receive("TPeerToPeerResponse", "Bob", Random1, Random2, Random3, "other", BobIP);
    QCOMPARE(copy.registry().at(index).P2PState, 1);
    QCOMPARE(copy.sentPackets().size(), 0);

    // A response naming "me" moves the window to state 2, shows the direct-path indicator and
    // sends TPeerToPeerResponse2 back to Bob.
    copy.receive("TPeerToPeerResponse", "Bob", Random1, Random2, Random3, "me", BobIP);
    QCOMPARE(copy.registry().at(index).P2PState, 2);
    QVERIFY(copy.registry().at(index).directPathShown);
    auto sent = copy.sentPackets();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().first.PacketType, "TPeerToPeerResponse2"_ba);
    QCOMPARE(sent.first().first.Payload, "Bob"_ba);
    QCOMPARE(sent.first().second, BobIP);

    copy.clearSent();
    // With state 2 the line is sent only to BobIP.
    copy.priv().SendPrivLine(index, u"direct"_s);
    QCOMPARE(copy.sentPriv().size(), 1);
    QCOMPARE(copy.sentPriv().first().to, BobIP);
}

void tst_Private::askedAgainFallsBackToBroadcast() {
    Copy copy;
    copy.startWithBob();
    const int index = copy.registry().FindOrCreatePriv(u"Bob"_s, BobIP);
    copy.registry().at(index).P2PState = 2;
    copy.registry().at(index).directPathShown = true;
    // A question on an established path drops the state back to 1 and sends a TPeerToPeerResponse.
    // Lines go by broadcast until TPeerToPeerResponse2 arrives.
    copy.receive("TPeerToPeerQuestion", "Bob", Random1, Random2, Random3, "me", BobIP);
    QCOMPARE(copy.registry().at(index).P2PState, 1);
    QVERIFY(copy.registry().at(index).directPathShown); // the indicator lags
    QCOMPARE(copy.sentOfType("TPeerToPeerResponse").size(), 1);
    copy.clearSent();
    copy.priv().SendPrivLine(index, u"between"_s);
    QCOMPARE(copy.sentPriv().first().to, broadcastAddress());
    copy.receive("TPeerToPeerResponse2", "Bob", Random1, Random2, Random3, "me", BobIP);
    QCOMPARE(copy.registry().at(index).P2PState, 2);
    copy.priv().SendPrivLine(index, u"after"_s);
    QCOMPARE(copy.sentPriv().last().to, BobIP);
}

void tst_Private::answererWithoutWindowKeepsNoState() {
    Copy copy;
    copy.startWithBob();
    // Without a window the question is still answered, and the later TPeerToPeerResponse2 creates
    // no window.
    copy.receive("TPeerToPeerQuestion", "Bob", Random1, Random2, Random3, "me", BobIP);
    const auto answers = copy.sentPackets();
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().first.PacketType, "TPeerToPeerResponse"_ba);
    QCOMPARE(answers.first().first.Payload, "Bob"_ba);
    QCOMPARE(answers.first().second, BobIP);
    copy.receive("TPeerToPeerResponse2", "Bob", Random1, Random2, Random3, "me", BobIP);
    QCOMPARE(copy.registry().count(), 0);
    // A question for another nick gets no answer.
    copy.clearSent();
    // A question naming "Me" instead of "me" gets no answer, so this name check respects letter
    // case.
    copy.receive("TPeerToPeerQuestion", "Bob", Random1, Random2, Random3, "Me", BobIP);
    QCOMPARE(copy.sentPackets().size(), 0);
}

void tst_Private::ipCheckEchoCorrectsAddress() {
    Copy copy;
    copy.start();
    // The own keep-alive arrives from another address than the configured one.
    copy.receive("TTimeOut", "me", "Male", Random2, Random3, "NotOnAway", u"10.0.0.1"_s);
    copy.clearSent();
    copy.receive("TTimeOut", "me", "Male", Random2, Random3, "NotOnAway", u"192.168.5.5"_s);
    const auto probes = copy.sentOfType("TIPCheck");
    QCOMPARE(probes.size(), 1);
    QCOMPARE(probes.first().Param1, copy.priv().peerToPeer().IPCheckToken().toLatin1());
    QVERIFY(probes.first().Param1.size() > 9);
    copy.receive("TIPCheck", "ME", probes.first().Param1, Random2, Random3, Komunikat,
                 u"192.168.5.5"_s);
    QCOMPARE(copy.settings->IPAddress(), u"192.168.5.5"_s);
    QCOMPARE(copy.transport->localAddress(), u"192.168.5.5"_s);
    QCOMPARE(copy.settings->Nick(), u"me"_s);
    QCOMPARE(copy.sentOfType("TNickChange").size(), 0);
}

void tst_Private::ipCheckFromOtherCopyRenames_data() {
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("newNick"); // empty: a number
    // An empty newNick expects a 5-digit number. That happens when the nick already equals
    // "testbox" ignoring case.
    QTest::newRow("computer-name form") << u"Ann"_s << u"testbox"_s;
    QTest::newRow("already the computer-name form") << u"TESTBOX"_s << QString();
}

void tst_Private::ipCheckFromOtherCopyRenames() {
    QFETCH(QString, nick);
    QFETCH(QString, newNick);
    Copy copy(nick);
    copy.start();
    copy.clearSent();
    // Another copy's probe; and one for another nick, which is ignored.
    copy.receive("TIPCheck", "Zed", "123", Random2, Random3, Komunikat, u"10.0.0.5"_s);
    QCOMPARE(copy.settings->Nick(), nick);
    // The own nick in lowercase with a 9-character token. That is shorter than the own token, so
    // it is another copy's probe.
    copy.receive("TIPCheck", nick.toLower().toLatin1(), "123456789", Random2, Random3, Komunikat,
                 u"10.0.0.5"_s);
    const QString renamed = copy.settings->Nick();
    if (newNick.isEmpty()) {
        QCOMPARE(renamed.size(), 5);
        bool number = false;
        renamed.toInt(&number);
        QVERIFY(number);
    } else {
        QCOMPARE(renamed, newNick);
    }
    const auto changes = copy.sentOfType("TNickChange");
    QCOMPARE(changes.size(), 1);
    // TNickChange carries the old nick, the new nick as payload and the gender "Male" in Param1.
    QCOMPARE(changes.first().Nick, nick.toLatin1());
    QCOMPARE(changes.first().Payload, renamed.toLatin1());
    QCOMPARE(changes.first().Param1, "Male"_ba);
    // One line in the front end names the other copy's address.
    QCOMPARE(copy.frontEnd.linesContaining(u"10.0.0.5"_s).size(), 1);
    // Only this run: the stored nick stays.
    QCOMPARE(QSettings(copy.settingsFile, QSettings::IniFormat).value(u"Nick"_s).toString(), nick);
}

void tst_Private::presenceChangesReachOpenWindow() {
    Copy copy;
    copy.startWithBob();
    const int index = copy.registry().FindOrCreatePriv(u"Bob"_s, BobIP);
    // Leaving marks the open window's caption with "(left)", sets IconNotInRoom and writes one
    // line into the pane.
    copy.receive("TExit", "Bob", "Male", Random2, Random3, Komunikat, BobIP);
    QCOMPARE(copy.registry().at(index).caption, u"Bob (left)"_s);
    QCOMPARE(copy.registry().at(index).icon, int(IconNotInRoom));
    QCOMPARE(copy.frontEnd.texts(u"Bob10.0.0.2"_s).size(), 1);
    // Entering again restores the plain caption and IconAvailable, and writes a second line.
    copy.receive("TEnter", "Bob", "Male", "NotOnAway", Random3, "bobs", BobIP);
    QCOMPARE(copy.registry().at(index).caption, u"Bob"_s);
    QCOMPARE(copy.registry().at(index).icon, int(IconAvailable));
    QCOMPARE(copy.frontEnd.texts(u"Bob10.0.0.2"_s).size(), 2);
}

void tst_Private::leftCaptionTakesTheLeaversGender() {
    // Polish inflects the "left" caption; it must agree with the leave line's form.
    Copy copy;
    copy.preset(u"Language"_s, u"Polski"_s);
    copy.start();
    // Ania enters as Female, so both the caption and the leave line have to use the feminine form.
    copy.receive("TEnter", "Ania", "Female", "NotOnAway", Random3, "ania", u"10.0.0.3"_s);
    const int index = copy.registry().FindOrCreatePriv(u"Ania"_s, u"10.0.0.3"_s);
    copy.receive("TExit", "Ania", "Female", Random2, Random3, Komunikat, u"10.0.0.3"_s);
    QCOMPARE(copy.registry().at(index).caption, u"Ania (wyszła)"_s);
    QVERIFY(copy.frontEnd.texts(u"Ania10.0.0.3"_s).value(0).contains(u"opuściła"_s));
}

// Runs the tests with a core application only, without widgets. The moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_Private)
#include "tst_private.moc"
