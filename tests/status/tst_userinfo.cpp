// User information: answering requests, the rows of the answers with their answer time, and the
// users window's sort order.
#include "SessionFixture.h"
#include "TestSupport.h"
#include "room/UserStatus.h"
#include "status/StatusServices.h"
#include "status/UserInfo.h"

#include <QTest>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

namespace {

UserInfo& info(SessionFixture& copy) {
    return copy.session->status().userInfo();
}

// Builds a row for the compare tests. nick copies the address, so two rows built for a non-address
// column are equal in every field set here except the column under test.
InfoRow row(const QString& ip, const QString& version, const QString& uptime, qint64 delay) {
    InfoRow r;
    r.nick = ip;
    r.ip = ip;
    r.version = version;
    r.uptime = uptime;
    r.delayMs = delay;
    return r;
}

// Reduces rows to their addresses, so the sort order can be checked.
QStringList ipsOf(const QList<InfoRow>& rows) {
    QStringList ips;
    for (const InfoRow& r : rows)
        ips << r.ip;
    return ips;
}

} // namespace

class tst_UserInfo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answersEveryRequest();
    void ownRequestListsAnswers();
    void serverForms();
    void answersCountOnlyAfterOwnRequest();
    void runningTime_data();
    void runningTime();
    void compare_data();
    void compare();
    void headerClicks();
};

// Anybody is answered, ignored users too; 125 minutes read "2:05".
void tst_UserInfo::answersEveryRequest() {
    SessionFixture copy;
    // AwayOnStart set to 1 makes the answer report "OnAway" in Param1.
    copy.preset(u"AwayOnStart"_s, 1);
    copy.start();
    copy.ignore(u"Bob"_s);
    // 125 minutes after start becomes Param3 "2:05": hours, then minutes padded to two digits.
    copy.advance(125 * 60000);
    copy.clearSent();
    copy.receive("TInfoRequest", "Bob", Random1, Random2, Random3, Komunikat, u"10.0.0.2"_s);
    const auto answers = copy.sentOfType("TInfo");
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().Param1, "OnAway"_ba);
    QCOMPARE(answers.first().Param2, "Test OS"_ba);
    QCOMPARE(answers.first().Param3, "2:05"_ba);
    QCOMPARE(answers.first().Nick, "me"_ba);
    QCOMPARE(answers.first().Payload, "me@testbox"_ba);
    // The answer goes to the broadcast address, not back to the asker's 10.0.0.2.
    QCOMPARE(copy.sentPackets().first().second, u"255.255.255.255"_s);
}

// The own answer comes back too; the answer time is measured from the request; the first
// answer per nick wins; a new request starts a new list.
void tst_UserInfo::ownRequestListsAnswers() {
    SessionFixture copy;
    copy.start();
    copy.deliver();
    // Sends exactly one TInfoRequest; answer delays are measured from this click.
    info(copy).imgUsersClick();
    QCOMPARE(copy.sentOfType("TInfoRequest").size(), 1);
    copy.advance(7);
    copy.deliver(); // request to ourselves, our answer back
    // Bob's answer arrives 7 + 30 = 37 ms after the request.
    copy.advance(30);
    copy.receive("TInfo", "Bob", "OnAway", "Other OS", "0:42", "bob@pc", u"10.0.0.2"_s);
    // This second answer from Bob is dropped: rows stays at 2, and row 1 keeps "Other OS" and the
    // away flag.
    copy.receive("TInfo", "Bob", "NotOnAway", "Again", "0:43", "bob@pc", u"10.0.0.2"_s);
    const QList<InfoRow>& rows = info(copy).rows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).nick, u"me"_s);
    QCOMPARE(rows.at(0).delayMs, std::optional<qint64>(7));
    QCOMPARE(rows.at(0).user, u"me@testbox"_s);
    QCOMPARE(rows.at(0).ip, u"10.0.0.1"_s);
    QCOMPARE(rows.at(0).version, u"1.11"_s);
    QCOMPARE(rows.at(0).uptime, u"0:00"_s);
    // The icon follows the answer's away state: IconAvailable for our own answer and IconAway for
    // Bob's "OnAway".
    QCOMPARE(rows.at(0).icon, int(IconAvailable));
    QCOMPARE(rows.at(1).os, u"Other OS"_s);
    QCOMPARE(rows.at(1).delayMs, std::optional<qint64>(37));
    QVERIFY(rows.at(1).away);
    QCOMPARE(rows.at(1).icon, int(IconAway));

    info(copy).imgUsersClick();
    QVERIFY(info(copy).rows().isEmpty());
}

