#pragma once

#include "chat/FloodCounter.h"
#include "protocol/PacketArgs.h"

#include <QObject>

namespace mx {

class MXSession;

// Public messages as they arrive (the sender's own included), and the once-a-second upkeep of
// the room: the day's log and the flood counter.
class PublicChat : public QObject {
    Q_OBJECT
public:
    explicit PublicChat(MXSession& session);

    void Recv_PUBLIC(const PublicArgs& a);
    FloodCounter& flood() { return m_flood; }

    // Refuse repeated received lines.
    bool AntiFloodOn = true;

Q_SIGNALS:
    // A public line reached the pane (the own ones included, as they come back).
    void lineShown(const QString& nick, const QString& address, const QString& message);

private:
    void everySecond();
    void endTypingAndAway(const QString& nick);

    MXSession& m_session;
    FloodCounter m_flood;
};

} // namespace mx
