#pragma once

#include <QString>
#include <optional>

namespace mx {

// The argument of "/advlv": "true" or "1" shows all user-list columns, "false" or "0" only the
// nick; any other argument gives nothing and changes nothing.
std::optional<bool> AdvancedListViewSwitch(const QString& argument);

} // namespace mx
