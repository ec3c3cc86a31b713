/*
 * Parses single lines of old chat logs and recognises the logs' file names. parse decodes the
 * bytes as UTF-8, sets banner lines aside as NotChat, then splits "time [nick]   text" and places
 * the time on the given day. parseTime accepts both 24-hour and am/pm times. dayLogDate and
 * privateLogName check a file name's shape and date for the importer.
 */
#include "LogLineParser.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>

namespace mx {
namespace {

const QString kSeparator = QStringLiteral("]   ");

std::optional<QTime> parseTime(QStringView text) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?(?:\\s?([AaPp])\\.?[Mm]\\.?)?$"));
    const QRegularExpressionMatch m = pattern.match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;
    int hour = m.captured(1).toInt();
    const int minute = m.captured(2).toInt();
    const int second = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    const QString half = m.captured(4).toLower();
    if (!half.isEmpty()) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // "9:05 PM" gives 21:05:00, "12:30am" gives 00:30, and "12 pm" stays 12; an hour like 13
        // with am/pm is rejected, and "25:00" fails QTime validity.
        hour = hour % 12 + (half == u"p" ? 12 : 0);
    }
    const QTime time(hour, minute, second);
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

bool isBanner(const QString& line) {
    // Blank lines, lines starting with ten '=' and session header lines are banners.
    return line.trimmed().isEmpty() || line.startsWith(QString(10, u'=')) ||
           line.startsWith(QStringLiteral("MurMurax session "));
}

} // namespace

LogLineParser::Result LogLineParser::parse(const QByteArray& bytes, const QDate& day) {
    Result result;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // Invalid UTF-8 or an embedded NUL returns result with its default kind, which the importer
    // tells apart from Chat and NotChat.
    if (decoder.hasError() || text.contains(QChar(0)))
        return result;
    if (isBanner(text)) {
        result.kind = Kind::NotChat;
        return result;
    }
    const qsizetype open = text.indexOf(QStringLiteral(" ["));
    const qsizetype close = open < 0 ? -1 : text.indexOf(kSeparator, open + 2);
    // The nick search starts after " [", and close == open + 2 means an empty nick, as in "[]   ".
    if (open < 0 || close < 0 || close == open + 2)
        return result;
    const std::optional<QTime> time = parseTime(QStringView(text).left(open));
    if (!time)
        return result;
    result.kind = Kind::Chat;
    // The time is placed on the given day in local time.
    result.line.atMs = QDateTime(day, *time).toMSecsSinceEpoch();
    result.line.nick = text.mid(open + 2, close - open - 2);
    // Everything after the first separator is text, so the text may itself contain "]   ".
    result.line.text = text.mid(close + kSeparator.size());
    return result;
}

std::optional<QDate> LogLineParser::dayLogDate(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})\\.log$"));
    const QRegularExpressionMatch m = pattern.match(fileName);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks only the shape; fromString then rejects impossible dates such as month
    // 13.
    const QDate date = QDate::fromString(m.captured(1), u"yyyy-MM-dd");
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

std::optional<std::pair<QString, QDate>> LogLineParser::privateLogName(const QString& fileName) {
    // The greedy (.+) takes everything before the last space-and-date, so a partner name may
    // itself contain spaces.
    static const QRegularExpression pattern(QStringLiteral("^(.+) (\\d{4}-\\d{2}-\\d{2})\\.log$"));
    const QRegularExpressionMatch m = pattern.match(fileName);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(m.captured(2), u"yyyy-MM-dd");
    if (!date.isValid())
        return std::nullopt;
    return std::make_pair(m.captured(1), date);
}

} // namespace mx
