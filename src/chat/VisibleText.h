#pragma once

#include <QString>
#include <QStringView>

namespace mx {

// Visible forms of characters in peers' text that would otherwise act on a terminal or a file.
namespace VisibleText {

// Every control character (C0, DEL, C1) as a C-style escape: "\r", "\n", "\t", "\a", "\b",
// "\e", "\f", "\v", "\x01"; C1 controls as "\u009b". Other text is left as it is.
QString escapeControls(QStringView text);

// Only the characters that break a line (CR, LF, VT, FF, NEL, the Unicode line and paragraph
// separators) and NUL, in the same form: what keeps one log entry on one line.
QString escapeLineBreaks(QStringView text);

} // namespace VisibleText
} // namespace mx
