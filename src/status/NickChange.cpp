#include "NickChange.h"

#include "protocol/Packet.h"
#include "room/UserListModel.h"
#include "shell/MXSession.h"

namespace mx {

int ChangeNick(MXSession& session, const QString& newNick) {
    Settings& settings = session.settings();
    if (newNick == settings.Nick())
        return 4;
    QString nick = newNick;
    nick.remove(u'\r').remove(u'\n');
    const auto blank = [](QChar c) { return c == u' ' || c == QChar(0xA0); };
    while (!nick.isEmpty() && blank(nick.front()))
        nick.remove(0, 1);
    while (!nick.isEmpty() && blank(nick.back()))
        nick.chop(1);
    if (nick.isEmpty() || nick.contains(QChar(0)))
        return 1;
    if (nick.size() > Settings::MaxNickLength)
        return 2;
    const int row = session.users().LVFindItem(nick);
    if (row >= 0 && session.users().row(row).Nick.toLower() != settings.Nick().toLower())
        return 3;
    session.broadcast("TNickChange", session.ownGender(), Random2, Random3, session.wire(nick));
    settings.writeNick(nick); // field and store together
    return 0;
}

} // namespace mx
