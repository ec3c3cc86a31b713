/*
 * Stores chat lines in a SQLite file and reads them back for search and browsing. open checks the
 * file's integrity and upgrades its schema; when the file is unusable it moves it aside and starts
 * a new one. append only queues lines in memory, and flush writes the queue in one transaction.
 * Every reading method except meta flushes first, so lines just queued show up in its results.
 * search and range build their SQL from a HistoryFilter through conditionsOf and read the rows
 * with readLines.
 */
#include "HistoryStore.h"

#include "HistorySchema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>

namespace mx {
namespace {

// readLines reads columns by position 0 to 7, so this order must match it.
constexpr char kColumns[] = "l.id, l.at, l.kind, l.partner, l.partner_address, l.nick, "
                            "l.address, l.text";

// The conditions a filter adds to a query, with their values in binding order. The unary plus
// keeps SQLite from walking an index of lines when the text index should lead.
struct Conditions {
    QByteArray sql;
    QList<QVariant> values;
};

// Scope Partner with fromMs set and textLeads true gives " AND +l.kind = 1 AND +l.partner = ? AND
// +l.at >= ?" with values [partner, fromMs]. A bound of 0 or less adds nothing, and toMs is
// exclusive.
Conditions conditionsOf(const HistoryFilter& filter, bool textLeads) {
    Conditions c;
    const QByteArray plus = textLeads ? "+" : "";
    if (filter.scope == HistoryFilter::Scope::PublicRoom) {
        c.sql += " AND " + plus + "l.kind = 0";
    } else if (filter.scope == HistoryFilter::Scope::Partner) {
        c.sql += " AND " + plus + "l.kind = 1 AND " + plus + "l.partner = ?";
        c.values.append(filter.partner);
    }
    if (filter.fromMs > 0) {
        c.sql += " AND " + plus + "l.at >= ?";
        c.values.append(filter.fromMs);
    }
    if (filter.toMs > 0) {
        c.sql += " AND " + plus + "l.at < ?";
        c.values.append(filter.toMs);
    }
    return c;
}

// Strings are bound as text and every other value as a 64-bit integer, at consecutive indexes
// starting from first.
void bindAll(SqlStatement& query, const QList<QVariant>& values, int first) {
    int index = first;
    for (const QVariant& value : values) {
        if (value.typeId() == QMetaType::QString)
            query.bind(index++, value.toString());
        else
            query.bind(index++, value.toLongLong());
    }
}

} // namespace

// Tries the file once. The "newer" marker from openFile leaves the file untouched. Any other
// failure renames the file aside and opens a fresh one, returning SetAside while m_error keeps the
// reason the old file was refused.
HistoryStore::OpenResult HistoryStore::open(const QString& path) {
    m_path = path;
    m_setAsidePath.clear();
    m_error.clear();
    // Creates the folder first so a fresh database file can be created in it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (openFile(&error))
        return OpenResult::Ready;
    if (error == u"newer") {
        m_db.close();
        m_error = QStringLiteral("the database was written by a newer version");
        return OpenResult::NewerThanProgram;
    }
    m_error = error;
    m_db.close();
    if (!setAside())
        return OpenResult::Failed;
    QString second;
    if (!openFile(&second)) {
        m_error = second;
        m_db.close();
        return OpenResult::Failed;
    }
    return OpenResult::SetAside;
}

bool HistoryStore::openFile(QString* error) {
    if (!m_db.open(m_path, error))
        return false;
    // A damaged file often opens; reading its first pages and the index shows the damage.
    SqlStatement check(m_db, "PRAGMA quick_check(1)");
    // quick_check(1) returns a single row, "ok" for a healthy file, or else the first problem
    // found, which becomes the error.
    if (!check.isValid() || check.step() != SqlStatement::Step::Row || check.text(0) != u"ok") {
        *error = check.isValid() ? check.text(0) : m_db.lastError();
        if (error->isEmpty())
            *error = m_db.lastError();
        return false;
    }
    // Every case returns; the final return only satisfies compilers that do not see the switch as
    // exhaustive.
    switch (HistorySchema::upgrade(m_db, error)) {
    case HistorySchema::Result::Ready:
        return true;
    case HistorySchema::Result::NewerThanProgram:
        *error = QStringLiteral("newer");
        return false;
    case HistorySchema::Result::Failed:
        return false;
    }
    return false;
}

bool HistoryStore::setAside() {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-hhmmss");
    // For "history.db" the damaged copy becomes "history.db.damaged-yyyyMMdd-hhmmss" in UTC.
    m_setAsidePath = m_path + QStringLiteral(".damaged-") + stamp;
    // The WAL and shared-memory files move together with the main file. Any file already at the
    // target name is removed first so the rename can succeed. Only a failed rename of the main
    // file counts as a failure.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString from = m_path + suffix;
        if (!QFile::exists(from))
            continue;
        QFile::remove(m_setAsidePath + suffix);
        if (!QFile::rename(from, m_setAsidePath + suffix) && suffix.isEmpty()) {
            m_error = QStringLiteral("cannot rename %1").arg(from);
            return false;
        }
    }
    return true;
}

