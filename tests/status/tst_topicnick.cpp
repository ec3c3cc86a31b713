// The topic (received, set from the statistics window, fitted to the title bar) and nick changes
// (own and others', with private conversations and the ignore list following).
#include "SessionFixture.h"
#include "private/PrivateMessages.h"
#include "room/UserListModel.h"
#include "status/IgnoreList.h"
#include "status/NickChange.h"
#include "status/StatusServices.h"
#include "status/Topic.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

namespace {

// Bob's address; receivedTopic expects it back as TopicSetBy for a plain TTopicSet.
const QString BobIP = u"10.0.0.2"_s;

// Brings a user in with a TEnter from the given address. Conversations are keyed by nick and
// address together, so both vary between tests.
void enter(SessionFixture& copy, const QByteArray& nick, const QString& ip) {
    copy.receive("TEnter", nick, "Male", "NotOnAway", Random3, "box", ip);
}

Topic& topic(SessionFixture& copy) {
    return copy.session->status().topic();
}

} // namespace

class tst_TopicNick : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void receivedTopic();
    void topicFromDialog_data();
    void topicFromDialog();
    void statistics();
    void fitTopic_data();
    void fitTopic();
    void changeNickResults_data();
    void changeNickResults();
    void ownNickChangeComesBack();
    void renameFollowsPrivateConversation();
    void renameOfIgnoredUser();
};

// Taken over from anybody, printed and logged unless the setter is ignored.
void tst_TopicNick::receivedTopic() {
    SessionFixture copy;
    copy.start();
    copy.frontEnd.clear();
    QSignalSpy changed(&topic(copy), &Topic::topicChanged);

    // The payload is the topic text. The session stores it with the setter's nick appended in
    // parentheses, topicChanged carries text and nick as separate arguments, and the printed line
    // is text 7 form 1 with the full stored topic.
    copy.receive("TTopicSet", "Bob", "Female", Random2, Random3, "Party | 8pm", BobIP);
    QCOMPARE(copy.session->Topic, u"Party | 8pm (Bob)"_s);
    QCOMPARE(copy.session->TopicSetBy, BobIP);
    QCOMPARE(copy.session->TopicSetTime, copy.clock.now());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toString(), u"Party | 8pm"_s);
    QCOMPARE(changed.first().at(1).toString(), u"Bob"_s);
    QCOMPARE(copy.frontEnd.texts(), QStringList{copy.session->language().LngToStr2(
                                        7, 1, u"Bob"_s, u"Party | 8pm (Bob)"_s)});
    // The join answer of a newcomer carries it on.
    copy.clearSent();
    enter(copy, "Cid", u"10.0.0.3"_s);
    QCOMPARE(copy.sentOfType("TEnterResponse").first().Param1, "Party | 8pm (Bob)"_ba);

    copy.ignore(u"Eve"_s);
    copy.frontEnd.clear();
    copy.receive("MXSrvTopicSet", "Eve", "Female", "10.0.0.5", Random3, "spam", u"10.0.0.99"_s);
    QCOMPARE(copy.session->Topic, u"spam (Eve)"_s);
    QCOMPARE(copy.session->TopicSetBy, u"10.0.0.5"_s);
    QVERIFY(copy.frontEnd.lines.isEmpty());
}

// typed is rewritten by setFromDialog, and written is its expected value afterwards. Traced:
// typing the full current topic "Old (Bob)" is Unchanged and sends nothing. An empty string is
// replaced by a fixed text, which is both sent and written back. 253 characters are sent, and 254
// give TooLong with nothing sent.
void tst_TopicNick::topicFromDialog_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("sent"); // empty: nothing sent
    QTest::addColumn<QString>("written");

    QTest::newRow("unchanged") << u"Old (Bob)"_s << int(Topic::SetResult::Unchanged) << QByteArray()
                               << u"Old (Bob)"_s;
    QTest::newRow("new") << u"New"_s << int(Topic::SetResult::Sent) << "New"_ba << u"New"_s;
    QTest::newRow("emptied") << QString() << int(Topic::SetResult::Sent)
                             << "I didn't like the topic"_ba << u"I didn't like the topic"_s;
    QTest::newRow("253 characters") << QString(253, u'x') << int(Topic::SetResult::Sent)
                                    << QByteArray(253, 'x') << QString(253, u'x');
    QTest::newRow("254 characters") << QString(254, u'x') << int(Topic::SetResult::TooLong)
                                    << QByteArray() << QString(254, u'x');
}

