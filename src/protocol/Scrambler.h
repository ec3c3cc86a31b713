#pragma once

#include <QByteArray>

namespace mx {

// The keyed XOR of the envelope. The same call scrambles and unscrambles.
QByteArray Szyfruj(const QByteArray& text, const QByteArray& key);
// The same, written to out (text.size() bytes) instead of a new array.
void SzyfrujInto(const QByteArray& text, const QByteArray& key, char* out);

} // namespace mx
