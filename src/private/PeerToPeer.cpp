/*
 * Runs the direct-path handshake and the own-address probe on top of MXSession's packet handlers.
 * One copy sends TPeerToPeerQuestion naming the partner. The partner answers with
 * TPeerToPeerResponse, and the asker confirms and answers with TPeerToPeerResponse2. Each confirm
 * raises the matching PrivateRegistry entry to P2PState 2, and every step first checks that the
 * payload names the own nick. sendIPCheck broadcasts a token. Recv_IPCHECK treats a TIPCheck
 * carrying the own nick either as that token coming back, which fixes the local address, or as
 * another copy's probe, which makes this copy rename itself.
 */
#include "PeerToPeer.h"

#include "PrivateRegistry.h"
#include "chat/TimeFormat.h"
#include "protocol/Packet.h"
#include "protocol/TextHelpers.h"
#include "shell/MXSession.h"

namespace mx {

// Registers one handler per packet type. The lambdas capture this, so the object must outlive the
// session's dispatch of these types.
PeerToPeer::PeerToPeer(MXSession& session, PrivateRegistry& registry, QObject* parent)
    : QObject(parent), m_session(session), m_registry(registry) {
    session.onPacket(QStringLiteral("TPeerToPeerQuestion"),
                     [this](const Received& r) { Recv_PEERTOPEERQUESTION(r); });
    session.onPacket(QStringLiteral("TPeerToPeerResponse"),
                     [this](const Received& r) { Recv_PEERTOPEERRESPONSE(r); });
    session.onPacket(QStringLiteral("TPeerToPeerResponse2"),
                     [this](const Received& r) { Recv_PEERTOPEERRESPONSE2(r); });
    session.onPacket(QStringLiteral("TIPCheck"), [this](const Received& r) { Recv_IPCHECK(r); });
}

void PeerToPeer::question(const QString& address, const QString& partnerNick) {
    m_session.sendTo(address, "TPeerToPeerQuestion", Random1, Random2, Random3,
                     m_session.wire(partnerNick));
}

// Marks the conversation as asked and clears the indicator before sending. A path shown earlier
// then stays hidden until the new handshake confirms it.
void PeerToPeer::askFromList(int index) {
    PrivateConversation& conversation = m_registry.at(index);
    conversation.P2PState = 1;
    conversation.directPathShown = false;
    m_registry.notifyChanged(index);
    question(conversation.PeerIP, conversation.PeerNick);
}

// Unlike askFromList, this leaves directPathShown alone and sends no change notice.
void PeerToPeer::askOnFirstMessage(int index, const QString& senderIP) {
    PrivateConversation& conversation = m_registry.at(index);
    question(senderIP, conversation.PeerNick);
    conversation.P2PState = 1;
}

bool PeerToPeer::forOwnNick(const Received& r) const {
    return m_session.isOwnNick(m_session.args().Text(r.packet.Payload));
}

void PeerToPeer::Recv_PEERTOPEERQUESTION(const Received& r) {
    if (!forOwnNick(r))
        return;
    const QString asker = m_session.args().Nick(r);
    // Only an existing conversation is changed. A question from an unknown partner is still
    // answered but creates no entry.
    const int index = m_registry.find(asker, r.fromIP);
    // Asked again: unicast waits for the asker's second response.
    if (index >= 0) {
        m_registry.at(index).P2PState = 1;
        m_registry.notifyChanged(index);
    }
    // The reply goes to the question's source address and names the asker by its raw wire nick.
    m_session.sendTo(r.fromIP, "TPeerToPeerResponse", Random1, Random2, Random3, r.packet.Nick);
}

void PeerToPeer::confirm(const Received& r) {
    // Looks the entry up by sender nick and source address. A response that matches no
    // conversation changes nothing.
    const int index = m_registry.find(m_session.args().Nick(r), r.fromIP);
    if (index < 0)
        return;
    m_registry.at(index).P2PState = 2;
    m_registry.at(index).directPathShown = true;
    m_registry.notifyChanged(index);
}

void PeerToPeer::Recv_PEERTOPEERRESPONSE(const Received& r) {
    if (!forOwnNick(r))
        return;
    confirm(r);
    // Sent even when no conversation matched, so the other side can still confirm its own entry.
    m_session.sendTo(r.fromIP, "TPeerToPeerResponse2", Random1, Random2, Random3, r.packet.Nick);
}

void PeerToPeer::Recv_PEERTOPEERRESPONSE2(const Received& r) {
    if (forOwnNick(r))
        confirm(r);
}

void PeerToPeer::sendIPCheck() {
    // The token is the current time to the millisecond plus a random number. A probe from another
    // copy therefore does not match it, and only the latest token is kept.
    m_ipCheckToken =
        TimeFormat::FormatDateTime(QStringLiteral("hhmmsszzz"), m_session.clock().now()) +
        QString::fromLatin1(RandomInt());
    m_session.broadcast("TIPCheck", m_ipCheckToken.toLatin1(), Random2, Random3, Komunikat);
}

// The candidate nick is the computer name with its first character kept and the rest lower-cased,
// so "OFFICE-PC" gives "Office-pc". If that is empty or equals the current nick (ignoring case), a
// random number is used instead.
QString PeerToPeer::newNickAfterClash() const {
    const QString computer = m_session.settings().ComputerName();
    const QString nick = computer.left(1) + computer.mid(1).toLower();
    if (nick.isEmpty() || nick.compare(m_session.settings().Nick(), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(RandomInt());
    return nick;
}

void PeerToPeer::Recv_IPCHECK(const Received& r) {
    Settings& settings = m_session.settings();
    // Only a probe carrying the own nick concerns this copy.
    if (m_session.args().Nick(r).compare(m_session.ownWireNick(), Qt::CaseInsensitive) != 0)
        return;
    // Our own probe came back: the network delivers our datagrams from this address.
    if (!m_ipCheckToken.isEmpty() && QString::fromLatin1(r.packet.Param1) == m_ipCheckToken) {
        settings.setIPAddress(r.fromIP);
        m_session.sender().setLocalAddress(r.fromIP);
        return;
    }
    // Any other TIPCheck with the own nick means another copy on the network uses it. This copy
    // then reports the sender's address, announces a new nick and takes it.
    const QString newNick = newNickAfterClash();
    m_session.addSystemLine(m_session.language().LngToStr1(90, 0, r.fromIP));
    m_session.broadcast("TNickChange", m_session.ownGender(), Random2, Random3,
                        m_session.wire(newNick));
    // The rename lasts for this run: the stored nick stays as the user chose it.
    settings.setNick(newNick.left(Settings::MaxNickLength));
}

} // namespace mx
