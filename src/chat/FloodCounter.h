#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace mx {

// Refuses a chat line that repeats too often: the same key is accepted three times, later
// offers are refused until the entry has aged out ten ticks after it was first counted (each
// refused offer keeps it alive one tick longer). Keys are compared exactly.
class FloodCounter {
public:
    // True when the line may be shown.
    bool FloodCheck(const QString& key);
    // One tick of the one-second timer.
    void FloodAging();

    int count() const { return int(m_entries.size()); }
    void clear();

    // The two parallel columns of the diagnostic view: keys, and counters as hit count and age
    // digits ("10" .. "39").
    QStringList keys() const;
    QStringList counters() const;

private:
    struct Entry {
        QString key;
        int hits;
        int age;
    };

    void reindex();

    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
};

} // namespace mx
