#pragma once

#include <QtGlobal>

namespace mx {

// What one session may send the relay: lines and bytes a second, each with a burst allowance
// (two token buckets). A frame is taken only when both have room for it.
class InputRate {
public:
    struct Limits {
        int linesPerSecond = 20;
        int lineBurst = 100;
        qint64 bytesPerSecond = 64 * 1024;
        qint64 byteBurst = 256 * 1024;
    };

    InputRate(const Limits& limits, qint64 nowMs);

    // Takes one frame of this size when both buckets hold enough; false leaves them as they are.
    bool take(qint64 frameBytes, qint64 nowMs);
    // Milliseconds until a frame of this size could be taken.
    qint64 msUntil(qint64 frameBytes, qint64 nowMs);

private:
    void refill(qint64 nowMs);

    Limits m_limits;
    double m_lines;
    double m_bytes;
    qint64 m_lastMs;
};

} // namespace mx
