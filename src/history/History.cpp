/*
 * Keeps the session's history store fed and trimmed. The constructor wires the public and private
 * lineShown signals into record, which stamps the clock time and queues the line. flush writes the
 * queue once FlushCount lines have gathered or the single-shot timer fires, and keeps retrying
 * through the same timer while writes fail. Until open succeeds, record, search and export do
 * nothing. A successful open loads pending lines, prepares the import, purges once and starts the
 * minute timer. On session closing the queue is flushed and both timers stop.
 */
#include "History.h"

#include "HistoryImport.h"
#include "PendingLines.h"
#include "chat/PublicChat.h"
#include "keys/KeyExchange.h"
#include "private/PrivateMessages.h"
#include "shell/MXSession.h"

namespace mx {

History::History(MXSession& session)
    : QObject(&session), m_session(session),
      m_import(std::make_unique<HistoryImport>(session, m_store)),
      m_flushTimer(session.clock().createTimer()), m_purgeTimer(session.clock().createTimer()) {
    // Single-shot: the first queued line starts it, and lines arriving within the next 250 ms are
    // written in the same flush.
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(FlushDelayMs);
    connect(m_flushTimer.get(), &MxTimer::timeout, this, &History::flush);
    m_pending = new PendingLines(session, *this);
    // A waiting line goes only to the person whose key was trusted when it was written.
    m_pending->setPartnerKeySource([&session](const QString& nick, const QString&) {
        return session.keys().partner(nick).fingerprint;
    });
    // Runs once a minute, but only after a successful open starts it.
    m_purgeTimer->setInterval(60000);
    connect(m_purgeTimer.get(), &MxTimer::timeout, this, &History::purgeOld);

    connect(&session.publicChat(), &PublicChat::lineShown, this,
            [this](const QString& nick, const QString& address, const QString& message) {
                StoredLine line;
                line.nick = nick;
                line.address = address;
                line.text = message;
                record(line);
            });
    connect(&session.privateMessages(), &PrivateMessages::lineShown, this,
            [this](const PrivateMessages::LineShown& shown) {
                StoredLine line;
                line.kind = StoredLine::Private;
                line.partner = shown.partner;
                line.partnerAddress = shown.partnerAddress;
                line.nick = shown.writer;
                line.address = shown.writerAddress;
                line.text = shown.line;
                record(line);
            });
    connect(&session, &MXSession::closing, this, [this] {
        // The flush comes before the timers stop, so lines still queued are written before the
        // session ends.
        flush();
        m_flushTimer->stop();
        m_purgeTimer->stop();
    });
}

History::~History() {
    m_store.close();
}

void History::open() {
    const LanguageTable& lng = m_session.language();
    const QString path = m_session.paths().historyFile();
    QString message;
    // A set-aside database is reported and work continues on a fresh one. A newer or failed
    // database returns early, so pending lines, the import and purging never start.
    switch (m_store.open(path)) {
    case HistoryStore::OpenResult::Ready:
        break;
    case HistoryStore::OpenResult::SetAside:
        message = lng.LngToStr2(833, 0, m_store.error(), m_store.setAsidePath());
        m_session.addSystemLine(message);
        break;
    case HistoryStore::OpenResult::NewerThanProgram:
        message = lng.LngToStr1(834, 0, path);
        m_session.addSystemLine(message);
        Q_EMIT unavailable(message);
        return;
    case HistoryStore::OpenResult::Failed:
        message = lng.LngToStr1(835, 0, m_store.error());
        m_session.addSystemLine(message);
        Q_EMIT unavailable(message);
        return;
    }
    m_pending->load();
    m_import->prepare();
    purgeOld();
    m_purgeTimer->start();
}

void History::record(StoredLine line) {
    // Lines shown before open, or after a failed open, are not kept.
    if (!m_store.isOpen())
        return;
    line.atMs = m_session.clock().now().toMSecsSinceEpoch();
    m_store.append(line);
    // The 200th queued line is written at once; fewer wait for the timer.
    if (m_store.queued() >= FlushCount)
        flush();
    else if (!m_flushTimer->isActive())
        m_flushTimer->start();
}

void History::flush() {
    // A closed store counts as success and clears the failure flag.
    if (!m_store.isOpen() || m_store.flush()) {
        m_writeFailing = false;
        return;
    }
    // Reported once; the lines stay queued for the next attempt.
    if (!m_writeFailing)
        m_session.addSystemLine(m_session.language().LngToStr1(835, 0, m_store.error()));
    m_writeFailing = true;
    // Restarting the timer retries the write every FlushDelayMs until it succeeds.
    m_flushTimer->start();
}

QList<StoredLine> History::search(const HistoryFilter& filter) {
    return m_store.isOpen() ? m_store.search(filter) : QList<StoredLine>();
}

bool History::exportTo(const QString& path, const HistoryFilter& filter,
                       HistoryExport::Format format, int* lineCount, QString* error) {
    // With the store closed the export still goes ahead with no lines and reports a count of 0.
    const QList<StoredLine> lines = m_store.isOpen() ? m_store.range(filter) : QList<StoredLine>();
    if (lineCount)
        *lineCount = int(lines.size());
    // A partner's export is titled with the partner's nick, the public room with text 823, and
    // anything else with text 822.
    QString title = filter.scope == HistoryFilter::Scope::Partner ? filter.partner
                    : filter.scope == HistoryFilter::Scope::PublicRoom
                        ? m_session.language().LngToStr0(823, 0)
                        : m_session.language().LngToStr0(822, 0);
    return HistoryExport::write(path, lines, format, title, error);
}

int History::purgeOld() {
    const int days = m_session.settings().HistoryDays();
    // Zero or negative days turns deletion off.
    if (days <= 0 || !m_store.isOpen())
        return 0;
    // Queued lines are written first, so old lines still in the queue are removed in the same
    // pass.
    m_store.flush();
    const qint64 before = m_session.clock().now().addDays(-days).toMSecsSinceEpoch();
    // A negative result from the store is reported as 0 deleted.
    return qMax(0, m_store.purgeOlderThan(before, PurgeBatch));
}

} // namespace mx
