/*
 * Exercises the user list model and the status helpers around it. Nicks are looked up ignoring
 * case only, rows stay sorted by the collation of a chosen locale through adds, renames and locale
 * changes, and the nick lookup is checked against the row order after each reshuffle. Field
 * setters must validate their ranges and emit dataChanged only on real change. Row removal,
 * clearing and the backwards walk that tolerates deletion are covered, along with the status code
 * tables, the wire texts, typing notices with an ignore check, and the switch for the column view.
 */
#include "TestSupport.h"
#include "protocol/TAdvancedArray.h"
#include "room/AdvancedListView.h"
#include "room/TypingNotices.h"
#include "room/UserListModel.h"
#include "room/UserStatus.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

using namespace mx;
using namespace Qt::StringLiterals;

namespace {

// Collects the nicks in row order, so a whole sort order can be compared in one QCOMPARE.
QStringList nicksInOrder(const UserListModel& users) {
    QStringList nicks;
    for (int i = 0; i < users.count(); ++i)
        nicks.append(users.row(i).Nick);
    return nicks;
}

// Every row is found again at its own index: the hash and the order agree.
void verifyIndexConsistent(const UserListModel& users) {
    for (int i = 0; i < users.count(); ++i)
        QCOMPARE(users.LVFindItem(users.row(i).Nick), i);
}

// The fixed IP lets showsSixTextColumns compare that cell as text.
TUserRow makeRow(const QString& nick, int status, int icon, int clientType = ClientLan) {
    TUserRow row;
    row.Nick = nick;
    row.ClientType = clientType;
    row.IP = QStringLiteral("10.0.0.7");
    row.UserStatus = status;
    row.ImageIndex = icon;
    return row;
}

} // namespace

class UserListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Case folding covers non-ASCII letters such as Ł/ł. Prefixes, extensions, leading spaces and
    // the empty string must all miss and give -1.
    void findsNickIgnoringCaseOnly() {
        UserListModel users;
        users.LVAddItem(QStringLiteral("Alice"));
        users.LVAddItem(QStringLiteral("Łukasz"));
        const int alice = users.LVFindItem(QStringLiteral("Alice"));
        QVERIFY(alice >= 0);
        QCOMPARE(users.LVFindItem(QStringLiteral("aLICE")), alice);
        QCOMPARE(users.LVFindItem(QStringLiteral("łUKASZ")), users.LVFindItem(u"Łukasz"_s));
        QVERIFY(users.LVFindItem(QStringLiteral("Łukasz")) >= 0);
        QCOMPARE(users.LVFindItem(QStringLiteral("Ali")), -1);
        QCOMPARE(users.LVFindItem(QStringLiteral("Alicea")), -1);
        QCOMPARE(users.LVFindItem(QStringLiteral(" Alice")), -1);
        QCOMPARE(users.LVFindItem(QString()), -1);
    }

    // A second add under another case returns the existing row and keeps its IP. AddOrUpdateRow
    // then overwrites every field, including the spelling of the nick. Only the first add emits
    // rowsInserted.
    void nicksDifferingInCaseShareOneRow() {
        UserListModel users;
        QSignalSpy inserted(&users, &QAbstractItemModel::rowsInserted);
        const int first = users.LVAddItem(QStringLiteral("bob"));
        users.SetIP(first, QStringLiteral("10.0.0.2"));
        QCOMPARE(users.LVAddItem(QStringLiteral("BOB")), first);
        QCOMPARE(users.count(), 1);
        QCOMPARE(users.row(first).IP, QStringLiteral("10.0.0.2"));

        // A join under the other spelling updates the row and takes its caption.
        TUserRow joined = makeRow(QStringLiteral("Bob"), StatusAway, IconAway);
        QCOMPARE(users.AddOrUpdateRow(joined), first);
        QCOMPARE(users.count(), 1);
        QCOMPARE(users.row(first), joined);
        QCOMPARE(inserted.count(), 1);
    }

    // Under English collation, underscore and digits sort before letters, case is ignored, and É
    // sorts as an E after Dave.
    void keepsRowsSortedAfterAddAndRename() {
        UserListModel users;
        users.setCollationLocale(QLocale(QLocale::English));
        for (const char* nick : {"carol", "Bob", "alice", "Dave", "_x", "2pac", "bobby", "Éva"})
            users.LVAddItem(QString::fromUtf8(nick));
        QCOMPARE(nicksInOrder(users), (QStringList{u"_x"_s, u"2pac"_s, u"alice"_s, u"Bob"_s,
                                                   u"bobby"_s, u"carol"_s, u"Dave"_s, u"Éva"_s}));
        MX_CHECKED(verifyIndexConsistent(users));

        QSignalSpy moved(&users, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&users, &QAbstractItemModel::dataChanged);
        // Forward, backward, and a move of one place.
        const int zed = users.SetNick(users.LVFindItem(u"alice"_s), u"Zed"_s);
        QCOMPARE(zed, users.count() - 1);
        QCOMPARE(users.row(zed).Nick, u"Zed"_s);
        QCOMPARE(users.LVFindItem(u"alice"_s), -1);
        // Dave is now at index 5 and Aaron sorts after _x and 2pac, so the row moves back to 2.
        QCOMPARE(users.SetNick(users.LVFindItem(u"Dave"_s), u"Aaron"_s), 2);
        // bobby is at 4 and "bo" sorts before "Bob" as its shorter prefix, so the row moves one
        // place, to 3.
        QCOMPARE(users.SetNick(users.LVFindItem(u"bobby"_s), u"bo"_s), 3);
        QCOMPARE(nicksInOrder(users), (QStringList{u"_x"_s, u"2pac"_s, u"Aaron"_s, u"bo"_s,
                                                   u"Bob"_s, u"carol"_s, u"Éva"_s, u"Zed"_s}));
        MX_CHECKED(verifyIndexConsistent(users));
        // Each of the three renames gives one rowsMoved and one dataChanged. The last dataChanged
        // names row 3, the row's position after the move.
        QCOMPARE(moved.count(), 3);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(changed.last().at(0).value<QModelIndex>().row(), 3);

        // Only the letter case: same place, new caption.
        const int bob = users.LVFindItem(u"bob"_s);
        QCOMPARE(users.SetNick(bob, u"BOB"_s), bob);
        QCOMPARE(users.row(bob).Nick, u"BOB"_s);
        QCOMPARE(moved.count(), 3);
    }

    // A rename that would collide case-insensitively with another row returns -1 and emits
    // nothing. Both rows are left as they were, including anna's status 6.
    void refusesRenameOntoAnotherRowsNick() {
        UserListModel users;
        users.AddOrUpdateRow(makeRow(u"anna"_s, 6, 8));
        users.LVAddItem(u"Ben"_s);
        const QStringList before = nicksInOrder(users);
        QSignalSpy changed(&users, &QAbstractItemModel::dataChanged);
        QCOMPARE(users.SetNick(users.LVFindItem(u"Ben"_s), u"ANNA"_s), -1);
        QCOMPARE(nicksInOrder(users), before);
        QCOMPARE(users.row(users.LVFindItem(u"anna"_s)).UserStatus, 6);
        QCOMPARE(changed.count(), 0);
        MX_CHECKED(verifyIndexConsistent(users));
    }

    // With QLocale::c() the order still ignores case (Lech, lena, Marek), but ł at U+0142 lies
    // past every ASCII letter.
    void sortsByTheCollationOfALocale() {
        UserListModel users;
        users.setCollationLocale(QLocale::c());
        for (const char* nick : {"Marek", "łucja", "Lech", "Zenon", "Łukasz", "lena"})
            users.LVAddItem(QString::fromUtf8(nick));
        // Without a language: by character code, so Ł comes last.
        QCOMPARE(nicksInOrder(users), (QStringList{u"Lech"_s, u"lena"_s, u"Marek"_s, u"Zenon"_s,
                                                   u"łucja"_s, u"Łukasz"_s}));

        // A persistent index on Zenon, column 2, must follow its row through the re-sort (to row
        // 5) and keep its column. The re-sort must come as a single layoutChanged.
        QPersistentModelIndex zenon = users.index(users.LVFindItem(u"zenon"_s), 2);
        QSignalSpy layout(&users, &QAbstractItemModel::layoutChanged);
        users.setCollationLocale(QLocale(QLocale::Polish));
        QCOMPARE(layout.count(), 1);
        QCOMPARE(nicksInOrder(users), (QStringList{u"Lech"_s, u"lena"_s, u"łucja"_s, u"Łukasz"_s,
                                                   u"Marek"_s, u"Zenon"_s}));
        QCOMPARE(zenon.row(), 5);
        QCOMPARE(zenon.column(), 2);
        MX_CHECKED(verifyIndexConsistent(users));
        // Under Polish collation Łza sorts after Łukasz, so it is inserted at index 4.
        QCOMPARE(users.LVAddItem(u"Łza"_s), 4);
    }

    void updatesFieldsWithSignals() {
        UserListModel users;
        QSignalSpy inserted(&users, &QAbstractItemModel::rowsInserted);
        users.LVAddItem(u"m"_s);
        users.LVAddItem(u"z"_s);
        // "a" sorts before "m" and "z", so it is inserted at 0, and the third rowsInserted reports
        // first = 0.
        QCOMPARE(users.LVAddItem(u"a"_s), 0);
        QCOMPARE(inserted.count(), 3);
        QCOMPARE(inserted.last().at(1).toInt(), 0);

        QSignalSpy changed(&users, &QAbstractItemModel::dataChanged);
        const int m = users.LVFindItem(u"m"_s);
        // The status change must signal exactly the one status cell as both the top-left and
        // bottom-right index.
        QVERIFY(users.SetUserStatus(m, 7));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).value<QModelIndex>(),
                 users.index(m, UserListModel::UserStatusColumn));
        QCOMPARE(changed.last().at(1).value<QModelIndex>(),
                 users.index(m, UserListModel::UserStatusColumn));

        // The icon is served on column 0 under IconRole, and the signal's role list must name
        // IconRole.
        QVERIFY(users.SetImageIndex(m, 9));
        QCOMPARE(changed.count(), 2);
        QVERIFY(changed.last().at(2).value<QList<int>>().contains(UserListModel::IconRole));
        QCOMPARE(users.data(users.index(m, 0), UserListModel::IconRole).toInt(), 9);
        QCOMPARE(users.ImageIndex(m), 9);

        // TimeOut going from false to true gives one signal. SetStatusAndIcon from status 7 and
        // icon 9 to 0 and 0 gives two, which makes five.
        QVERIFY(users.SetTimeOut(m, true));
        QVERIFY(users.SetStatusAndIcon(m, 0, 0));
        QCOMPARE(changed.count(), 5); // status text, then icon
        // A setter given the current value still returns true but must not emit.
        QVERIFY(users.SetTimeOut(m, true));
        QCOMPARE(changed.count(), 5); // no change, no signal

        // Out-of-range values and indexes change nothing.
        QVERIFY(!users.SetUserStatus(m, 13));
        QVERIFY(!users.SetUserStatus(m, -1));
        QVERIFY(!users.SetImageIndex(m, 21));
        QVERIFY(!users.SetClientType(m, 4));
        QVERIFY(!users.SetGender(m, 2));
        QVERIFY(!users.SetIP(3, u"x"_s));
        QVERIFY(!users.SetTimeOut(-1, true));
        QCOMPARE(users.SetNick(5, u"q"_s), -1);
        QCOMPARE(users.AddOrUpdateRow(makeRow(u"new"_s, 12, 99)), -1);
        QCOMPARE(users.ImageIndex(7), -1);
        QCOMPARE(changed.count(), 5);
        QCOMPARE(users.count(), 3);
    }

    // Shows the six fields as text columns named after them. Numbers and flags appear as plain
    // decimals, there is no DecorationRole, and rows have no children.
    void showsSixTextColumns() {
        UserListModel users;
        TUserRow row = makeRow(u"Eve"_s, 11, 13, ClientViaServer);
        row.TimeOut = true;
        row.Gender = 1;
        const int index = users.AddOrUpdateRow(row);
        QCOMPARE(users.columnCount(), 6);
        QStringList headers;
        QStringList cells;
        for (int column = 0; column < users.columnCount(); ++column) {
            headers.append(users.headerData(column, Qt::Horizontal).toString());
            cells.append(users.data(users.index(index, column)).toString());
        }
        QCOMPARE(headers, (QStringList{u"Nick"_s, u"ClientType"_s, u"IP"_s, u"TimeOut"_s,
                                       u"Gender"_s, u"UserStatus"_s}));
        QCOMPARE(cells, (QStringList{u"Eve"_s, u"1"_s, u"10.0.0.7"_s, u"1"_s, u"1"_s, u"11"_s}));
        QVERIFY(!users.data(users.index(index, 0), Qt::DecorationRole).isValid());
        QCOMPARE(users.rowCount(users.index(index, 0)), 0);
    }

    // Removing row 1 shifts d from 3 down to 2. removeRows(2, 2) reaches past the end of three
    // rows and is refused as a whole.
    void removesRowsAndClears() {
        UserListModel users;
        for (const char* nick : {"a", "b", "c", "d"})
            users.LVAddItem(QString::fromLatin1(nick));
        QSignalSpy removed(&users, &QAbstractItemModel::rowsRemoved);
        QVERIFY(users.removeRow(1));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(users.LVFindItem(u"b"_s), -1);
        QCOMPARE(users.LVFindItem(u"d"_s), 2);
        QVERIFY(!users.removeRows(2, 2));
        QVERIFY(!users.removeRow(-1));
        QCOMPARE(users.count(), 3);
        MX_CHECKED(verifyIndexConsistent(users));

        QSignalSpy reset(&users, &QAbstractItemModel::modelReset);
        // Clear emits one modelReset and also empties the nick lookup.
        users.Clear();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(users.count(), 0);
        QCOMPARE(users.LVFindItem(u"a"_s), -1);
    }

    // The walk visits every index from last to first. Removing the row just visited must not make
    // it skip or repeat any row.
    void walksFromLastWhileDeleting() {
        UserListModel users;
        for (const char* nick : {"a", "b", "c", "d", "e"})
            users.LVAddItem(QString::fromLatin1(nick));
        users.SetUserStatus(users.LVFindItem(u"c"_s), StatusNotInRoom);
        QStringList visited;
        users.WalkFromLast([&](int index) {
            visited.append(users.row(index).Nick);
            if (users.row(index).UserStatus != StatusNotInRoom)
                users.removeRow(index);
        });
        QCOMPARE(visited, (QStringList{u"e"_s, u"d"_s, u"c"_s, u"b"_s, u"a"_s}));
        QCOMPARE(nicksInOrder(users), QStringList{u"c"_s});

        // A visitor that also drops the rows after its own is not thrown off.
        for (const char* nick : {"a", "b", "d"})
            users.LVAddItem(QString::fromLatin1(nick));
        visited.clear();
        // The list is a, b, c, d. At c (index 2) the visitor removes c and d, and the walk still
        // goes on to b and a without touching removed rows.
        users.WalkFromLast([&](int index) {
            visited.append(users.row(index).Nick);
            if (users.row(index).Nick == u"c")
                users.removeRows(index, users.count() - index);
        });
        QCOMPARE(visited, (QStringList{u"d"_s, u"c"_s, u"b"_s, u"a"_s}));
        QCOMPARE(nicksInOrder(users), (QStringList{u"a"_s, u"b"_s}));
    }

    // Seed 7 makes the shuffle repeatable. The strictly increasing case-insensitive order also
    // shows that no nick was stored twice.
    void holdsAThousandUsers() {
        UserListModel users;
        QStringList nicks;
        for (int i = 0; i < 1000; ++i)
            nicks.append(QStringLiteral("User%1").arg(i));
        QRandomGenerator shuffle(7);
        std::shuffle(nicks.begin(), nicks.end(), shuffle);
        for (const QString& nick : nicks)
            users.LVAddItem(nick);
        QCOMPARE(users.count(), 1000);
        for (const QString& nick : nicks)
            QCOMPARE(users.row(users.LVFindItem(nick.toUpper())).Nick, nick);
        for (int i = 1; i < users.count(); ++i)
            QVERIFY(QString::compare(users.row(i - 1).Nick, users.row(i).Nick,
                                     Qt::CaseInsensitive) < 0);
        for (int i = 0; i < 500; ++i)
            users.removeRow(users.LVFindItem(nicks.at(i)));
        QCOMPARE(users.count(), 500);
        QCOMPARE(users.LVFindItem(nicks.at(0)), -1);
        MX_CHECKED(verifyIndexConsistent(users));
    }

    // Each status code maps to its own icon. The away codes 1, 4, 7 and 10 use icon 4 when the
    // row's ignored flag is set, and the others use 3. LAN-server and relay-server clients always
    // get icon 20, whatever the status or flag.
    void mapsStatusCodesToIcons() {
        const int icons[StatusCount] = {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15};
        for (int status = 0; status < StatusCount; ++status) {
            QCOMPARE(IconForStatus(status), icons[status]);
            const bool away = status == 1 || status == 4 || status == 7 || status == 10;
            QCOMPARE(IsAwayStatus(status), away);
            QCOMPARE(IconForIgnored(status), away ? 4 : 3);
            QCOMPARE(IconForRow(status, ClientLan, false), icons[status]);
            QCOMPARE(IconForRow(status, ClientViaServer, true), away ? 4 : 3);
            QCOMPARE(IconForRow(status, ClientLanServer, true), 20);
            QCOMPARE(IconForRow(status, ClientRelayServer, false), 20);
        }
        // Codes outside 0..StatusCount−1 map to -1.
        QCOMPARE(IconForStatus(-1), -1);
        QCOMPARE(IconForStatus(13), -1);
    }

    // Only codes 0 to 5 have a wire text. Matching is exact: no case folding, no trimming, and no
    // partial word such as WritingEnd.
    void mapsStatusTexts_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("status");
        QTest::newRow("available") << QByteArray("NotOnAway") << 0;
        QTest::newRow("away") << QByteArray("OnAway") << 1;
        QTest::newRow("typing") << QByteArray("Writing") << 2;
        QTest::newRow("ignoring, available") << QByteArray("IgnoringYou-NotOnAway") << 3;
        QTest::newRow("ignoring, away") << QByteArray("IgnoringYou-OnAway") << 4;
        QTest::newRow("ignoring, typing") << QByteArray("IgnoringYou-Writing") << 5;
        QTest::newRow("other case") << QByteArray("onaway") << -1;
        QTest::newRow("server") << QByteArray("MXServer") << -1;
        QTest::newRow("typing end") << QByteArray("WritingEnd") << -1;
        QTest::newRow("trailing space") << QByteArray("OnAway ") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }

    void mapsStatusTexts() {
        QFETCH(QByteArray, text);
        QFETCH(int, status);
        // Known texts must also round-trip back from the code to the same bytes.
        QCOMPARE(StatusFromWireText(text).value_or(-1), status);
        if (status >= 0)
            QCOMPARE(StatusWireText(status), text);
    }

    void sendsNoTextForLocalCodes() {
        // Codes 6, 9 and 12 (and out-of-range codes) produce an empty text, so they are never
        // sent.
        for (int status : {-1, 6, 9, 12, 13})
            QVERIFY(StatusWireText(status).isEmpty());
        // What the own copy announces: away wins over typing.
        QCOMPARE(OwnStatusCode(false, false), 0);
        QCOMPARE(OwnStatusCode(false, true), 1);
        QCOMPARE(OwnStatusCode(true, true), 1);
        QCOMPARE(OwnStatusCode(true, false), 2);
        // The third argument shifts the code into the 3 to 5 range, and away still beats typing
        // there.
        QCOMPARE(OwnStatusCode(true, false, true), 5);
        QCOMPARE(OwnStatusCode(false, true, true), 4);
    }

    void appliesTypingNotices_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("afterWriting");
        QTest::addColumn<int>("afterWritingEnd");
        // The codes come in groups of three. A typing notice moves a code to the third member of
        // its group, and an end notice moves it to the first. Code 12 is left as it is by both.
        const int writing[StatusCount] = {2, 2, 2, 5, 5, 5, 8, 8, 8, 11, 11, 11, 12};
        const int writingEnd[StatusCount] = {0, 0, 0, 3, 3, 3, 6, 6, 6, 9, 9, 9, 12};
        for (int status = 0; status < StatusCount; ++status)
            QTest::addRow("code %d", status) << status << writing[status] << writingEnd[status];
    }

    void appliesTypingNotices() {
        QFETCH(int, before);
        QFETCH(int, afterWriting);
        QFETCH(int, afterWritingEnd);
        const IgnoreCheck ignoresCarl = [](const QString& nick) { return nick == u"carl"; };

        for (bool writing : {true, false}) {
            const int after = writing ? afterWriting : afterWritingEnd;
            auto notice = writing ? Recv_WRITING : Recv_WRITINGEND;
            UserListModel users;
            const int anna = users.AddOrUpdateRow(makeRow(u"Anna"_s, before, 19));
            // The lookup ignores case. The notice returns true only when the code actually
            // changes.
            QCOMPARE(notice(users, u"ANNA"_s, ignoresCarl), after != before);
            QCOMPARE(users.row(anna).UserStatus, after);
            // The icon follows only a changed code.
            QCOMPARE(users.row(anna).ImageIndex, after != before ? IconForStatus(after) : 19);

            // Rows the check marks as ignored take the new status but keep their ignored icon.
            const int carl =
                users.AddOrUpdateRow(makeRow(u"carl"_s, before, IconForIgnored(before)));
            notice(users, u"carl"_s, ignoresCarl);
            QCOMPARE(users.row(carl).UserStatus, after);
            QCOMPARE(users.row(carl).ImageIndex, IconForIgnored(before));
        }
    }

    void ignoresTypingNoticeWithoutRow() {
        UserListModel users;
        users.LVAddItem(u"Anna"_s);
        QSignalSpy changed(&users, &QAbstractItemModel::dataChanged);
        // An empty IgnoreCheck is accepted. A nick with no row, including the prefix "Ann", yields
        // false, no signal and no change.
        QVERIFY(!Recv_WRITING(users, u"Ann"_s, {}));
        QVERIFY(!Recv_WRITINGEND(users, u"Nobody"_s, {}));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(users.count(), 1);
        QCOMPARE(users.row(0).UserStatus, 0);
    }

    void checksTheIgnoreTable() {
        TAdvancedArray ignoreList(1);
        ignoreList.SetCell(ignoreList.AddRow(), 0, u"Troll"_s);
        UserListModel users;
        const int troll = users.AddOrUpdateRow(makeRow(u"troll"_s, 1, IconIgnoredAway));
        const int friendly = users.AddOrUpdateRow(makeRow(u"Trolley"_s, 1, IconAway));
        // The check is built from column 0 of the table and matches whole nicks ignoring case, so
        // Trolley is not treated as Troll.
        const IgnoreCheck check = IgnoreListCheck(ignoreList);
        QVERIFY(Recv_WRITING(users, u"TROLL"_s, check));
        QVERIFY(Recv_WRITING(users, u"trolley"_s, check));
        // troll goes from away (1) to typing (2) but keeps IconIgnoredAway, while the non-ignored
        // row switches to the typing icon.
        QCOMPARE(users.row(troll).UserStatus, 2);
        QCOMPARE(users.row(troll).ImageIndex, IconIgnoredAway);
        QCOMPARE(users.row(friendly).ImageIndex, IconTyping);
    }

    void switchesTheColumnView() {
        // Only the exact texts "true", "1", "false" and "0" give a value. Any other case, spacing
        // or number gives an empty optional.
        QCOMPARE(AdvancedListViewSwitch(u"true"_s), std::optional<bool>(true));
        QCOMPARE(AdvancedListViewSwitch(u"1"_s), std::optional<bool>(true));
        QCOMPARE(AdvancedListViewSwitch(u"false"_s), std::optional<bool>(false));
        QCOMPARE(AdvancedListViewSwitch(u"0"_s), std::optional<bool>(false));
        for (const QString& other : {u"TRUE"_s, u"yes"_s, u""_s, u" 1"_s, u"2"_s})
            QVERIFY(!AdvancedListViewSwitch(other).has_value());
    }
};

QTEST_GUILESS_MAIN(UserListTest)
#include "tst_userlist.moc"
