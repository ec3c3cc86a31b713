// Join, answer, keep-alive, leave and time-out, driven through ReceivePacket and the stepped
// clock of one copy on the in-memory LAN.
#include "SessionFixture.h"
#include "TestSupport.h"
#include "chat/DayLog.h"
#include "protocol/Packet.h"
#include "room/Presence.h"
#include "room/UserListModel.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <optional>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

namespace {

// Sender address for the other user in most cases; a few cases send from other addresses to check
// that a row takes up the new one.
const QString BobIP = u"10.0.0.2"_s;
// Own address as the fixture knows it; eventLines sends from here whenever the nick is "me", so
// the copy sees its own packets.
const QString OwnIP = QString::fromLatin1(SessionFixture::OwnAddress);
// A silent row is marked on one check and removed on the next, so two tick() calls after the last
// packet take a LAN user out of the list.
constexpr qint64 CheckInterval = 15000; // TimeoutTime 30 s by default

// SessionFixture::receive takes type, nick, Param1, Param2, Param3, Payload and sender, as
// answer() and answerToEnter show. So here gender is Param1, state Param2 and the payload is
// "box", which reappears in the join line. Setting type to "MXSrvEnter" and putting an address in
// param3 makes the same packet arrive through the relay.
void enter(SessionFixture& copy, const QByteArray& nick, const QString& from,
           const QByteArray& state = "NotOnAway", const QByteArray& gender = "Male",
           const QByteArray& type = "TEnter", const QByteArray& param3 = Random3) {
    copy.receive(type, nick, gender, state, param3, "box", from);
}

// A "TTimeOut" keep-alive carries gender in Param1, the marker in Param2 and the status in the
// payload, the reverse of enter(). Passing "MXServer" as marker makes it a relay server's
// keep-alive.
void keepAlive(SessionFixture& copy, const QByteArray& nick, const QString& from,
               const QByteArray& status = "NotOnAway", const QByteArray& gender = "Male",
               const QByteArray& marker = Random2) {
    copy.receive("TTimeOut", nick, gender, marker, Random3, status, from);
}

// Builds an answer to a join: Param1 topic, Param2 gender, Param3 topic info ("<days>;<nick>" or
// "NotSet"), payload status. These are the fields answerToEnter expects the copy itself to send.
void answer(SessionFixture& copy, const QByteArray& nick, const QString& from,
            const QByteArray& status, const QByteArray& gender = "Male",
            const QByteArray& topic = {}, const QByteArray& topicInfo = "NotSet") {
    copy.receive("TEnterResponse", nick, topic, gender, topicInfo, status, from);
}

// Gender and Param3 are fixed; only the marker varies, and "MXServer" turns the leave into a relay
// server's disconnect line.
void leave(SessionFixture& copy, const QByteArray& nick, const QString& from,
           const QByteArray& marker = Random2) {
    copy.receive("TExit", nick, "Male", marker, Random3, Komunikat, from);
}

// Runs the clock up to the next time-out check.
void tick(SessionFixture& copy) {
    // Never advances by zero: at elapsed 4000 it advances 11000 to reach 15000, and at exactly
    // 15000 it advances a full 15000 to 30000, so each call runs exactly one further check.
    copy.advance(CheckInterval - copy.clock.elapsed() % CheckInterval);
}

// LVFindItem gives a negative index when no row matches, which becomes nullopt. The value is a
// snapshot of the row, so later changes to the model do not show in it.
std::optional<TUserRow> rowOf(SessionFixture& copy, const QString& nick) {
    const int index = copy.session->users().LVFindItem(nick);
    if (index < 0)
        return std::nullopt;
    return copy.session->users().row(index);
}

// Gives the row the unread-private-message mark, as the private window does.
void markUnread(SessionFixture& copy, const QString& nick) {
    UserListModel& users = copy.session->users();
    const int index = users.LVFindItem(nick);
    QVERIFY(index >= 0);
    const int status = users.row(index).UserStatus + UnreadMark;
    QVERIFY(users.SetStatusAndIcon(index, status, IconForStatus(status)));
}

// What the day's log holds: the file plus the lines still waiting for the next flush.
QString logged(SessionFixture& copy) {
    QFile file(copy.session->dayLog().fileName());
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    return text + copy.session->dayLog().LogBuffer();
}

// Counts only notifications whose event and nick both match; eventLines also checks the total, so
// no other notification may be present.
int notificationsOf(const SessionFixture& copy, TSoundEvent event, const QString& nick) {
    int count = 0;
    for (const Notification& n : copy.frontEnd.notifications)
        count += n.event == event && n.nick == nick ? 1 : 0;
    return count;
}

// LanTimeOut comes from two clock checks with no keep-alive, RelayTimeOut from a relay's
// "TTimedOut" packet; Resurrect is a keep-alive from a nick without a row.
enum Event { Join, Leave, LanTimeOut, RelayTimeOut, Resurrect };

} // namespace

// Each slot builds its own SessionFixture, so no state passes between cases; Presence is reached
// only through received packets, the clock and its signals.
class tst_Presence : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eventLines_data();
    void eventLines();
    void answerToEnter_data();
    void answerToEnter();
    void repeatedJoinUpdatesOneRow();
    void ownEnterLearnsAddress();
    void answerAddsUnknownUser_data();
    void answerAddsUnknownUser();
    void answerForKnownNickChangesNothing();
    void topicFromAnswer_data();
    void topicFromAnswer();
    void silentUserGoesOnSecondCheck();
    void keepAliveResetsMark();
    void relayRowsNeverTimedOut_data();
    void relayRowsNeverTimedOut();
    void resurrect_data();
    void resurrect();
    void ownNickFromOtherAddress();
    void unreadRowKeptWhenUserGoes_data();
    void unreadRowKeptWhenUserGoes();
    void keptRowReturns_data();
    void keptRowReturns();
    void keptRowOnlyGoesByRelayTimeOut();
    void exitIgnoredBeforeRunning();
    void floodOfJoinsStaysBounded();
};

