#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace mx {

// Which links of a chat pane may be opened: web addresses (http, https, ftp; "www." counts as
// http) without a user name or password, and mail links to one address with at most a subject
// and a body, handed to the desktop's URL handler and never to a command line. Anything else
// (file:, other schemes, text with blanks or control characters, a mail link's other fields such
// as attach, cc or bcc) is refused.
std::optional<QUrl> allowedLink(const QString& link);

} // namespace mx