void tst_TopicNick::topicFromDialog() {
    QFETCH(QString, typed);
    QFETCH(int, result);
    QFETCH(QByteArray, sent);
    QFETCH(QString, written);
    SessionFixture copy;
    copy.start();
    // Sets the current topic to "Old (Bob)" so the unchanged row has a topic to match.
    copy.receive("TTopicSet", "Bob", "Male", Random2, Random3, "Old", BobIP);
    copy.clearSent();
    QCOMPARE(int(topic(copy).setFromDialog(typed)), result);
    QCOMPARE(typed, written);
    const auto packets = copy.sentOfType("TTopicSet");
    QCOMPARE(packets.size(), sent.isEmpty() ? 0 : 1);
    if (!sent.isEmpty())
        QCOMPARE(packets.first().Payload, sent);
    // Sending changes nothing here: the topic follows the broadcast when it comes back.
    QCOMPARE(copy.session->Topic, u"Old (Bob)"_s);
}

void tst_TopicNick::statistics() {
    SessionFixture copy;
    copy.start();
    copy.deliver(); // own row
    enter(copy, "Bob", BobIP);
    copy.receive("TAway", "Bob", "Male", Random2, Random3, "tea", BobIP);
    // users counts our own row plus Bob, and away counts Bob after his TAway. The byte counters
    // are only checked to be positive.
    Topic::Statistics s = topic(copy).statistics();
    QCOMPARE(s.users, 2);
    QCOMPARE(s.away, 1);
    QVERIFY(s.bytesSent > 0);
    QVERIFY(s.bytesReceived > 0);
    // No topic has been set yet, so topicSetLine is empty.
    QVERIFY(s.topicSetLine.isEmpty());
    const LanguageTable& lng = copy.session->language();
    QCOMPARE(s.usersLine, lng.LngToStr1(82, 0, u"2"_s));

    copy.receive("TTopicSet", "Bob", "Male", Random2, Random3, "T", BobIP);
    // On the same day the setter line uses text 138 with the time only. After advancing a full day
    // (24 × 3600 × 1000 = 86,400,000 ms), text 139 is used with date and time.
    QCOMPARE(topic(copy).statistics().topicSetLine, lng.LngToStr2(138, 0, u"09:00"_s, BobIP));
    copy.advance(24 * 3600 * 1000);
    QCOMPARE(topic(copy).statistics().topicSetLine,
             lng.LngToStr2(139, 0, u"05.01.2026   09:00"_s, BobIP));
}

// maxWidth is in units of the measuring function passed to FitTopic. Traced: "abcdefgh" in 6 keeps
// 3 characters plus "..." (3 + 3 = 6). A width of 0 leaves the text uncut. "a|bcdefgh" in 7 gives
// "a|bc..." with the bar kept.
void tst_TopicNick::fitTopic_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("cut");
    // One unit per character.
    QTest::newRow("fits") << u"abcdef"_s << 6 << u"abcdef"_s << false;
    QTest::newRow("cut with dots") << u"abcdefgh"_s << 6 << u"abc..."_s << true;
    QTest::newRow("no width from the skin") << u"abcdefgh"_s << 0 << u"abcdefgh"_s << false;
    QTest::newRow("bar kept") << u"a|bcdefgh"_s << 7 << u"a|bc..."_s << true;
}

