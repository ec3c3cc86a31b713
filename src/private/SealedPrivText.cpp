/*
 * Packs a sealed private line as three colour bytes followed by the UTF-8 text, and unpacks it
 * again.
 */
#include "SealedPrivText.h"

namespace mx::SealedPrivText {

QByteArray encode(const ChatColor& color, const QString& line) {
    QByteArray plain;
    plain.append(char(quint8(color.r))).append(char(quint8(color.g))).append(char(quint8(color.b)));
    return plain + line.toUtf8();
}

std::optional<Line> decode(const QByteArray& plain) {
    // Three bytes are only the colour, so an empty line yields nothing as well.
    if (plain.size() <= 3)
        return std::nullopt;
    Line line;
    line.color = ChatColor{quint8(plain.at(0)), quint8(plain.at(1)), quint8(plain.at(2))};
    line.text = QString::fromUtf8(plain.mid(3));
    return line;
}

} // namespace mx::SealedPrivText
