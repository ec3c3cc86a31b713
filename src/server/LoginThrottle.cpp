#include "LoginThrottle.h"

#include <algorithm>
#include <vector>

namespace mx {

QByteArray LoginThrottle::loginKey(const QByteArray& login) {
    // Any name counts, known or not (a difference would tell which names exist); a long one is
    // cut so the table stays small.
    return login.left(64);
}

qint64 LoginThrottle::delayAfter(int failures) const {
    const int beyond = failures - m_limits.freeFailures;
    if (beyond <= 0)
        return 0;
    qint64 delay = m_limits.firstDelayMs;
    for (int i = 1; i < beyond && delay < m_limits.longestDelayMs; ++i)
        delay *= 2;
    return std::min(delay, m_limits.longestDelayMs);
}

qint64 LoginThrottle::waitMs(const QByteArray& address, const QByteArray& login,
                             qint64 nowMs) const {
    const Record byAddress = m_byAddress.value(address);
    qint64 until = byAddress.blockedUntilMs;
    // The name's lock binds only addresses that have failed themselves.
    if (byAddress.failures > 0)
        until = std::max(until, m_byLogin.value(loginKey(login)).blockedUntilMs);
    return std::max<qint64>(0, until - nowMs);
}

void LoginThrottle::fail(QHash<QByteArray, Record>& table, const QByteArray& key, qint64 nowMs) {
    Record& record = table[key];
    ++record.failures;
    record.lastFailureMs = nowMs;
    const qint64 delay = delayAfter(record.failures);
    if (delay > 0)
        record.blockedUntilMs = nowMs + delay;
    if (table.size() > MaxRecords)
        prune(table, nowMs);
}

void LoginThrottle::failed(const QByteArray& address, const QByteArray& login, qint64 nowMs) {
    fail(m_byAddress, address, nowMs);
    fail(m_byLogin, loginKey(login), nowMs);
}

void LoginThrottle::succeeded(const QByteArray& address, const QByteArray& login) {
    m_byAddress.remove(address);
    m_byLogin.remove(loginKey(login));
}

void LoginThrottle::prune(qint64 nowMs) {
    prune(m_byAddress, nowMs);
    prune(m_byLogin, nowMs);
}

void LoginThrottle::prune(QHash<QByteArray, Record>& table, qint64 nowMs) {
    table.removeIf([&](const auto& entry) {
        return nowMs - entry.value().lastFailureMs >= m_limits.forgetMs &&
               entry.value().blockedUntilMs <= nowMs;
    });
    if (table.size() <= MaxRecords)
        return;
    // Still too many (a flood of fresh addresses or names): forget the older half.
    std::vector<qint64> times;
    times.reserve(size_t(table.size()));
    for (const Record& record : std::as_const(table))
        times.push_back(record.lastFailureMs);
    auto middle = times.begin() + std::ptrdiff_t(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    const qint64 cut = *middle;
    table.removeIf([cut](const auto& entry) { return entry.value().lastFailureMs < cut; });
}

} // namespace mx