void tst_TopicNick::fitTopic() {
    QFETCH(QString, caption);
    QFETCH(int, maxWidth);
    QFETCH(QString, shown);
    QFETCH(bool, cut);
    const FittedTopic fitted =
        FitTopic(caption, maxWidth, [](const QString& text) { return int(text.size()); });
    QCOMPARE(fitted.text, shown);
    QCOMPARE(fitted.cut, cut);
    // TopicHint turns '|' into U+00A6 (broken bar), while FitTopic above keeps '|' as is.
    QCOMPARE(TopicHint(u"a|b"_s), u"a\u00A6b"_s);
}

// Result codes as the rows trace them: 0 sent; 1 empty after trimming or containing NUL; 2 for 27
// characters while 26 pass; 3 for a nick Bob already holds, matched regardless of case ("BOB"); 4
// for our own nick unchanged; 5 when the code page cannot encode it. Changing only the case of our
// own nick counts as a change and is sent.
void tst_TopicNick::changeNickResults_data() {
    QTest::addColumn<QString>("nick");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("same") << u"me"_s << 4 << QByteArray();
    QTest::newRow("empty after trimming") << u" \u00A0\r\n"_s << 1 << QByteArray();
    QTest::newRow("NUL") << u"a\0b"_s << 1 << QByteArray();
    QTest::newRow("27 characters") << QString(27, u'n') << 2 << QByteArray();
    QTest::newRow("26 characters") << QString(26, u'n') << 0 << QByteArray(26, 'n');
    QTest::newRow("taken") << u"BOB"_s << 3 << QByteArray();
    QTest::newRow("own in other letter case") << u"Me"_s << 0 << "Me"_ba;
    QTest::newRow("trimmed") << u"  Neo "_s << 0 << "Neo"_ba;
    QTest::newRow("code page cannot carry") << u"Żaba"_s << 5 << QByteArray();
}

void tst_TopicNick::changeNickResults() {
    QFETCH(QString, nick);
    QFETCH(int, result);
    QFETCH(QByteArray, sent);
    SessionFixture copy;
    // windows-1252 is preset before start so that "Żaba" cannot be encoded and the last row gives
    // 5.
    copy.preset(u"CodePage"_s, u"windows-1252"_s);
    copy.start();
    // deliver puts our own row "me" in the list, which the same-nick and own-case rows compare
    // against.
    copy.deliver();
    enter(copy, "Bob", BobIP);
    copy.clearSent();
    QCOMPARE(ChangeNick(*copy.session, nick), result);
    const auto packets = copy.sentOfType("TNickChange");
    QCOMPARE(packets.size(), sent.isEmpty() ? 0 : 1);
    // A sent change carries the old nick "me" in the Nick field and the trimmed new nick as
    // payload. The new nick is already saved under the Nick setting before any broadcast comes
    // back.
    if (!sent.isEmpty()) {
        QCOMPARE(packets.first().Nick, "me"_ba);
        QCOMPARE(packets.first().Payload, sent);
        QCOMPARE(QSettings(copy.settingsFile, QSettings::IniFormat).value(u"Nick"_s).toByteArray(),
                 sent);
    }
    // ChangeNickMessage gives an empty text only for 0 (sent) and 4 (same); every other code
    // yields a message.
    QCOMPARE(ChangeNickMessage(*copy.session, result, nick).isEmpty(), result == 0 || result == 4);
}

// The own row follows when the broadcast comes back; no event sound for our own change.
void tst_TopicNick::ownNickChangeComesBack() {
    SessionFixture copy;
    copy.start();
    copy.deliver();
    // With the window reported hidden, the own change must still raise no notification.
    copy.frontEnd.windowVisible = false;
    copy.frontEnd.clear();
    QCOMPARE(ChangeNick(*copy.session, u"Neo"_s), 0);
    // The second deliver hands back our own TNickChange broadcast. A count of 1 shows the row was
    // renamed, not joined by a second row.
    copy.deliver();
    QVERIFY(copy.session->users().LVFindItem(u"Neo"_s) >= 0);
    QVERIFY(copy.session->users().LVFindItem(u"me"_s) < 0);
    QCOMPARE(copy.session->users().count(), 1);
    QVERIFY(copy.frontEnd.notifications.isEmpty());
    QCOMPARE(copy.frontEnd.texts().size(), 1);
}

