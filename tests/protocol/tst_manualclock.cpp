/*
 * Tests for ManualClock, a clock that is moved forward by hand and creates its own timers. Timers
 * fire only inside advance(), in time order. Repeating timers rearm after each firing, and
 * single-shot timers stop after one.
 */
#include "common/ManualClock.h"

#include <QTest>

using namespace mx;

class ManualClockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Over 3000 ms, fast fires at 1000, 2000 and 3000, once fires at 1500, and slow fires at 2500.
    // In time order that gives fast, once, fast, slow, fast.
    void firesTimersInTimeOrder() {
        ManualClock clock;
        const QDateTime start = clock.now();
        auto fast = clock.createTimer();
        auto slow = clock.createTimer();
        auto once = clock.createTimer();
        QStringList fired;
        connect(fast.get(), &MxTimer::timeout, this, [&] { fired << QStringLiteral("fast"); });
        connect(slow.get(), &MxTimer::timeout, this, [&] { fired << QStringLiteral("slow"); });
        connect(once.get(), &MxTimer::timeout, this, [&] { fired << QStringLiteral("once"); });
        fast->setInterval(1000);
        slow->setInterval(2500);
        once->setInterval(1500);
        once->setSingleShot(true);
        fast->start();
        slow->start();
        once->start();

        clock.advance(3000);
        QCOMPARE(fired, (QStringList{QStringLiteral("fast"), QStringLiteral("once"),
                                     QStringLiteral("fast"), QStringLiteral("slow"),
                                     QStringLiteral("fast")}));
        // advance moves now() forward by exactly the amount asked for.
        QCOMPARE(clock.now(), start.addMSecs(3000));
        QVERIFY(!once->isActive());
    }

    // A zero interval is not treated as immediate: the timer never fires and is not active after
    // the advance.
    void zeroIntervalNeverFires() {
        ManualClock clock;
        auto timer = clock.createTimer();
        int count = 0;
        connect(timer.get(), &MxTimer::timeout, this, [&] { ++count; });
        timer->setInterval(0);
        timer->start();
        clock.advance(10000);
        QCOMPARE(count, 0);
        QVERIFY(!timer->isActive());
    }

    // killer first fires at 100 ms, before victim's first deadline at 150 ms, and destroys victim.
    // The clock must then skip the destroyed timer instead of firing it.
    void timerDeletedWhileFiringIsForgotten() {
        ManualClock clock;
        auto killer = clock.createTimer();
        auto victim = clock.createTimer();
        int victimCount = 0;
        connect(victim.get(), &MxTimer::timeout, this, [&] { ++victimCount; });
        connect(killer.get(), &MxTimer::timeout, this, [&] { victim.reset(); });
        killer->setInterval(100);
        victim->setInterval(150);
        killer->start();
        victim->start();
        clock.advance(1000);
        QCOMPARE(victimCount, 0);
    }
};

QTEST_GUILESS_MAIN(ManualClockTest)
#include "tst_manualclock.moc"
