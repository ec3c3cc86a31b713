// The receive prologue: repeat filter, unscrambling, traffic counter, message colours, routing.
#include "TestSupport.h"
#include "protocol/Dispatcher.h"
#include "protocol/Packet.h"
#include "protocol/Scrambler.h"

#include <QSignalSpy>
#include <QTest>

using namespace mx;
using namespace Qt::StringLiterals;

namespace {

// The same key is used by scrambled() and by the dispatcher's key callback, so every packet fed
// here unscrambles to its plain form.
const QByteArray Key = "Murmurax";

// Builds a packet with the nick Bob and scrambles it. Two calls with the same arguments give
// identical bytes, and the repeat filter treats the second one as a repeat.
QByteArray scrambled(const QByteArray& type, const QByteArray& p1 = "0", const QByteArray& p2 = "0",
                     const QByteArray& p3 = "0", const QByteArray& payload = "text",
                     const QByteArray& serial = "12345") {
    return Szyfruj(BuildPacket(type, serial, p1, p2, p3, "Bob", payload), Key);
}

// A dispatcher with recording handlers for a few types.
struct Recorder {
    Dispatcher dispatcher{[] { return Key; }};
    QList<Received> received;

    // Registers one recording handler for each of five types and marks the dispatcher as running.
    // Types that are not registered never reach the list.
    Recorder() {
        for (const auto* type : {"TPublic", "TPriv", "TEnter", "TTimeOut", "TFile"})
            dispatcher.registerHandler(QString::fromLatin1(type),
                                       [this](const Received& r) { received.append(r); });
        dispatcher.setRunning(true);
    }
    void feed(const QByteArray& data) {
        dispatcher.ReceivePacket(data, u"10.0.0.2"_s, int(data.size()), true);
    }
};

} // namespace

class tst_Dispatcher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void repeatFilterRemembersOnlyThePreviousPacket();
    void routesByExactCaseSensitiveName();
    void onlyRoutedTypesTakeHandlers();
    void trafficCounter();
    void emptyMessageDroppedButCounted();
    void colourComponents_data();
    void colourComponents();
    void transparentColourIsAvoided_data();
    void transparentColourIsAvoided();
    void keepAliveIgnoredUntilRunning();
    void formatTraffic_data();
    void formatTraffic();
    void hostileBytesLeaveStateIntact();
};

// Only the last packet is remembered. Feeding a twice drops the second copy. After b, a no longer
// matches the previous packet and gets through again, which makes three deliveries.
void tst_Dispatcher::repeatFilterRemembersOnlyThePreviousPacket() {
    Recorder r;
    const QByteArray a = scrambled("TEnter");
    const QByteArray b = scrambled("TEnter", "1");
    r.feed(a);
    r.feed(a);
    QCOMPARE(r.received.size(), 1);
    r.feed(b);
    r.feed(a);
    QCOMPARE(r.received.size(), 3);
    QCOMPARE(r.dispatcher.LastPacket, a);
    // A repeat is not counted either.
    const qint32 before = r.dispatcher.BytesReceived;
    // a is now LastPacket, so this repeat is dropped before it reaches the traffic counter.
    r.feed(a);
    QCOMPARE(r.dispatcher.BytesReceived, before);
}

// Type names must match exactly: a lower-case name, a trailing space and an unknown name all reach
// no handler.
void tst_Dispatcher::routesByExactCaseSensitiveName() {
    Recorder r;
    r.feed(scrambled("tenter"));
    r.feed(scrambled("TEnter "));
    r.feed(scrambled("TUnknownType"));
    QVERIFY(r.received.isEmpty());
    // The three parameters become Param1 to Param3 and "box" becomes the payload. The handler
    // receives the parsed packet together with the sender's address.
    r.feed(scrambled("TEnter", "1", "NotOnAway", "x", "box"));
    QCOMPARE(r.received.size(), 1);
    const Received& got = r.received.first();
    QCOMPARE(got.packet.PacketType, "TEnter"_ba);
    QCOMPARE(got.packet.Nick, "Bob"_ba);
    QCOMPARE(got.packet.Payload, "box"_ba);
    QCOMPARE(got.fromIP, u"10.0.0.2"_s);
    QVERIFY(!got.viaServer);
}