HistoryStore::~HistoryStore() {
    close();
}

void HistoryStore::close() {
    flush();
    m_db.close();
}

void HistoryStore::append(const StoredLine& line) {
    m_queue.append(line);
}

bool HistoryStore::flush() {
    // With the database closed, this returns true only when nothing is queued; the queue is kept
    // either way.
    if (m_queue.isEmpty() || !m_db.isOpen())
        return m_queue.isEmpty();
    if (!insert(m_queue))
        return false;
    m_queue.clear();
    return true;
}

bool HistoryStore::insert(const QList<StoredLine>& lines) {
    SqlTransaction transaction(m_db);
    // Any failure leaves the whole batch uncommitted, and flush keeps the queue, so the same lines
    // are tried again later.
    if (!transaction.began() || !insertRows(lines) || !transaction.commit()) {
        m_error = m_db.lastError();
        return false;
    }
    return true;
}

bool HistoryStore::insertRows(const QList<StoredLine>& lines) {
    // One statement is prepared for the batch and reset after each row, so it can run again with
    // new bindings.
    SqlStatement add(m_db, "INSERT INTO lines(at, kind, partner, partner_address, nick, address, "
                           "text) VALUES (?, ?, ?, ?, ?, ?, ?)");
    if (!add.isValid()) {
        m_error = m_db.lastError();
        return false;
    }
    for (const StoredLine& line : lines) {
        add.bind(1, line.atMs);
        add.bind(2, qint64(line.kind));
        add.bind(3, line.partner);
        add.bind(4, line.partnerAddress);
        add.bind(5, line.nick);
        add.bind(6, line.address);
        add.bind(7, line.text);
        if (!add.run()) {
            m_error = m_db.lastError();
            return false;
        }
        add.reset();
    }
    return true;
}

QList<StoredLine> HistoryStore::readLines(SqlStatement& query) {
    QList<StoredLine> lines;
    while (query.step() == SqlStatement::Step::Row) {
        StoredLine line;
        line.id = query.integer(0);
        line.atMs = query.integer(1);
        // Kind 1 is private; any other stored value reads as public.
        line.kind = query.integer(2) == 1 ? StoredLine::Private : StoredLine::Public;
        line.partner = query.text(3);
        line.partnerAddress = query.text(4);
        line.nick = query.text(5);
        line.address = query.text(6);
        line.text = query.text(7);
        lines.append(line);
    }
    return lines;
}

