#pragma once

#include "common/Clock.h"

#include <QObject>
#include <QString>
#include <memory>

namespace mx {

// Connections from strangers to the data port, counted per burst: a flood of them is said in
// one line with its count, not in a line each.
class StrangerBursts : public QObject {
    Q_OBJECT
public:
    // A burst ends after this much quiet, or once it has lasted this long.
    static constexpr qint64 QuietMs = 2000;
    static constexpr qint64 LongestMs = 30000;

    explicit StrangerBursts(Clock& clock, QObject* parent = nullptr);

    void refused(const QString& address);

Q_SIGNALS:
    // A burst is over: how many were refused, and the address of the last.
    void burst(int count, const QString& lastAddress);

private:
    void end();

    Clock& m_clock;
    std::unique_ptr<MxTimer> m_quiet;
    int m_count = 0;
    QString m_last;
    qint64 m_start = 0;
};

} // namespace mx
