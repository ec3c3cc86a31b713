/*
 * Wraps the table in a lambda that searches it by reference on each call.
 */
#include "IgnoreCheck.h"

#include "protocol/TAdvancedArray.h"

namespace mx {

IgnoreCheck IgnoreListCheck(const TAdvancedArray& ignoreList) {
    return [&ignoreList](const QString& nick) { return ignoreList.FindRow(nick) >= 0; };
}

} // namespace mx
