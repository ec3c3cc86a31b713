#pragma once

#include <QByteArray>
#include <QHash>

namespace mx {

// Lets a report about one key (an address) through at most once per period, so an attacker's
// thousand tries make one log line, not a thousand. Counts what was held back meanwhile.
class OncePerPeriod {
public:
    explicit OncePerPeriod(qint64 periodMs) : m_periodMs(periodMs) {}

    // Counts one occurrence. When a report is due, returns how many occurred since the last one
    // (this one included); otherwise 0.
    int note(const QByteArray& key, qint64 nowMs) {
        Entry& entry = m_entries[key];
        ++entry.count;
        if (entry.reported && nowMs - entry.lastReportMs < m_periodMs)
            return 0;
        entry.reported = true;
        entry.lastReportMs = nowMs;
        return std::exchange(entry.count, 0);
    }
    // Forgets keys that have been quiet for a whole period.
    void prune(qint64 nowMs) {
        m_entries.removeIf([&](const auto& e) {
            return nowMs - e.value().lastReportMs >= m_periodMs && e.value().count == 0;
        });
    }

private:
    struct Entry {
        int count = 0;
        bool reported = false;
        qint64 lastReportMs = 0;
    };
    qint64 m_periodMs;
    QHash<QByteArray, Entry> m_entries;
};

} // namespace mx
