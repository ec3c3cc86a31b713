#pragma once

#include "LogImporter.h"

#include <QObject>
#include <QTimer>

namespace mx {

class HistoryStore;
class MXSession;

// Runs the one-time import of the old logs a file per turn of the event loop, so the chat goes
// on meanwhile, and reports its progress.
class HistoryImport : public QObject {
    Q_OBJECT
public:
    HistoryImport(MXSession& session, HistoryStore& store);

    // Lists the files; the import then starts with the event loop.
    void prepare();
    bool running() const { return m_running; }
    // Imports everything at once (tests, and a front end that wants to wait).
    void runToEnd();
    const LogImporter& importer() const { return m_importer; }

Q_SIGNALS:
    void started();
    // bytes of the old logs read so far, of total.
    void progress(qint64 done, qint64 total);
    void finished(int imported, int skipped);

private:
    void step();
    void finish();

    MXSession& m_session;
    LogImporter m_importer;
    QTimer m_turn;
    bool m_running = false;
};

} // namespace mx
