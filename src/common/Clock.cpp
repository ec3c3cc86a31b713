/*
 * SystemClock reads the wall clock, measures monotonic time from its first monotonicMs call, and
 * creates timers that wrap a QTimer. Each wrapped timer forwards the QTimer's timeout as
 * MxTimer::timeout.
 */
#include "Clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace mx {
namespace {

class QtTimer final : public MxTimer {
public:
    QtTimer() { connect(&m_timer, &QTimer::timeout, this, &MxTimer::timeout); }
    void setInterval(int milliseconds) override {
        m_timer.setInterval(milliseconds);
        // A QTimer with interval 0 fires on every idle turn of the event loop; stopping it keeps
        // the rule that zero or less never fires.
        if (milliseconds <= 0)
            m_timer.stop();
    }
    int interval() const override { return m_timer.interval(); }
    void setSingleShot(bool singleShot) override { m_timer.setSingleShot(singleShot); }
    void start() override {
        // A non-positive interval leaves the timer stopped, even when start is asked for.
        if (m_timer.interval() > 0)
            m_timer.start();
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

qint64 SystemClock::monotonicMs() const {
    // The static is set once, on the first call, so the first result is near 0 and later results
    // count from it.
    static const QElapsedTimer start = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return start.elapsed();
}

std::unique_ptr<MxTimer> SystemClock::createTimer() {
    return std::make_unique<QtTimer>();
}

} // namespace mx
