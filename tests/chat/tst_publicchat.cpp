// The public room through the core: lines as they arrive, the input line, its commands, the
// repeat limiter, the typing notices and the day's log, on the in-memory LAN with a stepped clock.
#include "SessionFixture.h"
#include "chat/DayLog.h"
#include "chat/InputLine.h"
#include "chat/PublicChat.h"
#include "protocol/Packet.h"
#include "protocol/Scrambler.h"
#include "room/UserListModel.h"
#include "room/UserStatus.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

// Registers ChatStyle with the meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(mx::ChatStyle)

namespace {

// The three flags follow the order the rows below use: /b sets the first, /i the second and /u the
// third; kPlain is the default style.
const ChatStyle kPlain{};
const ChatStyle kBold{true, false, false};
// The rule of 33 equals signs that frames the /help text.
const QString kRule33 = QString(33, u'=');
// The address the other copy's packets come from unless a test gives another one.
const QString kBob = u"10.0.0.2"_s;

// A "TPublic" as another copy sends it: colour in the parameters, text scrambled with the body
// key inside the scrambled packet.
void receivePublic(SessionFixture& copy, const QString& nick, const QString& message,
                   const QByteArray& r = "0", const QByteArray& g = "0", const QByteArray& b = "0",
                   const QString& from = kBob) {
    copy.receive("TPublic", copy.session->wire(nick), r, g, b,
                 Szyfruj(copy.session->wire(message), copy.settings->Keys().bodyKey), from);
}

// The text of a "TPublic" this copy sent.
QString publicText(SessionFixture& copy, const TPacket& packet) {
    // Szyfruj with the same key undoes itself, as the sending tests also rely on, so scrambling
    // the sent payload again gives the wire text back.
    return copy.session->wireText().toText(Szyfruj(packet.Payload, copy.settings->Keys().bodyKey));
}

// The decoded texts of the TPublic packets this copy has recorded as sent, in send order.
QStringList sentPublicTexts(SessionFixture& copy) {
    QStringList texts;
    for (const TPacket& packet : copy.sentOfType("TPublic"))
        texts.append(publicText(copy, packet));
    return texts;
}

int addUser(SessionFixture& copy, const QString& nick, const QString& ip = kBob) {
    // A TEnter from the given address adds the nick to the user list; the returned row is what the
    // status tests read back, and the assert stops a test whose nick did not land there.
    copy.receive("TEnter", copy.session->wire(nick), "Male", "NotOnAway", Random3, "box", ip);
    const int row = copy.session->users().LVFindItem(nick);
    Q_ASSERT(row >= 0);
    return row;
}

InputLine& input(SessionFixture& copy) {
    return copy.session->inputLine();
}

// Types a text into the input line and presses Enter.
void typeAndEnter(SessionFixture& copy, const QString& text) {
    // Setting the text first runs the same change handling as typing, typing notices included,
    // before Enter sends it.
    input(copy).Memo2Change(text);
    input(copy).Enter();
}

} // namespace

class tst_PublicChat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void desktopNoticeForALineNamingMe_data();
    void desktopNoticeForALineNamingMe();
    // Arriving lines
    void lineFormats_data();
    void lineFormats();
    void floodCheck_data();
    void floodCheck();
    void publicLineEndsTypingAndAway_data();
    void publicLineEndsTypingAndAway();
    void publicNotification_data();
    void publicNotification();
    void unshownLineIsStillLoggedAndAnnounced();

    // The input line
    void typedLineBecomesPacket();
    void commands_data();
    void commands();
    void commandSignals();
    void topicLimit_data();
    void topicLimit();
    void repeatLimiter_data();
    void repeatLimiter();
    void upDownRecall();
    void shortcuts();
    void deleteWordBefore_data();
    void deleteWordBefore();
    void typingNotices();
    void typingNoticeEdgeInput();

    void dayLogOfShortSession();
};

// ---------------------------------------------------------------------------------------------
// Arriving lines

void tst_PublicChat::lineFormats_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("showTime");
    QTest::addColumn<QString>("text");
    QTest::addColumn<ChatStyle>("style");
    // The prefix (time stamp, nick and brackets) carries its own style only where it differs.
    QTest::addColumn<int>("restyledPrefix");
    QTest::addColumn<ChatStyle>("prefixStyle");

    // Underline alone, italic alone, and bold paired with each; in the paired rows the prefix
    // keeps only the bold part.
    const ChatStyle u{false, false, true};
    const ChatStyle i{false, true, false};
    const ChatStyle bu{true, false, true};
    const ChatStyle bi{true, true, false};
    // The prefix is the bracketed nick and three blanks, eight characters for Bob; the message's
    // own spacing, trailing blank included, is kept.
    QTest::newRow("plain") << u"hello  all "_s << false << u"[Bob]   hello  all "_s << kPlain << 0
                           << kPlain;
    QTest::newRow("plain, stamped")
        << u"hi"_s << true << u"(09:00) [Bob]   hi"_s << kPlain << 0 << kPlain;
    // /me in any case drops the brackets and shows the whole line bold, prefix included, so
    // nothing is restyled.
    QTest::newRow("/me") << u"/me waves"_s << false << u"Bob waves"_s << kBold << 0 << kBold;
    QTest::newRow("/ME stamped") << u"/ME waves"_s << true << u"(09:00) Bob waves"_s << kBold << 0
                                 << kBold;
    QTest::newRow("/b") << u"/b loud"_s << false << u"[Bob]   loud"_s << kBold << 0 << kBold;
    // Underline and italic apply to the text only, so the prefix is restyled plain: 8 characters
    // unstamped, and 8 + 8 = 16 with the "(09:00) " stamp in front.
    QTest::newRow("/u") << u"/u under"_s << false << u"[Bob]   under"_s << u << 8 << kPlain;
    QTest::newRow("/u stamped") << u"/u under"_s << true << u"(09:00) [Bob]   under"_s << u << 16
                                << kPlain;
    QTest::newRow("/i stamped") << u"/i lean"_s << true << u"(09:00) [Bob]   lean"_s << i << 16
                                << kPlain;
    // With bold and underline together, the prefix keeps the bold part only.
    QTest::newRow("/BU") << u"/BU both"_s << false << u"[Bob]   both"_s << bu << 8 << kBold;
    QTest::newRow("/bi stamped") << u"/bi both"_s << true << u"(09:00) [Bob]   both"_s << bi << 16
                                 << kBold;
    // An unknown leading word is no command: it stays in the text, lower-cased.
    QTest::newRow("unknown word shown lower-cased")
        << u"/Shout at all"_s << false << u"[Bob]   /shout at all"_s << kPlain << 0 << kPlain;
    // The custom stamp "[09:00:00] " has eleven characters, so the restyled prefix grows to 11 + 8
    // = 19.
    QTest::newRow("own time format")
        << u"/u x"_s << true << u"[09:00:00] [Bob]   x"_s << u << 19 << kPlain;
    // A word alone on the line comes back with a blank appended.
    QTest::newRow("word alone") << u"/wave"_s << false << u"[Bob]   /wave "_s << kPlain << 0
                                << kPlain;
}

