#pragma once

#include "protocol/Packet.h"

#include <QByteArray>
#include <QList>
#include <deque>

namespace mx {

// The lines written into the relay session that the relay has not yet shown to have arrived.
// The relay hands every public line back to its sender and handles a session's packets in order,
// so the echo of a public line confirms it and everything written before it. Lines written into
// a session that then died are not known to have arrived: they go out again after the reconnect.
class UnconfirmedLines {
public:
    static constexpr qsizetype Limit = 200;

    // A packet went into the session; public and private lines are kept until confirmed.
    void written(const QByteArray& packet);
    // A public line came back from the relay ("MXSrvPublic": the sender's address, a NUL, then
    // the payload as sent).
    void echoed(const TPacket& echo);
    // The lines not confirmed, oldest first; forgets them.
    QList<QByteArray> takeAll();
    qsizetype size() const { return qsizetype(m_lines.size()); }

private:
    struct Line {
        QByteArray serial;
        QByteArray payload;
        QByteArray packet;
    };
    std::deque<Line> m_lines;
};

} // namespace mx
