/*
 * Maps PendingLine values to rows of the pending table, one prepared statement per call. Every
 * read goes through kSelect and readLine, which share one column order; writes change single rows
 * by id and report success only when exactly one row changed.
 */
#include "PendingStore.h"

#include "SqliteDatabase.h"

namespace mx {
namespace {

// readLine reads by position, so this column list and readLine must change together; sent_at reads
// as 0 while unset.
constexpr char kSelect[] = "SELECT id, created, partner, partner_address, partner_key, text, "
                           "state, coalesce(sent_at, 0), serial FROM pending";

PendingLine readLine(const SqlStatement& query) {
    PendingLine line;
    line.id = query.integer(0);
    line.createdMs = query.integer(1);
    line.partner = query.text(2);
    line.partnerAddress = query.text(3);
    line.partnerKey = query.text(4);
    line.text = query.text(5);
    // The state column holds the enum's integer value, 0 to 4.
    line.state = PendingLine::State(query.integer(6));
    line.sentMs = query.integer(7);
    line.serial = query.text(8);
    return line;
}

} // namespace

// New rows always start in state 0 (Waiting) with no sent_at or serial, whatever line holds there.
qint64 PendingStore::add(const PendingLine& line) {
    SqlStatement insert(m_db, "INSERT INTO pending(created, partner, partner_address, "
                              "partner_key, text, state) VALUES (?, ?, ?, ?, ?, 0)");
    insert.bind(1, line.createdMs);
    insert.bind(2, line.partner);
    insert.bind(3, line.partnerAddress);
    insert.bind(4, line.partnerKey);
    insert.bind(5, line.text);
    return insert.run() ? m_db.lastInsertId() : 0;
}

QList<PendingLine> PendingStore::inState(PendingLine::State state) {
    // Ordered by id, so lines come back in the order they were added.
    SqlStatement query(m_db, (QByteArray(kSelect) + " WHERE state = ? ORDER BY id").constData());
    query.bind(1, qint64(state));
    QList<PendingLine> lines;
    while (query.step() == SqlStatement::Step::Row)
        lines.append(readLine(query));
    return lines;
}

PendingLine PendingStore::byId(qint64 id, bool* found) {
    SqlStatement query(m_db, (QByteArray(kSelect) + " WHERE id = ?").constData());
    query.bind(1, id);
    const bool row = query.step() == SqlStatement::Step::Row;
    if (found)
        *found = row;
    // An unknown id gives a default line and, when asked, *found false.
    return row ? readLine(query) : PendingLine{};
}

bool PendingStore::setState(qint64 id, PendingLine::State state) {
    SqlStatement update(m_db, "UPDATE pending SET state = ? WHERE id = ?");
    update.bind(1, qint64(state));
    update.bind(2, id);
    // An unknown id changes no row and gives false.
    return update.run() && m_db.changes() == 1;
}

bool PendingStore::markSent(qint64 id, qint64 atMs, const QString& serial, const QString& address) {
    // State 1 is Sent; the address replaces the one stored at writing time.
    SqlStatement update(m_db, "UPDATE pending SET state = 1, sent_at = ?, serial = ?, "
                              "partner_address = ? WHERE id = ?");
    update.bind(1, atMs);
    update.bind(2, serial);
    update.bind(3, address);
    update.bind(4, id);
    return update.run() && m_db.changes() == 1;
}

} // namespace mx
