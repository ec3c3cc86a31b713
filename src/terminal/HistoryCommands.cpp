/*
 * Turns the terminal's history commands into calls on the session's History and prints each result
 * twice: as a JSON event through printEvent and as a readable line through printPlain. handle
 * dispatches ".history", ".export", ".pending" and ".unqueue". search and exportLines share
 * parseFilter, and both check History::available only after their arguments have parsed. The
 * constructor also subscribes to the waiting-line and import signals, so those events are printed
 * for as long as this object lives, whether or not a command has run.
 */
#include "HistoryCommands.h"

#include "TerminalFrontEnd.h"
#include "history/History.h"
#include "history/HistoryImport.h"
#include "history/PendingLines.h"
#include "shell/MXSession.h"

#include <QDateTime>
#include <QJsonObject>

namespace mx {
namespace {

// Local time, used for the readable lines.
QString localTime(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(u"yyyy-MM-dd hh:mm:ss");
}

// UTC with milliseconds, used for the JSON events, so readers need not know the terminal's time
// zone.
QString isoTime(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

} // namespace

HistoryCommands::HistoryCommands(MXSession& session, TerminalFrontEnd& frontEnd, QObject* parent)
    : QObject(parent), m_session(session), m_frontEnd(frontEnd) {
    // Because subscribing happens here, signals emitted before this object exists are not printed.
    watchPending();
    watchImport();
}

QString HistoryCommands::help() {
    return QStringLiteral(
        "  .history TEXT [--nick NICK] [--public] [--since YYYY-MM-DD] [--until YYYY-MM-DD]\n"
        "                    search the history (every word of TEXT, the last may be the start\n"
        "                    of a word); the newest 50 lines, JSON event \"history\" per line\n"
        "  .export FILE [--nick NICK] [--public] [--since DATE] [--until DATE]\n"
        "                    write a conversation or a time range to FILE: HTML when FILE ends\n"
        "                    in .html or .htm, plain text otherwise (JSON \"export\")\n"
        "  .pending          list the private lines waiting for their reader (a .pm to a user\n"
        "                    who is not in the room waits and goes out when he is back)\n"
        "  .unqueue N        cancel the waiting line number N\n");
}

bool HistoryCommands::handle(const QString& word, const QString& argument) {
    if (word == u".history")
        search(argument);
    else if (word == u".export")
        exportLines(argument);
    else if (word == u".pending")
        listPending();
    else if (word == u".unqueue")
        unqueue(argument);
    else
        return false;
    // True whenever the word matched, even if the command then reported an error, so a matched
    // word always counts as handled.
    return true;
}

// error is written without a null check, so callers must pass a string. Fields of filter that no
// option sets keep whatever values the caller gave them.
bool HistoryCommands::parseFilter(const QString& argument, HistoryFilter& filter, QString* error) {
    // Splitting on single spaces with empty parts skipped collapses runs of spaces, so "a  b"
    // searches for "a b".
    const QStringList parts = argument.split(u' ', Qt::SkipEmptyParts);
    QStringList words;
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (!part.startsWith(QStringLiteral("--"))) {
            words.append(part);
            continue;
        }
        // --public and --nick both set the scope, so whichever comes later wins. After "--nick Ann
        // --public" the partner stays set, but the scope is the public room.
        if (part == u"--public") {
            filter.scope = HistoryFilter::Scope::PublicRoom;
            continue;
        }
        if (i + 1 >= parts.size()) {
            *error = QStringLiteral("%1 needs a value.").arg(part);
            return false;
        }
        // The next part is taken as the value whatever it is, so "--nick --public" filters for a
        // partner named "--public".
        const QString value = parts[++i];
        if (part == u"--nick") {
            filter.scope = HistoryFilter::Scope::Partner;
            filter.partner = value;
        } else if (part == u"--since" || part == u"--until") {
            const QDate date = QDate::fromString(value, u"yyyy-MM-dd");
            if (!date.isValid()) {
                *error = QStringLiteral("%1 is not a date (YYYY-MM-DD).").arg(value);
                return false;
            }
            // --since starts at local midnight of the named day. --until uses midnight of the
            // following day, so the named day itself is included.
            if (part == u"--since")
                filter.fromMs = date.startOfDay().toMSecsSinceEpoch();
            else
                filter.toMs = date.addDays(1).startOfDay().toMSecsSinceEpoch();
        } else {
            *error = QStringLiteral("Unknown option %1.").arg(part);
            return false;
        }
    }
    // Example: "hello world --nick Ann" gives text "hello world", scope Partner and partner "Ann".
    filter.text = words.join(u' ');
    return true;
}

void HistoryCommands::search(const QString& argument) {
    History& history = m_session.history();
    HistoryFilter filter;
    QString error;
    // Argument errors are reported before availability, so a typo is shown even when no history
    // can be read.
    if (!parseFilter(argument, filter, &error)) {
        m_frontEnd.showError(error);
        return;
    }
    if (!history.available()) {
        m_frontEnd.showError(m_session.language().LngToStr0(850, 0));
        return;
    }
    const QList<StoredLine> lines = history.search(filter);
    // Oldest first on the screen, as a log reads.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        m_frontEnd.printEvent(QJsonObject{{QStringLiteral("event"), QStringLiteral("history")},
                                          {QStringLiteral("time"), isoTime(it->atMs)},
                                          {QStringLiteral("conversation"), it->conversation()},
                                          {QStringLiteral("nick"), it->nick},
                                          {QStringLiteral("address"), it->address},
                                          {QStringLiteral("text"), it->text}});
        m_frontEnd.printPlain(
            QStringLiteral("%1 <%2> [%3]   %4")
                .arg(localTime(it->atMs), it->conversation(), it->nick, it->text));
    }
    // The count line follows the results and takes their number as its argument.
    m_frontEnd.printPlain(m_session.language().LngToStr1(828, 0, QString::number(lines.size())));
}

