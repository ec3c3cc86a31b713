#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace mx {

// Which links of a chat pane may be opened: web addresses (http, https, ftp; "www." counts as
// http) and mail addresses, handed whole to the desktop's URL handler and never to a command
// line. Anything else (file:, other schemes, text with blanks or control characters) is refused.
std::optional<QUrl> allowedLink(const QString& link);

} // namespace mx
