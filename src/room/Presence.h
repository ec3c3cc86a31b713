#pragma once

#include "protocol/PacketArgs.h"
#include "room/TUserRow.h"

#include <QObject>
#include <QString>

namespace mx {

class MXSession;
class UserListModel;

// Join, answer, keep-alive, leave and time-out: the traffic that keeps the user list current.
class Presence : public QObject {
    Q_OBJECT
public:
    // How a presence change affects an open private window with that user.
    enum class Change { Joined, Left, TimedOut, Resurrected };

    explicit Presence(MXSession& session);

    void Recv_ENTER(const EnterArgs& a);
    void Recv_ENTERRESPONSE(const EnterResponseArgs& a);
    void Recv_EXIT(const ExitArgs& a);
    void Recv_TIMEOUT(const TimeOutArgs& a);
    void Recv_TIMEDOUT(const QString& nick);
    void Timer1Timer();
    void Timer2Timer();

    // The own status text: "Writing" while typing and not away, "OnAway", else "NotOnAway";
    // with the "IgnoringYou-" form for a user in the own ignore list.
    QByteArray OwnStatusText(bool ignoringThem) const;
    // Days since the topic was set with 13 decimals, ";" and who set it; "NotSet" when unknown.
    QByteArray TopicAgeText() const;

Q_SIGNALS:
    // For an open private window with nick + address: the line to add and the icon to show.
    void privateWindowChange(mx::Presence::Change change, const QString& nick,
                             const QString& address, const QString& line, int icon);
    // A keep-alive with the own nick came from another address: check who uses it.
    void ownNickFromOtherAddress(const QString& address);
    void topicChanged();
    // Another user joined and was answered: a copy (re)started at address.
    void joinAnswered(const QString& nick, const QString& address);

private:
    // The row (or a new one when row is -1) with what a packet from the user just said; the
    // time-out mark is cleared. The caller sets the icon.
    TUserRow heardRow(int row, const QString& nick, int clientType, const QString& address,
                      int gender, int status) const;
    bool isOwnNick(const QString& nick) const;
    QString timeText() const;
    void timedOut(int row);
    void show(const QString& line, const QString& fallbackAddress = {});
    void parseTopicInfo(const QString& topicInfo);

    MXSession& m_session;
    UserListModel& m_users;
};

} // namespace mx
