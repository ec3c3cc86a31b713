/*
 * Sends and receives private lines and typing notices, and keeps each conversation's key state and
 * window in step. An outgoing line passes through SendPrivLine, an optional hold, sendLineNow and
 * sendLineToPartner. sendLineToPartner seals through KeyExchange when it can, or else builds a
 * classic or relay packet, and sendPrivate uses unicast once P2PState is 2. Incoming TPriv and
 * sealed packets are unwrapped and checked for their addressee, then meet in acceptLine.
 * acceptLine shows, logs and announces the line before notifyPriv decides on window, sound and
 * tray mark. The registry, PeerToPeer and this class share PrivateConversation entries by index.
 */
#include "PrivateMessages.h"

#include "PrivateLog.h"
#include "SealedPrivText.h"
#include "chat/PublicChat.h"
#include "chat/PublicLine.h"
#include "keys/KeyExchange.h"
#include "protocol/Packet.h"
#include "protocol/Scrambler.h"
#include "protocol/TextHelpers.h"
#include "room/UserListModel.h"
#include "server/ServerConnection.h"
#include "shell/MXSession.h"

#include <QRandomGenerator>

namespace mx {
namespace {

constexpr char SealedType[] = "TSealedPriv";

} // namespace

// Each packet type is paired with its MXSrv-prefixed counterpart. Both reach one handler, which
// tells relay delivery apart by r.viaServer.
PrivateMessages::PrivateMessages(MXSession& session)
    : QObject(&session), m_session(session), m_registry(this), m_p2p(session, m_registry, this) {
    for (const char* type : {"TPriv", "MXSrvPriv"})
        session.onPacket(QLatin1String(type), [this](const Received& r) { receivePriv(r); });
    for (const char* type : {SealedType, "MXSrvSealedPriv"})
        session.onPacket(QLatin1String(type), [this](const Received& r) { receiveSealed(r); });
    for (const char* type : {"TPrivWriting", "MXSrvPrivWriting"})
        session.onPacket(QLatin1String(type),
                         [this](const Received& r) { receiveWriting(r, true); });
    for (const char* type : {"TPrivWritingEnd", "MXSrvPrivWritingEnd"})
        session.onPacket(QLatin1String(type),
                         [this](const Received& r) { receiveWriting(r, false); });
    connect(&session.presence(), &Presence::privateWindowChange, this,
            &PrivateMessages::privateWindowChange);
    // When presence reports the own nick at another address, the probe goes out. Recv_IPCHECK then
    // either learns the own address or renames.
    connect(&session.presence(), &Presence::ownNickFromOtherAddress, &m_p2p,
            &PeerToPeer::sendIPCheck);
    connect(&session.keys(), &KeyExchange::partnerChanged, this, &PrivateMessages::keyStateChanged);
    connect(&session.keys(), &KeyExchange::keyEvent, this, &PrivateMessages::keyEvent);
    // A new window shows its partner's key state from the start.
    connect(&m_registry, &PrivateRegistry::created, this,
            [this](int index) { fillKeyState(m_registry.at(index)); });
    // Each Timer7 tick calls FloodAging on every conversation's counter, hidden ones included.
    connect(&session.Timer7(), &MxTimer::timeout, this, [this] {
        for (int i = 0; i < m_registry.count(); ++i)
            m_registry.at(i).flood.FloodAging();
    });
}

// A nick not in the user list counts as a LAN client, so it gets the classic or sealed path and
// never the relay-server form.
int PrivateMessages::clientTypeOf(const QString& nick) const {
    const int row = m_session.users().LVFindItem(nick);
    return row >= 0 ? m_session.users().row(row).ClientType : ClientLan;
}

// Chooses only between away and available. The typing and relay icons are set elsewhere.
int PrivateMessages::partnerIcon(const QString& nick) const {
    const int row = m_session.users().LVFindItem(nick);
    return row >= 0 && IsAwayStatus(m_session.users().row(row).UserStatus) ? IconAway
                                                                           : IconAvailable;
}

// Returns the conversation index, or -1 in four cases: the nick is not listed; it is the own nick
// without -pm1ap; it is a relay server other than the configured ServerAddress; or its client type
// is neither LAN nor via-server.
int PrivateMessages::ListView1DblClick(const QString& nick) {
    UserListModel& users = m_session.users();
    const int row = users.LVFindItem(nick);
    if (row < 0)
        return -1;
    const TUserRow user = users.row(row);
    if (m_session.isOwnNick(user.Nick) && !m_session.hasSwitch(QStringLiteral("-pm1ap")))
        return -1;
    if (user.ClientType == ClientRelayServer) {
        const QString server =
            m_session.settings().store().value(QStringLiteral("ServerAddress")).toString();
        if (user.IP != server)
            return -1;
    } else if (user.ClientType != ClientLan && user.ClientType != ClientViaServer) {
        return -1;
    }

    // Checked before FindOrCreatePriv, so only a newly created entry gets the initial state and
    // icon. An existing entry keeps its icon.
    const bool isNew = m_registry.find(user.Nick, user.IP) < 0;
    const int index = m_registry.FindOrCreatePriv(user.Nick, user.IP);
    if (isNew) {
        PrivateConversation& conversation = m_registry.at(index);
        conversation.P2PState = 1;
        conversation.icon = user.ClientType == ClientRelayServer ? IconRelayServer
                            : IsAwayStatus(user.UserStatus)      ? IconAway
                                                                 : IconAvailable;
    }
    m_registry.show(index, true);
    // askFromList sets P2PState to 1 for existing conversations as well, so opening from the list
    // always restarts the handshake.
    m_p2p.askFromList(index);

    // The user has seen the conversation: the unread mark goes.
    if (user.UserStatus == StatusNotInRoom) {
        // The row of a partner who is no longer in the room is removed entirely instead of being
        // unmarked.
        users.removeRows(row, 1);
    } else if (HasUnreadMark(user.UserStatus)) {
        // notifyPriv marks a row by adding UnreadMark to its status, so subtracting it restores
        // the original status.
        const int status = user.UserStatus - UnreadMark;
        users.SetStatusAndIcon(row, status, IconForStatus(status));
    }
    return index;
}

void PrivateMessages::Shortcut(int index, int shortcut) {
    const QStringList& texts = m_session.settings().ShortcutTexts();
    // Out-of-range shortcut numbers, negative ones included, send nothing.
    if (shortcut >= 0 && shortcut < texts.size())
        SendPrivLine(index, texts[shortcut]);
}

// Builds one of three forms. To a relay server it is a TRemoteControl with the line in plain wire
// form. Via the server, the addressee nick and address come first, each followed by NUL, then the
// scrambled line. On the LAN, nick, address, NUL and line are all scrambled together. Scrambling
// applies the own nick, then the serial, and Recv_PRIV undoes these in reverse order.
QByteArray PrivateMessages::buildPrivPacket(const PrivateConversation& conversation,
                                            const QString& line, int clientType) const {
    const Settings& settings = m_session.settings();
    const QByteArray serial = RandomInt();
    const QByteArray ownNick = m_session.wire(settings.Nick());
    if (clientType == ClientRelayServer)
        return BuildPacket("TRemoteControl", serial, Random1, Random2, Random3, ownNick,
                           m_session.wire(line));
    const QByteArray r = QByteArray::number(settings.ColorR());
    const QByteArray g = QByteArray::number(settings.ColorG());
    const QByteArray b = QByteArray::number(settings.ColorB());
    const QByteArray peerNick = m_session.wire(conversation.PeerNick);
    const QByteArray peerIP = conversation.PeerIP.toLatin1();
    QByteArray payload;
    if (clientType == ClientViaServer) {
        // The relay server reads the addressee in clear text.
        payload = peerNick + '\0' + peerIP + '\0' +
                  Szyfruj(Szyfruj(m_session.wire(line), ownNick), serial);
    } else {
        payload =
            Szyfruj(Szyfruj(peerNick + peerIP + '\0' + m_session.wire(line), ownNick), serial);
    }
    return BuildPacket("TPriv", serial, r, g, b, ownNick, payload);
}

void PrivateMessages::sendPrivate(const PrivateConversation& conversation,
                                  const QByteArray& packet) {
    // Unicast is used only after a confirmed handshake. States 0 and 1 use the general sender.
    if (conversation.P2PState == 2)
        m_session.sender().WyslijPakietP2P(packet, conversation.PeerIP);
    else
        m_session.sender().WyslijPakiet(packet);
}

ChatColor PrivateMessages::ownDisplayColor() const {
    const Settings& settings = m_session.settings();
    ChatColor color{settings.ColorR(), settings.ColorG(), settings.ColorB()};
    // R goes in the low byte, then G, then B, so (10, 20, 30) packs to 0x1E140A. On a match, blue
    // moves by one, and 255 becomes 254.
    const quint32 packed = quint32(color.r) | (quint32(color.g) << 8) | (quint32(color.b) << 16);
    // Never drawn in the colour the window shows as see-through; the packet keeps the original.
    if (m_transparentColor && packed == *m_transparentColor)
        color.b = color.b == 255 ? 254 : color.b + 1;
    return color;
}

bool PrivateMessages::partnerPresent(const QString& nick) const {
    const int row = m_session.users().LVFindItem(nick);
    return row >= 0 && m_session.users().row(row).UserStatus != StatusNotInRoom;
}

void PrivateMessages::SendPrivLine(int index, const QString& line) {
    PrivateConversation& conversation = m_registry.at(index);
    const Settings& settings = m_session.settings();
    // WritingSent is cleared first, so the next keystroke sends a new typing notice even when this
    // line is refused.
    conversation.WritingSent = false;
    if (line.isEmpty())
        return;
    const SplitMessage split = SplitCommand(line);
    // The flood check keys on own nick plus the whole line and runs before command handling, so
    // refused commands count too.
    if (!conversation.flood.FloodCheck(settings.Nick() + u':' + line))
        return;

    if (!split.word.isEmpty()) {
        // An unknown command is reported in the conversation's pane and kept as LastSent for
        // recall, but nothing is sent.
        if (!IsFormattingCommand(split.word)) {
            m_session.AddLineToRichEdit(ChatLine::system(
                m_session.language().LngToStr1(157, 0, split.word), conversation.key()));
            conversation.LastSent = line;
            conversation.RecallActive = false;
            return;
        }
        // A formatting command with no text after it sends nothing and leaves LastSent unchanged.
        if (split.text.isEmpty())
            return;
    }
    conversation.LastSent = line;
    conversation.RecallActive = false;
    // When the hold callback returns true, the line is not sent here.
    if (m_lineHold && m_lineHold(index, line))
        return;
    sendLineNow(index, line);
}

// Returns the sent packet's serial, or an empty array when sending was refused. The line is
// echoed, logged and announced only after it went out.
QByteArray PrivateMessages::sendLineNow(int index, const QString& line) {
    PrivateConversation& conversation = m_registry.at(index);
    const Settings& settings = m_session.settings();
    QByteArray serial;
    if (sendLineToPartner(conversation, line, &serial) == Route::Refused)
        return {};
    const PublicLine::TimeStamp stamp{settings.ShowTimeInChatWindow(), settings.TimeFormat(),
                                      m_session.clock().now()};
    // The echo uses ownDisplayColor, while the packet carries the configured colour.
    m_session.AddLineToRichEdit(
        PublicLine::chatLine(conversation.key(), settings.Nick(), line, ownDisplayColor(), stamp));
    // The private log keeps the plain text; a log that cannot be written is reported.
    if (clientTypeOf(conversation.PeerNick) != ClientRelayServer)
        PrivLogFile(conversation.PeerNick, settings.Nick(), line);
    Q_EMIT lineShown(LineShown{conversation.PeerNick, conversation.PeerIP, settings.Nick(),
                               settings.IPAddress(), line, serial, false, true});
    return serial;
}

PrivateMessages::Route PrivateMessages::sendLineToPartner(PrivateConversation& conversation,
                                                          const QString& line, QByteArray* serial) {
    // Relay servers never get sealed lines, even when a key is known.
    const int clientType = clientTypeOf(conversation.PeerNick);
    KeyExchange& keys = m_session.keys();
    const bool sealable = clientType != ClientRelayServer && keys.canSeal(conversation.PeerNick);
    // Checked before anything is built. While a changed key awaits acceptance, the line is refused
    // with a notice and no classic line goes out instead.
    if (keyChangeHolds(conversation.PeerNick)) {
        m_session.AddLineToRichEdit(ChatLine::system(
            m_session.language().LngToStr1(781, 0, conversation.PeerNick), conversation.key()));
        return Route::Refused;
    }
    QByteArray packet;
    if (sealable) {
        const Settings& settings = m_session.settings();
        const ChatColor color{settings.ColorR(), settings.ColorG(), settings.ColorB()};
        // The colour travels inside the sealed body with the text. In TPriv it sits in the
        // packet's clear parameter fields instead.
        const std::optional<QByteArray> sealed = keys.seal(
            conversation.PeerNick, SealedLine::Purpose::Line, SealedPrivText::encode(color, line));
        // If sealing fails, the line is refused and nothing is sent in the clear.
        if (!sealed)
            return Route::Refused;
        // The addressee's nick and address go in the first two parameter slots, where
        // receiveSealed passes them to addresseeIsUs. The Base64 body is the payload.
        packet = BuildPacket(SealedType, RandomInt(), m_session.wire(conversation.PeerNick),
                             conversation.PeerIP.toLatin1(), Random3,
                             m_session.wire(settings.Nick()), sealed->toBase64());
    } else {
        packet = buildPrivPacket(conversation, line, clientType);
    }
    // Noted before sending, so a notice about the route change comes before the line's own echo in
    // the pane.
    noteRoute(conversation, sealable);
    sendPrivate(conversation, packet);
    // The serial is read back by parsing the packet, because both builders draw it internally.
    if (serial)
        *serial = ParsePacket(packet).Serial;
    return sealable ? Route::Sealed : Route::Classic;
}

bool PrivateMessages::keyChangeHolds(const QString& nick) {
    // The partner's copy can seal, but its key changed: nothing goes out until accepted.
    KeyExchange& keys = m_session.keys();
    return clientTypeOf(nick) != ClientRelayServer && !keys.canSeal(nick) &&
           keys.partner(nick).announced;
}

void PrivateMessages::noteRoute(PrivateConversation& conversation, bool sealed) {
    // Both sending and acceptLine call this, so the notice appears on a switch from sealed to
    // classic in either direction of traffic. A switch to sealed adds no line.
    if (conversation.lastLineSealed && !sealed)
        m_session.AddLineToRichEdit(
            ChatLine::system(m_session.language().LngToStr0(782, 0), conversation.key()));
    conversation.lastLineSealed = sealed;
}

void PrivateMessages::sendTyping(int index, const QByteArray& type) {
    const PrivateConversation& conversation = m_registry.at(index);
    // These serials are not the five-digit kind: any number up to 99998.
    const QByteArray serial = QByteArray::number(QRandomGenerator::global()->bounded(99999));
    // Typing notices follow the same choice between unicast and the general sender as lines do.
    sendPrivate(conversation, BuildPacket(type, serial, Random1, Random2, Random3,
                                          m_session.wire(m_session.settings().Nick()),
                                          m_session.wire(conversation.PeerNick)));
}

void PrivateMessages::Memo1Change(int index, const QString& text) {
    PrivateConversation& conversation = m_registry.at(index);
    // A typing notice goes out once per burst. The first change whose text does not start with '/'
    // sends TPrivWriting, so typing a command is not announced.
    if (!conversation.WritingSent) {
        if (!text.isEmpty() && text.startsWith(u'/'))
            return;
        sendTyping(index, "TPrivWriting");
        conversation.WritingSent = true;
    }
    // Emptying the field ends the burst. If the first change is already empty, both notices go out
    // one after the other.
    if (text.isEmpty()) {
        sendTyping(index, "TPrivWritingEnd");
        conversation.WritingSent = false;
    }
}

void PrivateMessages::receivePriv(const Received& r) {
    PrivArgs a;
    a.nick = m_session.args().Nick(r);
    a.nickBytes = r.packet.Nick;
    a.serial = r.packet.Serial;
    a.byUdp = r.viaUDP;
    a.color = ChatColor::fromPacked(MessageColor(r.packet));
    // Relay delivery puts the sender's address and a NUL in front of the payload. That address
    // takes the place of the datagram's source.
    if (r.viaServer) {
        QByteArray address;
        SplitAtFirstNul(r.packet.Payload, 1, address, a.payload);
        a.senderIP = QString::fromLatin1(address);
    } else {
        a.senderIP = r.fromIP;
        a.payload = r.packet.Payload;
    }
    Recv_PRIV(a);
}

void PrivateMessages::Recv_PRIV(const PrivArgs& a) {
    const Settings& settings = m_session.settings();
    if (m_session.isIgnored(a.nick) || !m_session.Running())
        return;
    QByteArray targetId;
    QByteArray lineBytes;
    // Undoes buildPrivPacket's scrambling in reverse order (serial first, then the sender's raw
    // nick) and splits the target id off at the first NUL. A line left empty after that is
    // dropped.
    SplitAtFirstNul(Szyfruj(Szyfruj(a.payload, a.serial), a.nickBytes), 1, targetId, lineBytes);
    if (lineBytes.isEmpty())
        return;
    // The line names its addressee as nick followed by address; over the relay session the
    // address is ours as the server sees it.
    const QString ownAddress = a.byUdp ? settings.IPAddress() : m_session.server().ownAddress();
    if ((!a.byUdp && ownAddress.isEmpty()) ||
        targetId != m_session.wire(settings.Nick()) + ownAddress.toLatin1())
        return;
    acceptLine(a, m_session.args().Text(lineBytes), false);
}

// Unlike Recv_PRIV, the relay session compares only the nick, and the own address just has to be
// known.
bool PrivateMessages::addresseeIsUs(const QByteArray& targetNick, const QByteArray& targetAddress,
                                    bool byUdp) const {
    // Over the relay session our address is the one the server sees.
    const QString ownAddress =
        byUdp ? m_session.settings().IPAddress() : m_session.server().ownAddress();
    return targetNick == m_session.wire(m_session.settings().Nick()) &&
           (byUdp ? targetAddress == ownAddress.toLatin1() : !ownAddress.isEmpty());
}

void PrivateMessages::receiveSealed(const Received& r) {
    PrivArgs a;
    a.nick = m_session.args().Nick(r);
    a.serial = r.packet.Serial;
    a.byUdp = r.viaUDP;
    QByteArray payload = r.packet.Payload;
    if (r.viaServer) {
        QByteArray address;
        SplitAtFirstNul(r.packet.Payload, 1, address, payload);
        a.senderIP = QString::fromLatin1(address);
    } else {
        a.senderIP = r.fromIP;
    }
    // Checked after the relay prefix is split off but before any decryption work.
    if (m_session.isIgnored(a.nick) || !m_session.Running() ||
        !addresseeIsUs(r.packet.Param1, r.packet.Param2, r.viaUDP))
        return;

    // A malformed Base64 body skips the open step, and NotAuthentic stays as the reason.
    const auto decoded =
        QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    KeyExchange::OpenError why = KeyExchange::OpenError::NotAuthentic;
    const std::optional<QByteArray> plain =
        decoded ? m_session.keys().open(a.nick, SealedLine::Purpose::Line, *decoded, &why)
                : std::nullopt;
    // Base64, opening and decoding can each fail here, and each failure leaves line empty.
    const std::optional<SealedPrivText::Line> line =
        plain ? SealedPrivText::decode(*plain) : std::nullopt;
    if (!line) {
        // Nothing of the line is shown or kept; one line says that something was dropped.
        const int text = why == KeyExchange::OpenError::NoKey        ? 788
                         : why == KeyExchange::OpenError::KeyChanged ? 780
                         : why == KeyExchange::OpenError::Replayed   ? 779
                                                                     : 778;
        m_session.addSystemLine(m_session.language().LngToStr1(text, 0, a.nick));
        if (why == KeyExchange::OpenError::NoKey)
            m_session.keys().requestKey(a.nick, a.senderIP);
        return;
    }
    a.color = line->color;
    // Never drawn in the colour the window shows as see-through.
    const quint32 packed =
        quint32(a.color.r) | (quint32(a.color.g) << 8) | (quint32(a.color.b) << 16);
    if (m_transparentColor && packed == *m_transparentColor)
        a.color.b = a.color.b == 255 ? 254 : a.color.b + 1;
    acceptLine(a, line->text, true);
}

// Shared by both receive paths. It finds or creates the entry by nick and sender address and
// starts the handshake on a first message. The route change is noted even when the flood check
// then drops the line.
void PrivateMessages::acceptLine(const PrivArgs& a, const QString& line, bool sealed) {
    const Settings& settings = m_session.settings();
    const int index = m_registry.FindOrCreatePriv(a.nick, a.senderIP);
    PrivateConversation& conversation = m_registry.at(index);
    if (conversation.P2PState == 0)
        m_p2p.askOnFirstMessage(index, a.senderIP);
    noteRoute(conversation, sealed);

    // With anti-flood off, every line is accepted. When it is on, the counter keys on sender nick
    // plus text.
    const bool accepted =
        !m_session.publicChat().AntiFloodOn || conversation.flood.FloodCheck(a.nick + line);
    if (accepted) {
        const PublicLine::TimeStamp stamp{settings.ShowTimeInChatWindow(), settings.TimeFormat(),
                                          m_session.clock().now()};
        // A failure to add the line to the pane is reported as a system line naming the sender's
        // address.
        if (!m_session.AddLineToRichEdit(
                PublicLine::chatLine(conversation.key(), a.nick, line, a.color, stamp)))
            m_session.addSystemLine(m_session.language().LngToStr1(49, 0, a.senderIP));
    }
    // The icon is refreshed for dropped lines too, which also clears a typing icon.
    conversation.icon = partnerIcon(a.nick);
    m_registry.notifyChanged(index);
    if (accepted) {
        // A received line is logged with the partner as both the file's name and the writer.
        PrivLogFile(a.nick, a.nick, line);
        m_session.desktopNotice(a.nick, line, true);
        Q_EMIT lineShown(
            LineShown{a.nick, a.senderIP, a.nick, a.senderIP, line, a.serial, true, a.byUdp});
    }
    // Also called for dropped lines. For those it ends with neither sound nor tray mark, because
    // both outcomes need accepted.
    notifyPriv(index, a, accepted);
}

void PrivateMessages::notifyPriv(int index, const PrivArgs& a, bool accepted) {
    Settings& settings = m_session.settings();
    PrivateConversation& conversation = m_registry.at(index);
    bool playSound = false;
    bool markTray = false;
    // With ShowPriv on and self-showing allowed, a hidden window opens, and sound follows either
    // its opening or AlwaysPlayPrivSound. Otherwise the window stays hidden and the list row is
    // marked unread.
    if (settings.ShowPriv() && (!accepted || mayShowByItself(conversation, a.nick))) {
        if (accepted) {
            const bool wasHidden = !conversation.visible;
            if (wasHidden)
                m_registry.show(index, true);
            playSound = wasHidden || settings.AlwaysPlayPrivSound();
        }
    } else {
        playSound = settings.AlwaysPlayPrivSound();
        if (!conversation.visible && accepted) {
            UserListModel& users = m_session.users();
            int row = users.LVFindItem(a.nick);
            if (row < 0) {
                // A placeholder keeps the unread message visible in the list.
                TUserRow placeholder;
                placeholder.Nick = a.nick;
                placeholder.IP = a.senderIP;
                placeholder.UserStatus = StatusNotInRoom;
                placeholder.ImageIndex = IconNotInRoom;
                row = users.AddOrUpdateRow(placeholder);
            }
            // The tray is greyed only while the main window is hidden and this event's setting
            // asks for it.
            markTray =
                settings.GreyIcon(TSoundEvent::Priv) && !m_session.frontEnd().isMainWindowVisible();
            const int status = row >= 0 ? users.row(row).UserStatus : StatusNotInRoom;
            // Only an unmarked status from StatusAvailable up to below UnreadMark gets the mark,
            // so a second unread line is neither marked twice nor sounded by this rule.
            if (status >= StatusAvailable && status < UnreadMark) {
                users.SetStatusAndIcon(row, status + UnreadMark,
                                       IconForStatus(status + UnreadMark));
                playSound = true;
            }
        }
    }
    // Mute, the per-event sound setting and a dropped line each override every earlier choice.
    playSound = playSound && accepted && !settings.Mute() && settings.UseSound(TSoundEvent::Priv);
    if (!playSound && !markTray)
        return;

    m_session.NotifyPriv(a.nick, a.senderIP, markTray, playSound);
}

// Windows already seen, and partners still in the room, always show. Others may show by themselves
// only until AutoShowBurst shows fall within the last 60 000 ms. After that each request is
// refused until the oldest of those shows is 60 000 ms old.
bool PrivateMessages::mayShowByItself(const PrivateConversation& conversation,
                                      const QString& nick) {
    if (conversation.visible || conversation.shownOnce)
        return true;
    const int row = m_session.users().LVFindItem(nick);
    if (row >= 0 && m_session.users().row(row).UserStatus != StatusNotInRoom)
        return true;
    const qint64 now = m_session.clock().now().toMSecsSinceEpoch();
    // An entry exactly 60 000 ms old is already dropped.
    m_autoShownAt.removeIf([now](qint64 at) { return now - at >= 60000; });
    if (m_autoShownAt.size() >= AutoShowBurst)
        return false;
    m_autoShownAt.append(now);
    return true;
}

// Returns true when logging is off or the line was written. A write failure is reported through
// ApplicationException and returns false.
bool PrivateMessages::PrivLogFile(const QString& partner, const QString& writer,
                                  const QString& line) {
    const Settings& settings = m_session.settings();
    if (!settings.LogMessages() || !settings.LogPrivMessages())
        return true;
    const QDateTime now = m_session.clock().now();
    QString error;
    if (PrivateLog::append(m_session.paths().privLogsDir(), partner, now,
                           PublicLine::logLine(writer, line, now), &error))
        return true;
    m_session.ApplicationException(QStringLiteral("Cannot write the private log %1").arg(error));
    return false;
}

void PrivateMessages::receiveWriting(const Received& r, bool writing) {
    const QString nick = m_session.args().Nick(r);
    // Typing notices name their addressee in the payload. Notices for other nicks or from ignored
    // users are dropped, and no notice opens a new conversation.
    if (!m_session.isOwnNick(m_session.args().Text(r.packet.Payload)) || m_session.isIgnored(nick))
        return;
    // Via the relay server, the sender's address comes from the first parameter.
    const QString address = r.viaServer ? QString::fromLatin1(r.packet.Param1) : r.fromIP;
    const int index = m_registry.find(nick, address);
    if (index < 0)
        return;
    // The end of typing falls back to away or available, never to the relay-server icon.
    m_registry.at(index).icon = writing ? IconPrivTyping : partnerIcon(nick);
    m_registry.notifyChanged(index);
}

// Copies KeyExchange's view of the partner into the conversation. sealed uses the same
// relay-server exclusion as sendLineToPartner, and keyChanged holds only for an announced key.
void PrivateMessages::fillKeyState(PrivateConversation& conversation) {
    const KeyExchange::Partner partner = m_session.keys().partner(conversation.PeerNick);
    conversation.sealed = clientTypeOf(conversation.PeerNick) != ClientRelayServer &&
                          m_session.keys().canSeal(conversation.PeerNick);
    conversation.keyChanged = partner.announced && partner.changed;
    conversation.keyVerified = partner.verified;
    conversation.fingerprint = partner.fingerprint;
}

// The nick match ignores case, so every conversation with that partner is refreshed, at any
// address.
void PrivateMessages::keyStateChanged(const QString& nick) {
    for (int i = 0; i < m_registry.count(); ++i) {
        if (m_registry.at(i).PeerNick.compare(nick, Qt::CaseInsensitive) != 0)
            continue;
        fillKeyState(m_registry.at(i));
        m_registry.notifyChanged(i);
    }
}

void PrivateMessages::keyEvent(const QString& kind, const QString& nick,
                               const QString& fingerprint) {
    const LanguageTable& lng = m_session.language();
    // Only these three kinds produce a line, and any other kind is ignored. The line goes into
    // each conversation with that partner, matched ignoring case.
    const QString line = kind == u"changed"    ? lng.LngToStr2(773, 0, nick, fingerprint)
                         : kind == u"trusted"  ? lng.LngToStr1(774, 0, nick)
                         : kind == u"verified" ? lng.LngToStr1(775, 0, nick)
                                               : QString();
    if (line.isEmpty())
        return;
    for (int i = 0; i < m_registry.count(); ++i)
        if (m_registry.at(i).PeerNick.compare(nick, Qt::CaseInsensitive) == 0)
            m_session.AddLineToRichEdit(ChatLine::system(line, m_registry.at(i).key()));
}

// Returns KeyExchange::trust's result for the conversation's partner.
bool PrivateMessages::trustPartnerKey(int index) {
    return m_session.keys().trust(m_registry.at(index).PeerNick);
}

void PrivateMessages::privateWindowChange(Presence::Change change, const QString& nick,
                                          const QString& address, const QString& line, int icon) {
    // Events for a nick and address with no conversation are ignored. Otherwise the caption, the
    // icon and a system line follow the change.
    const int index = m_registry.find(nick, address);
    if (index < 0)
        return;
    PrivateConversation& conversation = m_registry.at(index);
    switch (change) {
    case Presence::Change::Joined:
    case Presence::Change::Resurrected:
        conversation.caption = nick;
        break;
    case Presence::Change::Left: {
        // The leaving user's row is still listed: the caption takes that user's gender.
        const int row = m_session.users().LVFindItem(nick);
        const int gender = row >= 0 ? m_session.users().row(row).Gender : 0;
        conversation.caption = m_session.language().LngToStr1(68, gender, nick);
        break;
    }
    case Presence::Change::TimedOut:
        // A timeout uses the event's own line as the caption.
        conversation.caption = line;
        break;
    }
    conversation.icon = icon;
    m_session.AddLineToRichEdit(ChatLine::system(line, conversation.key()));
    m_registry.notifyChanged(index);
}

} // namespace mx
