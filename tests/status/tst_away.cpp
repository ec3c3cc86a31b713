// The away state: by hand, automatically, at start-up; others going away and coming back; asking
// an away user why. One copy on the in-memory LAN with the stepped clock.
#include "SessionFixture.h"
#include "TestSupport.h"
#include "chat/InputLine.h"
#include "room/UserListModel.h"
#include "status/Away.h"
#include "status/NickChange.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

namespace {

const QString BobIP = u"10.0.0.2"_s;

// Bob in the list with a given status code (and its icon).
void addBob(SessionFixture& copy, int status, int gender = 0) {
    copy.receive("TEnter", "Bob", gender ? "Female" : "Male", "NotOnAway", Random3, "box", BobIP);
    UserListModel& users = copy.session->users();
    const int row = users.LVFindItem(u"Bob"_s);
    QVERIFY(row >= 0);
    QVERIFY(users.SetStatusAndIcon(row, status, IconForStatus(status)));
}

TUserRow bob(SessionFixture& copy) {
    const int row = copy.session->users().LVFindItem(u"Bob"_s);
    return row >= 0 ? copy.session->users().row(row) : TUserRow{};
}

QStringList storedReasons(SessionFixture& copy) {
    QSettings store(copy.settingsFile, QSettings::IniFormat);
    QStringList reasons;
    for (int i = 0; i < 12; ++i) {
        const QString key = u"AwayReason"_s + QString::number(i);
        if (store.contains(key))
            reasons << key + u'=' + store.value(key).toString();
    }
    return reasons;
}

} // namespace

class tst_Away : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void byHandWithTypedReason();
    void emptyLineAsksForReason();
    void recentReasonsKeepTen();
    void autoAway_data();
    void autoAway();
    void autoAwayTextUnchanged();
    void othersAwayStatus_data();
    void othersAwayStatus();
    void awayEventLines();
    void askingWhy();
    void nickTheCodePageCannotCarry();
};

// Text in the input line is the reason; the typing state ends; coming back sends the end,
// empties and enables the line and asks for the keyboard focus.
void tst_Away::byHandWithTypedReason() {
    SessionFixture copy;
    copy.start();
    copy.clearSent();
    InputLine& input = copy.session->inputLine();
    Away& away = copy.session->away();
    QSignalSpy focus(&away, &Away::inputFocusRequested);

    input.Memo2Change(u"lunch"_s);
    QVERIFY(copy.session->TypingSent);
    away.imgAwayClick();
    QVERIFY(copy.session->IsAway);
    QVERIFY(!copy.session->TypingSent);
    QVERIFY(!input.enabled());
    QCOMPARE(input.text(), u"lunch (09:00:00)"_s);
    const auto sent = copy.sentOfType("TAway");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().Param1, "Male"_ba);
    QCOMPARE(sent.first().Param2, QByteArray(Random2));
    QCOMPARE(sent.first().Payload, "lunch"_ba);
    copy.advance(5000);
    QCOMPARE(copy.sentOfType("TTimeOut").last().Payload, "OnAway"_ba);

    away.imgAwayClick();
    QVERIFY(!copy.session->IsAway);
    QCOMPARE(copy.sentOfType("TAwayEnd").size(), 1);
    QCOMPARE(copy.sentOfType("TAwayEnd").first().Payload, QByteArray(Komunikat));
    QVERIFY(input.enabled());
    QCOMPARE(input.text(), QString());
    QCOMPARE(focus.size(), 1);
    copy.advance(5000);
    QCOMPARE(copy.sentOfType("TTimeOut").last().Payload, "NotOnAway"_ba);
    QVERIFY(copy.sentOfType("TWritingEnd").isEmpty());
}