void tst_PublicChat::lineFormats() {
    QFETCH(QString, message);
    QFETCH(bool, showTime);
    QFETCH(QString, text);
    QFETCH(ChatStyle, style);
    QFETCH(int, restyledPrefix);
    QFETCH(ChatStyle, prefixStyle);

    SessionFixture copy;
    copy.preset(u"ShowTimeInChatWindow"_s, showTime ? 1 : 0);
    // Only this row overrides the time format; the table has no column for it, so the data tag
    // decides.
    if (QByteArray(QTest::currentDataTag()) == "own time format")
        copy.preset(u"TimeFormat"_s, u"[hh:nn:ss] "_s);
    copy.start();
    // Drops what start() showed, so the arriving line is the only one counted.
    copy.frontEnd.clear();
    // The colour parameters travel as text and must come out as the line's colour.
    receivePublic(copy, u"Bob"_s, message, "12", "200", "255");

    QCOMPARE(copy.frontEnd.lines.size(), 1);
    const ChatLine& line = copy.frontEnd.lines.first();
    QCOMPARE(line.pane, ChatLine::publicPane());
    QCOMPARE(line.text, text);
    QCOMPARE(line.color, (ChatColor{12, 200, 255}));
    QCOMPARE(line.style, style);
    QCOMPARE(line.hasRestyledPrefix(), restyledPrefix > 0);
    if (restyledPrefix > 0) {
        QCOMPARE(line.prefixLength, restyledPrefix);
        QCOMPARE(line.prefixStyle, prefixStyle);
    }
}

// Timer7 ticks every full second after creation; the fixture starts 100 ms in.
void tst_PublicChat::floodCheck_data() {
    QTest::addColumn<int>("fourthAt"); // ms after start of the fourth offer (refused)
    QTest::addColumn<int>("probeAt");  // ms after start of a fifth offer
    QTest::addColumn<bool>("probeShown");
    // Worked from the 100 ms start: 9800 ms later is 9900 ms, past the ticks at 1 s to 9 s, so
    // nine ticks; 10000 ms reaches the tenth tick, and the entry expires.
    QTest::newRow("still counted after nine ticks") << 0 << 9800 << false;
    QTest::newRow("gone after ten ticks") << 0 << 10000 << true;
    // A refusal at 5000 ms, after five ticks, steps the age back by one, so ten ticks leave it at
    // nine and eleven are needed.
    QTest::newRow("a refused repeat keeps it one tick longer") << 5000 << 10000 << false;
    QTest::newRow("and no longer") << 5000 << 11000 << true;
}

void tst_PublicChat::floodCheck() {
    QFETCH(int, fourthAt);
    QFETCH(int, probeAt);
    QFETCH(bool, probeShown);

    SessionFixture copy;
    copy.start();
    const int row = addUser(copy, u"Bob"_s);
    copy.frontEnd.clear();
    for (int i = 0; i < 3; ++i)
        receivePublic(copy, u"Bob"_s, u"spam"_s);
    // Three equal lines pass the limiter, and each one also raises a notification.
    QCOMPARE(copy.frontEnd.linesContaining(u"spam"_s).size(), 3);
    QCOMPARE(copy.frontEnd.notifications.size(), 3);

    copy.advance(fourthAt);
    copy.session->users().SetStatusAndIcon(row, StatusTyping, IconTyping);
    receivePublic(copy, u"Bob"_s, u"spam"_s);
    QCOMPARE(copy.frontEnd.linesContaining(u"spam"_s).size(), 3);
    QCOMPARE(copy.frontEnd.notifications.size(), 3);
    // Not shown, but the list still learns that Bob stopped typing.
    QCOMPARE(copy.session->users().row(row).UserStatus, StatusAvailable);

    // Other senders and other texts are separate keys.
    receivePublic(copy, u"Ann"_s, u"spam"_s, "0", "0", "0", u"10.0.0.3"_s);
    receivePublic(copy, u"Bob"_s, u"Spam"_s);
    // Ann's "spam" and Bob's "Spam" both pass as new keys, so five lines contain "pam".
    QCOMPARE(copy.frontEnd.linesContaining(u"pam"_s).size(), 5);

    // Advances the rest of the way, so the probe lands probeAt ms after the start.
    copy.advance(probeAt - fourthAt);
    receivePublic(copy, u"Bob"_s, u"spam"_s);
    // Only exact "[Bob]   spam" lines are counted, so Ann's line and the capitalised one do not
    // affect the result.
    QCOMPARE(copy.frontEnd.texts().count(u"[Bob]   spam"_s), probeShown ? 4 : 3);
}