void tst_Presence::eventLines_data() {
    // The first seven columns set up the case; the last three are the expectations: a line in the
    // chat view, exactly one notification for the event, and the line in the day's log.
    QTest::addColumn<int>("event");
    QTest::addColumn<QByteArray>("nick");
    QTest::addColumn<bool>("relay");
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<bool>("showEvent");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("always");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("notified");
    QTest::addColumn<bool>("isLogged");

    // event, nick, relay, ignored, showEvent, hidden, always -> shown, notified, logged
    QTest::newRow("join, visible, always sound")
        << int(Join) << "Bob"_ba << false << false << true << false << true << true << true << true;
    // Same as the row above but with AlwaysPlaySound off and the window visible: the line still
    // shows and is logged, but nothing is notified.
    QTest::newRow("join, visible") << int(Join) << "Bob"_ba << false << false << true << false
                                   << false << true << false << true;
    QTest::newRow("join, hidden") << int(Join) << "Bob"_ba << false << false << true << true
                                  << false << true << true << true;
    // With the event's line switched off only the chat line goes; the hidden window still brings a
    // notification and the line is still logged.
    QTest::newRow("join, not shown") << int(Join) << "Bob"_ba << false << false << false << true
                                     << false << false << true << true;
    // An ignored nick's join is neither shown nor notified, yet it is still logged.
    QTest::newRow("join, ignored")
        << int(Join) << "Bob"_ba << false << true << true << true << true << false << false << true;
    QTest::newRow("join, own nick")
        << int(Join) << "me"_ba << false << false << true << true << true << true << false << true;
    // A relay server's join is shown and notified even though its nick is ignored, with showEvent
    // off and the window hidden.
    QTest::newRow("join, ignored relay server")
        << int(Join) << "Bob"_ba << true << true << false << true << false << true << true << true;

    QTest::newRow("leave, hidden") << int(Leave) << "Bob"_ba << false << false << true << true
                                   << false << true << true << true;
    QTest::newRow("leave, visible") << int(Leave) << "Bob"_ba << false << false << true << false
                                    << false << true << false << true;
    QTest::newRow("leave, not shown") << int(Leave) << "Bob"_ba << false << false << false << false
                                      << true << false << true << true;
    // Unlike the join, an ignored nick's leave is not even logged.
    QTest::newRow("leave, ignored") << int(Leave) << "Bob"_ba << false << true << true << true
                                    << true << false << false << false;
    QTest::newRow("leave, own nick")
        << int(Leave) << "me"_ba << false << false << true << true << true << true << false << true;
    QTest::newRow("leave, relay server, not shown")
        << int(Leave) << "Bob"_ba << true << false << false << true << false << true << true
        << true;
    // An ignored relay server's disconnect line is shown but neither notified nor logged.
    QTest::newRow("leave, ignored relay server")
        << int(Leave) << "Bob"_ba << true << true << true << true << true << true << false << false;

    QTest::newRow("time-out, hidden") << int(LanTimeOut) << "Bob"_ba << false << false << true
                                      << true << false << true << true << true;
    QTest::newRow("time-out, visible") << int(LanTimeOut) << "Bob"_ba << false << false << true
                                       << false << false << true << false << true;
    QTest::newRow("time-out, not shown") << int(LanTimeOut) << "Bob"_ba << false << false << false
                                         << false << true << false << true << true;
    // The time-out event does not look at the ignore list.
    QTest::newRow("time-out, ignored") << int(LanTimeOut) << "Bob"_ba << false << true << true
                                       << true << false << false << true << true;
    // The own nick's time-out is shown and logged; it is notified only when AlwaysPlaySound is on
    // (next row), not just because the window is hidden.
    QTest::newRow("time-out, own nick, hidden") << int(LanTimeOut) << "me"_ba << false << false
                                                << true << true << false << true << false << true;
    QTest::newRow("time-out, own nick, always sound")
        << int(LanTimeOut) << "me"_ba << false << false << true << false << true << true << true
        << true;

    QTest::newRow("relay time-out, hidden") << int(RelayTimeOut) << "Bob"_ba << false << false
                                            << true << true << false << true << true << true;
    // A relay time-out for an ignored nick gives no line but a notification and a log entry.
    QTest::newRow("relay time-out, ignored") << int(RelayTimeOut) << "Bob"_ba << false << true
                                             << true << false << true << false << true << true;
    // With showEvent off and the window hidden, the own nick's relay time-out is only logged.
    QTest::newRow("relay time-out, own nick, hidden")
        << int(RelayTimeOut) << "me"_ba << false << false << false << true << false << false
        << false << true;

    QTest::newRow("resurrect, hidden") << int(Resurrect) << "Bob"_ba << false << false << true
                                       << true << false << true << true << true;
    QTest::newRow("resurrect, visible") << int(Resurrect) << "Bob"_ba << false << false << true
                                        << false << false << true << false << true;
    QTest::newRow("resurrect, not shown") << int(Resurrect) << "Bob"_ba << false << false << false
                                          << false << true << false << true << true;
    // As with leave, an ignored nick's return leaves no trace at all, not even in the log.
    QTest::newRow("resurrect, ignored") << int(Resurrect) << "Bob"_ba << false << true << true
                                        << true << true << false << false << false;
    QTest::newRow("resurrect, own nick") << int(Resurrect) << "me"_ba << false << false << true
                                         << true << true << true << false << true;
}

