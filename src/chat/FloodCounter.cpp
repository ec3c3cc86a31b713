/*
 * Counts repeats of exact keys in a list of entries, with a hash from each key to its list index
 * for lookups. FloodCheck adds or counts a key; FloodAging moves every entry on one tick and drops
 * those at age 9. After any removal the hash is rebuilt, because the indices of later entries have
 * shifted.
 */
#include "FloodCounter.h"

namespace mx {

bool FloodCounter::FloodCheck(const QString& key) {
    const auto found = m_index.constFind(key);
    if (found == m_index.constEnd()) {
        m_index.insert(key, m_entries.size());
        m_entries.append(Entry{key, 1, 0});
        return true;
    }
    Entry& entry = m_entries[*found];
    // Three hits is the cap; later offers are refused and lower the age, for example from 4 to 3,
    // so the entry lives one tick longer.
    if (entry.hits >= 3) {
        if (entry.age > 0)
            --entry.age;
        return false;
    }
    ++entry.hits;
    return true;
}

void FloodCounter::FloodAging() {
    bool removed = false;
    // Backwards, so that removeAt does not skip the entry after a removed one.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries[i].age >= 9) {
            m_entries.removeAt(i);
            removed = true;
        } else {
            ++m_entries[i].age;
        }
    }
    if (removed)
        reindex();
}

void FloodCounter::clear() {
    m_entries.clear();
    m_index.clear();
}

QStringList FloodCounter::keys() const {
    QStringList result;
    result.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        result.append(entry.key);
    return result;
}

QStringList FloodCounter::counters() const {
    QStringList result;
    result.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        result.append(QString::number(entry.hits) + QString::number(entry.age));
    return result;
}

void FloodCounter::reindex() {
    m_index.clear();
    m_index.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        m_index.insert(m_entries[i].key, i);
}

} // namespace mx
