/*
 * Connects the session's status services to the terminal and runs the status commands. The
 * constructor forwards topic changes as JSON only and prints each added user-information row both
 * as a JSON event and as a notice. It also reports when a peer starts or stops ignoring this user,
 * and answers the away dialog itself. handle() checks arguments and hands each command to a
 * private method, which prints through the front end; the front end keeps the form its mode asks
 * for. Replies to .info arrive later through rowAdded, not from the command.
 */
#include "StatusCommands.h"

#include "JsonEvents.h"
#include "TerminalFrontEnd.h"
#include "room/UserListModel.h"
#include "shell/MXSession.h"
#include "status/Away.h"
#include "status/IgnoreList.h"
#include "status/StatusServices.h"
#include "status/Topic.h"
#include "status/UserInfo.h"

namespace mx {

StatusCommands::StatusCommands(MXSession& session, TerminalFrontEnd& frontEnd, QObject* parent)
    : QObject(parent), m_session(session), m_frontEnd(frontEnd) {
    StatusServices& status = session.status();
    connect(&status.topic(), &Topic::topicChanged, this,
            [this](const QString& topic, const QString& nick) {
                m_frontEnd.printEvent(JsonEvents::topic(topic, nick));
            });
    connect(&status.userInfo(), &UserInfo::rowAdded, this, [this](int index) {
        const InfoRow& row = m_session.status().userInfo().rows().at(index);
        m_frontEnd.printEvent(JsonEvents::info(row));
        // Each value beside its label; the answer time only for an answer to our request.
        const LanguageTable& lng = m_session.language();
        QStringList details{lng.LngToStr1(883, 0, row.version), lng.LngToStr1(884, 0, row.os),
                            lng.LngToStr1(885, 0, row.uptime)};
        // delayMs is set only for answers to this copy's own request, so other answers lack the
        // delay label.
        if (row.delayMs)
            details.append(lng.LngToStr1(886, 0, QString::number(*row.delayMs)));
        notice(
            lng.LngToStr4(882, 0, row.nick, row.user, row.ip, details.join(QStringLiteral(", "))));
    });
    connect(&status.ignoring(), &Ignoring::ignoringYouChanged, this,
            [this](const QString& nick, bool ignoring) {
                notice(m_session.language().LngToStr1(ignoring ? 310 : 311, 0, nick));
            });
    // No reason dialog here: the answer is its preset, the most recent reason.
    connect(&session.away(), &Away::awayDialogRequested, this, [this] {
        const TAdvancedArray& reasons = m_session.settings().AwayReasons();
        // With no stored reasons, the away reason is empty.
        m_session.away().GotoAway(reasons.RowCount() > 0 ? reasons.GetCell(0, 0) : QString());
    });
}

QString StatusCommands::help() {
    return QStringLiteral(
        "  .back             come back from away (\"/away REASON\" goes away; \"/away\" alone "
        "uses\n"
        "                    the most recent reason). After AutoAwayTime minutes without a typed\n"
        "                    key the program goes away by itself (the terminal sees no mouse)\n"
        "  .awayreason NICK  ask the away user NICK for the reason\n"
        "  .ignore NICK      ignore NICK (NICK is told)\n"
        "  .unignore NICK    stop ignoring NICK\n"
        "  .ignored          list the ignored users\n"
        "  .info             ask every copy for its details (JSON event \"info\" per answer)\n"
        "  .stats            users on line and away, traffic and the topic (JSON \"stats\")\n");
}

bool StatusCommands::handle(const QString& word, const QString& argument) {
    if (word == u".back") {
        // .back while not away is reported as an error rather than ignored.
        if (m_session.IsAway)
            m_session.away().EndAway();
        else
            m_frontEnd.showError(m_session.language().LngToStr0(312, 0));
    } else if ((word == u".awayreason" || word == u".ignore" || word == u".unignore") &&
               argument.trimmed().isEmpty()) {
        // The three commands that need a nick are rejected here on a blank argument, so awayReason
        // and ignore never get one.
        m_frontEnd.showError(
            m_session.language().LngToStr1(875, 0, word + QStringLiteral(" NICK")));
    } else if (word == u".awayreason") {
        awayReason(argument);
    } else if (word == u".ignore" || word == u".unignore") {
        ignore(argument, word == u".ignore");
    } else if (word == u".ignored") {
        listIgnored();
    } else if (word == u".info") {
        // This only sends the request; each answer is printed by the rowAdded handler in the
        // constructor.
        m_session.status().userInfo().imgUsersClick();
    } else if (word == u".stats") {
        stats();
    } else {
        // An unknown word returns false so the caller can try its other command sets.
        return false;
    }
    return true;
}

QString StatusCommands::listedNick(const QString& nick) const {
    const int row = m_session.users().LVFindItem(nick);
    return row >= 0 ? m_session.users().row(row).Nick : nick;
}

void StatusCommands::notice(const QString& text) {
    m_frontEnd.printPlain(QStringLiteral("* ") + text);
}

void StatusCommands::awayReason(const QString& nick) {
    const LanguageTable& lng = m_session.language();
    // The nick must be in the user list; the refusal text is built with that user's Gender.
    const int row = m_session.users().LVFindItem(nick);
    if (row < 0)
        m_frontEnd.showError(lng.LngToStr1(302, 0, nick));
    else if (!m_session.away().requestReason(nick))
        m_frontEnd.showError(lng.LngToStr1(303, m_session.users().row(row).Gender, nick));
}

void StatusCommands::ignore(const QString& typed, bool on) {
    const LanguageTable& lng = m_session.language();
    Ignoring& ignoring = m_session.status().ignoring();
    const QString nick = listedNick(typed);
    // An empty nick gets error 79 without touching the ignore list.
    if (nick.isEmpty())
        m_frontEnd.showError(lng.LngToStr0(79, 0));
    else if (on ? ignoring.add(nick) : ignoring.remove(nick))
        notice(lng.LngToStr1(on ? 304 : 305, 0, nick));
    else
        m_frontEnd.showError(lng.LngToStr1(on ? 306 : 307, 0, nick));
}

void StatusCommands::listIgnored() {
    const QStringList nicks = m_session.status().ignoring().nicks();
    // The JSON event goes out even for an empty list. The plain notice uses entry 309 for none, or
    // 308 with the nicks comma-joined.
    m_frontEnd.printEvent(JsonEvents::ignored(nicks));
    const LanguageTable& lng = m_session.language();
    notice(nicks.isEmpty() ? lng.LngToStr0(309, 0)
                           : lng.LngToStr1(308, 0, nicks.join(QStringLiteral(", "))));
}

void StatusCommands::stats() {
    const Topic::Statistics s = m_session.status().topic().statistics();
    // The clock's current time goes into the event so the topic age can be worked out from it.
    m_frontEnd.printEvent(JsonEvents::stats(s, m_session.clock().now()));
    const LanguageTable& lng = m_session.language();
    // The plain lines come in a fixed order (users, away, sent, received, topic, topic set), and
    // each empty one is skipped.
    for (const QString& line :
         {s.usersLine, s.awayLine, s.sentLine, s.receivedLine,
          s.topic.isEmpty() ? lng.LngToStr0(146, 0) : lng.LngToStr1(74, 0, s.topic),
          s.topicSetLine})
        if (!line.isEmpty())
            notice(line);
}

} // namespace mx