// When each presence line is shown, raises its event and is logged.
void tst_Presence::eventLines() {
    QFETCH(int, event);
    QFETCH(QByteArray, nick);
    QFETCH(bool, relay);
    QFETCH(bool, ignored);
    QFETCH(bool, showEvent);
    QFETCH(bool, hidden);
    QFETCH(bool, always);
    QFETCH(bool, shown);
    QFETCH(bool, notified);
    QFETCH(bool, isLogged);

    // Only the nick "me" sends from the own address; every other nick sends from BobIP.
    const QString name = QString::fromLatin1(nick);
    const QString from = name == u"me"_s ? OwnIP : BobIP;
    // The marker only matters for Join and Leave; the other events build their packets without it.
    const QByteArray marker = relay ? "MXServer"_ba : "NotOnAway"_ba;
    // The expected lines end with "at " because the time follows; only the prefix is matched.
    TSoundEvent soundEvent = TSoundEvent::Join;
    QString line;
    switch (event) {
    case Join:
        // A relay server's join and leave have their own wording; the time-out and resurrect lines
        // are the same for every sender.
        line = relay ? u"Server %1 (box, %2) connected at "_s.arg(name, from)
                     : u"%1 (box, %2) joined the room at "_s.arg(name, from);
        break;
    case Leave:
        soundEvent = TSoundEvent::Leave;
        line =
            relay ? u"Server %1 disconnected at "_s.arg(name) : u"%1 left the room at "_s.arg(name);
        break;
    case LanTimeOut:
    case RelayTimeOut:
        soundEvent = TSoundEvent::TimeOut;
        line = u"%1 stopped responding at "_s.arg(name);
        break;
    case Resurrect:
        soundEvent = TSoundEvent::Resurrect;
        line = u"%1 is back after a connection loss at "_s.arg(name);
        break;
    }

    SessionFixture copy;
    // Presets are applied before start(), so the copy reads them when it starts; the ignore entry
    // is a key named after the nick with an empty value.
    copy.preset(u"AlwaysPlaySound"_s, always ? 1 : 0);
    copy.preset(u"ShowEvent_"_s + Settings::soundEventName(soundEvent), showEvent ? 1 : 0);
    if (ignored)
        copy.preset(u"Ignored/"_s + name, QString());
    copy.start();
    // Set after start() so the window state is in force when the event under test arrives.
    copy.frontEnd.windowVisible = !hidden;

    // Leave and time-outs need an existing row, so the user joins first. Clearing the front end
    // afterwards keeps the join's own line and notification out of the counts below.
    if (event != Join && event != Resurrect) {
        enter(copy, nick, from, marker);
        copy.frontEnd.clear();
    }
    switch (event) {
    case Join:
        enter(copy, nick, from, marker);
        break;
    case Leave:
        leave(copy, nick, from, marker);
        break;
    case LanTimeOut:
        // The first check only marks the row, which the QVERIFY proves is still there; the second
        // removes it and writes the line.
        tick(copy);
        QVERIFY(rowOf(copy, name));
        tick(copy);
        break;
    case RelayTimeOut:
        // The relay reports the time-out for another nick: the timed-out nick travels in the
        // payload and the packet comes from the relay's address.
        copy.receive("TTimedOut", "relay", Random1, Random2, Random3, nick, u"10.0.0.250"_s);
        break;
    case Resurrect:
        // No row exists for the nick, so this keep-alive takes the resurrect path rather than just
        // refreshing a row.
        keepAlive(copy, nick, from);
        break;
    }

    const QList<ChatLine> lines = copy.frontEnd.linesContaining(line);
    // Exactly one line: zero means it was suppressed, two would mean it was written twice.
    QCOMPARE(lines.size(), shown ? 1 : 0);
    if (shown) {
        // Presence lines use the system colour and the default style, whatever the event.
        QCOMPARE(lines.first().color, ChatColor::system());
        QCOMPARE(lines.first().style, ChatStyle{});
    }
    QCOMPARE(notificationsOf(copy, soundEvent, name), notified ? 1 : 0);
    QCOMPARE(copy.frontEnd.notifications.size(), notified ? 1 : 0);
    QCOMPARE(logged(copy).contains(line), isLogged);

    // Join and resurrect leave the user in the list; leave and both time-outs remove the row, for
    // ignored nicks and the own nick as well.
    const bool present = event == Join || event == Resurrect;
    QCOMPARE(rowOf(copy, name).has_value(), present);
}

void tst_Presence::answerToEnter_data() {
    // The first five columns set up the copy; param2, param3 and payload are what its
    // "TEnterResponse" must carry.
    QTest::addColumn<bool>("away");
    QTest::addColumn<bool>("typing");
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<QString>("gender");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("param2");
    QTest::addColumn<QByteArray>("param3");
    QTest::addColumn<QByteArray>("payload");

    // Param2 repeats the own gender, and with no topic Param3 is "NotSet" and Param1 is empty.
    QTest::newRow("available") << false << false << false << u"Male"_s << QString() << "Male"_ba
                               << "NotSet"_ba
                               << "NotOnAway"_ba;
    QTest::newRow("typing") << false << true << false << u"Female"_s << QString() << "Female"_ba
                            << "NotSet"_ba
                            << "Writing"_ba;
    // Away takes precedence over typing in the reported status.
    QTest::newRow("away while typing")
        << true << true << false << u"Male"_s << QString() << "Male"_ba
        << "NotSet"_ba
        << "OnAway"_ba;
    // When the copy ignores Bob, the status gets an "IgnoringYou-" prefix so Bob can show the
    // ignore state.
    QTest::newRow("ignored") << false << false << true << u"Male"_s << QString() << "Male"_ba
                             << "NotSet"_ba
                             << "IgnoringYou-NotOnAway"_ba;
    QTest::newRow("ignored, typing") << false << true << true << u"Male"_s << QString() << "Male"_ba
                                     << "NotSet"_ba
                                     << "IgnoringYou-Writing"_ba;
    QTest::newRow("ignored, away") << true << false << true << u"Male"_s << QString() << "Male"_ba
                                   << "NotSet"_ba
                                   << "IgnoringYou-OnAway"_ba;
    // The topic is set 36 hours before now, so the age goes out as 1.5 days with the author after
    // the semicolon.
    QTest::newRow("topic set 1.5 days ago by Ala")
        << false << false << false << u"Male"_s << u"Friday pizza"_s << "Male"_ba
        << "1.5000000000000;Ala"_ba
        << "NotOnAway"_ba;
}

