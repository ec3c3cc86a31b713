#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <optional>

namespace mx {

// Five decimal digits, 10000 to 99998: the Serial of a packet.
QByteArray RandomInt(QRandomGenerator& generator);
QByteArray RandomInt();

// "Male" or "Female": the word the protocol sends for a gender.
QByteArray GenderToStr(bool isMale);

// Removes every CR and LF, keeping the order of the other bytes.
void StripLineBreaks(QByteArray& text);

// Trims spaces (byte 32 only) at both ends, then removes line breaks; nothing left gives "(null)".
QByteArray NormaliseNick(const QByteArray& nick);

// Scans from the 1-based position start: the bytes before the first NUL become head, everything
// after it tail. Without a NUL head stays as it was and tail gets the scanned text; when text is
// shorter than start, tail is empty.
void SplitAtFirstNul(const QByteArray& text, int start, QByteArray& head, QByteArray& tail);

// A 16-bit value as two bytes, low byte first, and back. Missing bytes count as zero.
QByteArray WordToStr(quint16 value);
int StrToWord(const QByteArray& text);

// Two hexadecimal digits (upper case letters only) to 0..255. An empty text counts as "00", one
// character c as "0c". Returns nothing when a character is not a digit the protocol allows.
std::optional<int> HexToInt(const QByteArray& text);

} // namespace mx
