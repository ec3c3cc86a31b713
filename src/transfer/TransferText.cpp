#include "TransferText.h"

#include <QRegularExpression>
#include <array>
#include <cmath>

namespace mx::TransferText {

int Percent(qint64 done, qint64 size) {
    if (size <= 0 || done <= 0)
        return 0;
    if (done >= size)
        return 100;
    return int(std::lround(double(done) * 100.0 / double(size)));
}

std::optional<QString> SafeFileName(const QString& offered) {
    QString name = offered.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1);
    if (name.size() >= 2 && name.at(1) == u':' && name.at(0).isLetter())
        name = name.mid(2);
    // A NUL ends the name at the file system, which would save (and replace) another file than
    // the one asked about.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(QChar(0)))
        return std::nullopt;
    return name;
}

std::optional<qint64> ParseCount(const QByteArray& text) {
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    return text.toLongLong();
}

// Each block goes through these once on each side, so they work on the bytes directly.
QByteArray BlockToHex(const QByteArray& block) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    QByteArray hex(2 * BlockSize, Qt::Uninitialized);
    char* out = hex.data();
    const qsizetype data = qMin<qsizetype>(block.size(), BlockSize);
    for (qsizetype i = 0; i < BlockSize; ++i) {
        const uchar byte = i < data ? uchar(block[i]) : 0; // padded with zero bytes
        *out++ = Digits[byte >> 4];
        *out++ = Digits[byte & 15];
    }
    return hex;
}

namespace {
// The value of every hex digit (either case); -1 for anything else.
constexpr std::array<signed char, 256> HexValues = [] {
    std::array<signed char, 256> values{};
    for (int c = 0; c < 256; ++c) {
        const int value = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        values[c] = static_cast<signed char>(value);
    }
    return values;
}();
} // namespace

std::optional<QByteArray> HexToBlock(const QByteArray& hex) {
    if (hex.size() != 2 * BlockSize)
        return std::nullopt;
    QByteArray block(BlockSize, Qt::Uninitialized);
    const uchar* in = reinterpret_cast<const uchar*>(hex.constData());
    char* out = block.data();
    for (qsizetype i = 0; i < BlockSize; ++i) {
        const int high = HexValues[in[2 * i]], low = HexValues[in[2 * i + 1]];
        if ((high | low) < 0)
            return std::nullopt;
        out[i] = char(high << 4 | low);
    }
    return block;
}

} // namespace mx::TransferText
