/*
 * Wraps the SQLite C API: SqliteDatabase owns one connection, SqlStatement a prepared statement on
 * it, SqlTransaction a BEGIN IMMEDIATE that is committed or rolled back. Statements take the raw
 * handle from the database, so the database must outlive them. Failures show as false,
 * Step::Error, id 0 or an error string, never as exceptions.
 */
#include "SqliteDatabase.h"

#include <QFile>
#include <sqlite3.h>

namespace mx {

SqliteDatabase::~SqliteDatabase() {
    close();
}

bool SqliteDatabase::open(const QString& path, QString* error) {
    // Any earlier connection is closed first, so open can be called again.
    close();
    const QByteArray name = QFile::encodeName(path);
    // NOMUTEX puts the connection in multi-thread mode: it must not be used from two threads at
    // once.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(name.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        if (error)
            *error = lastError();
        // sqlite3_open_v2 can leave a handle even when it fails; close frees it.
        close();
        return false;
    }
    // Waits up to 2000 ms on a locked database before a call fails as busy.
    sqlite3_busy_timeout(m_db, 2000);
    sqlite3_extended_result_codes(m_db, 1);
    // journal_mode answers with a row; its value says whether WAL was taken.
    SqlStatement wal(*this, "PRAGMA journal_mode=WAL");
    // Open fails unless the answer row reads "wal" in any case.
    if (!wal.isValid() || wal.step() != SqlStatement::Step::Row ||
        wal.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        if (error)
            *error = lastError();
        close();
        return false;
    }
    return exec("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;", error);
}

void SqliteDatabase::close() {
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool SqliteDatabase::exec(const char* sql, QString* error) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = message ? QString::fromUtf8(message) : lastError();
    sqlite3_free(message);
    return false;
}

qint64 SqliteDatabase::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

int SqliteDatabase::changes() const {
    return sqlite3_changes(m_db);
}

QString SqliteDatabase::lastError() const {
    // Without a handle there is no error message to read.
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
}

SqlStatement::SqlStatement(const SqliteDatabase& db, const char* sql) {
    // On a closed database or a prepare error m_stmt stays null; step then gives Error and run
    // false.
    if (db.handle() && sqlite3_prepare_v2(db.handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        m_stmt = nullptr;
}

SqlStatement::~SqlStatement() {
    sqlite3_finalize(m_stmt);
}

void SqlStatement::bind(int index, qint64 value) {
    sqlite3_bind_int64(m_stmt, index, value);
}

void SqlStatement::bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, needed because utf8 is gone when this returns.
    sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void SqlStatement::bindNull(int index) {
    sqlite3_bind_null(m_stmt, index);
}

SqlStatement::Step SqlStatement::step() {
    if (!m_stmt)
        return Step::Error;
    switch (sqlite3_step(m_stmt)) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    default:
        return Step::Error;
    }
}

bool SqlStatement::run() {
    // Rows are stepped over and discarded; only reaching Done counts as success.
    Step result = step();
    while (result == Step::Row)
        result = step();
    return result == Step::Done;
}

void SqlStatement::reset() {
    sqlite3_reset(m_stmt);
    // reset alone keeps the bound values; clearing them sets every parameter back to NULL.
    sqlite3_clear_bindings(m_stmt);
}

qint64 SqlStatement::integer(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

QString SqlStatement::text(int column) const {
    // A NULL column gives a null pointer and 0 bytes, read as an empty string.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_stmt, column));
}

SqlTransaction::SqlTransaction(SqliteDatabase& db) : m_db(db) {
    // IMMEDIATE takes the write lock at once, so a busy database fails here rather than at the
    // first write.
    m_began = m_db.exec("BEGIN IMMEDIATE");
}

SqlTransaction::~SqlTransaction() {
    // A transaction that began and was never committed is rolled back when it goes.
    if (m_began && !m_done)
        m_db.exec("ROLLBACK");
}

bool SqlTransaction::commit() {
    if (!m_began || m_done)
        return false;
    // Set before COMMIT so the destructor never rolls back again after a commit attempt, whether
    // or not it succeeded.
    m_done = true;
    if (m_db.exec("COMMIT"))
        return true;
    m_db.exec("ROLLBACK");
    return false;
}

} // namespace mx