void HistoryCommands::exportLines(const QString& argument) {
    // The path is the first space-separated word, so it cannot contain spaces. An argument that
    // starts with a space gives an empty path and the "Which file?" error.
    const QString path = argument.section(u' ', 0, 0);
    HistoryFilter filter;
    QString error;
    // parseFilter runs only when a path is present, so the message shown is either the
    // missing-path text or the parse error, never both.
    if (path.isEmpty() || !parseFilter(argument.section(u' ', 1), filter, &error)) {
        m_frontEnd.showError(path.isEmpty() ? QStringLiteral("Which file? .export FILE ...")
                                            : error);
        return;
    }
    if (!m_session.history().available()) {
        m_frontEnd.showError(m_session.language().LngToStr0(850, 0));
        return;
    }
    int count = 0;
    // The output format follows the path's extension. count is filled in by exportTo and reported
    // only on success.
    if (!m_session.history().exportTo(path, filter, HistoryExport::formatForPath(path), &count,
                                      &error)) {
        m_frontEnd.showError(m_session.language().LngToStr1(845, 0, error));
        return;
    }
    m_frontEnd.printEvent(QJsonObject{{QStringLiteral("event"), QStringLiteral("export")},
                                      {QStringLiteral("path"), path},
                                      {QStringLiteral("lines"), count}});
    m_frontEnd.printPlain(m_session.language().LngToStr2(846, 0, QString::number(count), path));
}

void HistoryCommands::listPending() {
    // Only waiting lines are listed. Each one gives a "listed" event and a line such as "3. time
    // -> nick: text".
    const QList<PendingLine> lines = m_session.history().pending().waiting();
    for (const PendingLine& line : lines) {
        pendingEvent(QStringLiteral("listed"), line);
        m_frontEnd.printPlain(
            QStringLiteral("%1. %2 -> %3: %4")
                .arg(QString::number(line.id), localTime(line.createdMs), line.partner, line.text));
    }
    // An empty queue still prints a line, so the command never runs silently.
    if (lines.isEmpty())
        m_frontEnd.printPlain(m_session.language().LngToStr0(854, 0));
}

