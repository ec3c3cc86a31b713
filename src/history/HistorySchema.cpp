#include "HistorySchema.h"

#include "SqliteDatabase.h"

#include <array>

namespace mx {
namespace {

// Step n takes the database from version n - 1 to n. Never change a step that has shipped:
// add one.
constexpr std::array<const char*, 2> kSteps = {
    // 1: chat lines with their full-text index, fed by triggers; the import's bookkeeping.
    R"sql(
CREATE TABLE lines (
    id INTEGER PRIMARY KEY,
    at INTEGER NOT NULL,                 -- UTC milliseconds
    kind INTEGER NOT NULL,               -- 0 public room, 1 private conversation
    partner TEXT NOT NULL DEFAULT '',    -- private: the partner's nick
    partner_address TEXT NOT NULL DEFAULT '',
    nick TEXT NOT NULL,                  -- who wrote the line
    address TEXT NOT NULL DEFAULT '',
    text TEXT NOT NULL
);
CREATE INDEX lines_conversation ON lines(kind, partner, id);
CREATE INDEX lines_at ON lines(at);
CREATE VIRTUAL TABLE lines_text USING fts5(
    text, content='lines', content_rowid='id', tokenize='unicode61 remove_diacritics 2');
CREATE TRIGGER lines_text_insert AFTER INSERT ON lines BEGIN
    INSERT INTO lines_text(rowid, text) VALUES (new.id, new.text);
END;
CREATE TRIGGER lines_text_delete AFTER DELETE ON lines BEGIN
    INSERT INTO lines_text(lines_text, rowid, text) VALUES ('delete', old.id, old.text);
END;
CREATE TRIGGER lines_text_update AFTER UPDATE OF text ON lines BEGIN
    INSERT INTO lines_text(lines_text, rowid, text) VALUES ('delete', old.id, old.text);
    INSERT INTO lines_text(rowid, text) VALUES (new.id, new.text);
END;
CREATE TABLE import_files (
    path TEXT PRIMARY KEY,
    size INTEGER NOT NULL,               -- bytes present when the import began
    done INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql",
    // 2: private lines waiting for their reader.
    R"sql(
CREATE TABLE pending (
    id INTEGER PRIMARY KEY,
    created INTEGER NOT NULL,            -- UTC milliseconds
    partner TEXT NOT NULL,
    partner_address TEXT NOT NULL,
    partner_key TEXT NOT NULL DEFAULT '', -- the partner's public key when one was known
    text TEXT NOT NULL,
    state INTEGER NOT NULL DEFAULT 0,    -- 0 waiting, 1 sent, 2 delivered, 3 cancelled, 4 expired
    sent_at INTEGER,
    serial TEXT NOT NULL DEFAULT ''      -- the packet serial a receipt names
);
CREATE INDEX pending_state ON pending(state, partner);
)sql",
};

} // namespace

int HistorySchema::latestVersion() {
    // The version equals the number of steps, so with two scripts the latest version is 2.
    return int(kSteps.size());
}

int HistorySchema::version(SqliteDatabase& db, bool* ok) {
    SqlStatement query(db, "PRAGMA user_version");
    const bool read = query.isValid() && query.step() == SqlStatement::Step::Row;
    if (ok)
        *ok = read;
    return read ? int(query.integer(0)) : -1;
}

HistorySchema::Result HistorySchema::upgrade(SqliteDatabase& db, QString* error) {
    bool ok = false;
    int current = version(db, &ok);
    if (!ok) {
        if (error)
            *error = db.lastError();
        return Result::Failed;
    }
    // A file at version 3 against two steps is reported without being touched, so an older program
    // never alters a newer layout.
    if (current > latestVersion())
        return Result::NewerThanProgram;
    // From version 0 this runs kSteps[0] and sets the version to 1, then runs kSteps[1] and sets
    // it to 2; the step index is always the current version.
    for (; current < latestVersion(); ++current) {
        SqlTransaction transaction(db);
        // The version bump runs inside the same transaction as its script, so the stored number
        // never gets ahead of the tables.
        const QByteArray setVersion = "PRAGMA user_version=" + QByteArray::number(current + 1);
        if (!transaction.began() || !db.exec(kSteps[size_t(current)], error) ||
            !db.exec(setVersion.constData(), error) || !transaction.commit()) {
            // An error already written by exec is kept; only when none was set is the connection's
            // last error used.
            if (error && error->isEmpty())
                *error = db.lastError();
            return Result::Failed;
        }
    }
    return Result::Ready;
}

} // namespace mx