// The conversation keeps its place and history and takes the new nick as key and caption;
// later lines of the new nick from the same address land in it.
void tst_TopicNick::renameFollowsPrivateConversation() {
    SessionFixture copy;
    copy.start();
    enter(copy, "Bob", BobIP);
    PrivateRegistry& registry = copy.session->privateMessages().registry();
    const int index = copy.session->privateMessages().ListView1DblClick(u"Bob"_s);
    QVERIFY(index >= 0);
    // renamed carries the old key as its second argument; a key is the nick followed directly by
    // the address.
    QSignalSpy renamed(&registry, &PrivateRegistry::renamed);
    copy.frontEnd.clear();

    // The payload " Robert\r\n" is trimmed to "Robert" before it becomes the row's nick, the key
    // and the caption.
    copy.receive("TNickChange", "Bob", "Male", Random2, Random3, " Robert\r\n", BobIP);
    QCOMPARE(renamed.size(), 1);
    QCOMPARE(renamed.first().at(1).toString(), u"Bob10.0.0.2"_s);
    QCOMPARE(registry.at(index).key(), u"Robert10.0.0.2"_s);
    QCOMPARE(registry.at(index).caption, u"Robert"_s);
    // find and FindOrCreatePriv with the new nick and the same address both return the existing
    // index, and count stays 1, so no second conversation is created.
    QCOMPARE(registry.find(u"Robert"_s, BobIP), index);
    QCOMPARE(registry.FindOrCreatePriv(u"Robert"_s, BobIP), index);
    QCOMPARE(registry.count(), 1);
    QVERIFY(copy.session->users().LVFindItem(u"Bob"_s) < 0);
    QVERIFY(copy.session->users().LVFindItem(u"Robert"_s) >= 0);
    QCOMPARE(copy.frontEnd.texts(),
             QStringList{copy.session->language().LngToStr2(48, 0, u"Bob"_s, u"Robert"_s)});

    // The same nick at another address is another conversation.
    copy.receive("TNickChange", "Robert", "Male", Random2, Random3, "Bobby", u"10.0.0.7"_s);
    QCOMPARE(registry.at(index).PeerNick, u"Robert"_s);
}

// The ignore entry follows the user, is stored at once, and nothing is printed.
void tst_TopicNick::renameOfIgnoredUser() {
    SessionFixture copy;
    copy.start();
    enter(copy, "Eve", u"10.0.0.5"_s);
    QVERIFY(copy.session->status().ignoring().add(u"Eve"_s));
    // The spy is created after add, so the single expected emission comes from the rename alone.
    QSignalSpy listChanged(&copy.session->status().ignoring(), &Ignoring::listChanged);
    copy.frontEnd.clear();
    copy.frontEnd.windowVisible = false;
    copy.receive("TNickChange", "Eve", "Female", Random2, Random3, "Eva", u"10.0.0.5"_s);
    QVERIFY(copy.frontEnd.lines.isEmpty());
    QVERIFY(copy.frontEnd.notifications.isEmpty());
    QCOMPARE(copy.session->status().ignoring().nicks(), QStringList{u"Eva"_s});
    QCOMPARE(listChanged.size(), 1);
    // The stored group holds only the Eva key, so the old Eve key was removed when the entry was
    // renamed.
    QSettings store(copy.settingsFile, QSettings::IniFormat);
    store.beginGroup(u"Ignored"_s);
    QCOMPARE(store.childKeys(), QStringList{u"Eva"_s});
}

QTEST_GUILESS_MAIN(tst_TopicNick)
#include "tst_topicnick.moc"
