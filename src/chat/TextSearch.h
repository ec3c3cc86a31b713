#pragma once

#include <QString>

namespace mx {

// Searching the text of a chat pane, as the find dialog does it. A whole word is a match whose
// neighbours (where there are any) are not ASCII letters or digits.
struct TextSearch {
    QString what;
    bool down = true;
    bool matchCase = false;
    bool wholeWord = false;

    // The 0-based position of the first match, or -1. Down: a match starting at or after from.
    // Up: the match nearest to from that ends at or before from.
    int FindTextPos(const QString& text, int from) const;
    // The position the next search starts from: the start over (findPos -1) gives the top when
    // searching down and the end when searching up; otherwise the end (down) or the start (up)
    // of the current selection.
    int startPosition(int findPos, int selectionStart, int selectionEnd, int textLength) const;

private:
    bool matchesAt(const QString& text, int at) const;
};

} // namespace mx
