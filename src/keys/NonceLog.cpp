/*
 * Keeps a partner's nonces in a set for lookup and a queue for age, dropping the oldest beyond
 * Capacity.
 */
#include "NonceLog.h"

namespace mx {

bool NonceLog::firstTime(const QByteArray& nonce) {
    if (m_seen.contains(nonce))
        return false;
    m_seen.insert(nonce);
    m_order.push_back(nonce);
    if (qsizetype(m_order.size()) > Capacity) {
        m_seen.remove(m_order.front());
        m_order.pop_front();
    }
    return true;
}

} // namespace mx
