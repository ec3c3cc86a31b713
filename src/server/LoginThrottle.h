#pragma once

#include <QByteArray>
#include <QHash>

namespace mx {

// Slows password guessing: failed logins are counted per address and per login name, and after a
// few free failures each further one makes the next try wait twice as long as the one before
// (up to a minute). A login name locked this way still opens from an address that has not failed,
// so an attacker cannot lock the real user out from elsewhere.
class LoginThrottle {
public:
    struct Limits {
        int freeFailures = 3;
        qint64 firstDelayMs = 5000;
        qint64 longestDelayMs = 60000;
        // A record without a failure for this long is forgotten.
        qint64 forgetMs = 15 * 60 * 1000;
    };
    // Records kept per table at most; the oldest are forgotten first.
    static constexpr qsizetype MaxRecords = 20000;

    explicit LoginThrottle(Limits limits) : m_limits(limits) {}

    // Milliseconds this address must still wait before it may try this login; 0: it may now.
    qint64 waitMs(const QByteArray& address, const QByteArray& login, qint64 nowMs) const;
    void failed(const QByteArray& address, const QByteArray& login, qint64 nowMs);
    void succeeded(const QByteArray& address, const QByteArray& login);
    // Forgets quiet records; call now and then.
    void prune(qint64 nowMs);

    // The delay after this many failures in a row.
    qint64 delayAfter(int failures) const;

private:
    struct Record {
        int failures = 0;
        qint64 lastFailureMs = 0;
        qint64 blockedUntilMs = 0;
    };
    void fail(QHash<QByteArray, Record>& table, const QByteArray& key, qint64 nowMs);
    void prune(QHash<QByteArray, Record>& table, qint64 nowMs);
    static QByteArray loginKey(const QByteArray& login);

    Limits m_limits;
    QHash<QByteArray, Record> m_byAddress;
    QHash<QByteArray, Record> m_byLogin;
};

} // namespace mx
