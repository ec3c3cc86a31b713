#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace mx {

// Date and time as the settings' Delphi-style patterns describe them ("(hh:mm) ", "dd.mm.yyyy").
//
// Specifiers (letters in either case): d dd (day), ddd dddd (day name), ddddd (short date),
// dddddd (long date), m mm (month, or minutes right after an h/hh token), mmm mmmm (month name),
// n nn (minutes), yy yyyy (year), h hh (hour), s ss, z zzz (milliseconds), t tt (short and long
// time), c (short date, then long time unless at midnight), am/pm a/p ampm (12-hour clock; the
// letters keep the pattern's case), "..." and '...' (literal text). Anything else, including
// "/" and ":", is copied as it stands: the separators are the ones the user wrote.
//
// This machine's formats: short date "dd.mm.yyyy", long date "dddd, d mmmm yyyy", short time
// "hh:mm", long time "hh:mm:ss". Day and month names come from the given locale.
class TimeFormat {
public:
    static QString FormatDateTime(const QString& pattern, const QDateTime& when,
                                  const QLocale& names = QLocale::system());
    // The time of day in the long time format.
    static QString TimeToStr(const QDateTime& when);

    static QString shortDatePattern() { return QStringLiteral("dd.mm.yyyy"); }
    static QString longDatePattern() { return QStringLiteral("dddd, d mmmm yyyy"); }
    static QString shortTimePattern() { return QStringLiteral("hh:mm"); }
    static QString longTimePattern() { return QStringLiteral("hh:mm:ss"); }
};

} // namespace mx
