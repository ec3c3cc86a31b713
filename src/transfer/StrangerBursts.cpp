#include "StrangerBursts.h"

namespace mx {

StrangerBursts::StrangerBursts(Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_quiet(clock.createTimer()) {
    m_quiet->setSingleShot(true);
    m_quiet->setInterval(int(QuietMs));
    connect(m_quiet.get(), &MxTimer::timeout, this, &StrangerBursts::end);
}

void StrangerBursts::refused(const QString& address) {
    const qint64 now = m_clock.monotonicMs();
    if (m_count == 0)
        m_start = now;
    ++m_count;
    m_last = address;
    if (now - m_start >= LongestMs)
        end();
    else
        m_quiet->start();
}

void StrangerBursts::end() {
    m_quiet->stop();
    if (const int count = std::exchange(m_count, 0); count > 0)
        Q_EMIT burst(count, m_last);
}

} // namespace mx
