#pragma once

#include "StoredLine.h"

#include <QByteArray>
#include <QDate>
#include <optional>

namespace mx {

// Reads the lines of the day logs and private logs back: "<time> [<nick>]   <text>" with the
// time in the long time format ("23:59:59", "9:05:00 PM"). Session banners and empty lines are
// part of a log and not chat; anything else that does not read is foreign or damaged.
class LogLineParser {
public:
    enum class Kind { Chat, NotChat, Damaged };
    struct Result {
        Kind kind = Kind::Damaged;
        StoredLine line; // Chat: time, nick and text; the caller sets the conversation
    };

    // bytes: one line without its line break, in UTF-8; day: the file's date (local time).
    static Result parse(const QByteArray& bytes, const QDate& day);

    // "2026-01-05.log" -> that date.
    static std::optional<QDate> dayLogDate(const QString& fileName);
    // "Ann 2026-01-05.log" -> Ann and the date.
    static std::optional<std::pair<QString, QDate>> privateLogName(const QString& fileName);
};

} // namespace mx
