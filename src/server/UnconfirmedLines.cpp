/*
 * Keeps a bounded deque of public and private lines sent to the relay. An echo of a line drops it
 * and every older line. takeAll() hands back the rest for resending.
 */
#include "UnconfirmedLines.h"

namespace mx {

void UnconfirmedLines::written(const QByteArray& packet) {
    const TPacket parsed = ParsePacket(packet);
    // Packets of any other type are never tracked.
    if (parsed.PacketType != "TPublic" && parsed.PacketType != "TPriv")
        return;
    // A relay that never echoes must not make this grow without end: the oldest counts as
    // arrived.
    if (m_lines.size() >= size_t(Limit))
        m_lines.pop_front();
    m_lines.push_back({parsed.Serial, parsed.Payload, packet});
}

void UnconfirmedLines::echoed(const TPacket& echo) {
    const qsizetype nul = echo.Payload.indexOf('\0');
    if (nul < 0)
        return;
    // The sender's address before the first NUL is cut off, so the remainder compares with the
    // payload as sent.
    const QByteArray payload = echo.Payload.mid(nul + 1);
    for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
        if (it->serial == echo.Serial && it->payload == payload) {
            // The relay keeps order, so the echo confirms every older line as well.
            m_lines.erase(m_lines.begin(), it + 1);
            return;
        }
    }
}

QList<QByteArray> UnconfirmedLines::takeAll() {
    QList<QByteArray> packets;
    packets.reserve(qsizetype(m_lines.size()));
    for (const Line& line : m_lines)
        packets.append(line.packet);
    m_lines.clear();
    return packets;
}

} // namespace mx
