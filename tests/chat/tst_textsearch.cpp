// Searching a pane's text: both directions, case, whole words, the start positions that make
// "find next" move on, and the boundaries of the text.
#include "chat/TextSearch.h"

#include <QTest>

using namespace mx;
using namespace Qt::StringLiterals;

// Exercises TextSearch::FindTextPos and startPosition, and repeats a search over the same text, as
// "find next" does, to check that it visits each match once.
class tst_TextSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findTextPos_data();
    void findTextPos();
    void findNextWalksThroughEveryMatch();
    void startPosition();
};

void tst_TextSearch::findTextPos_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<int>("found");

    // In "concat cat", "cat" occurs at 3 (the end of "concat") and at 7.
    const QString cats = u"concat cat"_s;
    // Searching up from 10 returns the nearest match that ends at or before 10, which is the one
    // at 7; whole word or not gives the same result.
    QTest::newRow("up, whole word skips the end of concat")
        << cats << u"cat"_s << 10 << false << false << true << 7;
    QTest::newRow("up, no whole word finds the last one")
        << cats << u"cat"_s << 10 << false << false << false << 7;
    // The match at 7 ends at 10, past 7, so the next one back (3..6) is found.
    QTest::newRow("up, from the middle finds the earlier one")
        << cats << u"cat"_s << 7 << false << false << false << 3;
    // Searching down, whole word skips 3 because "n" comes before it.
    QTest::newRow("down, whole word") << cats << u"cat"_s << 0 << true << false << true << 7;
    QTest::newRow("down, part of a word") << cats << u"cat"_s << 0 << true << false << false << 3;

    // A caret right after an occurrence: up finds it, down does not.
    const QString hello = u"say hello there"_s;
    QTest::newRow("up from the caret after it")
        << hello << u"hello"_s << 9 << false << false << false << 4;
    // Searching down accepts only matches that start at or after 9, and "hello" starts at 4.
    QTest::newRow("down from the caret after it")
        << hello << u"hello"_s << 9 << true << false << false << -1;

    QTest::newRow("case ignored") << u"Hello"_s << u"hELLO"_s << 0 << true << false << false << 0;
    QTest::newRow("case matched") << u"Hello"_s << u"hELLO"_s << 0 << true << true << false << -1;
    QTest::newRow("case matched, up")
        << u"a Hi hi"_s << u"Hi"_s << 7 << false << true << false << 2;
    // The "cat" at 2 follows "1", so it is not a whole word and 6 is found.
    QTest::newRow("digits are word characters")
        << u"x1cat cat"_s << u"cat"_s << 0 << true << false << true << 6;
    QTest::newRow("punctuation bounds a word")
        << u"(cat)"_s << u"cat"_s << 0 << true << false << true << 1;
    // The only occurrence begins right after "a", so the whole-word rule rejects it.
    QTest::newRow("match at the very end")
        << u"abc"_s << u"bc"_s << 0 << true << false << true << -1;
    QTest::newRow("text shorter than the search")
        << u"ab"_s << u"abc"_s << 0 << true << false << false << -1;
    // An empty search finds nothing rather than matching at 0.
    QTest::newRow("empty search") << u"abc"_s << QString() << 0 << true << false << false << -1;
    // No match can end at or before 0.
    QTest::newRow("up from the start") << u"abc"_s << u"a"_s << 0 << false << false << false << -1;
    // A start beyond the end is accepted: "c" (2..3) is still found.
    QTest::newRow("up from past the end")
        << u"abc"_s << u"c"_s << 99 << false << false << false << 2;
}

void tst_TextSearch::findTextPos() {
    QFETCH(QString, text);
    QFETCH(QString, what);
    QFETCH(int, from);
    QFETCH(bool, down);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWord);
    QFETCH(int, found);
    // Aggregate order: search text, direction down, match case, whole word.
    const TextSearch search{what, down, matchCase, wholeWord};
    QCOMPARE(search.FindTextPos(text, from), found);
}

// Trace for down: start 0 finds 0, then start 2 (end of the selection) finds 3, start 5 finds 6,
// start 8 finds nothing. For up: start 8 finds 6, start 6 (start of the selection) finds 3, start
// 3 finds 0, start 0 finds nothing.
void tst_TextSearch::findNextWalksThroughEveryMatch() {
    // Each search starts where the previous match (selected) ends or begins, so repeating it
    // visits every match once in each direction and then reports none.
    const QString text = u"ab ab ab"_s;
    for (const bool down : {true, false}) {
        TextSearch search{u"ab"_s, down, false, false};
        QList<int> visited;
        // -1 marks that no search has run yet, so startPosition ignores the empty selection.
        int findPos = -1;
        int selStart = 0;
        int selEnd = 0;
        for (;;) {
            findPos = search.startPosition(findPos, selStart, selEnd, int(text.size()));
            const int at = search.FindTextPos(text, findPos);
            if (at < 0)
                break;
            visited << at;
            selStart = at;
            selEnd = at + 2;
        }
        QCOMPARE(visited, down ? QList<int>({0, 3, 6}) : QList<int>({6, 3, 0}));
    }
}

void tst_TextSearch::startPosition() {
    const TextSearch down{u"x"_s, true, false, false};
    const TextSearch up{u"x"_s, false, false, false};
    // Before any search (-1), down starts at 0 and up at the text length 20. After one (0 here),
    // down resumes at the selection end 6 and up at the selection start 4.
    QCOMPARE(down.startPosition(-1, 4, 6, 20), 0);
    QCOMPARE(up.startPosition(-1, 4, 6, 20), 20);
    QCOMPARE(down.startPosition(0, 4, 6, 20), 6);
    QCOMPARE(up.startPosition(0, 4, 6, 20), 4);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_TextSearch)
#include "tst_textsearch.moc"
