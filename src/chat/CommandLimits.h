#pragma once

#include "protocol/TAdvancedArray.h"

#include <QString>

namespace mx {

// The repeat limiter of the input line. Column 0 holds a sent text (or the word "/topic"),
// column 1 its counter: for a text two digits, the number of sends (1 to 3) and an age in
// seconds (0 to 9); for "/topic" the seconds left until it may be used again.
// Texts are looked up like every table row, without regard to case.
class CommandLimits {
public:
    CommandLimits() : m_table(2) {}

    // True when the text may be sent now.
    bool CommandLimitCheck(const QString& text);
    // One tick of the one-second timer.
    void Aging();

    const TAdvancedArray& table() const { return m_table; }

    static QString topicWord() { return QStringLiteral("/topic"); }

private:
    TAdvancedArray m_table;
};

} // namespace mx
