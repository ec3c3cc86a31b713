/*
 * Keeps the printed public-pane lines in a deque with a running character count. add() drops the
 * oldest once either limit is passed, and find() scans the lines oldest first.
 */
#include "PublicHistory.h"

namespace mx {

void PublicHistory::add(const ChatLine& line) {
    if (line.pane != ChatLine::publicPane())
        return;
    m_lines.push_back(line.text);
    m_characters += line.text.size();
    // The newest line always stays, even when it alone is over LimitCharacters.
    while (m_lines.size() > size_t(Limit) ||
           (m_characters > LimitCharacters && m_lines.size() > 1)) {
        m_characters -= m_lines.front().size();
        m_lines.pop_front();
    }
}

QStringList PublicHistory::find(const QString& text) const {
    QStringList found;
    if (text.isEmpty())
        return found;
    for (const QString& line : m_lines) {
        if (line.contains(text, Qt::CaseInsensitive))
            found.append(line);
    }
    return found;
}

} // namespace mx
