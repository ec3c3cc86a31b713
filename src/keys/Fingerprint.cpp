/*
 * Turns a public key into eight space-separated five-digit groups: a 32-byte generic hash of the
 * key, each 4-byte slice read big-endian and reduced modulo 100000.
 */
#include "Fingerprint.h"

#include "Sodium.h"

#include <QStringList>

namespace mx {

QString Fingerprint(const PublicKey& key) {
    SodiumReady();
    constexpr int Groups = 8;
    unsigned char hash[Groups * 4];
    static_assert(sizeof hash >= crypto_generichash_BYTES_MIN);
    crypto_generichash(hash, sizeof hash, key.bytes.data(), key.bytes.size(), nullptr, 0);
    QStringList groups;
    for (int i = 0; i < Groups; ++i) {
        // For example, bytes 00 0F 42 40 give 1000000, whose remainder 0 is padded to "00000".
        const quint32 value = quint32(hash[4 * i]) << 24 | quint32(hash[4 * i + 1]) << 16 |
                              quint32(hash[4 * i + 2]) << 8 | quint32(hash[4 * i + 3]);
        groups << QStringLiteral("%1").arg(value % 100000, 5, 10, QLatin1Char('0'));
    }
    return groups.join(u' ');
}

} // namespace mx
