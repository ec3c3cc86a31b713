/*
 * Runs the key commands and reports keys in two forms: a JSON event through printEvent and a
 * localized "* " line through printPlain, of which the front end prints only the one its mode
 * wants. The constructor forwards every keyEvent of the session's KeyExchange. handle() resolves
 * the typed nick and dispatches the command, and fingerprint() builds the report and asks for an
 * unknown partner's key.
 */
#include "KeyCommands.h"

#include "TerminalFrontEnd.h"
#include "keys/KeyExchange.h"
#include "room/UserListModel.h"
#include "shell/MXSession.h"

#include <QJsonObject>

namespace mx {

KeyCommands::KeyCommands(MXSession& session, TerminalFrontEnd& frontEnd, QObject* parent)
    : QObject(parent), m_session(session), m_frontEnd(frontEnd) {
    // Every key event goes out as JSON, but a plain line is printed only for the kind "new", using
    // the same language entry, 771, that .fingerprint uses for a known partner.
    connect(&session.keys(), &KeyExchange::keyEvent, this,
            [this](const QString& kind, const QString& nick, const QString& fingerprint) {
                m_frontEnd.printEvent({{QStringLiteral("event"), QStringLiteral("key")},
                                       {QStringLiteral("kind"), kind},
                                       {QStringLiteral("nick"), nick},
                                       {QStringLiteral("fingerprint"), fingerprint}});
                if (kind == u"new")
                    m_frontEnd.printPlain(QStringLiteral("* ") + m_session.language().LngToStr2(
                                                                     771, 0, nick, fingerprint));
            });
}

QString KeyCommands::help() {
    return QStringLiteral(
        "  .fingerprint [NICK]  your key's fingerprint, or NICK's (compare them by voice)\n"
        "  .trust NICK       accept the changed key of NICK; sealed lines and files to NICK\n"
        "                    stop while a changed key waits\n"
        "  .verify NICK      mark the key of NICK verified after comparing fingerprints\n");
}

bool KeyCommands::handle(const QString& word, const QString& argument) {
    const LanguageTable& lng = m_session.language();
    KeyExchange& keys = m_session.keys();
    // The nick is trimmed and spelled as the user list writes it when someone has it. An empty
    // argument stays empty, which .fingerprint reads as a request for the own key.
    const QString nick = listedNick(argument.trimmed());
    if (word == u".fingerprint") {
        fingerprint(nick);
    } else if (word == u".trust") {
        // A false from trust or verify becomes an error that repeats the nick as resolved above.
        if (!keys.trust(nick))
            m_frontEnd.showError(lng.LngToStr1(776, 0, nick));
    } else if (word == u".verify") {
        if (!keys.verify(nick))
            m_frontEnd.showError(lng.LngToStr1(777, 0, nick));
    } else {
        return false;
    }
    return true;
}

void KeyCommands::fingerprint(const QString& nick) {
    const LanguageTable& lng = m_session.language();
    KeyExchange& keys = m_session.keys();
    QJsonObject event{{QStringLiteral("event"), QStringLiteral("fingerprint")},
                      {QStringLiteral("nick"), nick}};
    // With no nick, only the own fingerprint is reported, without the verified, changed and
    // sealing fields.
    if (nick.isEmpty()) {
        event.insert(QStringLiteral("fingerprint"), keys.ownFingerprint());
        m_frontEnd.printEvent(event);
        m_frontEnd.printPlain(QStringLiteral("* ") + lng.LngToStr1(770, 0, keys.ownFingerprint()));
        return;
    }
    // For a named partner the event carries every key field even while the key is unknown, since
    // known itself is not in it.
    const KeyExchange::Partner partner = keys.partner(nick);
    event.insert(QStringLiteral("fingerprint"), partner.fingerprint);
    event.insert(QStringLiteral("verified"), partner.verified);
    event.insert(QStringLiteral("changed"), partner.changed);
    event.insert(QStringLiteral("newFingerprint"), partner.newFingerprint);
    event.insert(QStringLiteral("sealed"), keys.canSeal(nick));
    event.insert(QStringLiteral("sealedFiles"), keys.canSealFiles(nick));
    m_frontEnd.printEvent(event);
    // An unknown key also triggers a key request. It is sent only when the user list has a row for
    // the nick, to that row's IP; otherwise only the notice is printed.
    if (!partner.known) {
        m_frontEnd.printPlain(QStringLiteral("* ") + lng.LngToStr1(772, 0, nick));
        const int row = m_session.users().LVFindItem(nick);
        if (row >= 0)
            keys.requestKey(nick, m_session.users().row(row).IP);
        return;
    }
    m_frontEnd.printPlain(QStringLiteral("* ") +
                          lng.LngToStr2(771, 0, nick,
                                        partner.fingerprint + QStringLiteral(" (") +
                                            lng.LngToStr0(partner.verified ? 786 : 787, 0) + u')'));
    // A changed key that waits for .trust gets a second line with the new fingerprint beside the
    // one still in use.
    if (partner.changed)
        m_frontEnd.printPlain(QStringLiteral("* ") +
                              lng.LngToStr2(773, 0, nick, partner.newFingerprint));
}

QString KeyCommands::listedNick(const QString& nick) const {
    const int row = m_session.users().LVFindItem(nick);
    return row >= 0 ? m_session.users().row(row).Nick : nick;
}

} // namespace mx
