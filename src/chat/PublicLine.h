#pragma once

#include "ChatStyle.h"

#include <QDateTime>
#include <QString>

namespace mx {

// A chat message split the way sender and receivers agree on: a message beginning with "/" has
// a command word (lower-cased, up to the first space or the end) and the text after that space;
// any other message has no command word and its text is the whole message.
struct SplitMessage {
    QString word;
    QString text;

    bool operator==(const SplitMessage&) const = default;
};

SplitMessage SplitCommand(const QString& message);

// Whether text holds nick (any case) as a word of its own: no letter or digit touches it.
bool NamesNick(const QString& text, const QString& nick);

// The command words that send the text as a chat line in a style: "/me", "/b", "/u", "/i",
// "/bu", "/bi".
bool IsFormattingCommand(const QString& word);

// How a received chat message (public, or private from the same table) becomes a pane line and
// a log line.
class PublicLine {
public:
    struct TimeStamp {
        bool show = false;
        QString pattern; // the TimeFormat setting, "(hh:mm) " by default
        QDateTime now;
    };

    // The pane line: "[" nick "]   " text, nick " " text for "/me", styled by the command word;
    // an unknown command word is shown in front of the text. The time stamp, when shown, comes
    // first and belongs to the prefix.
    static ChatLine chatLine(const QString& pane, const QString& nick, const QString& message,
                             ChatColor color, const TimeStamp& stamp);

    // The log line: long time, " [", nick, "]   ", then the whole message, or for a command
    // message the lower-cased word, a space and the text.
    static QString logLine(const QString& nick, const QString& message, const QDateTime& now);
};

} // namespace mx