// Every "TEnter" of another nick is answered by broadcast with topic, gender, topic age and the
// own status as that user should see it.
void tst_Presence::answerToEnter() {
    QFETCH(bool, away);
    QFETCH(bool, typing);
    QFETCH(bool, ignored);
    QFETCH(QString, gender);
    QFETCH(QString, topic);
    QFETCH(QByteArray, param2);
    QFETCH(QByteArray, param3);
    QFETCH(QByteArray, payload);

    // The own nick is "Ala" here, so that the answer's Nick field and the topic author can be told
    // apart from Bob.
    SessionFixture copy(u"Ala"_s);
    copy.preset(u"Gender"_s, gender);
    if (ignored)
        copy.preset(u"Ignored/Bob"_s, QString());
    copy.start();
    // Set after start() so they describe the state at the moment Bob's join arrives.
    copy.session->IsAway = away;
    copy.session->TypingSent = typing;
    if (!topic.isEmpty()) {
        copy.session->Topic = topic;
        copy.session->TopicSetTime = copy.clock.now().addSecs(-36 * 3600);
        copy.session->TopicSetBy = u"Ala"_s;
    }
    // Start-up sends packets of its own; clearing them leaves only what Bob's join causes.
    copy.clearSent();

    enter(copy, "Bob", BobIP);

    // The answer, then the own key for the newcomer alone.
    const auto sent = copy.sentPackets();
    // The answer goes to the broadcast address so every copy on the LAN hears it; the public key
    // goes only to the newcomer's address.
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.last().first.PacketType, "TPublicKey"_ba);
    QCOMPARE(sent.last().second, BobIP);
    const TPacket& response = sent.first().first;
    QCOMPARE(sent.first().second, u"255.255.255.255"_s);
    QCOMPARE(response.PacketType, "TEnterResponse"_ba);
    QCOMPARE(response.Nick, "Ala"_ba);
    // Latin-1 matches the plain ASCII topics used here; with no topic both sides are empty.
    QCOMPARE(response.Param1, topic.toLatin1());
    QCOMPARE(response.Param2, param2);
    QCOMPARE(response.Param3, param3);
    QCOMPARE(response.Payload, payload);
}

// A second "TEnter" for a known nick (in any letter case) updates the row and is answered again.
void tst_Presence::repeatedJoinUpdatesOneRow() {
    // The first tick marks Bob's row, so the repeat join can be seen to clear the mark.
    SessionFixture copy;
    copy.start();
    enter(copy, "Bob", BobIP);
    tick(copy);
    QVERIFY(rowOf(copy, u"Bob"_s)->TimeOut);
    copy.clearSent();

    // Different letter case, new address, away state and female gender all in one packet, so that
    // each field is shown to be overwritten in the one existing row.
    enter(copy, "BOB", u"10.0.0.3"_s, "OnAway", "Female");

    QCOMPARE(copy.session->users().count(), 1);
    // The lookup in lower case still finds the row, and Nick now holds the case of the latest
    // join.
    const TUserRow row = *rowOf(copy, u"bob"_s);
    QCOMPARE(row.Nick, u"BOB"_s);
    QCOMPARE(row.IP, u"10.0.0.3"_s);
    // "Female" maps to gender 1, as in the other tests.
    QCOMPARE(row.Gender, 1);
    QCOMPARE(row.UserStatus, StatusAway);
    QCOMPARE(row.ImageIndex, IconAway);
    QVERIFY(!row.TimeOut);
    // The repeat join is answered like a first one, and both joins show and log the join line.
    QCOMPARE(copy.sentOfType("TEnterResponse").size(), 1);
    QCOMPARE(copy.frontEnd.linesContaining(u"joined the room"_s).size(), 2);
    QCOMPARE(logged(copy).count(u"joined the room"_s), 2);
}

// The own "TEnter" coming back tells the copy its address; it is not answered and raises nothing.
void tst_Presence::ownEnterLearnsAddress() {
    // Here the copy has no address yet; the one its own "TEnter" comes back from is taken as its
    // address.
    SessionFixture copy;
    copy.start();
    copy.clearSent();
    enter(copy, "me", u"192.168.7.7"_s);

    QCOMPARE(copy.session->settings().IPAddress(), u"192.168.7.7"_s);
    // An own join gets no answer and no public key; nothing at all is sent.
    QCOMPARE(copy.sentPackets().size(), 0);
    QCOMPARE(copy.frontEnd.notifications.size(), 0);
    QVERIFY(rowOf(copy, u"me"_s));

    // Once learnt, the own keep-alives from there are no foreign use of the nick.
    QSignalSpy spy(&copy.session->presence(), &Presence::ownNickFromOtherAddress);
    keepAlive(copy, "me", u"192.168.7.7"_s);
    QCOMPARE(spy.size(), 0);
}

void tst_Presence::answerAddsUnknownUser_data() {
    // status and icon are the UserStatus and ImageIndex the new row should get; clientType tells a
    // plain LAN user from a relay server.
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("clientType");

    // Without ignoring, status codes run 0 to 5 in payload order; the three "IgnoringYou-" icons
    // skip to 5, 6 and 7.
    QTest::newRow("NotOnAway") << "NotOnAway"_ba << false << 0 << 0 << ClientLan;
    QTest::newRow("OnAway") << "OnAway"_ba << false << 1 << 1 << ClientLan;
    QTest::newRow("Writing") << "Writing"_ba << false << 2 << 2 << ClientLan;
    QTest::newRow("IgnoringYou-NotOnAway")
        << "IgnoringYou-NotOnAway"_ba << false << 3 << 5 << ClientLan;
    QTest::newRow("IgnoringYou-OnAway") << "IgnoringYou-OnAway"_ba << false << 4 << 6 << ClientLan;
    QTest::newRow("IgnoringYou-Writing")
        << "IgnoringYou-Writing"_ba << false << 5 << 7 << ClientLan;
    // "MXServer" makes the row a relay server with status 0 and its own icon.
    QTest::newRow("relay server") << "MXServer"_ba << false << 0 << 20 << ClientLanServer;
    // For a nick the copy ignores, the icon comes from the ignore state while UserStatus still
    // follows the payload.
    QTest::newRow("ignored, away") << "OnAway"_ba << true << 1 << 4 << ClientLan;
    QTest::newRow("ignored, ignores me, away")
        << "IgnoringYou-OnAway"_ba << true << 4 << 4 << ClientLan;
    QTest::newRow("ignored, typing") << "Writing"_ba << true << 2 << 3 << ClientLan;
    // For an answer the ignore icon comes before the relay server's.
    QTest::newRow("ignored relay server") << "MXServer"_ba << true << 0 << 3 << ClientLanServer;
}