void tst_PublicChat::publicLineEndsTypingAndAway_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("ignored");
    // An arriving public line maps the sender's status to the multiple of three at or below it: 4
    // becomes 3, 11 becomes 9, and 0 to 2 all become 0.
    const int pairs[][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 3}, {4, 3},  {5, 3},
                            {6, 6}, {7, 6}, {8, 6}, {9, 9}, {10, 9}, {11, 9}};
    for (const auto& [before, after] : pairs)
        QTest::addRow("%d", before) << before << after << false;
    // For an ignored sender the status changes the same way, but the icon stays the ignored one
    // and no line is shown.
    QTest::newRow("ignored 2") << 2 << 0 << true;
    QTest::newRow("ignored 7") << 7 << 6 << true;
}

void tst_PublicChat::publicLineEndsTypingAndAway() {
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(bool, ignored);

    SessionFixture copy;
    copy.start();
    const int row = addUser(copy, u"Bob"_s);
    if (ignored)
        copy.ignore(u"Bob"_s);
    // Ignored users carry a separate icon set, so the expected icon depends on that flag.
    const int iconBefore = ignored ? IconForIgnored(before) : IconForStatus(before);
    copy.session->users().SetStatusAndIcon(row, before, iconBefore);
    copy.frontEnd.clear();

    receivePublic(copy, u"Bob"_s, u"back"_s);
    const TUserRow& user = copy.session->users().row(row);
    QCOMPARE(user.UserStatus, after);
    QCOMPARE(user.ImageIndex, ignored ? iconBefore : IconForStatus(after));
    QCOMPARE(copy.frontEnd.texts().size(), ignored ? 0 : 1);
}

void tst_PublicChat::publicNotification_data() {
    QTest::addColumn<QString>("nick");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("alwaysPlay");
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<bool>("mute");
    QTest::addColumn<bool>("options"); // UseSound and GreyIcon of Public
    QTest::addColumn<bool>("raised");
    QTest::addColumn<bool>("markTray");
    QTest::addColumn<bool>("playSound");

    // With the window hidden, the notice marks the tray and plays the sound.
    QTest::newRow("hidden") << u"Bob"_s << false << false << false << false << true << true << true
                            << true;
    // With the window visible, only AlwaysPlaySound raises a notice, and it plays without marking
    // the tray.
    QTest::newRow("visible, always play")
        << u"Bob"_s << true << true << false << false << true << true << false << true;
    QTest::newRow("visible") << u"Bob"_s << true << false << false << false << true << false
                             << false << false;
    // A line under the own nick raises nothing, even with AlwaysPlaySound.
    QTest::newRow("own line") << u"me"_s << false << true << false << false << true << false
                              << false << false;
    QTest::newRow("ignored") << u"Bob"_s << false << true << true << false << true << false << false
                             << false;
    // Mute keeps the notice and the tray mark but silences it.
    QTest::newRow("muted") << u"Bob"_s << false << false << false << true << true << true << true
                           << false;
    // With the Public options off, the notice is still raised but neither marks the tray nor
    // plays, whatever AlwaysPlaySound says.
    QTest::newRow("options off") << u"Bob"_s << false << true << false << false << false << true
                                 << false << false;
}

void tst_PublicChat::publicNotification() {
    QFETCH(QString, nick);
    QFETCH(bool, visible);
    QFETCH(bool, alwaysPlay);
    QFETCH(bool, ignored);
    QFETCH(bool, mute);
    QFETCH(bool, options);
    QFETCH(bool, raised);
    QFETCH(bool, markTray);
    QFETCH(bool, playSound);

    SessionFixture copy;
    copy.preset(u"AlwaysPlaySound"_s, alwaysPlay ? 1 : 0);
    copy.preset(u"Mute"_s, mute ? 1 : 0);
    copy.preset(u"UseSound_Public"_s, options ? 1 : 0);
    copy.preset(u"GreyIcon_Public"_s, options ? 1 : 0);
    copy.start();
    if (ignored)
        copy.ignore(nick);
    copy.frontEnd.windowVisible = visible;
    copy.frontEnd.clear();

    receivePublic(copy, nick, u"hello"_s);
    QCOMPARE(copy.frontEnd.notifications.size(), raised ? 1 : 0);
    if (raised) {
        const Notification& n = copy.frontEnd.notifications.first();
        QCOMPARE(n.event, TSoundEvent::Public);
        QCOMPARE(n.nick, nick);
        QCOMPARE(n.markTray, markTray);
        QCOMPARE(n.playSound, playSound);
    }
}

// A line the pane could not take is still logged and announced.
void tst_PublicChat::unshownLineIsStillLoggedAndAnnounced() {
    SessionFixture copy;
    copy.start();
    copy.advance(900); // the start banners are flushed
    // From here on the front end turns every line away.
    copy.frontEnd.acceptLines = false;
    copy.frontEnd.clear();
    receivePublic(copy, u"Bob"_s, u"lost"_s);
    QCOMPARE(copy.frontEnd.notifications.size(), 1);
    // The line arrives one second after the 09:00 start, 100 ms plus 900 ms, so it is stamped
    // 09:00:01; the buffer ends in a NUL character.
    QCOMPARE(copy.session->dayLog().LogBuffer(), u"09:00:01 [Bob]   lost"_s + QChar(0));
}

// ---------------------------------------------------------------------------------------------
// The input line

