#include "StatusServices.h"

#include "IgnoreList.h"
#include "NickChange.h"
#include "Topic.h"
#include "UserInfo.h"
#include "shell/MXSession.h"

namespace mx {

// Builds the topic, ignore list, nick change and user information services; Ignoring is built
// before NickChanges, which keeps a reference to it.
StatusServices::StatusServices(MXSession& session)
    : QObject(&session), m_topic(new Topic(session)), m_ignoring(new Ignoring(session)),
      m_nicks(new NickChanges(session, *m_ignoring)), m_info(new UserInfo(session)) {}

} // namespace mx
