#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace mx {

// One SQLite connection, opened with the settings every use here wants: WAL, a busy time-out,
// foreign keys on and synchronous NORMAL (a crash or power loss may lose the last transactions
// but never leaves the file inconsistent).
class SqliteDatabase {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens or creates the file; false with the reason in *error.
    bool open(const QString& path, QString* error);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // Runs statements without results; false with the reason in *error.
    bool exec(const char* sql, QString* error = nullptr);
    qint64 lastInsertId() const;
    int changes() const;
    QString lastError() const;
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// A prepared statement, finalized when it goes. Binding indexes start at 1, columns at 0.
class SqlStatement {
public:
    SqlStatement(const SqliteDatabase& db, const char* sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    void bind(int index, qint64 value);
    void bind(int index, const QString& text);
    void bindNull(int index);

    enum class Step { Row, Done, Error };
    Step step();
    // Runs to the end; true when it finished without error.
    bool run();
    void reset();

    qint64 integer(int column) const;
    QString text(int column) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// A transaction that rolls back unless committed.
class SqlTransaction {
public:
    explicit SqlTransaction(SqliteDatabase& db);
    ~SqlTransaction();
    bool began() const { return m_began; }
    bool commit();

private:
    SqliteDatabase& m_db;
    bool m_began = false;
    bool m_done = false;
};

} // namespace mx