QList<StoredLine> HistoryStore::search(const HistoryFilter& filter) {
    flush();
    const QString match = HistoryQuery::matchExpression(filter.text, filter.lastWordIsPrefix);
    if (!HistoryQuery::words(filter.text).isEmpty() && match.isEmpty())
        return {};
    // Text without any word, such as "!!!", gives an empty match, so the query falls back to
    // listing lines newest first with only the filter's conditions.
    const bool textLeads = !match.isEmpty();
    const Conditions c = conditionsOf(filter, textLeads);
    QByteArray sql = QByteArray("SELECT ") + kColumns;
    if (textLeads)
        sql += " FROM lines_text JOIN lines l ON l.id = lines_text.rowid WHERE lines_text MATCH ?" +
               c.sql + " ORDER BY lines_text.rowid DESC LIMIT ?";
    else
        sql += " FROM lines l WHERE 1" + c.sql + " ORDER BY l.id DESC LIMIT ?";
    SqlStatement query(m_db, sql.constData());
    int index = 1;
    if (textLeads)
        query.bind(index++, match);
    bindAll(query, c.values, index);
    // With a match and two condition values, the match binds at 1, the values at 2 and 3, and the
    // limit at 4.
    query.bind(index + int(c.values.size()), qint64(filter.limit));
    return readLines(query);
}

QList<StoredLine> HistoryStore::dayAround(qint64 id) {
    flush();
    SqlStatement hit(m_db, "SELECT at, kind, partner FROM lines WHERE id = ?");
    hit.bind(1, id);
    if (hit.step() != SqlStatement::Step::Row)
        return {};
    // The hit's day is taken in local time, and its kind selects Partner or PublicRoom scope. The
    // partner is set in both cases, but only the Partner scope binds it.
    const QDate day = QDateTime::fromMSecsSinceEpoch(hit.integer(0)).date();
    HistoryFilter filter;
    filter.scope =
        hit.integer(1) == 1 ? HistoryFilter::Scope::Partner : HistoryFilter::Scope::PublicRoom;
    filter.partner = hit.text(2);
    // The day's bounds come from the date's own start and the next date's start, so a day of 23 or
    // 25 local hours is still covered whole.
    filter.fromMs = day.startOfDay().toMSecsSinceEpoch();
    filter.toMs = day.addDays(1).startOfDay().toMSecsSinceEpoch();
    return range(filter);
}

QList<StoredLine> HistoryStore::range(const HistoryFilter& filter) {
    flush();
    const Conditions c = conditionsOf(filter, false);
    const QByteArray sql =
        QByteArray("SELECT ") + kColumns + " FROM lines l WHERE 1" + c.sql + " ORDER BY l.id";
    SqlStatement query(m_db, sql.constData());
    bindAll(query, c.values, 1);
    return readLines(query);
}

QStringList HistoryStore::partners() {
    flush();
    // Only private lines have partners; DISTINCT with ORDER BY gives each name once, sorted by
    // SQLite's default collation.
    SqlStatement query(m_db, "SELECT DISTINCT partner FROM lines WHERE kind = 1 ORDER BY partner");
    QStringList names;
    while (query.step() == SqlStatement::Step::Row)
        names.append(query.text(0));
    return names;
}

qint64 HistoryStore::lineCount() {
    flush();
    SqlStatement query(m_db, "SELECT count(*) FROM lines");
    // A failed query reads as 0 lines.
    return query.step() == SqlStatement::Step::Row ? query.integer(0) : 0;
}

// There is no flush here, so queued lines are not considered. The oldest lines by time go first:
// with maxLines 500, at most 500 of the lines before beforeMs are deleted, and the delete trigger
// removes them from the text index too.
int HistoryStore::purgeOlderThan(qint64 beforeMs, int maxLines) {
    SqlStatement purge(m_db, "DELETE FROM lines WHERE id IN "
                             "(SELECT id FROM lines WHERE at < ? ORDER BY at LIMIT ?)");
    purge.bind(1, beforeMs);
    purge.bind(2, qint64(maxLines));
    return purge.run() ? m_db.changes() : -1;
}

QString HistoryStore::meta(const QString& key) {
    SqlStatement query(m_db, "SELECT value FROM meta WHERE key = ?");
    query.bind(1, key);
    // A missing key gives a null QString; setMeta replaces any existing value for the key.
    return query.step() == SqlStatement::Step::Row ? query.text(0) : QString();
}

bool HistoryStore::setMeta(const QString& key, const QString& value) {
    SqlStatement query(m_db, "INSERT OR REPLACE INTO meta(key, value) VALUES (?, ?)");
    query.bind(1, key);
    query.bind(2, value);
    return query.run();
}

} // namespace mx
