#pragma once

#include <QString>

namespace mx {

// The font style of a chat line or of a part of it.
struct ChatStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const ChatStyle&) const = default;
};

// A line's colour as the packets carry it: red, green and blue, 0 to 255 each.
struct ChatColor {
    int r = 0;
    int g = 0;
    int b = 0;

    // The dark grey of the program's own lines (events, command answers).
    static constexpr ChatColor system() { return ChatColor{64, 64, 64}; }
    // From the packed form 0x00BBGGRR (red in the low byte), as message packets are read.
    static constexpr ChatColor fromPacked(quint32 color) {
        return ChatColor{int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)};
    }

    bool operator==(const ChatColor&) const = default;
};

// One line for a chat pane, independent of the widget that shows it.
struct ChatLine {
    // The pane: publicPane() or the key of a private window (nick + IP address).
    QString pane;
    QString text;
    ChatColor color = ChatColor::system();
    ChatStyle style;
    // The first prefixLength characters (time stamp and nick) carry prefixStyle instead of
    // style, so that only the message part of a "/u" or "/bi" line is underlined or italic.
    int prefixLength = 0;
    ChatStyle prefixStyle;

    static QString publicPane() { return QStringLiteral("public"); }
    // A line of the program's own (events, command answers): dark grey and plain.
    static ChatLine system(const QString& text, const QString& pane = publicPane()) {
        ChatLine line;
        line.pane = pane;
        line.text = text;
        return line;
    }

    bool hasRestyledPrefix() const { return prefixLength > 0 && prefixStyle != style; }
    bool operator==(const ChatLine&) const = default;
};

} // namespace mx
