/*
 * Checks CommandLimits only through CommandLimitCheck and Aging, where one Aging call stands for
 * one tick and rows() reads the table back as "text=value". Repeated text may go out three times,
 * texts that differ only in case share a row, and "/topic" is locked for ten ticks, sixty when it
 * is tried again during the lock.
 */
#include "chat/CommandLimits.h"

#include <QTest>

using namespace mx;

namespace {
const QString kTopic = QStringLiteral("/topic");

void age(CommandLimits& limits, int ticks) {
    for (int i = 0; i < ticks; ++i)
        limits.Aging();
}

// Column 0 holds the text and column 1 its counter.
QStringList rows(const CommandLimits& limits) {
    QStringList result;
    const TAdvancedArray& table = limits.table();
    for (int row = 0; row < table.RowCount(); ++row)
        result.append(table.GetCell(row, 0) + u'=' + table.GetCell(row, 1));
    return result;
}
} // namespace

class CommandLimitsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameTextGoesOutThreeTimesUntilItsRowExpires() {
        CommandLimits limits;
        const QString text = QStringLiteral("hello all");
        QVERIFY(limits.CommandLimitCheck(text));
        QVERIFY(limits.CommandLimitCheck(text));
        QVERIFY(limits.CommandLimitCheck(text));
        QVERIFY(!limits.CommandLimitCheck(text));
        // The refused fourth send leaves the row at 30; nine ticks and another refused send give
        // 38, and two more ticks remove the row.
        QCOMPARE(rows(limits), QStringList{QStringLiteral("hello all=30")});
        age(limits, 9);
        QVERIFY(!limits.CommandLimitCheck(text));
        QCOMPARE(rows(limits), QStringList{QStringLiteral("hello all=38")});
        age(limits, 2);
        QCOMPARE(limits.table().RowCount(), 0);
        QVERIFY(limits.CommandLimitCheck(text));
        QCOMPARE(rows(limits), QStringList{QStringLiteral("hello all=10")});
    }

    // The shared row keeps the spelling of the first text, "Hello", and a different character
    // ("Hello!") starts its own row at 10.
    void textsDifferingOnlyInCaseShareARow() {
        CommandLimits limits;
        QVERIFY(limits.CommandLimitCheck(QStringLiteral("Hello")));
        QVERIFY(limits.CommandLimitCheck(QStringLiteral("HELLO")));
        QVERIFY(limits.CommandLimitCheck(QStringLiteral("hello")));
        QVERIFY(!limits.CommandLimitCheck(QStringLiteral("Hello")));
        QVERIFY(limits.CommandLimitCheck(QStringLiteral("Hello!")));
        QCOMPARE(rows(limits),
                 (QStringList{QStringLiteral("Hello=30"), QStringLiteral("Hello!=10")}));
    }

    void topicOncePerTenSeconds() {
        CommandLimits limits;
        QVERIFY(limits.CommandLimitCheck(kTopic));
        age(limits, 9);
        // The topic row counts down, from 10 to 1 after nine ticks, and the tenth tick removes it.
        QCOMPARE(rows(limits), QStringList{QStringLiteral("/topic=1")});
        age(limits, 1);
        QCOMPARE(limits.table().RowCount(), 0);
        QVERIFY(limits.CommandLimitCheck(kTopic));
    }

    void topicDuringTheLockExtendsItToSixtySeconds() {
        CommandLimits limits;
        QVERIFY(limits.CommandLimitCheck(kTopic));
        age(limits, 3);
        QVERIFY(!limits.CommandLimitCheck(kTopic));
        // A refused topic resets the row to 60, so sixty ticks are needed from that point on.
        QCOMPARE(rows(limits), QStringList{QStringLiteral("/topic=60")});
        age(limits, 30);
        QVERIFY(!limits.CommandLimitCheck(kTopic));
        age(limits, 59);
        QCOMPARE(rows(limits), QStringList{QStringLiteral("/topic=1")});
        age(limits, 1);
        QVERIFY(limits.CommandLimitCheck(kTopic));
    }

    // Text rows count up while the topic row counts down: one tick drops "a" at 19 but keeps "b"
    // at 21 and takes "/topic" from 10 to 9.
    void agingHandlesMixedRowsAndDeletions() {
        CommandLimits limits;
        limits.CommandLimitCheck(QStringLiteral("a"));
        age(limits, 9);
        limits.CommandLimitCheck(kTopic);
        limits.CommandLimitCheck(QStringLiteral("b"));
        limits.CommandLimitCheck(QStringLiteral("b"));
        QCOMPARE(rows(limits), (QStringList{QStringLiteral("a=19"), QStringLiteral("/topic=10"),
                                            QStringLiteral("b=20")}));
        limits.Aging();
        QCOMPARE(rows(limits), (QStringList{QStringLiteral("/topic=9"), QStringLiteral("b=21")}));
    }
};

QTEST_GUILESS_MAIN(CommandLimitsTest)
#include "tst_commandlimits.moc"
