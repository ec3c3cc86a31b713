#pragma once

#include "server/RelayConfig.h"
#include "server/RelayEvent.h"
#include "server/RelayForwarding.h"
#include "server/RelayOutside.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>

namespace mx {

class Clock;
class RelaySession;
struct Received;

// The room behind the relay: the logged-in sessions by nick, the topic, and the forwarding of
// what a logged-in client sends to the others, in the server forms.
class RelayRouter : public QObject {
    Q_OBJECT
public:
    RelayRouter(const RelayConfig& config, Clock& clock, QObject* parent = nullptr);

    void add(RelaySession* session);
    void remove(RelaySession* session);
    // The logged-in session with this nick, compared without regard to case.
    RelaySession* findNick(const QByteArray& nick) const;
    const QList<RelaySession*>& sessions() const { return m_sessions; }

    // Users reached outside the sessions (the relay's LANs, other relays); none by default.
    void addOutside(RelayOutside* outside) { m_outsides.append(outside); }
    // A session or an outside user has this nick.
    bool nickTaken(const QByteArray& nick) const;
    // A session or an outside user other than those of asking has this nick.
    bool nickHeldElsewhere(const QByteArray& nick, const RelayOutside* asking) const;

    // A packet of a logged-in session.
    void handle(RelaySession* sender, const Received& received);
    // The session holding nick gives it up for a user elsewhere who took it at the same
    // moment: told why, then sent away. False when no session here holds it.
    bool yieldNick(const QByteArray& nick, const QString& why);

    // What a user reached through origin said: to the sessions in the server form, and on to
    // the other outsides.
    void fromOutside(RelayOutside* origin, const RoomMember& sender, const TPacket& packet);
    // A private line or a packet for one addressee from such a user; false when nobody took it.
    bool privateFromOutside(RelayOutside* origin, const RoomMember& sender, const TPacket& packet);
    // Such a user vanished without a leave: everyone else is told he timed out.
    void outsideUserGone(RelayOutside* origin, const RoomMember& user);

    void sendToEveryone(const QByteArray& plain);
    void sendToOthers(const RelaySession* sender, const QByteArray& plain);

    // "text (nick)", empty while no topic is set; and its age as a join answer carries it.
    const QByteArray& topicCaption() const { return m_topicCaption; }
    QByteArray topicInfo() const;

    // A packet from the relay itself, with its nick and a fresh serial.
    QByteArray ownPacket(const QByteArray& type, const QByteArray& param1, const QByteArray& param2,
                         const QByteArray& param3, const QByteArray& payload) const;
    QByteArray serverNotice(const QByteArray& text) const;
    // The relay's own answer to an information request, as seen by this session.
    QByteArray infoAnswer(const RelaySession* to) const;

Q_SIGNALS:
    void event(const mx::RelayEvent& event);
    // The session must leave the room (its notice is on its way) and close.
    void sessionMustLeave(mx::RelaySession* session, const QString& why);

private:
    void drop(const RelaySession* sender, const QByteArray& type, const QString& reason);
    void forwardPrivate(RelaySession* sender, const TPacket& packet);
    // To the one user the packet names (typing notices, sealed lines).
    void forwardToAddressee(RelaySession* sender, const TPacket& packet, const ServerForm& form);
    bool changeNick(RelaySession* sender, const TPacket& packet);
    void answerRemoteControl(RelaySession* sender, const QByteArray& line);
    void report(const QString& kind, const RelaySession* session, const QString& text);
    void setTopic(const TPacket& packet, const QByteArray& setFrom);
    bool outsideHasNick(const QByteArray& nick, const RelayOutside* asking) const;
    bool outsideTakesPrivate(const RelayOutside* origin, const RoomMember& sender,
                             const TPacket& packet);

    const RelayConfig& m_config;
    Clock& m_clock;
    QDateTime m_startedAt;
    QList<RelaySession*> m_sessions;
    QHash<QByteArray, RelaySession*> m_byNick;
    QByteArray m_topicCaption;
    QByteArray m_topicSetBy;
    QDateTime m_topicSetAt;
    QDateTime m_lastInfoRequestAt;
    QList<RelayOutside*> m_outsides;
};

} // namespace mx
