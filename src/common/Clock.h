#pragma once

#include <QDateTime>
#include <QObject>
#include <memory>

namespace mx {

// A timer the core can use without knowing whether real time or a test's stepped time drives it.
// An interval of zero or less never fires: a setting of 0 seconds switches the timer off.
class MxTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void setInterval(int milliseconds) = 0;
    virtual int interval() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

Q_SIGNALS:
    void timeout();
};

// Source of the current time and of timers. Production code uses SystemClock; tests use
// ManualClock and step it, so nothing ever sleeps to see a time-out.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual std::unique_ptr<MxTimer> createTimer() = 0;
    // Milliseconds from an arbitrary start that never jump when the wall clock is set.
    virtual qint64 monotonicMs() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    std::unique_ptr<MxTimer> createTimer() override;
    qint64 monotonicMs() const override;
};

} // namespace mx
