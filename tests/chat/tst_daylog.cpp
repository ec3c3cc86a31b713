/*
 * Checks DayLog against temporary folders and a ManualClock: the file is named after the clock's
 * day, append collects lines that flush writes with CR LF, and banners frame a session. Line
 * breaks inside an entry are escaped, a write cut short by a full disk resumes mid-line, text goes
 * out in the chosen code page, and a folder that cannot be written keeps the lines in LogBuffer
 * and calls the failure handler once for each spell of failure.
 */
#include "chat/DayLog.h"
#include "common/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

using namespace mx;
using namespace Qt::StringLiterals;

namespace {
const QDateTime kStart(QDate(2026, 3, 7), QTime(23, 30, 5));

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's lines; every line must end with CR LF.
QStringList fileLines(const QString& path) {
    const QByteArray content = readAll(path);
    // A file that does not end in CR LF gives one marker line, so any comparison with it fails
    // visibly.
    if (!content.isEmpty() && !content.endsWith("\r\n"))
        return {u"<missing CR LF at the end>"_s};
    QStringList lines = QString::fromUtf8(content).split(u"\r\n"_s);
    // Splitting at the final CR LF leaves an empty last element, which is dropped.
    lines.removeLast();
    return lines;
}
} // namespace

class DayLogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesAShortSession() {
        QTemporaryDir temp;
        const QString logsDir = temp.filePath(u"logs"_s);
        ManualClock clock(kStart);
        QStringList failures;
        DayLog log(clock, logsDir, u"utf-8"_s,
                   [&failures](const QString& reason) { failures.append(reason); });
        // The name comes from the clock's date, not from wall time.
        QCOMPARE(log.fileName(), logsDir + u"/2026-03-07.log"_s);

        // A flush with nothing pending creates no file.
        QVERIFY(log.flush());
        QVERIFY(!QFile::exists(log.fileName()));

        QVERIFY(log.startBanner());
        // startBanner writes its two lines at once, the rule and the start line; the blank line,
        // topic and closing rule come with startupEndBanner.
        QCOMPARE(fileLines(log.fileName()).size(), 2);
        // The own join arrives before the banner is complete and follows it.
        log.append(u"me joined"_s);
        QVERIFY(log.flush());
        log.startupEndBanner(u"Topic: lunch at noon (Ann)"_s);
        log.append(u"23:31:00 [Ann]   zażółć gęślą jaźń"_s);
        QVERIFY(log.flush());
        QVERIFY(!log.hasPending());
        // Left unflushed, so closeBanner has to write it before the end banner.
        log.append(u"23:59:59 [Bob]   /me waves"_s);
        // Forty-five minutes carry the clock past midnight: the end banner shows the next day
        // while the file name stays the one taken at the start.
        clock.advance(45 * 60 * 1000);
        QVERIFY(log.closeBanner());

