/*
 * Throttles one session with two token buckets, one for lines and one for bytes. Both refill from
 * elapsed time before every take and before every msUntil, so msUntil changes state too. A refused
 * take leaves both buckets untouched.
 */
#include "InputRate.h"

#include <algorithm>
#include <cmath>

namespace mx {

InputRate::InputRate(const Limits& limits, qint64 nowMs)
    : m_limits(limits), m_lines(limits.lineBurst), m_bytes(double(limits.byteBurst)),
      m_lastMs(nowMs) {}

void InputRate::refill(qint64 nowMs) {
    // A clock that steps back adds nothing, and m_lastMs never moves backwards.
    const double seconds = double(std::max<qint64>(0, nowMs - m_lastMs)) / 1000.0;
    m_lastMs = std::max(m_lastMs, nowMs);
    // Example: 0.5 lines after 100 ms at 20 a second becomes 2.5, capped at lineBurst.
    m_lines = std::min(double(m_limits.lineBurst), m_lines + seconds * m_limits.linesPerSecond);
    m_bytes =
        std::min(double(m_limits.byteBurst), m_bytes + seconds * double(m_limits.bytesPerSecond));
}

bool InputRate::take(qint64 frameBytes, qint64 nowMs) {
    refill(nowMs);
    // A frame larger than the whole allowance passes once the allowance is full.
    const double bytes = std::min(double(frameBytes), double(m_limits.byteBurst));
    if (m_lines < 1.0 || m_bytes < bytes)
        return false;
    m_lines -= 1.0;
    m_bytes -= bytes;
    return true;
}

qint64 InputRate::msUntil(qint64 frameBytes, qint64 nowMs) {
    refill(nowMs);
    const double bytes = std::min(double(frameBytes), double(m_limits.byteBurst));
    // Example: 0.4 lines at 20 a second need 0.03 s. The larger of the line and byte waits,
    // rounded up, gives 30 ms.
    const double lineWait = m_lines >= 1.0 ? 0 : (1.0 - m_lines) / m_limits.linesPerSecond;
    const double byteWait =
        m_bytes >= bytes ? 0 : (bytes - m_bytes) / double(m_limits.bytesPerSecond);
    return qint64(std::ceil(std::max(lineWait, byteWait) * 1000.0));
}

} // namespace mx