void tst_PublicChat::typedLineBecomesPacket() {
    SessionFixture copy;
    copy.preset(u"ColorR"_s, 10);
    copy.preset(u"ColorG"_s, 200);
    copy.preset(u"ColorB"_s, 255);
    copy.preset(u"BodyKey"_s, u"k3y"_s);
    copy.start();
    copy.deliver(); // the own "TEnter"
    copy.clearSent();
    copy.frontEnd.clear();

    typeAndEnter(copy, u"/B Hi there"_s);
    const auto sent = copy.sentPackets();
    QCOMPARE(sent.size(), 1);
    const TPacket& packet = sent.first().first;
    // Public lines go to the broadcast address.
    QCOMPARE(sent.first().second, u"255.255.255.255"_s);
    QCOMPARE(packet.PacketType, "TPublic"_ba);
    // The colour settings travel as decimal text in the three parameters.
    QCOMPARE(packet.Param1, "10"_ba);
    QCOMPARE(packet.Param2, "200"_ba);
    QCOMPARE(packet.Param3, "255"_ba);
    QCOMPARE(packet.Nick, "me"_ba);
    // The text as typed, command word included, scrambled once more with the body key.
    QCOMPARE(packet.Payload, Szyfruj("/B Hi there"_ba, "k3y"_ba));
    QVERIFY(packet.Payload != "/B Hi there"_ba);
    // Enter empties the input line once the packet is out.
    QCOMPARE(input(copy).text(), QString());

    // Nothing is shown until the own broadcast comes back; then it is formatted like any other.
    QVERIFY(copy.frontEnd.lines.isEmpty());
    copy.deliver();
    // The echoed line drops the /B word, shows bold in the own colour and raises no notification,
    // since it is the own line.
    QCOMPARE(copy.frontEnd.texts(), QStringList{u"[me]   Hi there"_s});
    QCOMPARE(copy.frontEnd.lines.first().style, kBold);
    QCOMPARE(copy.frontEnd.lines.first().color, (ChatColor{10, 200, 255}));
    QVERIFY(copy.frontEnd.notifications.isEmpty());
}

void tst_PublicChat::commands_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("sentType");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("inputAfter");

    const QStringList none;
    const QString empty;
    // The <155> cell is replaced by language text 155 before the comparison; an argument after
    // /help is ignored.
    QTest::newRow("/help") << u"/help"_s << QStringList{kRule33, u"<155>"_s, kRule33}
                           << QByteArray() << empty << empty;
    QTest::newRow("/HELP with argument")
        << u"/HELP me"_s << QStringList{kRule33, u"<155>"_s, kRule33} << QByteArray() << empty
        << empty;
    // Unknown commands are reported with the word lower-cased and without its argument.
    QTest::newRow("/connect") << u"/connect"_s << QStringList{u"Unknown command: /connect"_s}
                              << QByteArray() << empty << empty;
    QTest::newRow("/DisConnect lower-cased")
        << u"/DisConnect now"_s << QStringList{u"Unknown command: /disconnect"_s} << QByteArray()
        << empty << empty;
    QTest::newRow("/ alone") << u"/"_s << QStringList{u"Unknown command: /"_s} << QByteArray()
                             << empty << empty;
    // A formatting command with no text after it sends and shows nothing.
    QTest::newRow("/me empty") << u"/me"_s << none << QByteArray() << empty << empty;
    QTest::newRow("/bi with a space only") << u"/bi "_s << none << QByteArray() << empty << empty;
    // A formatting command with text is sent as typed, command word and its case included.
    QTest::newRow("/u sent as typed")
        << u"/U under"_s << none << "TPublic"_ba << u"/U under"_s << empty;
    QTest::newRow("/topic without topic") << u"/topic"_s << QStringList{u"No topic has been set."_s}
                                          << QByteArray() << empty << empty;
    // CR LF alone counts as no topic and gets the no-topic answer.
    QTest::newRow("/topic CR LF only")
        << u"/topic \r\n"_s << QStringList{u"No topic has been set."_s} << QByteArray() << empty
        << empty;
    // 253 characters is the topic limit: 253 go out as TTopicSet, and 254 are refused.
    QTest::newRow("/topic 253") << u"/topic "_s + QString(253, u'x') << none << "TTopicSet"_ba
                                << QString(253, u'x') << empty;
    QTest::newRow("/topic 254") << u"/topic "_s + QString(254, u'x')
                                << QStringList{u"The topic is too long (at most 253 characters)."_s}
                                << QByteArray() << empty << empty;
    // CR and LF are removed, not replaced, so "new\r\n topic" keeps only its own blank.
    QTest::newRow("/topic strips CR LF")
        << u"/topic new\r\n topic"_s << none << "TTopicSet"_ba << u"new topic"_s << empty;
    QTest::newRow("/nick empty")
        << u"/nick"_s
        << QStringList{u"The nick is empty or contains characters that are not allowed."_s}
        << QByteArray() << empty << empty;
    // 27 characters exceed the 26-character nick limit by one.
    QTest::newRow("/nick too long")
        << u"/nick "_s + QString(27, u'n')
        << QStringList{u"The nick is too long (at most 26 characters)."_s} << QByteArray() << empty
        << empty;
    // The nick check against the user list ignores case, so BOB clashes with Bob.
    QTest::newRow("/nick taken") << u"/nick BOB"_s
                                 << QStringList{u"This nick is already used by someone else."_s}
                                 << QByteArray() << empty << empty;
    // Setting the current nick again sends nothing.
    QTest::newRow("/nick unchanged") << u"/nick me"_s << none << QByteArray() << empty << empty;
    QTest::newRow("/nick new") << u"/nick Newman"_s << none << "TNickChange"_ba << u"Newman"_s
                               << empty;
    // /away with a reason sends TAway and leaves the reason, with the time in brackets, in the
    // input line.
    QTest::newRow("/away with reason")
        << u"/away lunch\r\n"_s << none << "TAway"_ba << u"lunch"_s << u"lunch (09:00:00)"_s;
    // Neither command shows or sends anything; their signals are checked in commandSignals.
    QTest::newRow("/advlv") << u"/advlv 1"_s << none << QByteArray() << empty << empty;
    QTest::newRow("/lstpriv.visible other argument")
        << u"/lstpriv.visible yes"_s << none << QByteArray() << empty << empty;
}

