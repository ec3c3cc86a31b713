#include "HistoryImport.h"

#include "shell/MXSession.h"

namespace mx {

HistoryImport::HistoryImport(MXSession& session, HistoryStore& store)
    : m_session(session), m_importer(store, session.paths().logsDir) {
    // Zero: a file per turn of the event loop, whatever else is waiting goes first.
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, &HistoryImport::step);
}

void HistoryImport::prepare() {
    if (!m_importer.prepare())
        return;
    // No old logs: the import is over before it began, without a word.
    if (!m_importer.hasWork()) {
        m_importer.step();
        return;
    }
    m_running = true;
    m_session.addSystemLine(m_session.language().LngToStr0(831, 0));
    Q_EMIT started();
    m_turn.start();
}

void HistoryImport::step() {
    if (!m_running)
        return;
    if (!m_importer.step()) {
        finish();
        return;
    }
    Q_EMIT progress(m_importer.doneBytes(), m_importer.totalBytes());
}

void HistoryImport::runToEnd() {
    while (m_running)
        step();
}

void HistoryImport::finish() {
    m_turn.stop();
    m_running = false;
    m_session.addSystemLine(
        m_session.language().LngToStr2(832, 0, QString::number(m_importer.importedLines()),
                                       QString::number(m_importer.skippedLines())));
    Q_EMIT finished(m_importer.importedLines(), m_importer.skippedLines());
}

} // namespace mx
