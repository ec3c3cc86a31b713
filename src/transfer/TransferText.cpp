#include "TransferText.h"

#include <QRegularExpression>
#include <cctype>
#include <cmath>

namespace mx::TransferText {

int Percent(qint64 done, qint64 size) {
    if (size <= 0 || done <= 0)
        return 0;
    if (done >= size)
        return 100;
    return int(std::lround(double(done) * 100.0 / double(size)));
}

QString TimeLeftText(qint64 seconds) {
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds - 3600 * h) / 60;
    const qint64 s = seconds - 3600 * h - 60 * m;
    if (h == 0 && m == 0)
        return QStringLiteral("%1 sec").arg(s);
    if (h == 0)
        return QStringLiteral("%1 min %2 sec").arg(m).arg(s);
    return QStringLiteral("%1 h %2 min %3 sec").arg(h).arg(m).arg(s);
}

std::optional<Rate> RateOf(qint64 bytesLastSecond, qint64 bytesLeft) {
    const double kilobytes = double(bytesLastSecond) / 1000.0;
    if (kilobytes <= 0.0)
        return std::nullopt;
    const qint64 seconds = std::llround(double(qMax<qint64>(bytesLeft, 0)) / 1000.0 / kilobytes);
    return Rate{QString::number(kilobytes, 'f', 1) + QStringLiteral(" kB/sec"),
                TimeLeftText(seconds)};
}

std::optional<QString> SafeFileName(const QString& offered) {
    QString name = offered.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1);
    if (name.size() >= 2 && name.at(1) == u':' && name.at(0).isLetter())
        name = name.mid(2);
    if (name.isEmpty() || name == u"." || name == u"..")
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

QByteArray BlockToHex(const QByteArray& block) {
    QByteArray padded = block.left(BlockSize);
    padded.append(BlockSize - padded.size(), '\0');
    return padded.toHex().toUpper();
}

std::optional<QByteArray> HexToBlock(const QByteArray& hex) {
    if (hex.size() != 2 * BlockSize)
        return std::nullopt;
    for (const char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    return QByteArray::fromHex(hex);
}

} // namespace mx::TransferText