// An answer from a nick without a row adds it silently; for an ignored nick it also tells that
// user about it.
void tst_Presence::answerAddsUnknownUser() {
    QFETCH(QByteArray, payload);
    QFETCH(bool, ignored);
    QFETCH(int, status);
    QFETCH(int, icon);
    QFETCH(int, clientType);

    SessionFixture copy;
    if (ignored)
        copy.preset(u"Ignored/Bob"_s, QString());
    copy.start();
    // The window is hidden so that any notification would be raised; none is expected, since the
    // answer adds the row silently.
    copy.frontEnd.windowVisible = false;
    copy.clearSent();
    // Start-up may already have written lines; only new ones count.
    const int linesBefore = int(copy.frontEnd.lines.size());

    answer(copy, "Bob", BobIP, payload, "Female");

    const std::optional<TUserRow> row = rowOf(copy, u"Bob"_s);
    QVERIFY(row);
    QCOMPARE(row->ClientType, clientType);
    QCOMPARE(row->IP, BobIP);
    QCOMPARE(row->Gender, 1);
    QVERIFY(!row->TimeOut);
    QCOMPARE(row->UserStatus, status);
    QCOMPARE(row->ImageIndex, icon);
    QCOMPARE(int(copy.frontEnd.lines.size()), linesBefore);
    QCOMPARE(copy.frontEnd.notifications.size(), 0);

    const auto sent = copy.sentPackets();
    // An ignored newcomer is told about it with one "TIgnore" carrying the fixture's fixed
    // parameters, the own nick and the ignored nick as payload.
    QCOMPARE(sent.size(), ignored ? 1 : 0);
    if (ignored) {
        const TPacket& notice = sent.first().first;
        QCOMPARE(notice.PacketType, "TIgnore"_ba);
        QCOMPARE(notice.Param1, QByteArray(Random1));
        QCOMPARE(notice.Param2, QByteArray(Random2));
        QCOMPARE(notice.Param3, QByteArray(Random3));
        QCOMPARE(notice.Nick, "me"_ba);
        QCOMPARE(notice.Payload, "Bob"_ba);
    }
}

void tst_Presence::answerForKnownNickChangesNothing() {
    SessionFixture copy;
    // Bob is ignored, yet this answer for his existing row must not send a "TIgnore".
    copy.preset(u"Ignored/Bob"_s, QString());
    copy.start();
    enter(copy, "Bob", BobIP);
    // The tick marks the row, so the comparison also shows the answer does not clear the time-out
    // mark.
    tick(copy);
    const TUserRow before = *rowOf(copy, u"Bob"_s);
    QVERIFY(before.TimeOut);
    copy.clearSent();

    // Letter case, address, status and gender all differ from the row, and none of them may be
    // taken over.
    answer(copy, "bob", u"10.0.0.9"_s, "IgnoringYou-OnAway", "Female");

    QCOMPARE(*rowOf(copy, u"Bob"_s), before);
    QCOMPARE(copy.sentPackets().size(), 0);
}

void tst_Presence::topicFromAnswer_data() {
    // ownTopic is set before the answer arrives; expectedTopic, setBy and ageMs are what the copy
    // should hold afterwards.
    QTest::addColumn<QString>("ownTopic");
    QTest::addColumn<QByteArray>("topic");
    QTest::addColumn<QByteArray>("topicInfo");
    QTest::addColumn<QString>("expectedTopic");
    QTest::addColumn<QString>("setBy");
    QTest::addColumn<qint64>("ageMs"); // -1: time unknown

    // The age is given in days before the ";": 0.5 days = 12 h = 43200000 ms.
    QTest::newRow("half a day, by Ala")
        << QString() << "Pizza"_ba
        << "0.5000000000000;Ala"_ba << u"Pizza"_s << u"Ala"_s << qint64(43200000);
    QTest::newRow("whole days") << QString() << "Pizza"_ba
                                << "3.0000000000000;Ala"_ba << u"Pizza"_s << u"Ala"_s
                                << qint64(3 * 86400000LL);
    // "NotSet" and empty info still take the topic, but leave author and time empty.
    QTest::newRow("not set") << QString() << "Pizza"_ba
                             << "NotSet"_ba << u"Pizza"_s << QString() << qint64(-1);
    QTest::newRow("no info") << QString() << "Pizza"_ba
                             << ""_ba << u"Pizza"_s << QString() << qint64(-1);
    // A negative or non-numeric age still takes the topic and the author; only the time stays
    // invalid.
    QTest::newRow("negative age") << QString() << "Pizza"_ba
                                  << "-1.0000000000000;Ala"_ba << u"Pizza"_s << u"Ala"_s
                                  << qint64(-1);
    QTest::newRow("age not a number") << QString() << "Pizza"_ba
                                      << "soon;Ala"_ba << u"Pizza"_s << u"Ala"_s << qint64(-1);
    // A nick of 16 or more characters still separates from the age.
    QTest::newRow("long nick") << QString() << "Pizza"_ba
                               << "0.5000000000000;AVeryLongNickOf20Chr"_ba << u"Pizza"_s
                               << u"AVeryLongNickOf20Chr"_s << qint64(43200000);
    // A copy that already has a topic ignores the one in the answer together with its author and
    // age.
    QTest::newRow("own topic kept")
        << u"Mine"_s << "Pizza"_ba
        << "0.5000000000000;Ala"_ba << u"Mine"_s << QString() << qint64(-1);
    // An empty topic is not taken, so no author or time come with it.
    QTest::newRow("empty topic") << QString() << ""_ba
                                 << "0.5000000000000;Ala"_ba << QString() << QString()
                                 << qint64(-1);
}

