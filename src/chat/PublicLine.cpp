/*
 * Splits a message into an optional lower-cased command word and its text, then builds the styled
 * pane line and the plain log line from that split. NamesNick and IsFormattingCommand are
 * standalone helpers.
 */
#include "PublicLine.h"

#include "TimeFormat.h"

namespace mx {

bool IsFormattingCommand(const QString& word) {
    return word == u"/me" || word == u"/b" || word == u"/u" || word == u"/i" || word == u"/bu" ||
           word == u"/bi";
}

bool NamesNick(const QString& text, const QString& nick) {
    if (nick.isEmpty())
        return false;
    const auto partOfWord = [&text](qsizetype at) {
        return at >= 0 && at < text.size() && text.at(at).isLetterOrNumber();
    };
    // Searching again from at + 1 also tries overlapping hits, and the text's ends count as
    // boundaries. For nick "bob" in "bobby, bob!", the hit at 0 touches a letter, but the one at 7
    // does not, so the result is true.
    for (qsizetype at = text.indexOf(nick, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(nick, at + 1, Qt::CaseInsensitive)) {
        if (!partOfWord(at - 1) && !partOfWord(at + nick.size()))
            return true;
    }
    return false;
}

SplitMessage SplitCommand(const QString& message) {
    if (!message.startsWith(u'/'))
        return SplitMessage{QString(), message};
    // Only the first space splits: "/ME  waves" gives "/me" and " waves". "/me" alone gives an
    // empty text.
    const qsizetype space = message.indexOf(u' ');
    if (space < 0)
        return SplitMessage{message.toLower(), QString()};
    return SplitMessage{message.left(space).toLower(), message.mid(space + 1)};
}

ChatLine PublicLine::chatLine(const QString& pane, const QString& nick, const QString& message,
                              ChatColor color, const TimeStamp& stamp) {
    const SplitMessage split = SplitCommand(message);
    const QString& word = split.word;
    const QString stampText =
        stamp.show ? TimeFormat::FormatDateTime(stamp.pattern, stamp.now) : QString();
    const QString bracketed = QLatin1Char('[') + nick + QStringLiteral("]   ");

    ChatLine line;
    line.pane = pane;
    line.color = color;
    QString prefix;
    QString body = split.text;
    if (word.isEmpty()) {
        prefix = bracketed;
    } else if (word == u"/me") {
        prefix = nick + QLatin1Char(' ');
        line.style.bold = true;
    } else if (IsFormattingCommand(word)) {
        prefix = bracketed;
        // "/b", "/bu" and "/bi" are bold, "/u" and "/bu" underlined, and "/i" and "/bi" italic.
        line.style.bold = word.contains(u'b');
        line.style.underline = word.endsWith(u'u');
        line.style.italic = word.endsWith(u'i');
    } else {
        prefix = bracketed;
        // The lower-cased word is shown, so "/Foo bar" appears as "/foo bar".
        body = word + QLatin1Char(' ') + split.text;
    }
    prefix.prepend(stampText);
    line.text = prefix + body;
    // For "/bu hi" from "ann" with no stamp, this gives "[ann]   hi", prefixLength 8, bold and
    // underlined.
    line.prefixLength = int(prefix.size());
    // Only the message part is underlined or italic; the prefix keeps just the boldness.
    line.prefixStyle = ChatStyle{line.style.bold, false, false};
    return line;
}

QString PublicLine::logLine(const QString& nick, const QString& message, const QDateTime& now) {
    const SplitMessage split = SplitCommand(message);
    // Unlike in the pane line, formatting words stay in the text here.
    const QString body =
        split.word.isEmpty() ? message : split.word + QLatin1Char(' ') + split.text;
    return TimeFormat::TimeToStr(now) + QStringLiteral(" [") + nick + QStringLiteral("]   ") + body;
}

} // namespace mx
