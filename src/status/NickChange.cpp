/*
 * Validates and announces the own nick change, and applies the nick changes of everybody to the
 * local state. ChangeNick returns a code that ChangeNickMessage turns into text; on success it
 * broadcasts TNickChange and stores the nick. Recv_NICKCHANGE, fed by direct and relayed packets,
 * prints the change or renames the ignore entry, renames the user row and any private
 * conversation, then notifies, logs and emits nickChanged. warnIfNotCarried runs when the session
 * emits created.
 */
#include "NickChange.h"

#include "IgnoreList.h"
#include "private/PrivateMessages.h"
#include "protocol/Packet.h"
#include "protocol/PacketArgs.h"
#include "room/UserListModel.h"
#include "shell/MXSession.h"

namespace mx {
namespace {

bool isBlank(QChar c) {
    // U+00A0 is the no-break space, trimmed along with the ordinary space.
    return c == u' ' || c == QChar(0xA0);
}

QString withoutLineBreaks(QString text) {
    return text.remove(u'\r').remove(u'\n');
}

} // namespace

int ChangeNick(MXSession& session, const QString& newNick) {
    Settings& settings = session.settings();
    // An exact match with the current nick gives 4 before any cleaning.
    if (newNick == settings.Nick())
        return 4;
    QString nick = withoutLineBreaks(newNick);
    // Only spaces and no-break spaces are trimmed, and tabs stay; for example "  Ann\n" becomes
    // "Ann".
    while (!nick.isEmpty() && isBlank(nick.front()))
        nick.remove(0, 1);
    while (!nick.isEmpty() && isBlank(nick.back()))
        nick.chop(1);
    if (nick.isEmpty() || nick.contains(QChar(0)))
        return 1;
    if (nick.size() > Settings::MaxNickLength)
        return 2;
    const int row = session.users().LVFindItem(nick);
    // A row holding the new nick blocks the change unless it is our own row, compared without
    // case, so a change of letter case alone passes.
    if (row >= 0 && session.users().row(row).Nick.toLower() != settings.Nick().toLower())
        return 3;
    // Checked after the list, so a nick that is both taken and not carried gives 3.
    if (!session.wireCarries(nick))
        return 5;
    session.broadcast("TNickChange", session.ownGender(), Random2, Random3, session.wire(nick));
    settings.writeNick(nick); // field and store together
    return 0;
}

QString ChangeNickMessage(const MXSession& session, int result, const QString& newNick) {
    const LanguageTable& lng = session.language();
    switch (result) {
    case 1:
        return lng.LngToStr0(79, 0);
    case 2:
        return lng.LngToStr0(80, 0);
    case 3:
        return lng.LngToStr0(81, 0);
    case 5:
        // Only result 5 names the nick and the wire's code page.
        return lng.LngToStr2(300, 0, newNick, session.wireText().codePage());
    default:
        return {};
    }
}

NickChanges::NickChanges(MXSession& session, Ignoring& ignoring)
    : QObject(&session), m_session(session), m_ignoring(ignoring) {
    const PacketArgs& args = session.args();
    for (const char* type : {"TNickChange", "MXSrvNickChange"})
        session.onPacket(QLatin1String(type), [this, &args](const Received& r) {
            const QString ip = r.viaServer ? QString::fromLatin1(r.packet.Param2) : r.fromIP;
            Recv_NICKCHANGE(args.Nick(r), args.Text(r.packet.Payload), ip,
                            PacketArgs::GenderFlag(r.packet.Param1));
        });
    connect(&session, &MXSession::created, this, &NickChanges::warnIfNotCarried);
}

void NickChanges::warnIfNotCarried() {
    const QString nick = m_session.settings().Nick();
    if (!m_session.wireCarries(nick))
        m_session.addSystemLine(m_session.language().LngToStr3(
            301, 0, nick, m_session.ownWireNick(), m_session.wireText().codePage()));
}

void NickChanges::Recv_NICKCHANGE(const QString& oldNick, const QString& receivedNick,
                                  const QString& ip, int gender) {
    // trimmed() removes any whitespace here, unlike ChangeNick; an empty result is shown as
    // "(null)".
    QString newNick = withoutLineBreaks(receivedNick).trimmed();
    if (newNick.isEmpty())
        newNick = QStringLiteral("(null)");
    const QString line = m_session.language().LngToStr2(48, gender, oldNick, newNick);
    // Decided before the ignore entry follows the new nick. Our own change comes back with the
    // new nick already ours: it is no event for us.
    const bool ignored = m_session.isIgnored(oldNick);
    const bool own = m_session.isOwnNick(oldNick) || m_session.isOwnNick(newNick);
    const bool notify = !own && m_session.standardNotifyCondition(oldNick);

    // An ignored user's change is not printed; instead the ignore entry follows the new nick.
    if (ignored)
        m_ignoring.rename(oldNick, newNick);
    else if (m_session.settings().ShowEvent(TSoundEvent::NickChange))
        m_session.addSystemLine(line);

    UserListModel& users = m_session.users();
    if (const int row = users.LVFindItem(oldNick); row >= 0 && users.SetNick(row, newNick) < 0) {
        // Another row holds the new nick already (a stale one): the renamed user keeps that.
        users.removeRows(row, 1);
    }

    PrivateRegistry& conversations = m_session.privateMessages().registry();
    // The conversation is found by the old nick and the sender's address.
    if (const int index = conversations.find(oldNick, ip); index >= 0)
        conversations.rename(index, newNick);

    // notify was worked out before the renames, from the old nick.
    if (notify)
        m_session.NotifyEvent(TSoundEvent::NickChange, oldNick);
    if (!ignored)
        m_session.logLine(line);
    Q_EMIT nickChanged(oldNick, newNick, ip);
}

} // namespace mx
