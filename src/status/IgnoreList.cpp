/*
 * Keeps the own ignore list in the settings' IgnoreList table and tells the users it affects. add,
 * remove and toggle edit the table, broadcast TIgnore or TIgnoreEnd with the nick, refresh that
 * user's icon, then save, which writes the table and emits listChanged. Ignore packets from others
 * flip an ignoring-you mark in the sender's status. A TKick packet removes the kicked user from
 * the list and marks any private conversation with them as out of the room.
 */
#include "IgnoreList.h"

#include "chat/TimeFormat.h"
#include "private/PrivateMessages.h"
#include "protocol/Packet.h"
#include "protocol/PacketArgs.h"
#include "room/UserListModel.h"
#include "room/UserStatus.h"
#include "shell/MXSession.h"

namespace mx {

Ignoring::Ignoring(MXSession& session) : QObject(&session), m_session(session) {
    for (const char* type : {"TIgnore", "MXSrvIgnore"})
        session.onPacket(QLatin1String(type),
                         [this](const Received& r) { receiveIgnore(r, true); });
    for (const char* type : {"TIgnoreEnd", "MXSrvIgnoreEnd"})
        session.onPacket(QLatin1String(type),
                         [this](const Received& r) { receiveIgnore(r, false); });
    session.onPacket(QStringLiteral("TKick"), [this](const Received& r) {
        Recv_KICK(m_session.args().Text(r.packet.Param1));
    });
}

QStringList Ignoring::nicks() const {
    const TAdvancedArray& list = m_session.settings().IgnoreList();
    QStringList result;
    for (int row = 0; row < list.RowCount(); ++row)
        result.append(list.GetCell(row, 0));
    return result;
}

bool Ignoring::isIgnored(const QString& nick) const {
    return m_session.isIgnored(nick);
}

bool Ignoring::toggle(const QString& nick) {
    if (isIgnored(nick)) {
        remove(nick);
        return false;
    }
    add(nick);
    return true;
}

bool Ignoring::add(const QString& nick) {
    // Empty nicks and nicks already listed are refused before anything is broadcast or saved.
    if (nick.isEmpty() || isIgnored(nick))
        return false;
    TAdvancedArray& list = m_session.settings().IgnoreList();
    // AddRow returns the new row's index, which is used at once for the nick.
    list.SetCell(list.AddRow(), 0, nick);
    m_session.broadcast("TIgnore", Random1, Random2, Random3, m_session.wire(nick));
    // Called after the table changed, so that isIgnored inside refreshIcon already sees the new
    // state.
    refreshIcon(nick);
    save();
    return true;
}

bool Ignoring::remove(const QString& nick) {
    TAdvancedArray& list = m_session.settings().IgnoreList();
    const int row = list.FindRow(nick);
    if (row < 0)
        return false;
    // The entry as stored: the list compares without regard to case.
    const QString listed = list.GetCell(row, 0);
    list.DeleteRow(row);
    m_session.broadcast("TIgnoreEnd", Random1, Random2, Random3, m_session.wire(listed));
    refreshIcon(listed);
    save();
    return true;
}

void Ignoring::rename(const QString& oldNick, const QString& newNick) {
    TAdvancedArray& list = m_session.settings().IgnoreList();
    const int row = list.FindRow(oldNick);
    if (row < 0)
        return;
    list.SetCell(row, 0, newNick);
    save();
}

void Ignoring::save() {
    m_session.settings().writeIgnoreList();
    Q_EMIT listChanged();
}

void Ignoring::refreshIcon(const QString& nick) {
    UserListModel& users = m_session.users();
    const int row = users.LVFindItem(nick);
    if (row < 0)
        return;
    const TUserRow& user = users.row(row);
    // The icon depends on the status, the client type and whether the nick is ignored now.
    users.SetImageIndex(row, IconForRow(user.UserStatus, user.ClientType, isIgnored(nick)));
}

void Ignoring::receiveIgnore(const Received& r, bool ignoring) {
    const PacketArgs& args = m_session.args();
    // Only packets naming us in the payload count.
    if (!m_session.isOwnNick(args.Text(r.packet.Payload)))
        return;
    const QString sender = args.Nick(r);
    UserListModel& users = m_session.users();
    const int row = users.LVFindItem(sender);
    if (row < 0)
        return;
    const int status = users.row(row).UserStatus;
    // The value of the status modulo 6 tells whether the mark is set. An event that matches the
    // current mark, or a status outside the list range, changes nothing; otherwise the mark is
    // added or taken away.
    if (status < 0 || status >= StatusNotInRoom || (status % 6 >= IgnoringYouMark) == ignoring)
        return;
    const int next = ignoring ? status + IgnoringYouMark : status - IgnoringYouMark;
    // The icon of a user we ignore ourselves stays the ignored one.
    if (isIgnored(sender))
        users.SetUserStatus(row, next);
    else
        users.SetStatusAndIcon(row, next, IconForStatus(next));
    Q_EMIT ignoringYouChanged(sender, ignoring);
}

void Ignoring::Recv_KICK(const QString& kickedNick) {
    UserListModel& users = m_session.users();
    const QString time = TimeFormat::TimeToStr(m_session.clock().now());
    // An unknown user is announced in the male form.
    QString line = m_session.language().LngToStr2(740, 0, kickedNick, time);
    if (const int row = users.LVFindItem(kickedNick); row >= 0) {
        // A copy, because removeRows below drops the row while its values are still used.
        const TUserRow user = users.row(row);
        line = m_session.language().LngToStr2(740, user.Gender, kickedNick, time);
        PrivateRegistry& conversations = m_session.privateMessages().registry();
        if (const int index = conversations.find(user.Nick, user.IP); index >= 0) {
            PrivateConversation& conversation = conversations.at(index);
            conversation.caption =
                m_session.language().LngToStr1(68, user.Gender, conversation.PeerNick);
            // The conversation keeps a caption and icon saying the user has left, and gets the
            // kick line.
            conversation.icon = IconNotInRoom;
            m_session.AddLineToRichEdit(ChatLine::system(line, conversation.key()));
            conversations.notifyChanged(index);
        }
        users.removeRows(row, 1);
    }
    // For an ignored user nothing is printed or logged, but kicked is still emitted.
    if (!isIgnored(kickedNick)) {
        m_session.addSystemLine(line);
        m_session.logLine(line);
    }
    Q_EMIT kicked(kickedNick);
}

} // namespace mx