// A copy without a topic takes the first one an answer brings, with its age and author; the
// answer's sender may already have a row.
void tst_Presence::topicFromAnswer() {
    QFETCH(QString, ownTopic);
    QFETCH(QByteArray, topic);
    QFETCH(QByteArray, topicInfo);
    QFETCH(QString, expectedTopic);
    QFETCH(QString, setBy);
    QFETCH(qint64, ageMs);

    SessionFixture copy;
    copy.start();
    // Set after start() so the copy holds this topic when the answer comes.
    copy.session->Topic = ownTopic;
    enter(copy, "Bob", BobIP);
    // The spy is created after Bob's join, so only a topic change caused by the answer is counted.
    QSignalSpy changed(&copy.session->presence(), &Presence::topicChanged);

    answer(copy, "Bob", BobIP, "NotOnAway", "Male", topic, topicInfo);

    QCOMPARE(copy.session->Topic, expectedTopic);
    QCOMPARE(copy.session->TopicSetBy, setBy);
    if (ageMs < 0)
        QVERIFY(!copy.session->TopicSetTime.isValid());
    else
        QCOMPARE(copy.session->TopicSetTime, copy.clock.now().addMSecs(-ageMs));
    // The signal fires once for a real change and not at all when the topic stays the same.
    QCOMPARE(changed.size(), expectedTopic != ownTopic ? 1 : 0);
}

// Marked on the first check without a keep-alive, removed on the second, never on the first.
void tst_Presence::silentUserGoesOnSecondCheck() {
    SessionFixture copy;
    copy.start();
    enter(copy, "Bob", BobIP, "NotOnAway", "Female");
    QString windowLine;
    int windowIcon = -1;
    // Only the TimedOut change is recorded; the chat line and the icon are kept to check the
    // private window's side of the time-out.
    connect(&copy.session->presence(), &Presence::privateWindowChange, this,
            [&](Presence::Change change, const QString&, const QString&, const QString& line,
                int icon) {
                if (change == Presence::Change::TimedOut) {
                    windowLine = line;
                    windowIcon = icon;
                }
            });

    // Stops 1 ms before the first check; this assumes start and join took less than one interval
    // of the clock.
    copy.advance(CheckInterval - copy.clock.elapsed() - 1);
    QVERIFY(!rowOf(copy, u"Bob"_s)->TimeOut);
    copy.advance(1);
    QVERIFY(rowOf(copy, u"Bob"_s)->TimeOut);
    // 1 ms before the second check the marked row is still there and no time-out line has
    // appeared.
    copy.advance(CheckInterval - 1);
    QVERIFY(rowOf(copy, u"Bob"_s));
    QVERIFY(copy.frontEnd.linesContaining(u"stopped responding"_s).isEmpty());
    copy.advance(1);
    QVERIFY(!rowOf(copy, u"Bob"_s));
    QCOMPARE(copy.frontEnd.linesContaining(u"Bob stopped responding at "_s).size(), 1);
    QVERIFY(windowLine.startsWith(u"Bob stopped responding at "_s));
    // The private window is told that the user is no longer in the room by the same icon a kept
    // row gets.
    QCOMPARE(windowIcon, IconNotInRoom);
}

// A keep-alive clears the mark and refreshes address and gender, but not the away state.
void tst_Presence::keepAliveResetsMark() {
    SessionFixture copy;
    copy.start();
    enter(copy, "Bob", BobIP);
    tick(copy);
    copy.frontEnd.clear();
    copy.clearSent();

    // The keep-alive's payload says away and its gender is female; only gender and address are
    // taken.
    keepAlive(copy, "Bob", u"10.0.0.3"_s, "OnAway", "Female");
    TUserRow row = *rowOf(copy, u"Bob"_s);
    QVERIFY(!row.TimeOut);
    QCOMPARE(row.IP, u"10.0.0.3"_s);
    QCOMPARE(row.Gender, 1);
    // The away state stays as Bob's join set it, since keep-alives do not change status.
    QCOMPARE(row.UserStatus, StatusAvailable);
    QCOMPARE(row.ImageIndex, IconAvailable);
    QVERIFY(copy.frontEnd.lines.isEmpty());
    // A keep-alive for a known row is not answered and writes no line.
    QCOMPARE(copy.sentOfType("TEnterResponse").size(), 0);

    // The mark was cleared, so once again two checks are needed to remove the row.
    tick(copy);
    QVERIFY(rowOf(copy, u"Bob"_s));
    tick(copy);
    QVERIFY(!rowOf(copy, u"Bob"_s));
}

void tst_Presence::relayRowsNeverTimedOut_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<int>("clientType");
    QTest::addColumn<bool>("removed");

    // Only rows created by a plain "TEnter" are removed by time-out checks; rows that came through
    // the relay stay.
    QTest::newRow("LAN user") << "TEnter"_ba
                              << "NotOnAway"_ba << ClientLan << true;
    QTest::newRow("relay server on the LAN") << "TEnter"_ba
                                             << "MXServer"_ba << ClientLanServer << true;
    QTest::newRow("user via relay") << "MXSrvEnter"_ba
                                    << "NotOnAway"_ba << ClientViaServer << false;
    QTest::newRow("relay via relay") << "MXSrvEnter"_ba
                                     << "MXServer"_ba << ClientRelayServer << false;
}

void tst_Presence::relayRowsNeverTimedOut() {
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, marker);
    QFETCH(int, clientType);
    QFETCH(bool, removed);

    SessionFixture copy;
    copy.start();
    // Through the relay the sender's address travels in Param3.
    enter(copy, "Bob", u"10.0.0.250"_s, marker, "Male", type, BobIP.toLatin1());
    const std::optional<TUserRow> row = rowOf(copy, u"Bob"_s);
    QVERIFY(row);
    QCOMPARE(row->ClientType, clientType);
    QCOMPARE(row->IP, type == "TEnter" ? u"10.0.0.250"_s : BobIP);

    // Four checks are two more than a LAN row needs to be removed.
    for (int i = 0; i < 4; ++i)
        tick(copy);
    QCOMPARE(!rowOf(copy, u"Bob"_s), removed);
}

