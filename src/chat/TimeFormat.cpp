/*
 * Walks a pattern left to right: it copies quoted text, expands each run of one specifier letter
 * and copies everything else. The t, c, ddddd and dddddd specifiers feed a built-in pattern back
 * into the same walk. The output string and the last letter seen are members, so they carry across
 * nested walks; this is how an m after an hour becomes minutes.
 */
#include "TimeFormat.h"

namespace mx {
namespace {

class Formatter {
public:
    // m_names is held by reference, so the locale must outlive the formatter; FormatDateTime uses
    // it only within one call.
    Formatter(const QDateTime& when, const QLocale& names) : m_when(when), m_names(names) {}

    void append(const QString& pattern, int depth = 0) {
        // Nested formats (c, t, ddddd) never nest further; the guard keeps a broken one finite.
        if (depth > 2)
            return;
        const qsizetype size = pattern.size();
        qsizetype i = 0;
        while (i < size) {
            const QChar starter = pattern[i];
            const char16_t upper = starter.toUpper().unicode();
            if (starter == u'"' || starter == u'\'') {
                // An unclosed quote copies the rest of the pattern as text.
                const qsizetype end = pattern.indexOf(starter, i + 1);
                const qsizetype stop = end < 0 ? size : end;
                m_out += QStringView(pattern).mid(i + 1, stop - i - 1);
                i = end < 0 ? size : end + 1;
                continue;
            }
            char16_t token = upper;
            // Any letter becomes the last token, even one with no meaning such as "x", so in "hh x
            // mm" the mm is read as a month. Punctuation does not count, so "hh:mm" gives minutes.
            if (upper >= u'A' && upper <= u'Z') {
                // An m right after an hour token means minutes: "hh:mm", "hhmmss".
                if (token == u'M' && m_lastToken == u'H')
                    token = u'N';
                m_lastToken = token;
            }
            // The run is counted on the letter in either case, so "Hh" is one run of two.
            const qsizetype count = runLength(pattern, i, starter);
            switch (token) {
            case u'Y':
                // One or two y give the year modulo 100 in two digits; three or more give four
                // digits. So "y" and "yy" match, as do "yyy" and "yyyy".
                appendNumber(count <= 2 ? date().year() % 100 : date().year(), count <= 2 ? 2 : 4);
                i += count;
                break;
            case u'M':
                if (count <= 2)
                    appendNumber(date().month(), int(count));
                else
                    m_out += m_names.monthName(date().month(), count == 3 ? QLocale::ShortFormat
                                                                          : QLocale::LongFormat);
                i += count;
                break;
            case u'D':
                appendDay(count, depth);
                i += count;
                break;
            case u'H':
                appendHour(pattern, i + count, int(qMin<qsizetype>(count, 2)));
                i += count;
                break;
            case u'N':
                appendNumber(time().minute(), int(qMin<qsizetype>(count, 2)));
                i += count;
                break;
            case u'S':
                appendNumber(time().second(), int(qMin<qsizetype>(count, 2)));
                i += count;
                break;
            case u'Z':
                // At most three digits are padded, so 5 ms gives "5" for "z" and "005" for "zzz".
                appendNumber(time().msec(), int(qMin<qsizetype>(count, 3)));
                i += count;
                break;
            case u'T':
                // One t gives the short time; two or more give the long time.
                append(count == 1 ? TimeFormat::shortTimePattern() : TimeFormat::longTimePattern(),
                       depth + 1);
                i += count;
                break;
            case u'C':
                append(TimeFormat::shortDatePattern(), depth + 1);
                // Only exact midnight, with zero seconds and milliseconds, leaves out the time
                // part.
                if (time() != QTime(0, 0)) {
                    m_out += u' ';
                    append(TimeFormat::longTimePattern(), depth + 1);
                }
                i += count;
                break;
            case u'A':
                // appendAmPm decides how many characters are used, since "am/pm" spans five
                // characters of different letters.
                i += appendAmPm(pattern, i);
                break;
            default:
                m_out += starter;
                ++i;
                break;
            }
        }
    }

    QString result() const { return m_out; }

private:
    static qsizetype runLength(const QString& pattern, qsizetype from, QChar letter) {
        qsizetype end = from + 1;
        while (end < pattern.size() && pattern[end].toUpper() == letter.toUpper())
            ++end;
        return end - from;
    }

    static bool startsWithAt(const QString& pattern, qsizetype at, QStringView what) {
        return QStringView(pattern).mid(at).startsWith(what, Qt::CaseInsensitive);
    }

    QDate date() const { return m_when.date(); }
    QTime time() const { return m_when.time(); }

    void appendNumber(int value, int minDigits) {
        m_out += QString::number(value).rightJustified(minDigits, u'0');
    }

    void appendDay(qsizetype count, int depth) {
        switch (count) {
        case 1:
        case 2:
            // One d gives the day unpadded and two pad it to two digits; seven or more d act like
            // six.
            appendNumber(date().day(), int(count));
            break;
        case 3:
            m_out += m_names.dayName(date().dayOfWeek(), QLocale::ShortFormat);
            break;
        case 4:
            m_out += m_names.dayName(date().dayOfWeek(), QLocale::LongFormat);
            break;
        case 5:
            append(TimeFormat::shortDatePattern(), depth + 1);
            break;
        default:
            append(TimeFormat::longDatePattern(), depth + 1);
            break;
        }
    }

    // The hour is on the 12-hour clock when an am/pm marker follows before the next hour token;
    // any other "a" outside quotes ends the search.
    void appendHour(const QString& pattern, qsizetype from, int digits) {
        bool twelveHour = false;
        bool quoted = false;
        for (qsizetype p = from; p < pattern.size(); ++p) {
            const QChar c = pattern[p];
            if (c == u'\'' || c == u'"') {
                quoted = !quoted;
            } else if (!quoted && (c == u'a' || c == u'A')) {
                twelveHour = startsWithAt(pattern, p, u"am/pm") ||
                             startsWithAt(pattern, p, u"a/p") || startsWithAt(pattern, p, u"ampm");
                break;
            } else if (!quoted && (c == u'h' || c == u'H')) {
                break;
            }
        }
        int hour = time().hour();
        if (twelveHour)
            hour = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
        appendNumber(hour, digits);
    }

    // Returns how many pattern characters were used.
    qsizetype appendAmPm(const QString& pattern, qsizetype at) {
        const bool pm = time().hour() >= 12;
        if (startsWithAt(pattern, at, u"am/pm")) {
            // The marker is copied from the pattern, keeping its case: "AM/PM" gives "PM" and
            // "am/pm" gives "pm". "ampm" below always gives upper case.
            m_out += QStringView(pattern).mid(pm ? at + 3 : at, 2);
            return 5;
        }
        if (startsWithAt(pattern, at, u"a/p")) {
            m_out += pattern[pm ? at + 2 : at];
            return 3;
        }
        if (startsWithAt(pattern, at, u"ampm")) {
            m_out += pm ? QStringLiteral("PM") : QStringLiteral("AM");
            return 4;
        }
        // An "a" that starts no marker is copied as it stands.
        m_out += pattern[at];
        return 1;
    }

    QDateTime m_when;
    const QLocale& m_names;
    QString m_out;
    char16_t m_lastToken = 0;
};

} // namespace

QString TimeFormat::FormatDateTime(const QString& pattern, const QDateTime& when,
                                   const QLocale& names) {
    Formatter formatter(when, names);
    formatter.append(pattern);
    return formatter.result();
}

QString TimeFormat::TimeToStr(const QDateTime& when) {
    return FormatDateTime(longTimePattern(), when);
}

} // namespace mx
