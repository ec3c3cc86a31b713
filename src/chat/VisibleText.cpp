/*
 * Rewrites chosen UTF-16 units as backslash escapes and copies the rest. escapeControls picks C0
 * controls, DEL and C1 controls; escapeLineBreaks picks NUL and the line and paragraph breaks.
 */
#include "VisibleText.h"

namespace mx::VisibleText {
namespace {

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool isLineBreak(char16_t c) {
    return c == u'\0' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

void appendEscape(QString& out, char16_t c) {
    // BEL to CR (7 to 13) have letters of their own, as in C.
    if (c >= 0x07 && c <= 0x0D) {
        out += QLatin1Char('\\');
        // The index c - 7 maps 7 to "a", 10 to "n" and 13 to "r" in "abtnvfr".
        out += QLatin1Char("abtnvfr"[c - 0x07]);
    } else if (c == 0x1B)
        out += QLatin1String("\\e");
    else if (c < 0x80)
        out += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
    else
        out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
}

template <typename Predicate> QString escapeWhere(QStringView text, Predicate escaped) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (escaped(c.unicode()))
            appendEscape(out, c.unicode());
        else
            out += c;
    }
    return out;
}

} // namespace

QString escapeControls(QStringView text) {
    return escapeWhere(text, isControl);
}

QString escapeLineBreaks(QStringView text) {
    return escapeWhere(text, isLineBreak);
}

} // namespace mx::VisibleText
