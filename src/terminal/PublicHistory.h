#pragma once

#include "chat/ChatStyle.h"

#include <QStringList>
#include <deque>

namespace mx {

// The public pane of the terminal program: the lines it printed, for ".find". The oldest give
// way past Limit, as a long-running copy must not grow without end.
class PublicHistory {
public:
    static constexpr int Limit = 10000;

    void add(const ChatLine& line);
    // The lines that contain text, compared without regard to case, oldest first.
    QStringList find(const QString& text) const;

private:
    std::deque<QString> m_lines;
};

} // namespace mx
