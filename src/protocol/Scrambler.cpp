#include "Scrambler.h"

#include <algorithm>

namespace mx {

QByteArray Szyfruj(const QByteArray& text, const QByteArray& key) {
    QByteArray result(text.size(), Qt::Uninitialized);
    SzyfrujInto(text, key, result.data());
    return result;
}

void SzyfrujInto(const QByteArray& text, const QByteArray& key, char* out) {
    const qsizetype n = text.size();
    // The extended key ends with the text's length, so equal texts in packets of different
    // length scramble differently.
    const QByteArray extended = QByteArray::number(key.size()) + key + QByteArray::number(n);
    const qsizetype m = extended.size();
    // The key is laid on the text from its last byte backwards. Seen from the front, every run of
    // m bytes that ends where the key starts again meets the key reversed: each run is one XOR
    // over contiguous bytes, which the compiler vectorises (a block packet is 1,000 bytes).
    QByteArray reversed(m, Qt::Uninitialized);
    std::reverse_copy(extended.cbegin(), extended.cend(), reversed.begin());
    const char* in = text.constData();
    for (qsizetype end = n; end > 0; end -= m) {
        const qsizetype start = std::max<qsizetype>(0, end - m);
        const char* k = reversed.constData() + (m - (end - start)); // the first run may be short
        for (qsizetype i = start; i < end; ++i)
            out[i] = char(in[i] ^ k[i - start]);
    }
}

} // namespace mx