void tst_Presence::resurrect_data() {
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("tellsIgnored");

    // The marker is Param2 of the keep-alive; only "MXServer" makes the sender a relay server,
    // every other value is a normal user.
    QTest::newRow("away") << false << "<Random2>"_ba
                          << "OnAway"_ba << 1 << 1 << false;
    QTest::newRow("typing") << false << "<Random2>"_ba
                            << "Writing"_ba << 2 << 2 << false;
    // The ignored rows show the ignore icons while UserStatus still follows the keep-alive's
    // status.
    QTest::newRow("ignored, away") << true << "<Random2>"_ba
                                   << "OnAway"_ba << 1 << 4 << true;
    QTest::newRow("ignored") << true << "<Random2>"_ba
                             << "NotOnAway"_ba << 0 << 3 << true;
    // In a resurrect, the relay server's icon wins over the ignore icon, and the relay server is
    // not told it is ignored.
    QTest::newRow("ignored relay server") << true << "MXServer"_ba
                                          << "NotOnAway"_ba << 0 << 20 << false;
}

// A keep-alive from a nick without a row (here: timed out before) brings the user back with the
// resurrect line, not the join line, and without an answer.
void tst_Presence::resurrect() {
    QFETCH(bool, ignored);
    QFETCH(QByteArray, marker);
    QFETCH(QByteArray, status);
    QFETCH(int, expectedStatus);
    QFETCH(int, icon);
    QFETCH(bool, tellsIgnored);

    SessionFixture copy;
    if (ignored)
        copy.preset(u"Ignored/Bob"_s, QString());
    copy.start();
    // The relay case joins as a relay server too, so that the row that times out is of the same
    // kind as the one that returns.
    enter(copy, "Bob", BobIP, marker == "MXServer" ? marker : "NotOnAway"_ba);
    // Two checks remove the row, so the keep-alive below finds no row for the nick.
    tick(copy);
    tick(copy);
    QVERIFY(!rowOf(copy, u"Bob"_s));
    copy.frontEnd.clear();
    copy.clearSent();

    keepAlive(copy, "Bob", BobIP, status, "Female", marker);

    const std::optional<TUserRow> row = rowOf(copy, u"Bob"_s);
    QVERIFY(row);
    QCOMPARE(row->UserStatus, expectedStatus);
    QCOMPARE(row->ImageIndex, icon);
    QCOMPARE(row->Gender, 1);
    QVERIFY(!row->TimeOut);
    // An ignored nick returns silently, but its row is back all the same.
    QCOMPARE(copy.frontEnd.linesContaining(u"Bob is back after a connection loss"_s).size(),
             ignored ? 0 : 1);
    QVERIFY(copy.frontEnd.linesContaining(u"joined"_s).isEmpty());
    QCOMPARE(copy.sentOfType("TEnterResponse").size(), 0);
    // Only an ignored plain user gets one "TIgnore"; the relay server does not, as the data shows.
    QCOMPARE(copy.sentOfType("TIgnore").size(), tellsIgnored ? 1 : 0);
}

// A keep-alive with the own nick (any letter case) from another address starts the address
// check; from the own address it only refreshes the own row.
void tst_Presence::ownNickFromOtherAddress() {
    SessionFixture copy;
    copy.start();
    copy.deliver(); // the own "TEnter" comes back
    // The own join that came back gives the own nick a row, which the next tick marks.
    QVERIFY(rowOf(copy, u"me"_s));
    tick(copy);
    QVERIFY(rowOf(copy, u"me"_s)->TimeOut);
    QSignalSpy spy(&copy.session->presence(), &Presence::ownNickFromOtherAddress);

    // From the own address the keep-alive clears the mark and emits nothing.
    keepAlive(copy, "me", OwnIP);
    QCOMPARE(spy.size(), 0);
    QVERIFY(!rowOf(copy, u"me"_s)->TimeOut);

    // Upper case still counts as the own nick; from a new address it emits the signal with that
    // address as its first argument.
    keepAlive(copy, "ME", u"10.0.0.77"_s);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().toString(), u"10.0.0.77"_s);
    // The foreign keep-alive adds no second row for the own nick.
    QCOMPARE(copy.session->users().count(), 1);
}

void tst_Presence::unreadRowKeptWhenUserGoes_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<bool>("kept");

    // "leave-plain" skips the unread mark, so the row goes as usual; the state column only varies
    // the status the mark is added to.
    QTest::newRow("leave, unread") << u"leave"_s << "OnAway"_ba << true;
    QTest::newRow("leave, nothing unread") << u"leave-plain"_s << "OnAway"_ba << false;
    QTest::newRow("time-out, unread") << u"time-out"_s << "NotOnAway"_ba << true;
    QTest::newRow("relay time-out, unread") << u"relay time-out"_s << "OnAway"_ba << true;
}

// A user with an unseen private message who goes stays in the list with code 12 and icon 15.
void tst_Presence::unreadRowKeptWhenUserGoes() {
    QFETCH(QString, how);
    QFETCH(QByteArray, state);
    QFETCH(bool, kept);

    SessionFixture copy;
    copy.start();
    enter(copy, "Bob", BobIP, state);
    // markUnread fails if Bob has no row; MX_CHECKED wraps the helper's verification.
    if (how != u"leave-plain"_s)
        MX_CHECKED(markUnread(copy, u"Bob"_s));

    if (how.startsWith(u"leave"_s)) {
        leave(copy, "Bob", BobIP);
    } else if (how == u"time-out"_s) {
        tick(copy);
        tick(copy);
        // The row is kept, yet the time-out line is still written.
        QCOMPARE(copy.frontEnd.linesContaining(u"Bob stopped responding"_s).size(), 1);
    } else {
        // The relay's time-out for Bob, which the kept row also follows.
        copy.receive("TTimedOut", "relay", Random1, Random2, Random3, "Bob", u"10.0.0.250"_s);
    }

    const std::optional<TUserRow> row = rowOf(copy, u"Bob"_s);
    QCOMPARE(row.has_value(), kept);
    if (kept) {
        // The row stays with the not-in-room status and icon instead of the status it had.
        QCOMPARE(row->UserStatus, StatusNotInRoom);
        QCOMPARE(row->ImageIndex, IconNotInRoom);
    }
}

