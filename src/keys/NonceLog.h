#pragma once

#include <QByteArray>
#include <QSet>
#include <deque>

namespace mx {

// The nonces of the sealed messages one partner sent in this run, to refuse a replay. Only the
// newest Capacity nonces are kept, which bounds the memory; a line older than that many of the
// partner's lines is no longer recognised as a repeat.
class NonceLog {
public:
    static constexpr qsizetype Capacity = 8192;

    // False when the nonce was seen before; otherwise remembers it.
    bool firstTime(const QByteArray& nonce);

private:
    QSet<QByteArray> m_seen;
    std::deque<QByteArray> m_order;
};

} // namespace mx
