#pragma once

#include "chat/ChatStyle.h"

#include <QStringList>
#include <deque>

namespace mx {

// The public pane of the terminal program: the lines it printed, for ".find". The oldest give
// way past Limit lines or LimitCharacters of text, as a long-running copy must not grow without
// end, whatever the length of its lines.
class PublicHistory {
public:
    static constexpr int Limit = 10000;
    static constexpr qsizetype LimitCharacters = 4 * 1024 * 1024;

    void add(const ChatLine& line);
    // The lines that contain text, compared without regard to case, oldest first.
    QStringList find(const QString& text) const;
    qsizetype lineCount() const { return qsizetype(m_lines.size()); }
    qsizetype characters() const { return m_characters; }

private:
    std::deque<QString> m_lines;
    qsizetype m_characters = 0;
};

} // namespace mx
