/*
 * Drives the flood counter directly. FloodCheck offers a key and answers whether it may pass, and
 * FloodAging moves every entry on by one tick. keys() and counters() list the live entries in the
 * order they were created. Each counters() string, as these tests read it, is the number of
 * accepted offers followed by the entry's age in ticks, so "35" means three accepted and five
 * ticks old.
 */
#include "chat/FloodCounter.h"

#include <QTest>

using namespace mx;

namespace {
const QString kAnn = QStringLiteral("Annhello");
const QString kBob = QStringLiteral("Bobhello");

// Calls FloodAging once per tick; a count of zero or less does nothing.
void age(FloodCounter& counter, int ticks) {
    for (int i = 0; i < ticks; ++i)
        counter.FloodAging();
}
} // namespace

class FloodCounterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first three offers raise the count from 1 to 3 without touching the age; from the fourth
    // on they are refused, and the key keeps a single entry.
    void acceptsThreeTimesThenRefuses() {
        FloodCounter counter;
        QVERIFY(counter.FloodCheck(kAnn));
        QCOMPARE(counter.counters(), QStringList{QStringLiteral("10")});
        QVERIFY(counter.FloodCheck(kAnn));
        QVERIFY(counter.FloodCheck(kAnn));
        QCOMPARE(counter.counters(), QStringList{QStringLiteral("30")});
        QVERIFY(!counter.FloodCheck(kAnn));
        QVERIFY(!counter.FloodCheck(kAnn));
        // Age 0 cannot go lower.
        QCOMPARE(counter.counters(), QStringList{QStringLiteral("30")});
        QCOMPARE(counter.keys(), QStringList{kAnn});
    }

    // Two offers give "20" and nine ticks make it "29"; the tenth tick removes the entry, so the
    // next offer starts again at "10".
    void entryLivesTenTicks() {
        FloodCounter counter;
        counter.FloodCheck(kAnn);
        counter.FloodCheck(kAnn);
        age(counter, 9);
        QCOMPARE(counter.counters(), QStringList{QStringLiteral("29")});
        counter.FloodAging();
        QCOMPARE(counter.count(), 0);
        QVERIFY(counter.FloodCheck(kAnn));
        QCOMPARE(counter.counters(), QStringList{QStringLiteral("10")});
    }

    // Traced: "30", five ticks "35", two refusals "33", six ticks "39", one refusal "38", and two
    // ticks reach ten and drop it. Each refusal buys one more tick.
    void refusedRepeatsKeepTheEntryAlive() {
        FloodCounter counter;
        for (int i = 0; i < 3; ++i)
            counter.FloodCheck(kAnn);
        age(counter, 5);
        QVERIFY(!counter.FloodCheck(kAnn));
        QVERIFY(!counter.FloodCheck(kAnn));
        QCOMPARE(counter.counters(), QStringList{QStringLiteral("33")});
        age(counter, 6);
        QCOMPARE(counter.counters(), QStringList{QStringLiteral("39")});
        QVERIFY(!counter.FloodCheck(kAnn));
        age(counter, 2);
        QCOMPARE(counter.count(), 0);
        QVERIFY(counter.FloodCheck(kAnn));
    }

    // Keys that differ only in case, in a trailing blank or in the whole word are separate
    // entries, each allowed three times.
    void keysAreComparedExactly() {
        FloodCounter counter;
        const QStringList keys{kAnn, QStringLiteral("AnnHello"), kAnn + u' ',
                               QStringLiteral("ann")};
        for (int round = 0; round < 3; ++round) {
            for (const QString& key : keys)
                QVERIFY(counter.FloodCheck(key));
        }
        QCOMPARE(counter.keys(), keys);
        for (const QString& key : keys)
            QVERIFY(!counter.FloodCheck(key));
    }

    // Ann is five ticks older than Bob and expires while Bob is at "15"; Bob must still find his
    // own entry, and a new Ann goes after him.
    void lookupStaysRightAfterEarlierEntriesExpire() {
        FloodCounter counter;
        counter.FloodCheck(kAnn);
        age(counter, 5);
        counter.FloodCheck(kBob);
        age(counter, 5);
        QCOMPARE(counter.keys(), QStringList{kBob});
        QCOMPARE(counter.counters(), QStringList{QStringLiteral("15")});
        QVERIFY(counter.FloodCheck(kBob));
        QVERIFY(counter.FloodCheck(kBob));
        QVERIFY(!counter.FloodCheck(kBob));
        QVERIFY(counter.FloodCheck(kAnn));
        // The refused offer took Bob's age back by one.
        QCOMPARE(counter.keys(), (QStringList{kBob, kAnn}));
        QCOMPARE(counter.counters(), (QStringList{QStringLiteral("34"), QStringLiteral("10")}));
    }
};

QTEST_GUILESS_MAIN(FloodCounterTest)
#include "tst_floodcounter.moc"