// Command answers are dark grey and plain; the input line is emptied unless the command keeps
// something in it.
void tst_PublicChat::commands() {
    QFETCH(QString, typed);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, sentType);
    QFETCH(QString, payload);
    QFETCH(QString, inputAfter);

    SessionFixture copy;
    copy.start();
    addUser(copy, u"Bob"_s);
    copy.clearSent();
    copy.frontEnd.clear();
    // Fills the placeholder from the loaded language now that the session exists.
    for (QString& line : lines)
        if (line == u"<155>")
            line = copy.session->language().LngToStr0(155, 0);

    typeAndEnter(copy, typed);
    QCOMPARE(copy.frontEnd.texts(), lines);
    // Every answer line uses the system colour and the plain style.
    for (const ChatLine& line : copy.frontEnd.lines) {
        QCOMPARE(line.color, ChatColor::system());
        QCOMPARE(line.style, kPlain);
    }
    // A new nick also announces the own key under it; that packet is the keys' business.
    auto sent = copy.sentPackets();
    sent.removeIf([](const auto& p) { return p.first.PacketType == "TPublicKey"; });
    QCOMPARE(sent.size(), sentType.isEmpty() ? 0 : 1);
    if (!sentType.isEmpty()) {
        const TPacket& packet = sent.first().first;
        QCOMPARE(packet.PacketType, sentType);
        // Only TPublic bodies are scrambled with the body key; other types carry the wire text
        // directly.
        const QByteArray body = sentType == "TPublic"
                                    ? Szyfruj(packet.Payload, copy.settings->Keys().bodyKey)
                                    : packet.Payload;
        QCOMPARE(copy.session->wireText().toText(body), payload);
    }
    QCOMPARE(input(copy).text(), inputAfter);
    // A new nick is also stored in the settings.
    if (sentType == "TNickChange")
        QCOMPARE(copy.settings->Nick(), payload);
}

void tst_PublicChat::commandSignals() {
    SessionFixture copy;
    copy.start();
    InputLine& line = input(copy);
    QSignalSpy columns(&line, &InputLine::advancedListViewRequested);
    QSignalSpy lists(&line, &InputLine::diagnosticListRequested);
    QSignalSpy refresh(&line, &InputLine::userListRefreshRequested);
    QSignalSpy awayDialog(&line, &InputLine::awayDialogRequested);

    // Three /advlv commands give two signals, true then false; the "yes" argument raises none.
    for (const QString& typed : {u"/advlv true"_s, u"/advlv 0"_s, u"/advlv yes"_s})
        typeAndEnter(copy, typed);
    QCOMPARE(columns.size(), 2);
    QCOMPARE(columns.at(0).at(0).toBool(), true);
    QCOMPARE(columns.at(1).at(0).toBool(), false);

    // List names match in any case; of these three commands only the first two signal, each with
    // the name and the flag.
    for (const QString& typed : {u"/lstAntiFlooder2.visible true"_s, u"/lstpriv.visible false"_s,
                                 u"/lstpriv2.visible 1"_s})
        typeAndEnter(copy, typed);
    QCOMPARE(lists.size(), 2);
    QCOMPARE(lists.at(0).at(0).toString().toLower(), u"lstantiflooder2"_s);
    QCOMPARE(lists.at(0).at(1).toBool(), true);
    QCOMPARE(lists.at(1).at(0).toString().toLower(), u"lstpriv"_s);
    QCOMPARE(lists.at(1).at(1).toBool(), false);

    // The refresh command takes no argument and signals once.
    typeAndEnter(copy, u"/listview1.refresh"_s);
    QCOMPARE(refresh.size(), 1);

    // "/away" alone opens the dialog and sends nothing.
    copy.clearSent();
    // CR LF after /away counts as no reason.
    typeAndEnter(copy, u"/away \r\n"_s);
    QCOMPARE(awayDialog.size(), 1);
    QCOMPARE(line.text(), QString());
    QVERIFY(copy.sentPackets().isEmpty());
    QVERIFY(copy.frontEnd.linesContaining(u"Unknown command"_s).isEmpty());
}

// "/topic" once per ten seconds; an attempt during the lock extends it to sixty.
void tst_PublicChat::topicLimit_data() {
    QTest::addColumn<bool>("refuseFirst"); // a refused attempt one second after the first
    QTest::addColumn<int>("wait");         // ms after the first send, or after the refusal
    QTest::addColumn<bool>("allowed");
    // Worked: the first send starts a ten-second lock, so an attempt 9800 ms later is refused and
    // one at 10000 ms goes out.
    QTest::newRow("within ten seconds") << false << 9800 << false;
    QTest::newRow("after ten seconds") << false << 10000 << true;
    // A refused attempt at one second sets a sixty-second lock from that moment: 59 s later is
    // still refused, and 60 s passes.
    QTest::newRow("59 s after a refusal") << true << 59000 << false;
    QTest::newRow("60 s after a refusal") << true << 60000 << true;
}

