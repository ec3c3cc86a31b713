#pragma once

#include "PeerToPeer.h"
#include "PrivateRegistry.h"
#include "chat/ChatStyle.h"
#include "room/Presence.h"

#include <QObject>
#include <functional>
#include <optional>

namespace mx {

class MXSession;
struct Received;

// Private conversations: opening one from the user list, sending and receiving private lines
// and typing notices, the private logs, the unread mark and the private-message notification.
// Lines go to the front end as chat lines whose pane is the conversation's key.
class PrivateMessages : public QObject {
    Q_OBJECT
public:
    explicit PrivateMessages(MXSession& session);

    PrivateRegistry& registry() { return m_registry; }
    const PrivateRegistry& registry() const { return m_registry; }
    PeerToPeer& peerToPeer() { return m_p2p; }

    // Double-click on a user row (or the popup's item): opens and shows the conversation and
    // asks for a direct path. Returns its index, or -1 when no conversation may be opened.
    int ListView1DblClick(const QString& nick);
    // Sends a line typed (or a shortcut text) in a conversation; the front end clears its
    // input line afterwards whenever the line was not empty.
    void SendPrivLine(int index, const QString& line);
    // Ctrl+1 .. Ctrl+9 give 0 .. 8, Ctrl+0 gives 9.
    void Shortcut(int index, int shortcut);
    // The input line of a conversation changed: typing notices.
    void Memo1Change(int index, const QString& text);

    struct PrivArgs {
        QString nick;
        QByteArray nickBytes; // the scrambling key, as the sender wrote it
        QByteArray serial;
        QString senderIP;
        QByteArray payload;
        bool byUdp = true;
        ChatColor color;
    };
    void Recv_PRIV(const PrivArgs& a);

    // How a private line travels to its partner.
    enum class Route { Sealed, Classic, Refused };
    // The one way a private line goes to a partner: sealed when the partner's copy announced a
    // trusted key in this run, classic otherwise. Refused (nothing sent, the conversation says
    // why) while the partner's key has changed and the user has not accepted it.
    Route sendLineToPartner(PrivateConversation& conversation, const QString& line,
                            QByteArray* serial = nullptr);

    // Lines to this partner wait for the user to accept the partner's changed key.
    bool keyChangeHolds(const QString& nick);

    // The user accepts the changed key of the conversation's partner (the window's button).
    bool trustPartnerKey(int index);

    // A private line shown in a conversation, sent or received.
    struct LineShown {
        QString partner;
        QString partnerAddress;
        QString writer;
        QString writerAddress;
        QString line;
        QByteArray serial; // of the packet that carried it
        bool received = false;
        bool byUdp = true;
    };

    // Asked before a typed line goes out: true when the hold keeps the line (its partner is
    // away) and shows it itself. The line has passed the flood counter and is a valid line.
    using LineHold = std::function<bool(int index, const QString& line)>;
    void setLineHold(LineHold hold) { m_lineHold = std::move(hold); }
    // Shows the own line in the conversation, logs it and sends it to the partner now; the
    // packet's serial, which a delivery receipt names.
    QByteArray sendLineNow(int index, const QString& line);
    // Whether the partner of a conversation is in the room now.
    bool partnerPresent(const QString& nick) const;

Q_SIGNALS:
    void lineShown(const mx::PrivateMessages::LineShown& shown);

public:
    // At most this many conversations with senders who are not in the room open their window by
    // themselves within a minute; further ones wait in the user list as unread marks, so a burst
    // of forged senders cannot flood the screen.
    static constexpr int AutoShowBurst = 5;

    // The skin's see-through colour of the private windows (0x00BBGGRR), when switched on.
    void setTransparentColor(std::optional<quint32> color) { m_transparentColor = color; }

private:
    void receivePriv(const Received& r);
    void receiveSealed(const Received& r);
    // A received line that passed the addressee check, sealed or classic.
    void acceptLine(const PrivArgs& a, const QString& line, bool sealed);
    // The lock, key state and fingerprint of every conversation with nick.
    void keyStateChanged(const QString& nick);
    void fillKeyState(PrivateConversation& conversation);
    void keyEvent(const QString& kind, const QString& nick, const QString& fingerprint);
    // Says so in the conversation when a classic line follows a sealed one.
    void noteRoute(PrivateConversation& conversation, bool sealed);
    bool addresseeIsUs(const QByteArray& targetNick, const QByteArray& targetAddress,
                       bool byUdp) const;
    void receiveWriting(const Received& r, bool writing);
    void privateWindowChange(Presence::Change change, const QString& nick, const QString& address,
                             const QString& line, int icon);
    void sendPrivate(const PrivateConversation& conversation, const QByteArray& packet);
    // The own colour as this window draws it.
    ChatColor ownDisplayColor() const;
    QByteArray buildPrivPacket(const PrivateConversation& conversation, const QString& line,
                               int clientType) const;
    void sendTyping(int index, const QByteArray& type);
    // Appends to the private log when logging is on; an error is reported and returns false.
    bool PrivLogFile(const QString& partner, const QString& writer, const QString& line);
    void notifyPriv(int index, const PrivArgs& a, bool accepted);
    int partnerIcon(const QString& nick) const;
    bool mayShowByItself(const PrivateConversation& conversation, const QString& nick);
    int clientTypeOf(const QString& nick) const;

    MXSession& m_session;
    PrivateRegistry m_registry;
    PeerToPeer m_p2p;
    std::optional<quint32> m_transparentColor;
    LineHold m_lineHold;
    // When windows of senders not in the room last opened by themselves (clock milliseconds).
    QList<qint64> m_autoShownAt;
};

} // namespace mx
