#pragma once

#include "chat/ChatStyle.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace mx {

// What a sealed private line carries inside its seal: the sender's colour as three bytes (red,
// green, blue), then the line as typed in UTF-8, so every character arrives whatever the code
// pages of the two copies.
namespace SealedPrivText {

QByteArray encode(const ChatColor& color, const QString& line);

struct Line {
    ChatColor color;
    QString text;
};
// Nothing when the bytes are too short or the line is empty.
std::optional<Line> decode(const QByteArray& plain);

} // namespace SealedPrivText
} // namespace mx