void tst_Away::emptyLineAsksForReason() {
    SessionFixture copy;
    copy.start();
    copy.clearSent();
    Away& away = copy.session->away();
    QSignalSpy dialog(&away, &Away::awayDialogRequested);
    away.imgAwayClick();
    copy.session->typeLine(u"/away"_s);
    QCOMPARE(dialog.size(), 2);
    QVERIFY(!copy.session->IsAway);
    QVERIFY(copy.sentOfType("TAway").isEmpty());

    // The dialog's OK with an empty reason.
    away.GotoAway(QString());
    QCOMPARE(copy.sentOfType("TAway").first().Payload, "<Unknown Reason>"_ba);
}

// Most recent first; a chosen reason moves to the top; the eleventh drops the oldest, and the
// store then holds exactly indexes 0 to 9.
void tst_Away::recentReasonsKeepTen() {
    SessionFixture copy;
    copy.preset(u"AwayReason0"_s, u"old"_s);
    copy.start();
    Away& away = copy.session->away();
    for (int i = 1; i <= 10; ++i) {
        away.GotoAway(u"r"_s + QString::number(i));
        away.EndAway();
    }
    QStringList expected;
    for (int i = 0; i < 10; ++i)
        expected << u"AwayReason%1=r%2"_s.arg(i).arg(10 - i);
    QCOMPARE(storedReasons(copy), expected); // "old" dropped

    away.GotoAway(u"r5"_s);
    const QStringList after = storedReasons(copy);
    QCOMPARE(after.size(), 10);
    QCOMPARE(after.first(), u"AwayReason0=r5"_s);
    QCOMPARE(after.at(1), u"AwayReason1=r10"_s);
    QCOMPARE(after.last(), u"AwayReason9=r1"_s);
    QCOMPARE(copy.settings->AwayReasons().GetCell(0, 0), u"r5"_s);
}

void tst_Away::autoAway_data() {
    QTest::addColumn<bool>("mouse");     // the platform reports the mouse position
    QTest::addColumn<int>("moveAt");     // half a second before this one: activity; 0 none
    QTest::addColumn<bool>("keystroke"); // the activity at moveAt is typing
    QTest::addColumn<int>("awayAt");     // first second of the away state

    // AutoAwayTime 5: away when the idle count reaches 300.
    QTest::newRow("no activity") << true << 0 << false << 300;
    QTest::newRow("mouse moves one second before") << true << 299 << false << 599;
    // A keystroke resets at once, a mouse move at the next tick.
    QTest::newRow("typing half a second before") << true << 299 << true << 598;
    QTest::newRow("no mouse position, typing") << false << 150 << true << 449;
}

void tst_Away::autoAway() {
    QFETCH(bool, mouse);
    QFETCH(int, moveAt);
    QFETCH(bool, keystroke);
    QFETCH(int, awayAt);
    SessionFixture copy;
    copy.preset(u"AutoAwayTime"_s, 5);
    copy.preset(u"AutoAwayText"_s, u"idle"_s);
    QPoint cursor(10, 10);
    copy.start();
    copy.session->away().setCursorSource([&]() -> std::optional<QPoint> {
        if (!mouse)
            return std::nullopt;
        return cursor;
    });
    const auto runTo = [&](int second) {
        copy.advance(qint64(second) * 1000 - copy.clock.elapsed());
    };

    if (moveAt > 0) {
        runTo(moveAt - 1);
        copy.advance(500);
        if (keystroke)
            copy.session->inputLine().Memo2Change(u"x"_s);
        else
            cursor = QPoint(11, 10);
    }
    runTo(awayAt - 1);
    QVERIFY(!copy.session->IsAway);
    runTo(awayAt);
    QVERIFY(copy.session->IsAway);
    QCOMPARE(copy.sentOfType("TAway").size(), 1);
    QVERIFY(copy.session->inputLine().text().startsWith(u"idle ("_s));
    QVERIFY(storedReasons(copy).isEmpty());
}

