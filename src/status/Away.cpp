/*
 * Handles the own away state and the away announcements of other users. Going away by hand through
 * imgAwayClick or GotoAway, by idle time through AutoAwayStep, or at start-up through AwayAtStart
 * ends in showInInputLine. That call disables the input line, shows the reason with the time and
 * sets the session's IsAway flag, which EndAway and the idle count test. The constructor registers
 * handlers for both the direct and the server-relayed packet names. requestReason and
 * answerRequest form a pair: one side asks by nick, and the asked side replies with its input line
 * text.
 */
#include "Away.h"

#include "chat/InputLine.h"
#include "chat/TimeFormat.h"
#include "protocol/Packet.h"
#include "protocol/PacketArgs.h"
#include "room/UserListModel.h"
#include "room/UserStatus.h"
#include "shell/MXSession.h"

namespace mx {
namespace {

QString orUnknown(const QString& reason) {
    return reason.isEmpty() ? QStringLiteral("<Unknown Reason>") : reason;
}

// Going away keeps the ignoring and unread parts of a status and makes its first part "away";
// coming back makes it "available" (a user who typed before going away does not type after).
int statusAfterAway(int status, bool away) {
    // Negative statuses, and those from StatusNotInRoom up, pass unchanged. The others come in
    // groups of three; for example, status 7 has base 6, so going away gives 6 + StatusAway and
    // coming back gives 6.
    if (status < 0 || status >= StatusNotInRoom)
        return status;
    const int base = status - status % 3;
    return away ? base + StatusAway : base;
}

} // namespace

Away::Away(MXSession& session) : QObject(&session), m_session(session) {
    const PacketArgs& args = session.args();
    for (const char* type : {"TAway", "MXSrvAway"})
        session.onPacket(QLatin1String(type), [this, &args](const Received& r) {
            // A relayed packet carries the sender's address in Param2; a direct one takes the
            // address the packet came from.
            const QString ip = r.viaServer ? QString::fromLatin1(r.packet.Param2) : r.fromIP;
            Recv_AWAY(args.Nick(r), ip, PacketArgs::GenderFlag(r.packet.Param1),
                      args.Text(r.packet.Payload));
        });
    for (const char* type : {"TAwayEnd", "MXSrvAwayEnd"})
        session.onPacket(QLatin1String(type), [this, &args](const Received& r) {
            const QString ip = r.viaServer ? QString::fromLatin1(r.packet.Param2) : r.fromIP;
            Recv_AWAYEND(args.Nick(r), ip, PacketArgs::GenderFlag(r.packet.Param1));
        });
    for (const char* type : {"TAwayMessageRequest", "MXSrvMessageRequest"})
        session.onPacket(QLatin1String(type), [this](const Received& r) { answerRequest(r); });
    for (const char* type : {"TAwayReason", "MXSrvAwayReason"})
        session.onPacket(QLatin1String(type), [this](const Received& r) { receiveReason(r); });
    // Each timeout of Timer7 counts as one step of the idle count.
    connect(&session.Timer7(), &MxTimer::timeout, this, &Away::AutoAwayStep);
    // "/away" without a reason asks for one the same way as the button.
    connect(&session.inputLine(), &InputLine::awayDialogRequested, this,
            &Away::awayDialogRequested);
}

void Away::imgAwayClick() {
    if (m_session.IsAway) {
        EndAway();
        return;
    }
    // Cleared even when the front end is only asked for a reason and no away follows.
    m_session.TypingSent = false;
    const QString typed = m_session.inputLine().text();
    if (!typed.isEmpty())
        GotoAway(typed);
    else
        Q_EMIT awayDialogRequested();
}

void Away::showInInputLine(const QString& reason) {
    InputLine& input = m_session.inputLine();
    input.setEnabled(false);
    // The disabled line shows the reason followed by the current time in parentheses;
    // answerRequest later sends this whole text.
    input.setText(reason + QStringLiteral(" (") + TimeFormat::TimeToStr(m_session.clock().now()) +
                  u')');
    m_session.IsAway = true;
    Q_EMIT awayChanged(true);
}

void Away::enter(const QString& reason, bool remember) {
    // Announced before the local display changes. Only reasons given by hand are remembered;
    // auto-away passes false.
    m_session.broadcast("TAway", m_session.ownGender(), Random2, Random3, m_session.wire(reason));
    showInInputLine(reason);
    if (remember)
        rememberReason(reason);
}

void Away::GotoAway(const QString& text) {
    enter(orUnknown(text), true);
}

void Away::rememberReason(const QString& reason) {
    TAdvancedArray& reasons = m_session.settings().AwayReasons();
    // A reason already listed moves to the top instead of appearing twice. The list is then cut
    // from the end, so with a limit of 10 and 10 entries a new reason pushes out the oldest.
    const int known = reasons.FindRow(reason);
    if (known >= 0)
        reasons.DeleteRow(known);
    // AddRow on an empty table and InsertRow(0) otherwise, so that row 0 exists for SetCell.
    if (reasons.RowCount() == 0)
        reasons.AddRow();
    else
        reasons.InsertRow(0);
    reasons.SetCell(0, 0, reason);
    while (reasons.RowCount() > Settings::MaxAwayReasons)
        reasons.DeleteRow(reasons.RowCount() - 1);
    m_session.settings().writeAwayReasons();
}

void Away::AwayAtStart(const QString& reason) {
    // Nothing is broadcast and the reason is not remembered.
    showInInputLine(orUnknown(reason));
}

void Away::EndAway() {
    // Without this guard a second call would broadcast another TAwayEnd.
    if (!m_session.IsAway)
        return;
    m_session.broadcast("TAwayEnd", m_session.ownGender(), Random2, Random3, Komunikat);
    m_session.IsAway = false;
    InputLine& input = m_session.inputLine();
    input.setText(QString());
    input.setEnabled(true);
    // Forgetting the cursor makes the next idle step only record the position again.
    m_lastCursorPos.reset();
    Q_EMIT awayChanged(false);
    Q_EMIT inputFocusRequested();
}

void Away::AutoAwayStep() {
    const Settings& settings = m_session.settings();
    // An idle time of zero or less turns auto-away off.
    if (m_session.IsAway || settings.AutoAwayTime() <= 0)
        return;
    InputLine& input = m_session.inputLine();
    const std::optional<QPoint> cursor = m_cursor ? m_cursor() : std::nullopt;
    // The count restarts only when a new cursor reading differs from an earlier one. No reading,
    // the first reading or an unmoved mouse each add one tick.
    if (cursor && m_lastCursorPos && cursor != m_lastCursorPos) {
        m_lastCursorPos = cursor;
        input.InputIdleTicks = 0;
    } else {
        // The first reading only notes where the mouse rests.
        if (cursor)
            m_lastCursorPos = cursor;
        ++input.InputIdleTicks;
    }
    // Ticks are compared in whole minutes: with AutoAwayTime 5, away begins at tick 300. After
    // that IsAway stops further steps.
    if (input.InputIdleTicks / 60 >= settings.AutoAwayTime())
        enter(settings.AutoAwayText(), false); // sent as it stands, even empty; not remembered
}

bool Away::requestReason(const QString& nick) {
    const UserListModel& users = m_session.users();
    const int row = users.LVFindItem(nick);
    // Only a listed user with an away status is asked, and the request names the nick as the list
    // stores it.
    if (row < 0 || !IsAwayStatus(users.row(row).UserStatus))
        return false;
    m_session.broadcast("TAwayMessageRequest", m_session.wire(users.row(row).Nick), Random2,
                        Random3, Komunikat);
    return true;
}

void Away::answerRequest(const Received& r) {
    // Ignored users are answered too.
    if (!m_session.IsAway || !m_session.isOwnNick(m_session.args().Text(r.packet.Param1)))
        return;
    // The requester's Nick field is echoed as the addressee; the reason sent is the input line
    // text, time included.
    m_session.broadcast("TAwayReason", r.packet.Nick, m_session.ownGender(), Random3,
                        m_session.wire(m_session.inputLine().text()));
}

void Away::receiveReason(const Received& r) {
    const PacketArgs& args = m_session.args();
    // Answers meant for other users are dropped. Here the gender is in Param2 and the relay
    // address in Param3, one place later than in the away packets.
    if (!m_session.isOwnNick(args.Text(r.packet.Param1)))
        return;
    const QString nick = args.Nick(r);
    const QString reason = args.Text(r.packet.Payload);
    const int gender = PacketArgs::GenderFlag(r.packet.Param2);
    const QString ip = r.viaServer ? QString::fromLatin1(r.packet.Param3) : r.fromIP;
    const LanguageTable& lng = m_session.language();
    // When the line is refused, a second line built from the sender's address is added instead.
    if (!m_session.addSystemLine(lng.LngToStr2(10, gender, nick, reason)))
        m_session.addSystemLine(lng.LngToStr1(49, 0, ip));
    Q_EMIT reasonReceived(nick, reason);
}

void Away::Recv_AWAY(const QString& nick, const QString& ip, int gender, const QString& reason) {
    const QString time = TimeFormat::TimeToStr(m_session.clock().now());
    const QString line = m_session.language().LngToStr3(8, gender, nick, time, reason);
    // Ignored users and a disabled Away event print nothing, and the address line follows only a
    // refused line. awayEvent still runs in every case.
    if (!m_session.isIgnored(nick) && m_session.settings().ShowEvent(TSoundEvent::Away) &&
        !m_session.addSystemLine(line))
        m_session.addSystemLine(m_session.language().LngToStr1(49, 0, ip));
    awayEvent(true, nick, line);
}

void Away::Recv_AWAYEND(const QString& nick, const QString& ip, int gender) {
    Q_UNUSED(ip) // unlike going away, a line that cannot be shown is not reported
    const QString time = TimeFormat::TimeToStr(m_session.clock().now());
    const QString line = m_session.language().LngToStr2(9, gender, nick, time);
    if (!m_session.isIgnored(nick) && m_session.settings().ShowEvent(TSoundEvent::AwayEnd))
        m_session.addSystemLine(line);
    awayEvent(false, nick, line);
}

void Away::awayEvent(bool away, const QString& nick, const QString& line) {
    // The row changes only when the status does, taking the ignored icon for an ignored user.
    // NotifyStandard is called for ignored users too; logging is not.
    const bool ignored = m_session.isIgnored(nick);
    UserListModel& users = m_session.users();
    if (const int row = users.LVFindItem(nick); row >= 0) {
        const int status = users.row(row).UserStatus;
        const int next = statusAfterAway(status, away);
        if (next != status)
            users.SetStatusAndIcon(row, next, ignored ? IconForIgnored(next) : IconForStatus(next));
    }
    m_session.NotifyStandard(away ? TSoundEvent::Away : TSoundEvent::AwayEnd, nick);
    if (!ignored)
        m_session.logLine(line);
}

} // namespace mx
