// The ignore list (popup toggle, window add and remove, saved at every change), being ignored by
// others, and kicks.
#include "SessionFixture.h"
#include "TestSupport.h"
#include "chat/DayLog.h"
#include "private/PrivateMessages.h"
#include "room/UserListModel.h"
#include "status/IgnoreList.h"
#include "status/StatusServices.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

namespace {

// Bob's sender address on every packet from him here; addBob and beingIgnored both pass it as the
// last argument of receive.
const QString BobIP = u"10.0.0.2"_s;

// Bob enters through a real TEnter, then his row's status and icon are overwritten directly, so
// each data row can start from any status. A failing QVERIFY here returns only from this helper,
// not from the calling test.
void addBob(SessionFixture& copy, int status, const QByteArray& gender = "Male") {
    copy.receive("TEnter", "Bob", gender, "NotOnAway", Random3, "box", BobIP);
    UserListModel& users = copy.session->users();
    const int row = users.LVFindItem(u"Bob"_s);
    QVERIFY(row >= 0);
    QVERIFY(users.SetStatusAndIcon(row, status, IconForStatus(status)));
}

// Looks Bob up afresh on every call and gives nullopt when he is absent, which kick checks with
// !bob(copy); the other callers dereference the result without checking, so they need Bob present.
std::optional<TUserRow> bob(SessionFixture& copy) {
    const int row = copy.session->users().LVFindItem(u"Bob"_s);
    if (row < 0)
        return std::nullopt;
    return copy.session->users().row(row);
}

Ignoring& ignoring(SessionFixture& copy) {
    return copy.session->status().ignoring();
}

// Reads the Ignored group through a separate QSettings on the settings file, so a match shows the
// change reached the store and not only the in-memory list. Keys are sorted so the comparison does
// not depend on stored order.
QStringList stored(SessionFixture& copy) {
    QSettings store(copy.settingsFile, QSettings::IniFormat);
    store.beginGroup(u"Ignored"_s);
    QStringList keys = store.childKeys();
    keys.sort();
    return keys;
}

} // namespace

class tst_Ignore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toggleFromList_data();
    void toggleFromList();
    void windowAddRemove();
    void survivesRestart();
    void beingIgnored_data();
    void beingIgnored();
    void kick();
};

// status is Bob's status before the toggles; ignoredIcon and restoredIcon are his expected icons
// after the first and second toggle. The restored icon equals the status in the first three rows
// but not in the last two (7 gives 9, 3 gives 5), so the test compares icons, not statuses.
void tst_Ignore::toggleFromList_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("ignoredIcon");
    QTest::addColumn<int>("restoredIcon");
    QTest::newRow("present") << 0 << 3 << 0;
    QTest::newRow("away") << 1 << 4 << 1;
    QTest::newRow("writing") << 2 << 3 << 2;
    QTest::newRow("away, unread") << 7 << 4 << 9;
    QTest::newRow("ignoring you") << 3 << 3 << 5;
}

// Ignoring tells the ignored user, marks the row and is stored at once (a crash loses nothing).
void tst_Ignore::toggleFromList() {
    QFETCH(int, status);
    QFETCH(int, ignoredIcon);
    QFETCH(int, restoredIcon);
    SessionFixture copy;
    copy.start();
    MX_CHECKED(addBob(copy, status));
    copy.clearSent();

    // toggle returns true when it adds the nick and false when it removes it. Only the icon
    // changes, while UserStatus keeps its value.
    QVERIFY(ignoring(copy).toggle(u"Bob"_s));
    QCOMPARE(bob(copy)->ImageIndex, ignoredIcon);
    QCOMPARE(bob(copy)->UserStatus, status);
    // clearSent just before means Bob's entry traffic is not counted, so exactly one TIgnore must
    // come from the toggle. It carries Random1 in Param1 and the nick as payload.
    const auto ignore = copy.sentOfType("TIgnore");
    QCOMPARE(ignore.size(), 1);
    QCOMPARE(ignore.first().Param1, QByteArray(Random1));
    QCOMPARE(ignore.first().Payload, "Bob"_ba);
    QCOMPARE(stored(copy), QStringList{u"Bob"_s});

    // The second toggle sends TIgnoreEnd with the nick as payload and empties the stored group as
    // well.
    QVERIFY(!ignoring(copy).toggle(u"Bob"_s));
    QCOMPARE(bob(copy)->ImageIndex, restoredIcon);
    QCOMPARE(copy.sentOfType("TIgnoreEnd").size(), 1);
    QCOMPARE(copy.sentOfType("TIgnoreEnd").first().Payload, "Bob"_ba);
    QVERIFY(stored(copy).isEmpty());
}

