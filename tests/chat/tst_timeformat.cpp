/*
 * Checks that TimeFormat::FormatDateTime turns a pattern of day, month, year, hour, minute, second
 * and millisecond letters, in various widths, into text for a given instant. The cases also cover
 * when "m" means minutes, the 12-hour markers and quoted literals, and a second test checks
 * TimeToStr. Each row is named after its pattern and result, and the C locale fixes the names and
 * separators.
 */
#include "chat/TimeFormat.h"

#include <QTest>

using namespace mx;

namespace {
// 45 ms, so "z" gives "45" and "zzz" gives "045".
const QDateTime afternoon(QDate(2026, 3, 7), QTime(14, 5, 9, 45));
const QDateTime pastMidnight(QDate(2026, 12, 31), QTime(0, 30, 0));
// A zero time makes "c" print the date alone.
const QDateTime midnight(QDate(2026, 3, 7), QTime(0, 0));
} // namespace

class TimeFormatTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formats_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("expected");
        // Names each row "pattern -> expected" so a failure shows which case broke.
        auto row = [](const char* pattern, const QDateTime& when, const char* expected) {
            QTest::addRow("%s -> %s", pattern, expected)
                << QString::fromUtf8(pattern) << when << QString::fromUtf8(expected);
        };
        // The patterns the program itself uses.
        row("(hh:mm) ", afternoon, "(14:05) ");
        row("hh:mm:ss", afternoon, "14:05:09");
        row("hh:mm", afternoon, "14:05");
        row("dd.mm.yyyy", afternoon, "07.03.2026");
        row("yyyy-mm-dd", afternoon, "2026-03-07");
        row("dd.mm.yyyy, hh:mm", afternoon, "07.03.2026, 14:05");
        row("dd.mm.yyyy   hh:mm", afternoon, "07.03.2026   14:05");
        row("ddmmyyyy", afternoon, "07032026");
        row("hhmmsszzz", afternoon, "140509045");
        // Single specifiers and widths.
        row("d", afternoon, "7");
        row("m", afternoon, "3");
        // Single letters are not padded, and "m" after an hour is minutes: 5, not 3.
        row("h:m", afternoon, "14:5");
        row("nn", afternoon, "05");
        row("n", afternoon, "5");
        row("yy", afternoon, "26");
        row("yyyy", afternoon, "2026");
        row("ss", afternoon, "09");
        row("z", afternoon, "45");
        row("zzz", afternoon, "045");
        // Upper-case letters work like lower-case ones.
        row("HH:MM", afternoon, "14:05");
        // Three "h" still print a two-digit hour.
        row("hhh", afternoon, "14");
        row("t", afternoon, "14:05");
        row("tt", afternoon, "14:05:09");
        row("c", afternoon, "07.03.2026 14:05:09");
        row("c", midnight, "07.03.2026");
        // Day and month names come from the C locale.
        row("ddd dddd mmm mmmm", afternoon, "Sat Saturday Mar March");
        // m is minutes only right after an hour token; literal text in between does not count.
        row("hh'h'mm", afternoon, "14h05");
        // A "d" token between the hour and "mm" makes "mm" the month (03), while the quoted
        // literal in the row above does not.
        row("hh d mm", afternoon, "14 7 03");
        row("mm hh", afternoon, "03 14");
        row("mm/dd hh:mm", afternoon, "03/07 14:05");
        // 12-hour clock.
        row("hh:mm am/pm", afternoon, "02:05 pm");
        row("h:mm AM/PM", afternoon, "2:05 PM");
        row("h:mm am/pm", pastMidnight, "12:30 am");
        row("h a/p", afternoon, "2 p");
        // "ampm" writes "AM" here, and "nn" is minutes like "mm".
        row("hh:nn ampm", pastMidnight, "12:30 AM");
        row("hh 'x' a/p", afternoon, "02 x p");
        // Any other "a" ends the search for a marker: 24 hours, and "n" of "an" is minutes.
        row("hh an am/pm", afternoon, "14 a5 pm");
        // Literals and other characters.
        row("\"Time:\" hh:nn", afternoon, "Time: 14:05");
        row("'dd' dd", afternoon, "dd 07");
        // A quote without its closing partner runs to the end of the pattern.
        row("hh 'open", afternoon, "14 open");
        row("[hh]-x!", afternoon, "[14]-x!");
        row("", afternoon, "");
    }
    void formats() {
        QFETCH(QString, pattern);
        QFETCH(QDateTime, when);
        QFETCH(QString, expected);
        // The C locale keeps the results the same on any host.
        QCOMPARE(TimeFormat::FormatDateTime(pattern, when, QLocale::c()), expected);
    }

    void longTimeIsHoursMinutesSeconds() {
        QCOMPARE(TimeFormat::TimeToStr(afternoon), QStringLiteral("14:05:09"));
        // Hours are zero-padded: "00", not "0".
        QCOMPARE(TimeFormat::TimeToStr(pastMidnight), QStringLiteral("00:30:00"));
    }
};

QTEST_GUILESS_MAIN(TimeFormatTest)
#include "tst_timeformat.moc"
