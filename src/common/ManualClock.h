#pragma once

#include "Clock.h"

#include <vector>

namespace mx {

// Stepped time for tests and benchmarks: advance() moves the clock forward and fires every timer
// that falls due on the way, in time order, exactly as often as real time would have.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    ~ManualClock() override;

    QDateTime now() const override { return m_now; }
    std::unique_ptr<MxTimer> createTimer() override;
    qint64 monotonicMs() const override { return m_elapsed; }

    void advance(qint64 milliseconds);
    void setNow(const QDateTime& now) { m_now = now; }
    qint64 elapsed() const { return m_elapsed; }

private:
    friend class ManualTimer;
    void forget(class ManualTimer* timer);

    QDateTime m_now;
    qint64 m_elapsed = 0;
    std::vector<class ManualTimer*> m_timers;
};

} // namespace mx