// registerHandler returns false for a name that is not a routed type and leaves no handler behind.
// MXSrvPublic is accepted even though Recorder never uses it.
void tst_Dispatcher::onlyRoutedTypesTakeHandlers() {
    Dispatcher dispatcher([] { return Key; });
    QVERIFY(dispatcher.registerHandler(u"MXSrvPublic"_s, [](const Received&) {}));
    QVERIFY(!dispatcher.registerHandler(u"TNoSuchType"_s, [](const Received&) {}));
    QVERIFY(!dispatcher.hasHandler(u"TNoSuchType"_s));
}

// TEnter adds its scrambled size to the counter. TFile is registered but, like TSendFileMore,
// leaves the counter unchanged. The unregistered TWhatever is still counted. The signal fires once
// for each counted packet, two times in all.
void tst_Dispatcher::trafficCounter() {
    Recorder r;
    QSignalSpy refreshed(&r.dispatcher, &Dispatcher::bytesReceivedChanged);
    const QByteArray enter = scrambled("TEnter");
    r.feed(enter);
    QCOMPARE(r.dispatcher.BytesReceived, qint32(enter.size()));
    r.feed(scrambled("TFile", "0", "0", "0", QByteArray(500, 'x')));
    r.feed(scrambled("TSendFileMore"));
    QCOMPARE(r.dispatcher.BytesReceived, qint32(enter.size()));
    // Unknown types still count.
    const QByteArray unknown = scrambled("TWhatever");
    r.feed(unknown);
    QCOMPARE(r.dispatcher.BytesReceived, qint32(enter.size() + unknown.size()));
    QCOMPARE(refreshed.size(), 2);

    r.dispatcher.setRunning(false);
    r.feed(scrambled("TEnter", "2"));
    QCOMPARE(refreshed.size(), 2); // no label refresh before start-up has finished
}

void tst_Dispatcher::emptyMessageDroppedButCounted() {
    Recorder r;
    // A TPublic with an empty payload is counted but never handed to the handler.
    const QByteArray empty = scrambled("TPublic", "0", "0", "0", "");
    r.feed(empty);
    QVERIFY(r.received.isEmpty());
    QCOMPARE(r.dispatcher.BytesReceived, qint32(empty.size()));
}

// Param1 to Param3 of a TPriv carry red, green and blue. Decimals are rounded to the nearest whole
// number (12.6 becomes 13, 0.4 becomes 0). Text that is not a decimal number, including "0x10",
// becomes 0. Out-of-range values such as -5, 300 and 1e3 (which becomes 1000) are kept as they
// are.
void tst_Dispatcher::colourComponents_data() {
    QTest::addColumn<QByteArray>("red");
    QTest::addColumn<QByteArray>("green");
    QTest::addColumn<QByteArray>("blue");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("whole numbers") << "255"_ba
                                   << "0"_ba
                                   << "128"_ba
                                   << "255,0,128"_ba;
    QTest::newRow("decimals rounded") << "12.6"_ba
                                      << "0.4"_ba
                                      << "7.0"_ba
                                      << "13,0,7"_ba;
    QTest::newRow("not numbers") << "red"_ba
                                 << ""_ba
                                 << "0x10"_ba
                                 << "0,0,0"_ba;
    QTest::newRow("negative kept") << "-5"_ba
                                   << "300"_ba
                                   << "1e3"_ba
                                   << "-5,300,1000"_ba;
}

void tst_Dispatcher::colourComponents() {
    QFETCH(QByteArray, red);
    QFETCH(QByteArray, green);
    QFETCH(QByteArray, blue);
    QFETCH(QByteArray, expected);
    Recorder r;
    r.feed(scrambled("TPriv", red, green, blue));
    QCOMPARE(r.received.size(), 1);
    const TPacket& p = r.received.first().packet;
    // All three components are joined into one comma-separated string, so each row checks them in
    // a single comparison.
    QCOMPARE(p.Param1 + ',' + p.Param2 + ',' + p.Param3, expected);
}

