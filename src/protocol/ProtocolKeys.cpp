/*
 * Derives the envelope key: the packet key alone in LAN mode, or followed by a cleaned session key
 * otherwise.
 */
#include "ProtocolKeys.h"

namespace mx {

QByteArray ProtocolKeys::envelopeKey(bool lanMode, const QByteArray& sessionKey) const {
    if (lanMode)
        return packetKey;
    QByteArray session = sessionKey.left(16);
    const qsizetype nul = session.indexOf('\0');
    if (nul >= 0)
        session.truncate(nul);
    return packetKey + session;
}

} // namespace mx
