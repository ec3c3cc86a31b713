#include "Scrambler.h"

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
    const char* in = text.constData();
    const char* k = extended.constData();
    qsizetype j = 0; // i mod m, without a division per byte
    for (qsizetype i = n - 1; i >= 0; --i) {
        out[i] = char(in[i] ^ k[j]);
        if (++j == m)
            j = 0;
    }
}

} // namespace mx
