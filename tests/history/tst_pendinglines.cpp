// The history and the waiting private lines inside a running copy: lines shown are stored, a
// line to an absent partner waits, goes out when he is back (as an ordinary private line an
// older copy reads), survives a restart, expires, and a receipt from a copy of this program
// marks it delivered.
#include "SessionFixture.h"
#include "history/History.h"
#include "history/HistoryImport.h"
#include "history/PendingLines.h"
#include "private/PrivateMessages.h"
#include "protocol/Packet.h"
#include "protocol/Scrambler.h"
#include "protocol/TextHelpers.h"
#include "room/UserListModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

namespace {

const QString AnnIP = u"10.0.0.2"_s;

struct Copy : SessionFixture {
    explicit Copy(const QString& name = u"me"_s, const QString& address = u"10.0.0.1"_s)
        : SessionFixture(name) {
        transport = std::make_unique<MemoryTransport>(network, address);
        preset(u"IPAddress"_s, address);
    }
    History& history() { return session->history(); }
    PendingLines& pending() { return history().pending(); }
    PrivateMessages& priv() { return session->privateMessages(); }

    void annJoins(const QString& address = AnnIP) {
        receive("TEnter", "Ann", "Female", "NotOnAway", Random3, "annbox", address);
    }
    void annLeaves() { receive("TExit", "Ann", "Female", Random2, Random3, Komunikat, AnnIP); }
    // Ann joins, the user opens a conversation with her, and she leaves: its index.
    int conversationWithDepartedAnn() {
        annJoins();
        const int index = priv().ListView1DblClick(u"Ann"_s);
        annLeaves();
        return index;
    }
    // A "TPriv" from Ann to this copy.
    void receiveFromAnn(const QByteArray& line) {
        const QByteArray serial = RandomInt();
        const QByteArray target = "me" + settings->IPAddress().toLatin1();
        const QByteArray payload = Szyfruj(Szyfruj(target + '\0' + line, "Ann"), serial);
        const QByteArray packet = BuildPacket("TPriv", serial, "0", "0", "0", "Ann", payload);
        receiveScrambled(Szyfruj(packet, settings->Keys().packetKey), AnnIP);
        lastSerial = serial;
    }
    // Lines of "TPriv" packets sent, freed of both keys, after the addressee.
    QList<QByteArray> sentPrivLines() const {
        QList<QByteArray> lines;
        for (const TPacket& packet : sentOfType("TPriv")) {
            const QByteArray plain = Szyfruj(Szyfruj(packet.Payload, packet.Serial), packet.Nick);
            lines.append(plain.mid(plain.indexOf('\0') + 1));
        }
        return lines;
    }
    // A restart in the same folders: the database and the logs stay.
    void restart() {
        session->FormClose();
        session.reset();
        frontEnd.clear();
        clearSent();
        start();
    }
    QByteArray lastSerial;
};

// Lines of every pane, private ones included, that hold part.
QList<ChatLine> inAnyPane(const FakeFrontEnd& frontEnd, const QString& part) {
    QList<ChatLine> found;
    for (const ChatLine& line : frontEnd.lines)
        if (line.text.contains(part))
            found.append(line);
    return found;
}

// Two copies of this program on one in-memory LAN.
void pump(Copy& a, Copy& b) {
    for (int round = 0; round < 20; ++round) {
        bool moved = false;
        for (Copy* from : {&a, &b}) {
            Copy* to = from == &a ? &b : &a;
            const auto sent = from->transport->sent();
            from->clearSent();
            for (const auto& [datagram, address] : sent) {
                moved = true;
                if (address == u"255.255.255.255"_s || address == to->settings->IPAddress())
                    to->receiveScrambled(datagram, from->settings->IPAddress());
            }
        }
        if (!moved)
            return;
    }
}

} // namespace

class tst_PendingLines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shownLinesAreStoredAndOldLogsImported();
    void lineToAbsentUserWaitsAndGoesOutOnReturn();
    void waitingLinesSurviveRestartAndExpire();
    void cancelledLineNeverGoes();
    void receiptsBetweenTwoCopies();
    void forgedReceiptIsIgnored();
};

