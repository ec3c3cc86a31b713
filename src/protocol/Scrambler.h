#pragma once

#include <QByteArray>

namespace mx {

// The keyed XOR of the envelope. The same call scrambles and unscrambles.
QByteArray Szyfruj(const QByteArray& text, const QByteArray& key);

} // namespace mx
