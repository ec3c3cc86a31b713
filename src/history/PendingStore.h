#pragma once

#include <QList>
#include <QString>

namespace mx {

class SqliteDatabase;

// A private line kept until its reader is back.
struct PendingLine {
    enum State { Waiting = 0, Sent = 1, Delivered = 2, Cancelled = 3, Expired = 4 };

    qint64 id = 0;
    qint64 createdMs = 0; // UTC milliseconds
    QString partner;
    QString partnerAddress; // where the partner was when the line was written
    QString partnerKey;     // the partner's public key then, empty when none was known
    QString text;
    State state = Waiting;
    qint64 sentMs = 0;
    QString serial; // the packet serial of the delivery, which a receipt names
};

// The pending lines in the history database: they survive a restart.
class PendingStore {
public:
    explicit PendingStore(SqliteDatabase& db) : m_db(db) {}

    // The new line's id, 0 on failure.
    qint64 add(const PendingLine& line);
    QList<PendingLine> inState(PendingLine::State state);
    // Lines sent whose receipt may still come.
    QList<PendingLine> awaitingReceipt() { return inState(PendingLine::Sent); }
    PendingLine byId(qint64 id, bool* found);
    bool setState(qint64 id, PendingLine::State state);
    // Sent to the partner at address; a receipt then names serial.
    bool markSent(qint64 id, qint64 atMs, const QString& serial, const QString& address);

private:
    SqliteDatabase& m_db;
};

} // namespace mx
