/*
 * Each ManualTimer registers with its clock when created and unregisters in its destructor. The
 * clock's destructor nulls the clock pointer of every remaining timer, so either may be destroyed
 * first. advance() picks the earliest active timer due by the target and moves now and elapsed to
 * its due time. It rearms or deactivates that timer, emits its timeout, and repeats until none is
 * due.
 */
#include "ManualClock.h"

#include <algorithm>
#include <limits>

namespace mx {

class ManualTimer final : public MxTimer {
public:
    explicit ManualTimer(ManualClock* clock) : m_clock(clock) {}
    ~ManualTimer() override {
        if (m_clock)
            m_clock->forget(this);
    }
    void setInterval(int milliseconds) override {
        m_interval = milliseconds;
        if (m_active)
            start();
    }
    int interval() const override { return m_interval; }
    void setSingleShot(bool singleShot) override { m_singleShot = singleShot; }
    void start() override {
        m_active = m_interval > 0;
        // Due time counts from the clock's current elapsed value, so a start inside a timeout
        // handler measures from the moment being fired.
        m_due = m_clock ? m_clock->elapsed() + m_interval : 0;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    ManualClock* m_clock;
    int m_interval = 0;
    bool m_singleShot = false;
    bool m_active = false;
    qint64 m_due = 0;
};

ManualClock::ManualClock(QDateTime start) : m_now(std::move(start)) {}

ManualClock::~ManualClock() {
    for (ManualTimer* timer : m_timers)
        timer->m_clock = nullptr;
}

std::unique_ptr<MxTimer> ManualClock::createTimer() {
    auto timer = std::make_unique<ManualTimer>(this);
    m_timers.push_back(timer.get());
    return timer;
}

void ManualClock::forget(ManualTimer* timer) {
    m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), timer), m_timers.end());
}

void ManualClock::advance(qint64 milliseconds) {
    const qint64 target = m_elapsed + milliseconds;
    for (;;) {
        ManualTimer* next = nullptr;
        qint64 due = std::numeric_limits<qint64>::max();
        // The scan restarts after each timeout because a handler may add, stop or delete timers in
        // m_timers.
        for (ManualTimer* timer : m_timers) {
            // Strict < keeps the first registered timer when due times are equal.
            if (timer->m_active && timer->m_due <= target && timer->m_due < due) {
                next = timer;
                due = timer->m_due;
            }
        }
        if (!next)
            break;
        m_now = m_now.addMSecs(due - m_elapsed);
        m_elapsed = due;
        if (next->m_singleShot)
            next->m_active = false;
        else
            next->m_due = due + next->m_interval;
        Q_EMIT next->timeout(); // may create, stop or delete timers
    }
    m_now = m_now.addMSecs(target - m_elapsed);
    m_elapsed = target;
}

} // namespace mx
