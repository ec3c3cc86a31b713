#pragma once

#include <QDateTime>
#include <QString>

namespace mx {

// The private logs: one file per partner and day in logs/privs, a line appended per message,
// the file opened and closed each time.
class PrivateLog {
public:
    // "<nick> yyyy-mm-dd.log" with the characters Windows forbids in names removed; the name
    // never leaves the folder, whatever the nick (a remote party chooses it).
    static QString fileName(const QString& nick, const QDate& date);

    // Appends line (its line breaks escaped) and CR LF (UTF-8) to dir/fileName(nick, today).
    // On failure returns false and the reason in error.
    static bool append(const QString& dir, const QString& nick, const QDateTime& now,
                       const QString& line, QString* error);
};

} // namespace mx