// Removing takes exactly that nick, not one that begins with the same letters; adding a listed
// nick does nothing.
void tst_Ignore::windowAddRemove() {
    SessionFixture copy;
    copy.start();
    // The spy sees the whole sequence: two successful adds and one successful remove make the
    // expected 3, so refused adds and removes must not emit.
    QSignalSpy changed(&ignoring(copy), &Ignoring::listChanged);
    QVERIFY(ignoring(copy).add(u"Bobby"_s));
    QVERIFY(ignoring(copy).add(u"Bob"_s));
    // Clearing here leaves only the refused calls to check: a nick already listed and an empty
    // string must both send no packet.
    copy.clearSent();
    QVERIFY(!ignoring(copy).add(u"Bob"_s));
    QVERIFY(!ignoring(copy).add(QString()));
    QVERIFY(copy.sentPackets().isEmpty());
    QVERIFY(ignoring(copy).remove(u"Bob"_s));
    // remove returns false for a nick that is not on the list.
    QVERIFY(!ignoring(copy).remove(u"Nobody"_s));
    QCOMPARE(ignoring(copy).nicks(), QStringList{u"Bobby"_s});
    QCOMPARE(changed.size(), 3);
}

// A second Settings is opened on the same file and loaded, so Zed and Amy are found only if each
// add wrote them to the store. Column 0 of the ignore table is read cell by cell and sorted before
// comparing.
void tst_Ignore::survivesRestart() {
    SessionFixture copy;
    copy.start();
    ignoring(copy).add(u"Zed"_s);
    ignoring(copy).add(u"Amy"_s);
    Settings reread(Settings::openStore(copy.settingsFile));
    reread.LoadSettings({});
    QStringList nicks;
    for (int i = 0; i < reread.IgnoreList().RowCount(); ++i)
        nicks << reread.IgnoreList().GetCell(i, 0);
    nicks.sort();
    QCOMPARE(nicks, (QStringList{u"Amy"_s, u"Zed"_s}));
}

// Columns: the packet type Bob sends, the nick it names, Bob's status before, whether we already
// ignore him, and his expected status and icon after. Traced: naming our own nick "me" adds 3
// (0→3, 1→4, 2→5, 6→9, 7→10, 8→11), except that 4 stays 4. The End packets subtract 3 (3→0, 4→1,
// 11→8). Naming "you" changes nothing. Both T and MXSrv forms are covered.
void tst_Ignore::beingIgnored_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("named");
    QTest::addColumn<int>("before");
    QTest::addColumn<bool>("weIgnoreHim");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("icon");

    QTest::newRow("present") << "TIgnore"_ba
                             << "me"_ba << 0 << false << 3 << 5;
    QTest::newRow("away") << "TIgnore"_ba
                          << "me"_ba << 1 << false << 4 << 6;
    QTest::newRow("writing") << "MXSrvIgnore"_ba
                             << "me"_ba << 2 << false << 5 << 7;
    QTest::newRow("unread") << "TIgnore"_ba
                            << "me"_ba << 6 << false << 9 << 11;
    QTest::newRow("unread, away") << "TIgnore"_ba
                                  << "me"_ba << 7 << false << 10 << 12;
    QTest::newRow("unread, writing") << "TIgnore"_ba
                                     << "me"_ba << 8 << false << 11 << 13;
    QTest::newRow("already") << "TIgnore"_ba
                             << "me"_ba << 4 << false << 4 << 6;
    QTest::newRow("someone else named") << "TIgnore"_ba
                                        << "you"_ba << 0 << false << 0 << 0;
    // Here the status still moves, 1→4 and 3→0, but the expected icons (4 and 3) follow a
    // different pattern from the rows where we do not ignore Bob.
    QTest::newRow("by a user we ignore") << "TIgnore"_ba
                                         << "me"_ba << 1 << true << 4 << 4;
    QTest::newRow("end") << "TIgnoreEnd"_ba
                         << "me"_ba << 3 << false << 0 << 0;
    QTest::newRow("end, away") << "TIgnoreEnd"_ba
                               << "me"_ba << 4 << false << 1 << 1;
    QTest::newRow("end, unread writing") << "MXSrvIgnoreEnd"_ba
                                         << "me"_ba << 11 << false << 8 << 10;
    QTest::newRow("end, by a user we ignore") << "TIgnoreEnd"_ba
                                              << "me"_ba << 3 << true << 0 << 3;
}