void HistoryCommands::unqueue(const QString& argument) {
    bool ok = false;
    // A non-number and an id that cancel rejects get the same message, quoting the trimmed
    // argument. A successful cancel prints nothing here.
    const qint64 id = argument.trimmed().toLongLong(&ok);
    if (!ok || !m_session.history().pending().cancel(id))
        m_frontEnd.showError(m_session.language().LngToStr1(849, 0, argument.trimmed()));
}

void HistoryCommands::pendingEvent(const QString& action, const PendingLine& line) {
    // These events share the "private" event name with the private-window events built in
    // JsonEvents; the action value tells them apart. "pending" is true only while the line is
    // Waiting.
    m_frontEnd.printEvent(
        QJsonObject{{QStringLiteral("event"), QStringLiteral("private")},
                    {QStringLiteral("action"), action},
                    {QStringLiteral("pending"), line.state == PendingLine::Waiting},
                    {QStringLiteral("id"), line.id},
                    {QStringLiteral("nick"), line.partner},
                    {QStringLiteral("ip"), line.partnerAddress},
                    {QStringLiteral("text"), line.text},
                    {QStringLiteral("time"), isoTime(line.createdMs)}});
}

void HistoryCommands::watchPending() {
    PendingLines& pending = m_session.history().pending();
    // A queued line gets both an event and a readable note; sent and dropped lines get only an
    // event.
    connect(&pending, &PendingLines::queued, this, [this](const PendingLine& line) {
        pendingEvent(QStringLiteral("queued"), line);
        m_frontEnd.printPlain(
            QStringLiteral("* waiting line %1 for %2").arg(QString::number(line.id), line.partner));
    });
    connect(&pending, &PendingLines::sent, this,
            [this](const PendingLine& line) { pendingEvent(QStringLiteral("sent"), line); });
    connect(&pending, &PendingLines::dropped, this, [this](const PendingLine& line) {
        // Any dropped line not in the Expired state is reported as cancelled.
        pendingEvent(line.state == PendingLine::Expired ? QStringLiteral("expired")
                                                        : QStringLiteral("cancelled"),
                     line);
    });
    // Delivery has its own event name and carries neither an action nor a pending flag.
    connect(&pending, &PendingLines::delivered, this, [this](const PendingLine& line) {
        m_frontEnd.printEvent(QJsonObject{{QStringLiteral("event"), QStringLiteral("delivered")},
                                          {QStringLiteral("id"), line.id},
                                          {QStringLiteral("nick"), line.partner},
                                          {QStringLiteral("ip"), line.partnerAddress},
                                          {QStringLiteral("text"), line.text}});
    });
}

void HistoryCommands::watchImport() {
    HistoryImport& import = m_session.history().import();
    connect(&import, &HistoryImport::progress, this, [this](qint64 done, qint64 total) {
        // A line for every tenth: a year of logs is hundreds of files.
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        // Output is printed only when the tens digit changes. With m_lastPercent starting at 0,
        // progress 5 is skipped, 12 prints, 19 is skipped and 20 prints, so the first import never
        // reports values below 10. m_lastPercent is never reset, so a later import prints as soon
        // as its tens digit differs from the last one shown.
        if (percent / 10 == m_lastPercent / 10)
            return;
        m_lastPercent = percent;
        m_frontEnd.printEvent(QJsonObject{{QStringLiteral("event"), QStringLiteral("import")},
                                          {QStringLiteral("state"), QStringLiteral("progress")},
                                          {QStringLiteral("bytes"), done},
                                          {QStringLiteral("total"), total},
                                          {QStringLiteral("percent"), percent}});
        m_frontEnd.printPlain(m_session.language().LngToStr1(855, 0, QString::number(percent)));
    });
    // The end of an import produces only a JSON event, with no readable line.
    connect(&import, &HistoryImport::finished, this, [this](int imported, int skipped) {
        m_frontEnd.printEvent(QJsonObject{{QStringLiteral("event"), QStringLiteral("import")},
                                          {QStringLiteral("state"), QStringLiteral("finished")},
                                          {QStringLiteral("imported"), imported},
                                          {QStringLiteral("skipped"), skipped}});
    });
}

} // namespace mx