void tst_Presence::keptRowReturns_data() {
    QTest::addColumn<QByteArray>("type");
    // expectedStatus is the packet's status plus the unread mark: NotOnAway (0 in
    // answerAddsUnknownUser_data) becomes 6, OnAway 7, Writing 8.
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("line");

    QTest::newRow("enter") << "TEnter"_ba
                           << "NotOnAway"_ba << 6 << 8 << u"joined the room"_s;
    QTest::newRow("enter, away") << "TEnter"_ba
                                 << "OnAway"_ba << 7 << 9 << u"joined the room"_s;
    // An answer brings the row back without any line, unlike a join or a keep-alive.
    QTest::newRow("answer, away") << "TEnterResponse"_ba
                                  << "OnAway"_ba << 7 << 9 << QString();
    QTest::newRow("answer, ignores me") << "TEnterResponse"_ba
                                        << "IgnoringYou-NotOnAway"_ba << 9 << 11 << QString();
    QTest::newRow("keep-alive, typing")
        << "TTimeOut"_ba
        << "Writing"_ba << 8 << 10 << u"is back after a connection loss"_s;
}

// A code-12 row rejoins with the unread mark added to the status the packet brings.
void tst_Presence::keptRowReturns() {
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, status);
    QFETCH(int, expectedStatus);
    QFETCH(int, icon);
    QFETCH(QString, line);

    SessionFixture copy;
    copy.start();
    // Join, then the unread mark, then a leave, which leaves the row with the not-in-room status.
    enter(copy, "Bob", BobIP);
    MX_CHECKED(markUnread(copy, u"Bob"_s));
    leave(copy, "Bob", BobIP);
    QCOMPARE(rowOf(copy, u"Bob"_s)->UserStatus, StatusNotInRoom);
    copy.frontEnd.clear();

    // A new address, so the test can show that the returning packet updates the address of the
    // kept row.
    const QString from = u"10.0.0.3"_s;
    if (type == "TEnter")
        enter(copy, "Bob", from, status);
    else if (type == "TEnterResponse")
        answer(copy, "Bob", from, status);
    else
        keepAlive(copy, "Bob", from, status);

    const TUserRow row = *rowOf(copy, u"Bob"_s);
    QCOMPARE(row.UserStatus, expectedStatus);
    QCOMPARE(row.ImageIndex, icon);
    QCOMPARE(row.IP, from);
    QVERIFY(!row.TimeOut);
    // An empty line column means nothing may be written at all.
    if (line.isEmpty())
        QVERIFY(copy.frontEnd.lines.isEmpty());
    else
        QCOMPARE(copy.frontEnd.linesContaining(line).size(), 1);
}

// Time-out checks pass over a code-12 row; the relay's time-out and a second leave do not.
void tst_Presence::keptRowOnlyGoesByRelayTimeOut() {
    SessionFixture copy;
    copy.start();
    enter(copy, "Bob", BobIP);
    MX_CHECKED(markUnread(copy, u"Bob"_s));
    leave(copy, "Bob", BobIP);
    // Four checks leave a kept row in place and write no time-out line for it.
    for (int i = 0; i < 4; ++i)
        tick(copy);
    QCOMPARE(rowOf(copy, u"Bob"_s)->UserStatus, StatusNotInRoom);
    QVERIFY(copy.frontEnd.linesContaining(u"stopped responding"_s).isEmpty());

    // A second leave also keeps the row.
    leave(copy, "Bob", BobIP);
    QCOMPARE(rowOf(copy, u"Bob"_s)->UserStatus, StatusNotInRoom);

    // Only the relay's time-out for the nick removes a kept row.
    copy.receive("TTimedOut", "relay", Random1, Random2, Random3, "Bob", u"10.0.0.250"_s);
    QVERIFY(!rowOf(copy, u"Bob"_s));
}

void tst_Presence::exitIgnoredBeforeRunning() {
    SessionFixture copy;
    // create() sets up the copy without start(); a join is handled already, but a leave is not.
    copy.create();
    enter(copy, "Bob", BobIP);
    leave(copy, "Bob", BobIP);
    QVERIFY(rowOf(copy, u"Bob"_s));
    QVERIFY(copy.frontEnd.linesContaining(u"left the room"_s).isEmpty());
    // 100 ms on the stepped clock later the same leave removes the row.
    copy.advance(100);
    leave(copy, "Bob", BobIP);
    QVERIFY(!rowOf(copy, u"Bob"_s));
}

// Many senders make many rows, one each; repeats of one nick never make a second.
void tst_Presence::floodOfJoinsStaysBounded() {
    SessionFixture copy;
    copy.start();
    // The own join comes back first, so the count starts at 1 with the own row.
    copy.deliver();
    QCOMPARE(copy.session->users().count(), 1);
    copy.clearSent();

    constexpr int Senders = 5000;
    for (int i = 0; i < Senders; ++i) {
        const QString from = u"10.1.%1.%2"_s.arg(i / 250).arg(i % 250 + 1);
        enter(copy, "user" + QByteArray::number(i), from);
    }
    QCOMPARE(copy.session->users().count(), Senders + 1);
    // Each join of a new nick is answered exactly once.
    QCOMPARE(copy.sentOfType("TEnterResponse").size(), Senders);

    // The nick changes case every round, and each round sends a join, a keep-alive and an answer;
    // all of them must land in one row.
    for (int i = 0; i < 2000; ++i) {
        const QString from = u"10.2.%1.%2"_s.arg(i / 250).arg(i % 250 + 1);
        enter(copy, i % 2 ? "Rep" : "REP", from);
        keepAlive(copy, "rep", from);
        answer(copy, "Rep", from, "OnAway");
    }
    // One row more than before: the repeats of "Rep" share a single row.
    QCOMPARE(copy.session->users().count(), Senders + 2);
    QCOMPARE(rowOf(copy, u"rep"_s)->IP, u"10.2.7.250"_s);
}

// Runs the tests on a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_Presence)
#include "tst_presence.moc"