void tst_PendingLines::shownLinesAreStoredAndOldLogsImported() {
    Copy copy;
    QDir().mkpath(copy.logsDir() + u"/privs"_s);
    QFile old(copy.logsDir() + u"/2025-12-24.log"_s);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("18:00:00 [Ann]   merry christmas\r\n\xc3(broken\r\n");
    old.close();
    copy.start();
    QVERIFY(copy.history().available());
    QVERIFY(copy.history().import().running());
    copy.history().import().runToEnd();
    QVERIFY(!inAnyPane(copy.frontEnd, u"1 lines imported"_s).isEmpty());
    QVERIFY(!inAnyPane(copy.frontEnd, u"1 lines skipped"_s).isEmpty());

    copy.annJoins();
    copy.receive("TPublic", "Ann", "0", "0", "0",
                 Szyfruj("christmas is over", copy.settings->Keys().bodyKey), AnnIP);
    copy.receiveFromAnn("christmas privately");
    copy.priv().SendPrivLine(copy.priv().registry().find(u"Ann"_s, AnnIP), u"reply"_s);
    // Nothing is written until the batch's timer runs.
    QCOMPARE(copy.history().store().queued(), 3);
    copy.advance(History::FlushDelayMs);
    QCOMPARE(copy.history().store().queued(), 0);

    HistoryFilter filter;
    filter.text = u"christmas"_s;
    const QList<StoredLine> found = copy.history().search(filter);
    QCOMPARE(found.size(), 3);
    QCOMPARE(found[0].kind, StoredLine::Private);
    QCOMPARE(found[0].partner, u"Ann"_s);
    QCOMPARE(found[0].address, AnnIP);
    QCOMPARE(found[1].kind, StoredLine::Public);
    QCOMPARE(found[1].atMs, copy.clock.now().toMSecsSinceEpoch() - History::FlushDelayMs);
    QCOMPARE(found[2].text, u"merry christmas"_s);
    filter.text = u"reply"_s;
    QCOMPARE(copy.history().search(filter).first().nick, u"me"_s);
}

void tst_PendingLines::lineToAbsentUserWaitsAndGoesOutOnReturn() {
    Copy copy;
    copy.start();
    const int index = copy.conversationWithDepartedAnn();
    copy.clearSent();
    QSignalSpy queued(&copy.pending(), &PendingLines::queued);
    QSignalSpy sent(&copy.pending(), &PendingLines::sent);

    copy.priv().SendPrivLine(index, u"see you tomorrow"_s);
    QCOMPARE(queued.size(), 1);
    QVERIFY(copy.sentPrivLines().isEmpty());
    const QList<ChatLine> shown = inAnyPane(copy.frontEnd, u"see you tomorrow"_s);
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].text.startsWith(PendingLines::clockMark()));
    QCOMPARE(shown[0].color, PendingLines::waitingColor());
    QCOMPARE(copy.pending().waiting().size(), 1);

    // Somebody else returning changes nothing.
    copy.receive("TEnter", "Annabel", "Female", "NotOnAway", Random3, "x", u"10.0.0.3"_s);
    copy.advance(1000);
    QVERIFY(copy.sentPrivLines().isEmpty());

    // Ann is back (a classic copy: it knows no receipts): an ordinary private line.
    copy.annJoins();
    copy.advance(1000);
    QCOMPARE(copy.sentPrivLines(), QList<QByteArray>{"see you tomorrow"});
    QCOMPARE(sent.size(), 1);
    QVERIFY(copy.pending().waiting().isEmpty());
    copy.advance(1000);
    QCOMPARE(copy.sentPrivLines().size(), 1);
}

void tst_PendingLines::waitingLinesSurviveRestartAndExpire() {
    Copy copy;
    copy.preset(u"PendingDays"_s, 2);
    copy.start();
    const int index = copy.conversationWithDepartedAnn();
    copy.priv().SendPrivLine(index, u"first"_s);
    copy.advance(60 * 60 * 1000);
    copy.priv().SendPrivLine(index, u"second"_s);

    copy.restart();
    QCOMPARE(copy.pending().waiting().size(), 2);
    QVERIFY(!inAnyPane(copy.frontEnd, u"2 private lines wait"_s).isEmpty());

    // Two days after the first line: it goes with a line saying so, the second still waits.
    QSignalSpy dropped(&copy.pending(), &PendingLines::dropped);
    copy.clock.setNow(copy.clock.now().addDays(2).addSecs(-30 * 60));
    copy.advance(1000);
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(dropped[0][0].value<PendingLine>().text, u"first"_s);
    QCOMPARE(dropped[0][0].value<PendingLine>().state, PendingLine::Expired);
    QVERIFY(!inAnyPane(copy.frontEnd, u"waited 2 days and was dropped: first"_s).isEmpty());
    QCOMPARE(copy.pending().waiting().size(), 1);

    // Ann's return after the restart: the remaining line goes, the expired one never.
    copy.annJoins();
    copy.advance(1000);
    QCOMPARE(copy.sentPrivLines(), QList<QByteArray>{"second"});
}

