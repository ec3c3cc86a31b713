#pragma once

#include <QString>
#include <optional>

namespace mx {

class LanguageTable;

// Sizes, rates and times as a user reads them, in the words and number style of the language.
namespace TransferUnits {

// "999 bytes", "1.5 kB", "300.0 MB", "3.2 GB" (units of 1000; one decimal from kB up).
QString SizeText(qint64 bytes, const LanguageTable& language);
// "171.4 kB/s", "171.4 MB/s", "1.2 GB/s".
QString RateText(qint64 bytesPerSecond, const LanguageTable& language);
// "5 s", "1 min 5 s", "1 h 2 min 5 s".
QString TimeText(qint64 seconds, const LanguageTable& language);
// The progress line of a window: the rate of the last second and the time the rest takes at
// it; nothing when no byte moved.
std::optional<QString> RateLine(qint64 bytesLastSecond, qint64 bytesLeft,
                                const LanguageTable& language);

} // namespace TransferUnits
} // namespace mx
