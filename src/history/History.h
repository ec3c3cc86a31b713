#pragma once

#include "HistoryExport.h"
#include "HistoryQuery.h"
#include "HistoryStore.h"

#include <QObject>
#include <memory>

namespace mx {

class HistoryImport;
class MXSession;
class MxTimer;
class PendingLines;

// The session's history: every public and private line shown goes into the store, in batches
// written by a short timer or when enough have gathered; the old logs are imported once; lines
// older than "HistoryDays" are deleted a batch at a time. Front ends search and export through
// it and never see SQL.
class History : public QObject {
    Q_OBJECT
public:
    explicit History(MXSession& session);
    ~History() override;

    // Opens the database (a damaged one is set aside) and lists the logs to import. Runs before
    // the day log writes its first line, so the import never counts a line twice.
    void open();
    bool available() const { return m_store.isOpen(); }
    HistoryStore& store() { return m_store; }
    HistoryImport& import() { return *m_import; }
    // Private lines waiting for their reader, kept in the same database.
    PendingLines& pending() { return *m_pending; }

    QList<StoredLine> search(const HistoryFilter& filter);
    QList<StoredLine> dayAround(qint64 id) { return m_store.dayAround(id); }
    QStringList partners() { return m_store.partners(); }
    // Writes the lines a filter selects (oldest first); false with the reason in *error.
    bool exportTo(const QString& path, const HistoryFilter& filter, HistoryExport::Format format,
                  int* lineCount, QString* error);

    // Lines are written when this many have gathered, or after FlushDelayMs.
    static constexpr int FlushCount = 200;
    static constexpr int FlushDelayMs = 250;
    // Deleting old lines goes at most this many at a time, once a minute.
    static constexpr int PurgeBatch = 5000;

    // Deletes lines older than the retention allows (a batch); the number deleted.
    int purgeOld();

Q_SIGNALS:
    // The history could not be used; text is the message already shown.
    void unavailable(const QString& text);

private:
    void record(StoredLine line);
    void flush();

    MXSession& m_session;
    HistoryStore m_store;
    std::unique_ptr<HistoryImport> m_import;
    PendingLines* m_pending = nullptr;
    std::unique_ptr<MxTimer> m_flushTimer;
    std::unique_ptr<MxTimer> m_purgeTimer;
    bool m_writeFailing = false;
};

} // namespace mx