void tst_PendingLines::cancelledLineNeverGoes() {
    Copy copy;
    copy.start();
    const int index = copy.conversationWithDepartedAnn();
    copy.priv().SendPrivLine(index, u"forget this"_s);
    const qint64 id = copy.pending().waiting().first().id;
    QVERIFY(!copy.pending().cancel(id + 1));
    QVERIFY(copy.pending().cancel(id));
    QVERIFY(!copy.pending().cancel(id));
    QVERIFY(!inAnyPane(copy.frontEnd, u"was cancelled: forget this"_s).isEmpty());
    copy.restart();
    QVERIFY(copy.pending().waiting().isEmpty());
    copy.annJoins();
    copy.advance(2000);
    QVERIFY(copy.sentPrivLines().isEmpty());
}

void tst_PendingLines::receiptsBetweenTwoCopies() {
    Copy me;
    Copy ann(u"Ann"_s, AnnIP);
    // One LAN: each copy's datagrams reach the other through pump().
    me.start();
    ann.start();
    pump(me, ann);
    const int index = me.priv().ListView1DblClick(u"Ann"_s);
    QVERIFY(index >= 0);
    pump(me, ann);
    ann.session->FormClose();
    pump(me, ann);
    ann.session.reset();
    QVERIFY(!me.priv().partnerPresent(u"Ann"_s));

    QSignalSpy delivered(&me.pending(), &PendingLines::delivered);
    me.priv().SendPrivLine(index, u"waiting for you"_s);
    QCOMPARE(me.pending().waiting().size(), 1);

    ann.start();
    pump(me, ann);
    me.advance(1000);
    pump(me, ann);
    QVERIFY(!inAnyPane(ann.frontEnd, u"waiting for you"_s).isEmpty());
    QCOMPARE(delivered.size(), 1);
    QCOMPARE(delivered[0][0].value<PendingLine>().text, u"waiting for you"_s);
    QVERIFY(!inAnyPane(me.frontEnd, u"Delivered to Ann: waiting for you"_s).isEmpty());
}

void tst_PendingLines::forgedReceiptIsIgnored() {
    Copy copy;
    copy.start();
    const int index = copy.conversationWithDepartedAnn();
    copy.priv().SendPrivLine(index, u"hello later"_s);
    copy.annJoins();
    copy.clearSent();
    copy.advance(1000);
    const QList<TPacket> sent = copy.sentOfType("TPriv");
    QCOMPARE(sent.size(), 1);
    QSignalSpy delivered(&copy.pending(), &PendingLines::delivered);
    // Wrong serial, wrong sender address, wrong addressee: nothing.
    copy.receive("TPrivDelivered", "Ann", "99999", Random2, Random3, "me", AnnIP);
    copy.receive("TPrivDelivered", "Ann", sent[0].Serial, Random2, Random3, "me", u"10.0.0.66"_s);
    copy.receive("TPrivDelivered", "Ann", sent[0].Serial, Random2, Random3, "you", AnnIP);
    copy.receive("TPrivDelivered", "Eve", sent[0].Serial, Random2, Random3, "me", AnnIP);
    QCOMPARE(delivered.size(), 0);
    copy.receive("TPrivDelivered", "Ann", sent[0].Serial, Random2, Random3, "me", AnnIP);
    QCOMPARE(delivered.size(), 1);

    // And this copy answers a private line with a receipt naming its serial.
    copy.clearSent();
    copy.receiveFromAnn("thanks");
    const QList<std::pair<TPacket, QString>> all = copy.sentPackets();
    const auto receipt = std::find_if(all.cbegin(), all.cend(), [](const auto& p) {
        return p.first.PacketType == "TPrivDelivered";
    });
    QVERIFY(receipt != all.cend());
    QCOMPARE(receipt->second, AnnIP);
    QCOMPARE(receipt->first.Param1, copy.lastSerial);
    QCOMPARE(receipt->first.Payload, QByteArray("Ann"));
}

QTEST_GUILESS_MAIN(tst_PendingLines)
#include "tst_pendinglines.moc"
