/*
 * Small conversions of wire text: packet serials, gender words, nick clean-up, NUL splitting,
 * two-byte words and two-digit hexadecimal.
 */
#include "TextHelpers.h"

namespace mx {

QByteArray RandomInt(QRandomGenerator& generator) {
    // bounded(89999) gives 0 to 89998, so the serial always has five digits.
    return QByteArray::number(generator.bounded(89999) + 10000);
}

QByteArray RandomInt() {
    return RandomInt(*QRandomGenerator::global());
}

QByteArray GenderToStr(bool isMale) {
    return isMale ? "Male" : "Female";
}

void StripLineBreaks(QByteArray& text) {
    // Any other byte, NUL included, is kept.
    text.removeIf([](char c) { return c == '\r' || c == '\n'; });
}

QByteArray NormaliseNick(const QByteArray& nick) {
    qsizetype begin = 0;
    qsizetype end = nick.size();
    // Only spaces are trimmed before the breaks are stripped, so " Ann\r\n" keeps its trailing
    // break until StripLineBreaks and ends as "Ann", while " \n " ends empty and becomes "(null)".
    while (begin < end && nick[begin] == ' ')
        ++begin;
    while (end > begin && nick[end - 1] == ' ')
        --end;
    QByteArray result = nick.mid(begin, end - begin);
    StripLineBreaks(result);
    if (result.isEmpty())
        result = "(null)";
    return result;
}

void SplitAtFirstNul(const QByteArray& text, int start, QByteArray& head, QByteArray& tail) {
    // Converts the 1-based start to a 0-based index, and a start below 1 counts as 1.
    const qsizetype from = qMax(start, 1) - 1;
    if (from >= text.size()) {
        tail.clear();
        return;
    }
    const qsizetype nul = text.indexOf('\0', from);
    // With no NUL, head is left untouched, so callers preset it to a default such as the source
    // address.
    if (nul < 0) {
        tail = text.mid(from);
        return;
    }
    head = text.mid(from, nul - from);
    tail = text.mid(nul + 1);
}

QByteArray WordToStr(quint16 value) {
    QByteArray out(2, '\0');
    // Example: 0x1234 becomes the bytes 0x34 then 0x12.
    out[0] = char(value & 0xFF);
    out[1] = char(value >> 8);
    return out;
}

int StrToWord(const QByteArray& text) {
    const int low = text.size() > 0 ? quint8(text[0]) : 0;
    const int high = text.size() > 1 ? quint8(text[1]) : 0;
    return low | (high << 8);
}

std::optional<int> HexToInt(const QByteArray& text) {
    const auto digit = [](char c) -> std::optional<int> {
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= '0' && c <= '9')
            return c - '0';
        return std::nullopt;
    };
    QByteArray two = text.left(2);
    // Left padding makes "A" read as "0A", which is 10, and only the first two characters count,
    // so "FF9" gives 255.
    while (two.size() < 2)
        two.prepend('0');
    const auto high = digit(two[0]);
    const auto low = digit(two[1]);
    if (!high || !low)
        return std::nullopt;
    // Example: "1F" gives 1 * 16 + 15 = 31.
    return *high * 16 + *low;
}

} // namespace mx
