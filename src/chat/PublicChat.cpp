/*
 * Registers one handler for both public packet types and an upkeep step on the session's Timer7.
 * Each received line is checked against the flood counter and the ignore list, then shown, sounded
 * and logged, and the sender's user-list row is reset.
 */
#include "PublicChat.h"

#include "chat/DayLog.h"
#include "chat/PublicLine.h"
#include "room/UserListModel.h"
#include "room/UserStatus.h"
#include "shell/MXSession.h"

namespace mx {

PublicChat::PublicChat(MXSession& session) : QObject(&session), m_session(session) {
    for (const char* type : {"TPublic", "MXSrvPublic"})
        session.onPacket(QLatin1String(type),
                         [this](const Received& r) { Recv_PUBLIC(m_session.args().Public(r)); });
    connect(&session.Timer7(), &MxTimer::timeout, this, &PublicChat::everySecond);
}

void PublicChat::Recv_PUBLIC(const PublicArgs& a) {
    const Settings& settings = m_session.settings();
    // The flood counter is keyed on nick plus message. With AntiFloodOn false, no line counts as
    // flooded.
    const bool flooded = AntiFloodOn && !m_flood.FloodCheck(a.nick + a.message);
    const bool ignored = m_session.isIgnored(a.nick);
    const QDateTime now = m_session.clock().now();

    if (!ignored && !flooded) {
        const ChatColor color = ChatColor::fromPacked(a.color);
        const PublicLine::TimeStamp stamp{settings.ShowTimeInChatWindow(), settings.TimeFormat(),
                                          now};
        // When the pane refuses the line, a language string carrying the sender's address goes to
        // the system pane; the notice and the signal still follow.
        if (!m_session.AddLineToRichEdit(
                PublicLine::chatLine(ChatLine::publicPane(), a.nick, a.message, color, stamp)))
            m_session.addSystemLine(m_session.language().LngToStr1(49, 0, a.address));
        m_session.desktopNotice(a.nick, a.message, false);
        Q_EMIT lineShown(a.nick, a.address, a.message);
    }

    endTypingAndAway(a.nick);

    // Ignored senders still get the sound; only a flooded line stays silent.
    if (!flooded)
        m_session.NotifyStandard(TSoundEvent::Public, a.nick);

    if (!ignored && !flooded)
        m_session.logLine(PublicLine::logLine(a.nick, a.message, now));
}

void PublicChat::endTypingAndAway(const QString& nick) {
    UserListModel& users = m_session.users();
    const int row = users.LVFindItem(nick);
    if (row < 0)
        return;
    const int status = users.row(row).UserStatus;
    // A row is left alone when its status is StatusNotInRoom or higher, or when status % 3 equals
    // StatusAvailable. Otherwise it drops to status - status % 3; for example, 7 becomes 6. An
    // ignored nick gets the new status without a new icon.
    if (status >= StatusNotInRoom || status % 3 == StatusAvailable)
        return;
    const int available = status - status % 3;
    if (m_session.isIgnored(nick))
        users.SetUserStatus(row, available);
    else
        users.SetStatusAndIcon(row, available, IconForStatus(available));
}

void PublicChat::everySecond() {
    if (m_session.settings().LogMessages())
        m_session.dayLog().flush();
    m_flood.FloodAging();
}

} // namespace mx
