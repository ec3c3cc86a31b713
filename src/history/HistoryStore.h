#pragma once

#include "HistoryQuery.h"
#include "SqliteDatabase.h"
#include "StoredLine.h"

#include <QList>
#include <QString>

namespace mx {

// The chat lines on disk. Lines are collected and written in batches, one transaction per
// batch with one prepared statement, so storing a line costs the chat next to nothing; the
// owner decides when a batch is written (a short timer and a count).
class HistoryStore {
public:
    enum class OpenResult {
        Ready,
        // The old file could not be used: it was renamed to setAsidePath() and a new one begun.
        SetAside,
        // The file was written by a newer program: left alone, the history is off for this run.
        NewerThanProgram,
        Failed
    };

    HistoryStore() = default;
    // Writes what is still queued.
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    OpenResult open(const QString& path);
    bool isOpen() const { return m_db.isOpen(); }
    void close();
    const QString& path() const { return m_path; }
    const QString& setAsidePath() const { return m_setAsidePath; }
    // Why the last open or write failed.
    const QString& error() const { return m_error; }

    // Queues a line; flush() writes the queue.
    void append(const StoredLine& line);
    qsizetype queued() const { return m_queue.size(); }
    // Writes the queue in one transaction; on failure the queue is kept for the next attempt.
    bool flush();
    // Writes lines at once in one transaction.
    bool insert(const QList<StoredLine>& lines);
    // Writes lines inside a transaction the caller holds (the import).
    bool insertRows(const QList<StoredLine>& lines);

    // Newest first.
    QList<StoredLine> search(const HistoryFilter& filter);
    // The lines of the hit's conversation on the hit's day (local time), oldest first.
    QList<StoredLine> dayAround(qint64 id);
    // A conversation (or every line with Scope::All) in a time range, oldest first.
    QList<StoredLine> range(const HistoryFilter& filter);
    // Partners of private conversations, by name.
    QStringList partners();
    qint64 lineCount();

    // Deletes up to maxLines lines older than beforeMs; the number deleted, -1 on failure.
    int purgeOlderThan(qint64 beforeMs, int maxLines);

    QString meta(const QString& key);
    bool setMeta(const QString& key, const QString& value);

    SqliteDatabase& database() { return m_db; }

private:
    bool openFile(QString* error);
    bool setAside();
    QList<StoredLine> readLines(SqlStatement& query);

    SqliteDatabase m_db;
    QString m_path;
    QString m_setAsidePath;
    QString m_error;
    QList<StoredLine> m_queue;
};

} // namespace mx
