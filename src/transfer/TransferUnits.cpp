/*
 * Turns byte counts, rates and seconds into user text through the language table: each number
 * fills a language text with one or more placeholders, and fractional values get one decimal with
 * the language's decimal sign. scaled picks the unit by dividing by 1000 and moving to the next
 * text number, so SizeText and RateText differ only in their text ranges and in SizeText's plain
 * byte text below 1000.
 */
#include "TransferUnits.h"

#include "shell/LanguageTable.h"

#include <cmath>

namespace mx::TransferUnits {
namespace {

// One decimal with the language's decimal sign (text 716).
QString decimal(double value, const LanguageTable& language) {
    QString text = QString::number(value, 'f', 1);
    const QString sign = language.LngToStr0(716, 0);
    if (!sign.isEmpty())
        text.replace(u'.', sign);
    return text;
}

// The value in the largest unit of 1000 it reaches; firstText is the text of the smallest
// unit, the next texts the larger ones, up to lastText.
QString scaled(double value, int firstText, int lastText, const LanguageTable& language) {
    int text = firstText;
    // The loop stops at lastText even above 1000, so the largest unit can show values such as
    // 1500.0. Example: SizeText(1 500 000) enters with 1500.0 at text 712 and divides once, giving
    // 1.5 at text 713.
    while (value >= 1000.0 && text < lastText) {
        value /= 1000.0;
        ++text;
    }
    return language.LngToStr1(text, 0, decimal(value, language));
}

} // namespace

QString SizeText(qint64 bytes, const LanguageTable& language) {
    if (bytes < 1000)
        return language.LngToStr1(711, 0, QString::number(qMax<qint64>(bytes, 0)));
    return scaled(double(bytes) / 1000.0, 712, 715, language);
}

QString RateText(qint64 bytesPerSecond, const LanguageTable& language) {
    return scaled(double(qMax<qint64>(bytesPerSecond, 0)) / 1000.0, 717, 719, language);
}

QString TimeText(qint64 seconds, const LanguageTable& language) {
    // Split into hours, minutes and seconds: 3725 gives 1, 2 and 5 with text 722, and 65 gives 1
    // and 5 with text 721.
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds - 3600 * h) / 60;
    const qint64 s = seconds - 3600 * h - 60 * m;
    if (h == 0 && m == 0)
        return language.LngToStr1(720, 0, QString::number(s));
    if (h == 0)
        return language.LngToStr2(721, 0, QString::number(m), QString::number(s));
    return language.LngToStr3(722, 0, QString::number(h), QString::number(m), QString::number(s));
}

std::optional<QString> RateLine(qint64 bytesLastSecond, qint64 bytesLeft,
                                const LanguageTable& language) {
    if (bytesLastSecond <= 0)
        return std::nullopt;
    // Rounded to whole seconds: 500 000 bytes left at 100 000 per second gives 5.
    const qint64 seconds =
        std::llround(double(qMax<qint64>(bytesLeft, 0)) / double(bytesLastSecond));
    return language.LngToStr2(144, 0, RateText(bytesLastSecond, language),
                              TimeText(seconds, language));
}

} // namespace mx::TransferUnits