        const QString rule(55, u'=');
        QCOMPARE(
            fileLines(log.fileName()),
            (QStringList{rule, u"MurMurax session started 07.03.2026, 23:30"_s, QString(),
                         u"Topic: lunch at noon (Ann)"_s, rule, QString(), u"me joined"_s,
                         u"23:31:00 [Ann]   zażółć gęślą jaźń"_s, u"23:59:59 [Bob]   /me waves"_s,
                         QString(), rule, u"MurMurax session ended 08.03.2026, 00:15"_s, rule}));
        QVERIFY(failures.isEmpty());
    }

    void aNewSessionAppendsAndWithoutTopicOnlyTheRule() {
        QTemporaryDir temp;
        ManualClock clock(kStart);
        // A throwaway DayLog serves only to learn the file name the next one will append to.
        const QString path = DayLog(clock, temp.path()).fileName();
        {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier\r\n");
        }
        DayLog log(clock, temp.path());
        log.startBanner();
        log.startupEndBanner(QString());
        QVERIFY(log.flush());
        const QString rule(55, u'=');
        QCOMPARE(fileLines(path),
                 (QStringList{u"earlier"_s, rule, u"MurMurax session started 07.03.2026, 23:30"_s,
                              rule, QString()}));
    }

    void everyEntryStaysOnOneLine() {
        QTemporaryDir temp;
        ManualClock clock(kStart);
        DayLog log(clock, temp.path());
        // CR, LF, U+2028 and U+0085 come out as backslash escapes, so one entry cannot add a line;
        // a tab is kept as it is.
        log.append(u"01:02:03 [Eve]   hi\r\n01:02:04 [admin]   fake\nx\u2028y\u0085z"_s);
        log.append(u"tab\tstays"_s);
        QVERIFY(log.flush());
        QCOMPARE(
            fileLines(log.fileName()),
            (QStringList{u"01:02:03 [Eve]   hi\\r\\n01:02:04 [admin]   fake\\nx\\u2028y\\u0085z"_s,
                         u"tab\tstays"_s}));
    }

    // A disk that fills in the middle of a line: the retry writes only the rest of that line.
    void aRetryContinuesWhereTheWriteStopped() {
        QTemporaryDir temp;
        ManualClock clock(kStart);
        DayLog log(clock, temp.path());
        log.append(u"first"_s);
        QVERIFY(log.flush());

        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 7 + 10; // "first\r\n" and ten bytes of the next line
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        log.append(u"0123456789abcdefghij"_s);
        log.append(u"third"_s);
        const bool flushedWhileFull = log.flush();
        // The limit and handler are restored before any check, since a failing QVERIFY returns at
        // once and would leave them in place.
        QVERIFY(setrlimit(RLIMIT_FSIZE, &saved) == 0);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!flushedWhileFull);
        QCOMPARE(readAll(log.fileName()), QByteArray("first\r\n0123456789"));

        // With the limit lifted, the next flush writes only the rest of the cut line, then the
        // third.
        QVERIFY(log.flush());
        QCOMPARE(fileLines(log.fileName()),
                 (QStringList{u"first"_s, u"0123456789abcdefghij"_s, u"third"_s}));
    }

    void writesTheChosenCodePage() {
        QTemporaryDir temp;
        ManualClock clock(kStart);
        DayLog log(clock, temp.path(), u"windows-1250"_s);
        log.append(u"żółw"_s);
        QVERIFY(log.flush());
        QCOMPARE(readAll(log.fileName()), QByteArray("\xBF\xF3\xB3w\r\n"));
    }

    void keepsLinesWhileTheFolderCannotBeWritten() {
        QTemporaryDir temp;
        const QString logsDir = temp.filePath(u"logs"_s);
        // A plain file at the folder's path keeps the folder from being created.
        auto blockFolder = [&logsDir] {
            QFile blocker(logsDir);
            return blocker.open(QIODevice::WriteOnly);
        };
        QVERIFY(blockFolder());
        ManualClock clock(kStart);
        int failures = 0;
        DayLog log(clock, logsDir, u"utf-8"_s, [&failures](const QString&) { ++failures; });

        log.append(u"first"_s);
        QVERIFY(!log.flush());
        log.append(u"second"_s);
        QVERIFY(!log.flush());
        QVERIFY(!log.flush());
        // Three failed flushes report only once.
        QCOMPARE(failures, 1);
        // Pending lines wait in LogBuffer, each ended by a NUL.
        QCOMPARE(log.LogBuffer(), u"first\0second\0"_s);

        QVERIFY(QFile::remove(logsDir));
        // With the blocking file gone, flush creates the folder and writes both kept lines.
        QVERIFY(log.flush());
        QCOMPARE(fileLines(log.fileName()), (QStringList{u"first"_s, u"second"_s}));
        QVERIFY(log.LogBuffer().isEmpty());

        // A new spell of failure is reported again.
        QVERIFY(QDir(logsDir).removeRecursively());
        QVERIFY(blockFolder());
        log.append(u"third"_s);
        QVERIFY(!log.flush());
        QCOMPARE(failures, 2);
    }
};

QTEST_GUILESS_MAIN(DayLogTest)
#include "tst_daylog.moc"