// The relay-server form carries the address before the user; a server answers "MXServer".
void tst_UserInfo::serverForms() {
    SessionFixture copy;
    copy.start();
    info(copy).imgUsersClick();
    copy.receive("MXSrvInfo", "Amy", "NotOnAway", "OS", "1 h, 5 min", bytes("10.1.1.1\0amy@pc"),
                 u"10.0.0.50"_s);
    // A TInfo whose first parameter is "MXServer" is classed as ClientLanServer with
    // IconRelayServer, while the MXSrv form above gives ClientViaServer.
    copy.receive("TInfo", "Relay", "MXServer", "OS", "3:00", "srv@box", u"10.0.0.50"_s);
    const QList<InfoRow>& rows = info(copy).rows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).ip, u"10.1.1.1"_s);
    QCOMPARE(rows.at(0).user, u"amy@pc"_s);
    QCOMPARE(rows.at(0).uptime, u"1:05"_s);
    QCOMPARE(rows.at(0).clientType, int(ClientViaServer));
    QCOMPARE(rows.at(1).clientType, int(ClientLanServer));
    QCOMPARE(rows.at(1).icon, int(IconRelayServer));
}

// Answers are kept only for a while after the own request and only so many of them; once
// somebody else asked, later answers carry no answer time.
void tst_UserInfo::answersCountOnlyAfterOwnRequest() {
    SessionFixture copy;
    copy.start();
    const auto answer = [&](const QByteArray& nick) {
        copy.receive("TInfo", nick, "NotOnAway", "OS", "0:01", "x@pc", u"10.0.0.2"_s);
    };
    // No own request has been made yet, so this answer is not listed.
    answer("Unasked");
    QVERIFY(info(copy).rows().isEmpty());

    info(copy).imgUsersClick();
    copy.advance(10);
    answer("Bob");
    // Carol asks between Bob's and Dan's answers, so Bob keeps his 10 ms while Dan's row has no
    // delay.
    copy.receive("TInfoRequest", "Carol", Random1, Random2, Random3, Komunikat, u"10.0.0.3"_s);
    copy.advance(10);
    answer("Dan");
    const QList<InfoRow>& rows = info(copy).rows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).delayMs, std::optional<qint64>(10));
    QVERIFY(!rows.at(1).delayMs);

    // A flood under ever new nicks stops at the bound.
    for (int i = 0; i < UserInfo::MaxRows + 50; ++i)
        answer("forged" + QByteArray::number(i));
    // rows is the reference bound above, read again after the flood; it holds exactly MaxRows
    // entries.
    QCOMPARE(rows.size(), UserInfo::MaxRows);

    // After the window nothing more is kept; a new request measures from itself.
    info(copy).imgUsersClick();
    // This click starts a new, empty list. One ms past AnswerWindowMs, "Late" is dropped; after
    // the next click it is kept, with a delay of 5.
    copy.advance(UserInfo::AnswerWindowMs + 1);
    answer("Late");
    QVERIFY(rows.isEmpty());
    info(copy).imgUsersClick();
    copy.advance(5);
    answer("Late");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).delayMs, std::optional<qint64>(5));
}

void tst_UserInfo::runningTime_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalised");
    // The "h, min" form becomes hours:minutes with minutes padded to two digits, and hours alone
    // become just the number.
    QTest::newRow("short form") << u"2:05"_s << u"2:05"_s;
    QTest::newRow("long form") << u"12 h, 34 min"_s << u"12:34"_s;
    QTest::newRow("one-digit minutes") << u"3 h, 7 min"_s << u"3:07"_s;
    QTest::newRow("hours only") << u"4 h"_s << u"4"_s;
}