void tst_Ignore::beingIgnored() {
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, named);
    QFETCH(int, before);
    QFETCH(bool, weIgnoreHim);
    QFETCH(int, after);
    QFETCH(int, icon);
    SessionFixture copy;
    copy.start();
    MX_CHECKED(addBob(copy, before));
    // The icon is set by hand to IconForIgnored(before), so the row starts out as an ignored
    // user's row.
    if (weIgnoreHim) {
        copy.ignore(u"Bob"_s);
        UserListModel& users = copy.session->users();
        users.SetImageIndex(users.LVFindItem(u"Bob"_s), IconForIgnored(before));
    }
    // The named nick goes in the payload position, where an outgoing TIgnore also carries its
    // target nick.
    copy.receive(type, "Bob", Random1, Random2, Random3, named, BobIP);
    QCOMPARE(bob(copy)->UserStatus, after);
    QCOMPARE(bob(copy)->ImageIndex, icon);
}

// A kicked user leaves the list; his open conversation stays with the "left" caption, the kick
// line and the absent icon. A kick of an unknown user is announced in the male form; one of an
// ignored user is not shown.
void tst_Ignore::kick() {
    // Bob enters as Female, and his kick line is expected in form 1 of text 740, compared with
    // form 0 for the unknown Ghost.
    SessionFixture copy;
    copy.start();
    MX_CHECKED(addBob(copy, 0, "Female"));
    // Opens a private conversation with Bob. Its registry index is kept so the conversation can be
    // read after Bob's row is gone.
    const int index = copy.session->privateMessages().ListView1DblClick(u"Bob"_s);
    QVERIFY(index >= 0);
    // Clearing here lets the texts comparisons below see only the kick line.
    copy.frontEnd.clear();

    copy.receive("TKick", "Admin", "Bob", "x", "y", Komunikat, u"10.0.0.50"_s);
    const LanguageTable& lng = copy.session->language();
    // The expected line uses the fixture clock's time, 09:00:00, formatted through LngToStr2.
    const QString line = lng.LngToStr2(740, 1, u"Bob"_s, u"09:00:00"_s);
    QVERIFY(!bob(copy));
    const PrivateConversation& conversation = copy.session->privateMessages().registry().at(index);
    QCOMPARE(conversation.caption, copy.session->language().LngToStr1(68, 1, u"Bob"_s));
    QCOMPARE(conversation.icon, int(IconNotInRoom));
    // The same line must be in the conversation, in the general texts and in the day log buffer.
    QCOMPARE(copy.frontEnd.texts(conversation.key()), QStringList{line});
    QCOMPARE(copy.frontEnd.texts(), QStringList{line});
    QVERIFY(copy.session->dayLog().LogBuffer().contains(line));

    copy.receive("TKick", "Admin", "Ghost", Random2, Random3, Komunikat, u"10.0.0.50"_s);
    QCOMPARE(copy.frontEnd.texts().last(), lng.LngToStr2(740, 0, u"Ghost"_s, u"09:00:00"_s));

    // Eve never entered the room, and ignoring her is still enough to hide her kick. Clearing
    // first means lines must be empty of everything, not just of the kick line.
    copy.ignore(u"Eve"_s);
    copy.frontEnd.clear();
    copy.receive("TKick", "Admin", "Eve", Random2, Random3, Komunikat, u"10.0.0.50"_s);
    QVERIFY(copy.frontEnd.lines.isEmpty());
}

QTEST_GUILESS_MAIN(tst_Ignore)
#include "tst_ignore.moc"
