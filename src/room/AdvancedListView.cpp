/*
 * Matches exactly and case-sensitively, so "True" or " 1" gives nothing.
 */
#include "AdvancedListView.h"

namespace mx {

std::optional<bool> AdvancedListViewSwitch(const QString& argument) {
    if (argument == u"true" || argument == u"1")
        return true;
    if (argument == u"false" || argument == u"0")
        return false;
    return std::nullopt;
}

} // namespace mx