void tst_Dispatcher::transparentColourIsAvoided_data() {
    QTest::addColumn<QByteArray>("blue");
    QTest::addColumn<QByteArray>("expectedBlue");
    QTest::newRow("255 lowered") << "255"_ba
                                 << "254"_ba;
    QTest::newRow("others raised") << "0"_ba
                                   << "1"_ba;
}

void tst_Dispatcher::transparentColourIsAvoided() {
    QFETCH(QByteArray, blue);
    QFETCH(QByteArray, expectedBlue);
    Recorder r;
    // The colour is packed with red in the low byte, green in the next byte and blue in bits 16 to
    // 23. For the first row that is 10 | 20<<8 | 255<<16.
    const quint32 transparent = 10u | (20u << 8) | (quint32(blue.toUInt()) << 16);
    r.dispatcher.setTransparentColor(transparent);
    // A packet whose colour equals the transparent colour has its blue moved by one: 255 goes down
    // to 254 and 0 goes up to 1.
    r.feed(scrambled("TPublic", "10", "20", blue));
    r.feed(scrambled("TPublic", "11", "20", blue)); // another colour stays as it is
    QCOMPARE(r.received.size(), 2);
    QCOMPARE(r.received.at(0).packet.Param3, expectedBlue);
    QCOMPARE(r.received.at(1).packet.Param3, blue);
}

// While the dispatcher is not running, TTimeOut is dropped but TEnter still gets through. After
// setRunning(true), TTimeOut is routed too.
void tst_Dispatcher::keepAliveIgnoredUntilRunning() {
    Recorder r;
    r.dispatcher.setRunning(false);
    r.feed(scrambled("TTimeOut"));
    r.feed(scrambled("TEnter"));
    QCOMPARE(r.received.size(), 1);
    QCOMPARE(r.received.first().packet.PacketType, "TEnter"_ba);
    r.dispatcher.setRunning(true);
    r.feed(scrambled("TTimeOut"));
    QCOMPARE(r.received.size(), 2);
}

// Below 1,000,000 bytes the value is shown as bytes/1000 in kB with two decimals, so 999,999 gives
// 1000.00 kB. From 1,000,000 it is shown in MB, so 1,234,567 gives 1.23 MB.
void tst_Dispatcher::formatTraffic_data() {
    QTest::addColumn<qint32>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << u"0.00 kB"_s;
    QTest::newRow("999,999") << 999999 << u"1000.00 kB"_s;
    QTest::newRow("1,000,000") << 1000000 << u"1.00 MB"_s;
    QTest::newRow("1,234,567") << 1234567 << u"1.23 MB"_s;
}

void tst_Dispatcher::formatTraffic() {
    QFETCH(qint32, bytes);
    QFETCH(QString, text);
    QCOMPARE(Dispatcher::FormatTraffic(bytes), text);
}

// Any byte string leaves the dispatcher working: it routes the next good packet normally.
void tst_Dispatcher::hostileBytesLeaveStateIntact() {
    Recorder r;
    // The inputs are: empty data, a single NUL, 70000 bytes of 0xFF, a type with no separators, a
    // list of empty fields, and a TPriv whose colour texts are not finite or overflow.
    const QList<QByteArray> hostile = {
        QByteArray(),
        QByteArray(1, '\0'),
        QByteArray(70000, '\xff'),
        Szyfruj("TPublic", Key),
        Szyfruj(test::bytes("TPublic\0\0\0\0\0\0\0"), Key),
        Szyfruj(test::bytes("TPriv\0"
                            "1\0"
                            "2\0"
                            "nan\0"
                            "inf\0"
                            "-1e400\0"
                            "n\0"
                            "x"),
                Key),
    };
    for (const QByteArray& data : hostile)
        r.feed(data);
    // Clears whatever the hostile inputs delivered, so the count below sees only the good packet.
    r.received.clear();
    // Param1 "7" makes this packet differ from the last bytes fed, so the repeat filter cannot
    // drop it.
    r.feed(scrambled("TEnter", "7"));
    QCOMPARE(r.received.size(), 1);
    QCOMPARE(r.received.first().packet.Param1, "7"_ba);
}

QTEST_GUILESS_MAIN(tst_Dispatcher)
#include "tst_dispatcher.moc"