// An empty auto-away text goes out empty; nothing counts while away or when switched off.
void tst_Away::autoAwayTextUnchanged() {
    SessionFixture copy;
    copy.preset(u"AutoAwayTime"_s, 1);
    copy.preset(u"AutoAwayText"_s, QString());
    copy.start();
    copy.advance(60000);
    QVERIFY(copy.session->IsAway);
    QCOMPARE(copy.sentOfType("TAway").first().Payload, QByteArray());
    copy.advance(600000);
    QCOMPARE(copy.sentOfType("TAway").size(), 1);

    SessionFixture off;
    off.start();
    off.advance(3600000);
    QVERIFY(!off.session->IsAway);
}

void tst_Away::othersAwayStatus_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<int>("before");
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("icon");

    QTest::newRow("away from present") << "TAway"_ba << 0 << false << 1 << 1;
    QTest::newRow("away from writing") << "TAway"_ba << 2 << false << 1 << 1;
    QTest::newRow("away, unread") << "TAway"_ba << 8 << false << 7 << 9;
    QTest::newRow("away, ignoring you") << "TAway"_ba << 5 << false << 4 << 6;
    QTest::newRow("away, ignoring you, unread") << "TAway"_ba << 9 << false << 10 << 12;
    QTest::newRow("away, ignored by us") << "TAway"_ba << 0 << true << 1 << 4;
    QTest::newRow("away, already away") << "TAway"_ba << 7 << false << 7 << 9;
    QTest::newRow("back from away") << "TAwayEnd"_ba << 1 << false << 0 << 0;
    QTest::newRow("back while writing") << "TAwayEnd"_ba << 2 << false << 0 << 0;
    QTest::newRow("back, unread") << "TAwayEnd"_ba << 7 << false << 6 << 8;
    QTest::newRow("back, ignoring you") << "TAwayEnd"_ba << 4 << false << 3 << 5;
    QTest::newRow("back, ignoring you, unread") << "TAwayEnd"_ba << 11 << false << 9 << 11;
    QTest::newRow("back, ignored by us") << "TAwayEnd"_ba << 1 << true << 0 << 3;
    QTest::newRow("relay server form") << "MXSrvAway"_ba << 0 << false << 1 << 1;
}

void tst_Away::othersAwayStatus() {
    QFETCH(QByteArray, type);
    QFETCH(int, before);
    QFETCH(bool, ignored);
    QFETCH(int, after);
    QFETCH(int, icon);
    SessionFixture copy;
    copy.start();
    MX_CHECKED(addBob(copy, before));
    if (ignored)
        copy.ignore(u"Bob"_s);
    copy.receive(type, "Bob", "Male", BobIP.toLatin1(), Random3, "tea", BobIP);
    QCOMPARE(bob(copy).UserStatus, after);
    QCOMPARE(bob(copy).ImageIndex, icon);
}

// The event lines by gender, suppressed for ignored users and by the show switch; a user who is
// not in the list is still announced.
void tst_Away::awayEventLines() {
    SessionFixture copy;
    copy.preset(u"ShowEvent_AwayEnd"_s, 0);
    copy.start();
    copy.frontEnd.windowVisible = false;
    MX_CHECKED(addBob(copy, 0, 1));
    copy.frontEnd.clear();
    const LanguageTable& lng = copy.session->language();

    copy.receive("TAway", "Bob", "Female", Random2, Random3, "tea", BobIP);
    QCOMPARE(copy.frontEnd.texts(),
             QStringList{lng.LngToStr3(8, 1, u"Bob"_s, u"09:00:00"_s, u"tea"_s)});
    QCOMPARE(copy.frontEnd.notifications.size(), 1);
    QCOMPARE(copy.frontEnd.notifications.first().event, TSoundEvent::Away);

    copy.receive("TAwayEnd", "Bob", "Female", Random2, Random3, Komunikat, BobIP);
    QCOMPARE(copy.frontEnd.texts().size(), 1); // switched off
    QCOMPARE(bob(copy).UserStatus, 0);

    copy.receive("TAway", "Stranger", "Male", Random2, Random3, "gone", u"10.0.0.9"_s);
    QCOMPARE(copy.frontEnd.texts().size(), 2);

    copy.ignore(u"Bob"_s);
    copy.frontEnd.clear();
    copy.receive("TAway", "Bob", "Female", Random2, Random3, "again", BobIP);
    QVERIFY(copy.frontEnd.lines.isEmpty());
    QVERIFY(copy.frontEnd.notifications.isEmpty());
    QCOMPARE(bob(copy).ImageIndex, int(IconIgnoredAway));
}