void tst_UserInfo::runningTime() {
    QFETCH(QString, text);
    QFETCH(QString, normalised);
    QCOMPARE(UserInfo::NormaliseRunningTime(text), normalised);
    // RunningTime takes minutes: 125 is 2 h 5 min ("2:05") and 600 is 10 h ("10:00").
    QCOMPARE(UserInfo::RunningTime(125), u"2:05"_s);
    QCOMPARE(UserInfo::RunningTime(0), u"0:00"_s);
    QCOMPARE(UserInfo::RunningTime(600), u"10:00"_s);
}

void tst_UserInfo::compare_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b"); // a sorts before b
    QTest::newRow("address numerically")
        << int(UserInfo::IPColumn) << u"10.0.0.9"_s << u"10.0.0.10"_s;
    QTest::newRow("version numerically") << int(UserInfo::VersionColumn) << u"1.9"_s << u"1.11"_s;
    QTest::newRow("running time") << int(UserInfo::PresentColumn) << u"9:59"_s << u"10:00"_s;
    QTest::newRow("delay") << int(UserInfo::DelayColumn) << u"9"_s << u"10"_s;
}

void tst_UserInfo::compare() {
    QFETCH(int, column);
    QFETCH(QString, a);
    QFETCH(QString, b);
    // Builds a row with the tested column set to v and fixed values elsewhere; for the delay
    // column, v is parsed with toLongLong.
    const auto make = [&](const QString& v) {
        return row(column == UserInfo::IPColumn ? v : u"1.2.3.4"_s,
                   column == UserInfo::VersionColumn ? v : u"1.11"_s,
                   column == UserInfo::PresentColumn ? v : u"0:00"_s,
                   column == UserInfo::DelayColumn ? v.toLongLong() : 0);
    };
    // Checks both directions and that a row compared with itself gives 0.
    QVERIFY(UserInfo::ListView1Compare(make(a), make(b), column) < 0);
    QVERIFY(UserInfo::ListView1Compare(make(b), make(a), column) > 0);
    QCOMPARE(UserInfo::ListView1Compare(make(a), make(a), column), 0);
}

// The first click on the delay column (the starting sort column) sorts descending; another
// column keeps the direction; the same header twice reverses.
void tst_UserInfo::headerClicks() {
    SessionFixture copy;
    copy.start();
    info(copy).imgUsersClick();
    // The answers come 5, 10 and 15 ms after the request, so the delay order is A < B < C, while
    // the numeric address order is B (.9) < A (.10) < C (.100).
    copy.advance(5);
    copy.receive("TInfo", "A", "NotOnAway", "OS", "0:01", "a@a", u"10.0.0.10"_s);
    copy.advance(5);
    copy.receive("TInfo", "B", "NotOnAway", "OS", "0:01", "b@b", u"10.0.0.9"_s);
    copy.advance(5);
    copy.receive("TInfo", "C", "NotOnAway", "OS", "0:01", "c@c", u"10.0.0.100"_s);

    // The descending delay order puts C (15 ms) first and A (5 ms) last.
    info(copy).ListView1ColumnClick(UserInfo::DelayColumn);
    QCOMPARE(ipsOf(info(copy).rows()),
             (QStringList{u"10.0.0.100"_s, u"10.0.0.9"_s, u"10.0.0.10"_s}));
    // The address column keeps the descending direction, so .100, .10, .9; the second click on the
    // same column flips to ascending.
    info(copy).ListView1ColumnClick(UserInfo::IPColumn);
    QVERIFY(!info(copy).sortAscending());
    QCOMPARE(ipsOf(info(copy).rows()),
             (QStringList{u"10.0.0.100"_s, u"10.0.0.10"_s, u"10.0.0.9"_s}));
    info(copy).ListView1ColumnClick(UserInfo::IPColumn);
    QCOMPARE(ipsOf(info(copy).rows()),
             (QStringList{u"10.0.0.9"_s, u"10.0.0.10"_s, u"10.0.0.100"_s}));
}

QTEST_GUILESS_MAIN(tst_UserInfo)
#include "tst_userinfo.moc"
