#pragma once

#include <QString>

namespace mx {

// The program's name: a proper name, written the same in every language, used for window
// titles, the tray's tool tip and where the program names itself.
inline QString ProductName() {
    return QStringLiteral("MurMurax");
}

} // namespace mx