void tst_PublicChat::topicLimit() {
    QFETCH(bool, refuseFirst);
    QFETCH(int, wait);
    QFETCH(bool, allowed);

    SessionFixture copy;
    copy.start();
    copy.clearSent();
    copy.frontEnd.clear();
    const QString refusal = u"The topic can be changed at most once every 10 seconds. Please "
                            u"wait a moment."_s;
    typeAndEnter(copy, u"/topic one"_s);
    QCOMPARE(copy.sentOfType("TTopicSet").size(), 1);
    if (refuseFirst) {
        copy.advance(1000);
        typeAndEnter(copy, u"/topic two"_s);
        QCOMPARE(copy.sentOfType("TTopicSet").size(), 1);
        QCOMPARE(copy.frontEnd.texts(), QStringList{refusal});
    }
    copy.frontEnd.clear();
    copy.advance(wait);
    typeAndEnter(copy, u"/topic three"_s);
    QCOMPARE(copy.sentOfType("TTopicSet").size(), allowed ? 2 : 1);
    QCOMPARE(copy.frontEnd.texts(), allowed ? QStringList() : QStringList{refusal});

    // The current topic set again by oneself: nothing is sent and the limiter is not asked.
    copy.advance(60000);
    copy.clearSent();
    copy.frontEnd.clear();
    // The topic carries the setter's nick in brackets; "/topic same" from me matches it, so
    // nothing goes out and the "/topic other" right after is not locked out.
    copy.session->Topic = u"same (me)"_s;
    typeAndEnter(copy, u"/topic same"_s);
    typeAndEnter(copy, u"/topic other"_s);
    QCOMPARE(copy.sentOfType("TTopicSet").size(), 1);
    QVERIFY(copy.frontEnd.lines.isEmpty());
}

void tst_PublicChat::repeatLimiter_data() {
    QTest::addColumn<int>("wait"); // ms after the refused fourth attempt
    QTest::addColumn<bool>("allowed");
    QTest::newRow("after nine ticks") << 9800 << false;
    QTest::newRow("after ten ticks") << 10000 << true;
}

// The same text goes out three times; the fourth is refused silently but still counts as sent
// for the input line. Timer7 ages the rows.
void tst_PublicChat::repeatLimiter() {
    QFETCH(int, wait);
    QFETCH(bool, allowed);

    SessionFixture copy;
    copy.start();
    copy.clearSent();
    copy.frontEnd.clear();
    // The fifth text is refused, so at least one of the /me and capitalised forms counts against
    // the same row as plain "again".
    for (const QString& text : {u"again"_s, u"again"_s, u"/me again"_s, u"AGAIN"_s, u"again"_s})
        typeAndEnter(copy, text);
    QCOMPARE(sentPublicTexts(copy),
             (QStringList{u"again"_s, u"again"_s, u"/me again"_s, u"AGAIN"_s}));
    // Nothing is delivered back, so no line is shown.
    QVERIFY(copy.frontEnd.lines.isEmpty());
    QCOMPARE(input(copy).text(), QString());
    // The refused attempt still becomes the last sent text.
    QCOMPARE(input(copy).LastSent, u"again"_s);

    // The refusal came at age zero and cannot push the age back, so 9800 ms gives nine ticks and
    // 10000 ms the tenth tick, which expires the row.
    copy.advance(wait);
    copy.clearSent();
    typeAndEnter(copy, u"again"_s);
    QCOMPARE(copy.sentOfType("TPublic").size(), allowed ? 1 : 0);
}

void tst_PublicChat::upDownRecall() {
    SessionFixture copy;
    copy.start();
    InputLine& line = input(copy);

    typeAndEnter(copy, u"first line"_s);
    typeAndEnter(copy, u"/help"_s); // commands are not recalled
    line.Memo2Change(u"draft"_s);
    line.Down(); // without Up, Down leaves the line alone
    QCOMPARE(line.text(), u"draft"_s);
    line.Up();
    QCOMPARE(line.text(), u"first line"_s);
    QVERIFY(line.RecallActive);
    // Down after Up empties the line and ends recall instead of bringing the draft back.
    line.Down();
    QCOMPARE(line.text(), QString());
    QVERIFY(!line.RecallActive);
    line.Memo2Change(u"x"_s);
    // With recall over, Down leaves typed text alone again.
    line.Down();
    QCOMPARE(line.text(), u"x"_s);

    // A recalled line sent again; a refused send still becomes the last sent text.
    line.Up();
    // The recalled line goes out again, and recall ends.
    line.Enter();
    QCOMPARE(sentPublicTexts(copy), (QStringList{u"first line"_s, u"first line"_s}));
    QVERIFY(!line.RecallActive);
    // Three "twice" go out and the fourth is refused, yet Up recalls it as the last sent text.
    for (int i = 0; i < 4; ++i)
        typeAndEnter(copy, u"twice"_s);
    line.Up();
    QCOMPARE(line.text(), u"twice"_s);
}

void tst_PublicChat::shortcuts() {
    SessionFixture copy;
    copy.preset(u"Shortcut3"_s, u"third text"_s);
    copy.preset(u"Shortcut0"_s, u"/me tenth"_s);
    copy.preset(u"Shortcut1"_s, u"/help"_s);
    copy.start();
    copy.clearSent();
    copy.frontEnd.clear();
    InputLine& line = input(copy);

    line.Memo2Change(u"half typed"_s);
    // Shortcut(2) sends the text of Shortcut3 and Shortcut(9) that of Shortcut0, matching the Ctrl
    // digits in these comments.
    line.Shortcut(2); // Ctrl+3
    line.Shortcut(9); // Ctrl+0
    line.Shortcut(4); // Ctrl+5: empty, nothing
    // Shortcut texts are sent at once and replace the half-typed draft; the empty slot sends
    // nothing.
    QCOMPARE(sentPublicTexts(copy), (QStringList{u"third text"_s, u"/me tenth"_s}));
    QCOMPARE(line.LastSent, u"/me tenth"_s);
    QCOMPARE(line.text(), QString());
    line.Shortcut(0); // Ctrl+1 runs a command like a typed one
    // /help run from a shortcut prints its three framed lines.
    QCOMPARE(copy.frontEnd.texts().size(), 3);
    QCOMPARE(copy.frontEnd.texts().first(), kRule33);
}

