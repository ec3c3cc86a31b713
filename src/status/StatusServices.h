#pragma once

#include <QObject>

namespace mx {

class Ignoring;
class MXSession;
class NickChanges;
class Topic;
class UserInfo;

// The status subsystem beside the away state: topic, nick changes, the ignore list with kicks,
// and user information. Created by the session after the room and the private conversations.
class StatusServices : public QObject {
    Q_OBJECT
public:
    explicit StatusServices(MXSession& session);

    Topic& topic() { return *m_topic; }
    Ignoring& ignoring() { return *m_ignoring; }
    NickChanges& nickChanges() { return *m_nicks; }
    UserInfo& userInfo() { return *m_info; }

private:
    Topic* m_topic;
    Ignoring* m_ignoring;
    NickChanges* m_nicks;
    UserInfo* m_info;
};

} // namespace mx