void tst_Away::askingWhy() {
    SessionFixture copy;
    copy.start();
    MX_CHECKED(addBob(copy, StatusAvailable));
    Away& away = copy.session->away();
    copy.clearSent();

    // Asking: only an away user.
    QVERIFY(!away.requestReason(u"Bob"_s));
    QVERIFY(copy.sentPackets().isEmpty());
    copy.receive("TAway", "Bob", "Male", Random2, Random3, "tea", BobIP);
    QVERIFY(away.requestReason(u"bob"_s));
    const auto request = copy.sentOfType("TAwayMessageRequest");
    QCOMPARE(request.size(), 1);
    QCOMPARE(request.first().Param1, "Bob"_ba);
    QCOMPARE(request.first().Payload, QByteArray(Komunikat));

    // Answering: only when away and asked by own nick.
    copy.clearSent();
    copy.receive("TAwayMessageRequest", "Bob", "me", Random2, Random3, Komunikat, BobIP);
    QVERIFY(copy.sentPackets().isEmpty());
    away.GotoAway(u"meeting"_s);
    copy.clearSent();
    copy.receive("TAwayMessageRequest", "Bob", "someone", Random2, Random3, Komunikat, BobIP);
    QVERIFY(copy.sentPackets().isEmpty());
    copy.ignore(u"Bob"_s); // ignored users are answered too
    copy.receive("MXSrvMessageRequest", "Bob", "me", Random2, Random3, Komunikat, BobIP);
    const auto reason = copy.sentOfType("TAwayReason");
    QCOMPARE(reason.size(), 1);
    QCOMPARE(reason.first().Param1, "Bob"_ba);
    QCOMPARE(reason.first().Param2, "Male"_ba);
    QCOMPARE(reason.first().Payload, "meeting (09:00:00)"_ba);

    // The answer to us is printed; one for somebody else is not.
    copy.frontEnd.clear();
    copy.receive("TAwayReason", "Bob", "someone", "Female", Random3, "x", BobIP);
    QVERIFY(copy.frontEnd.lines.isEmpty());
    copy.receive("TAwayReason", "Bob", "me", "Female", Random3, "tea (08:00:00)", BobIP);
    QCOMPARE(copy.frontEnd.texts(),
             QStringList{copy.session->language().LngToStr2(10, 1, u"Bob"_s, u"tea (08:00:00)"_s)});
}

// "Łukasz" goes out as "?ukasz" in windows-1252: the copy must still know its own packets, and
// refuses to take such a nick by a change.
void tst_Away::nickTheCodePageCannotCarry() {
    SessionFixture copy(u"Łukasz"_s);
    copy.preset(u"CodePage"_s, u"windows-1252"_s);
    copy.start();
    const QString warning =
        copy.session->language().LngToStr3(301, 0, u"Łukasz"_s, u"?ukasz"_s, u"windows-1252"_s);
    QVERIFY(copy.frontEnd.texts().contains(warning));
    copy.clearSent();
    copy.deliver(); // the own "TEnter" comes back
    QVERIFY(copy.sentOfType("TEnterResponse").isEmpty());

    // An away request for the nick as it travels is ours.
    copy.session->away().GotoAway(u"out"_s);
    copy.receive("TAwayMessageRequest", "Bob", "?ukasz", Random2, Random3, Komunikat, BobIP);
    QCOMPARE(copy.sentOfType("TAwayReason").size(), 1);

    QCOMPARE(ChangeNick(*copy.session, u"Żaneta"_s), 5);
    QCOMPARE(ChangeNick(*copy.session, u"Lukasz"_s), 0);
}

QTEST_GUILESS_MAIN(tst_Away)
#include "tst_away.moc"