void tst_PublicChat::deleteWordBefore_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("cursorAfter");
    // From the cursor, blanks are skipped back first, then the word; the blank in front of the
    // word stays unless the text after the cursor starts with a blank.
    QTest::newRow("last word") << u"hello big world"_s << 15 << u"hello big "_s << 10;
    QTest::newRow("spaces before the cursor") << u"hello big   "_s << 12 << u"hello "_s << 6;
    // Cursor 8 follows "two" and the tail starts with a blank, so "  two" at 3 to 7 goes, leaving
    // "one three" with the cursor at 3.
    QTest::newRow("middle, tail with space") << u"one  two three"_s << 8 << u"one three"_s << 3;
    // Inside a word only the part before the cursor goes: "wo", and the cursor moves back to 6.
    QTest::newRow("inside a word") << u"hello world"_s << 8 << u"hello rld"_s << 6;
    QTest::newRow("at the start") << u"abc"_s << 0 << u"abc"_s << 0;
    // A line of blanks only is emptied, with the cursor at 0.
    QTest::newRow("only spaces") << u"   "_s << 3 << QString() << 0;
}

void tst_PublicChat::deleteWordBefore() {
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(QString, after);
    QFETCH(int, cursorAfter);
    // DeleteWordBefore is static and returns the new text together with the new cursor position.
    const auto [result, position] = InputLine::DeleteWordBefore(text, cursor);
    QCOMPARE(result, after);
    QCOMPARE(position, cursorAfter);
}

// "TWriting" on the first keystroke of a line, "TWritingEnd" when the line becomes empty.
void tst_PublicChat::typingNotices() {
    SessionFixture copy;
    copy.start();
    copy.clearSent();
    InputLine& line = input(copy);

    line.Memo2Change(u"h"_s);
    line.Memo2Change(u"he"_s);
    const auto writing = copy.sentOfType("TWriting");
    // Only the first keystroke sends TWriting; its three parameters are Random1, Random2 and
    // Random3.
    QCOMPARE(writing.size(), 1);
    QCOMPARE(writing.first().Param1, QByteArray(Random1));
    QCOMPARE(writing.first().Param2, QByteArray(Random2));
    QCOMPARE(writing.first().Param3, QByteArray(Random3));
    QCOMPARE(writing.first().Payload, "Writing"_ba);
    // Typing notices go to the broadcast address.
    QCOMPARE(copy.sentPackets().last().second, u"255.255.255.255"_s);
    QVERIFY(copy.session->TypingSent);

    // While typing, the keep-alive says so.
    copy.advance(5000);
    // The keep-alive sent five seconds later reports Writing while typing is active.
    QCOMPARE(copy.sentOfType("TTimeOut").last().Payload, "Writing"_ba);

    // Shortening the text does not end typing; only an empty line does, and only once.
    line.Memo2Change(u"h"_s);
    QVERIFY(copy.sentOfType("TWritingEnd").isEmpty());
    line.Memo2Change(QString());
    const auto end = copy.sentOfType("TWritingEnd");
    QCOMPARE(end.size(), 1);
    QCOMPARE(end.first().Param1, QByteArray(Random1));
    QCOMPARE(end.first().Payload, "WritingEnd"_ba);
    QVERIFY(!copy.session->TypingSent);
    line.Memo2Change(QString());
    QCOMPARE(copy.sentOfType("TWritingEnd").size(), 1);

    // A command never announces typing.
    line.Memo2Change(u"/"_s);
    line.Memo2Change(u"/me waves"_s);
    line.Enter();
    QCOMPARE(copy.sentOfType("TWriting").size(), 1);

    // A sent plain line ends the typing state without "TWritingEnd": the next key starts anew.
    copy.clearSent();
    typeAndEnter(copy, u"hello"_s);
    QVERIFY(!copy.session->TypingSent);
    line.Memo2Change(u"n"_s);
    // The next keystroke counts as a new first one.
    QCOMPARE(copy.sentOfType("TWriting").size(), 2);
    QCOMPARE(copy.sentOfType("TWritingEnd").size(), 0);

    // A formatting command sent while typing, and a refused line, empty the input line: that
    // ends the typing state with "TWritingEnd", so later keep-alives no longer say "Writing".
    line.Memo2Change(u"/b bold"_s);
    line.Enter();
    QCOMPARE(copy.sentOfType("TWritingEnd").size(), 1);
    QVERIFY(!copy.session->TypingSent);
    // With the earlier "hello" these make three sends, so the next "hello" is refused.
    for (int i = 0; i < 2; ++i)
        typeAndEnter(copy, u"hello"_s);
    line.Memo2Change(u"hello"_s); // the fourth "hello": refused
    QVERIFY(copy.session->TypingSent);
    line.Enter();
    // Four TPublic since the last clearing: three "hello" and "/b bold".
    QCOMPARE(copy.sentOfType("TPublic").size(), 4);
    QCOMPARE(copy.sentOfType("TWritingEnd").size(), 2);
    QVERIFY(!copy.session->TypingSent);
    copy.advance(5000);
    // Once typing has ended, the keep-alive reports NotOnAway.
    QCOMPARE(copy.sentOfType("TTimeOut").last().Payload, "NotOnAway"_ba);

    // Up brings the last line back (typing), Down empties it again (typing ends).
    copy.clearSent();
    line.Up();
    QCOMPARE(copy.sentOfType("TWriting").size(), 1);
    line.Down();
    QCOMPARE(copy.sentOfType("TWritingEnd").size(), 1);
    QVERIFY(!copy.session->TypingSent);

    // While away the input line is disabled: no typing notices.
    copy.clearSent();
    line.Memo2Change(QString());
    // Resets the flag so that only the disabled state can keep TWriting from going out.
    copy.session->TypingSent = false;
    line.setEnabled(false);
    line.Memo2Change(u"x"_s);
    QVERIFY(copy.sentOfType("TWriting").isEmpty());
}

