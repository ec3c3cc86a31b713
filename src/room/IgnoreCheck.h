#pragma once

#include <QString>
#include <functional>

namespace mx {

class TAdvancedArray;

// Answers whether the own user ignores a nick; an empty check ignores nobody.
using IgnoreCheck = std::function<bool(const QString& nick)>;

// A check against the ignore table (nick in column 0, any letter case). The table must outlive it.
IgnoreCheck IgnoreListCheck(const TAdvancedArray& ignoreList);

inline bool IsIgnored(const IgnoreCheck& check, const QString& nick) {
    return check && check(nick);
}

} // namespace mx
