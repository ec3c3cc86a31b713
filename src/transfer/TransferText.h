#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace mx {

// Pure helpers of file transfer: numbers and names as the wire carries them (what a user reads
// is TransferUnits).
namespace TransferText {

// Whole percent of done against size, rounded, never below 0 nor above 100 (block mode's last
// acknowledgement overshoots the size). A size of 0 or less gives 0.
int Percent(qint64 done, qint64 size);

// A file name from another machine, reduced to its last component: split at "\" and "/", a drive
// prefix ("C:") dropped. Nothing for an empty name, "." and "..", or a name holding a NUL.
std::optional<QString> SafeFileName(const QString& offered);

// A size or offset on the wire: decimal digits only (no sign), 64-bit.
std::optional<qint64> ParseCount(const QByteArray& text);

// Block mode: 450 bytes of block buffer as 900 upper-case hex digits, and back. A payload that is
// not exactly 900 hex digits gives nothing.
inline constexpr int BlockSize = 450;
QByteArray BlockToHex(const QByteArray& block);
std::optional<QByteArray> HexToBlock(const QByteArray& hex);

} // namespace TransferText
} // namespace mx
