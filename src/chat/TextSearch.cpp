/*
 * Tries each start position in turn: down from from, or up from the last start whose match ends by
 * from, testing text, case and word bounds at each. startPosition picks where the next call
 * begins, so the match just selected is not found again.
 */
#include "TextSearch.h"

namespace mx {
namespace {

bool isWordCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

} // namespace

bool TextSearch::matchesAt(const QString& text, int at) const {
    const int length = int(what.size());
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (QStringView(text).mid(at, length).compare(what, cs) != 0)
        return false;
    if (!wholeWord)
        return true;
    const bool startsWord = at == 0 || !isWordCharacter(text[at - 1]);
    const bool endsWord = at + length >= text.size() || !isWordCharacter(text[at + length]);
    return startsWord && endsWord;
}

int TextSearch::FindTextPos(const QString& text, int from) const {
    const int length = int(what.size());
    if (length == 0 || length > text.size())
        return -1;
    const int last = int(text.size()) - length;
    if (down) {
        for (int at = qMax(0, from); at <= last; ++at) {
            if (matchesAt(text, at))
                return at;
        }
        return -1;
    }
    // Starting at from - length skips a match that ends after from. In "abcabc" searching up for
    // "abc", from 6 starts at 3 and finds 3; from 3 starts at 0.
    for (int at = qMin(from - length, last); at >= 0; --at) {
        if (matchesAt(text, at))
            return at;
    }
    return -1;
}

int TextSearch::startPosition(int findPos, int selectionStart, int selectionEnd,
                              int textLength) const {
    if (findPos == -1)
        return down ? 0 : textLength;
    return down ? selectionEnd : selectionStart;
}

} // namespace mx