// What a multi-line edit leaves behind: the CR LF of Enter is cleared, a DEL of Ctrl+Backspace
// removed; only the text that stays counts as typing.
void tst_PublicChat::typingNoticeEdgeInput() {
    SessionFixture copy;
    copy.start();
    copy.clearSent();
    InputLine& line = input(copy);
    QSignalSpy shown(&line, &InputLine::textChanged);

    line.Memo2Change(u"\r\n"_s);
    QCOMPARE(line.text(), QString());
    line.Memo2Change(u"ab"_s + QChar(127));
    QCOMPARE(line.text(), u"ab"_s);
    // Both edits are shown after cleaning: first empty, then "ab".
    QCOMPARE(shown.size(), 2);
    // Only the cleaned "ab" counts as typing, so a single TWriting goes out.
    QCOMPARE(copy.sentOfType("TWriting").size(), 1);
}

// ---------------------------------------------------------------------------------------------
// The day's log

void tst_PublicChat::dayLogOfShortSession() {
    // The fixture's own nick here is Ala.
    SessionFixture copy(u"Ala"_s);
    copy.start();
    copy.deliver(); // the own "TEnter": its event line is logged as shown
    // Start shows three lines, the last being the own join line, which the log must hold word for
    // word.
    QCOMPARE(copy.frontEnd.lines.size(), 3);
    const QString joined = copy.frontEnd.lines.last().text;
    // Lines from Spammer are dropped and must not appear in the log.
    copy.ignore(u"Spammer"_s);

    copy.advance(1400); // 09:00:01.5
    typeAndEnter(copy, u"hello all"_s);
    copy.deliver();
    // The log keeps the command word, lower-cased, and the double blank, unlike the shown line.
    receivePublic(copy, u"Bob"_s, u"/BU Big  news"_s);
    // An unknown word is logged as received.
    receivePublic(copy, u"Bob"_s, u"/nope x"_s);
    receivePublic(copy, u"Spammer"_s, u"buy"_s, "0", "0", "0", u"10.0.0.7"_s);
    for (int i = 0; i < 4; ++i)
        receivePublic(copy, u"Bob"_s, u"again"_s); // the fourth is neither shown nor logged
    for (int i = 0; i < 61; ++i) {                 // to 09:01:02.5, the own keep-alives coming back
        copy.advance(1000);
        // Delivering the own keep-alives must not add log lines.
        copy.deliver();
    }
    receivePublic(copy, u"Bob"_s, u"bye"_s);
    // Closing the form writes the closing banner to the file.
    copy.session->FormClose();

    QFile log(copy.logsDir() + u"/2026-01-05.log"_s);
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The log's banners are framed by rules of 55 equals signs.
    const QString rule = QString(55, u'=');
    // Every chat line shares the 09:00:01 stamp except the last one, sent 61 seconds later.
    const QStringList expected = {
        rule,
        u"MurMurax session started 05.01.2026, 09:00"_s,
        rule,
        QString(),
        joined,
        u"09:00:01 [Ala]   hello all"_s,
        u"09:00:01 [Bob]   /bu Big  news"_s,
        u"09:00:01 [Bob]   /nope x"_s,
        u"09:00:01 [Bob]   again"_s,
        u"09:00:01 [Bob]   again"_s,
        u"09:00:01 [Bob]   again"_s,
        u"09:01:02 [Bob]   bye"_s,
        QString(),
        rule,
        u"MurMurax session ended 05.01.2026, 09:01"_s,
        rule,
        QString(),
    };
    // Every line ends in CR LF; the last split piece is the empty rest after the final one.
    const QString content = QString::fromUtf8(log.readAll());
    QCOMPARE(content.split(u"\r\n"_s), expected);
}

void tst_PublicChat::desktopNoticeForALineNamingMe_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("settingOn");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("notice");
    // A line naming the own nick as a whole word, in any case, gives a desktop notice only while
    // the window is hidden and the setting is on.
    QTest::newRow("names me, hidden") << u"lunch, ME?"_s << true << true << u"Bob"_s << true;
    QTest::newRow("names me, window shown")
        << u"lunch, me?"_s << false << true << u"Bob"_s << false;
    QTest::newRow("setting off") << u"lunch, me?"_s << true << false << u"Bob"_s << false;
    // "me" inside "meeting" is not a match.
    QTest::newRow("inside a word") << u"meeting at noon"_s << true << true << u"Bob"_s << false;
    // Eve is ignored, so her line gives no notice.
    QTest::newRow("ignored sender") << u"hi me"_s << true << true << u"Eve"_s << false;
}

void tst_PublicChat::desktopNoticeForALineNamingMe() {
    QFETCH(QString, message);
    QFETCH(bool, hidden);
    QFETCH(bool, settingOn);
    QFETCH(QString, from);
    QFETCH(bool, notice);
    SessionFixture copy;
    copy.preset(u"DesktopNotifications"_s, settingOn ? 1 : 0);
    copy.start();
    copy.ignore(u"Eve"_s);
    addUser(copy, u"Bob"_s);
    copy.frontEnd.windowVisible = !hidden;
    receivePublic(copy, from, message);
    if (!notice) {
        QVERIFY(copy.frontEnd.desktopNotices.isEmpty());
        return;
    }
    QCOMPARE(copy.frontEnd.desktopNotices.size(), 1);
    // The notice pairs language text 621, filled with the sender's nick, with the message
    // unchanged.
    QCOMPARE(copy.frontEnd.desktopNotices.first(),
             std::make_pair(copy.session->language().LngToStr1(621, 0, u"Bob"_s), message));
}

QTEST_GUILESS_MAIN(tst_PublicChat)
#include "tst_publicchat.moc"
