/*
 * Loads the own key pair from an owner-only file of magic, format byte, public key and secret key,
 * or makes a new pair. parse accepts the bytes only when layout and key pair agree, and wipes the
 * raw buffer either way. loadOrCreate writes a new file only when the read found no file at all.
 * Any read or parse error gives a pair for this run only, with the error kept.
 */
#include "Identity.h"

#include "OwnerOnlyFile.h"
#include "Sodium.h"

namespace mx {
namespace {

// File layout: magic, a format byte, the public key, the secret key.
constexpr char Magic[] = "MXID";
constexpr qsizetype MagicSize = 4;
constexpr char FormatVersion = 1;
// That is 4 + 1 + 32 + 32 = 69 bytes; any other size counts as damaged.
constexpr qsizetype FileSize = MagicSize + 1 + qsizetype(PublicKeyBytes + SecretKeyBytes);

KeyPair makePair() {
    KeyPair pair;
    crypto_kx_keypair(pair.publicKey.bytes.data(), pair.secretKey.data());
    return pair;
}

// raw is non-const so its secret bytes can be zeroed here, on success and on failure alike.
bool parse(QByteArray& raw, KeyPair& pair) {
    const bool ok = raw.size() == FileSize && raw.startsWith(QByteArray(Magic, MagicSize)) &&
                    raw.at(MagicSize) == FormatVersion;
    if (ok) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(raw.constData()) + MagicSize + 1;
        std::memcpy(pair.publicKey.bytes.data(), bytes, PublicKeyBytes);
        std::memcpy(pair.secretKey.data(), bytes + PublicKeyBytes, SecretKeyBytes);
        // The secret half must belong to the public one.
        unsigned char derived[PublicKeyBytes];
        // Recomputes the public key from the secret one; a mismatch rejects the file even when
        // size, magic and format are right.
        crypto_scalarmult_base(derived, pair.secretKey.data());
        const bool matches =
            sodium_memcmp(derived, pair.publicKey.bytes.data(), PublicKeyBytes) == 0;
        sodium_memzero(raw.data(), raw.size());
        return matches;
    }
    sodium_memzero(raw.data(), raw.size());
    return false;
}

} // namespace

QString Identity::fileName(const QString& folder) {
    return folder + QStringLiteral("/identity");
}

Identity Identity::loadOrCreate(const QString& folder) {
    Identity identity;
    if (!SodiumReady()) {
        identity.error = QStringLiteral("The cryptography library cannot start");
        return identity;
    }
    if (folder.isEmpty()) {
        identity.keys = makePair();
        identity.created = true;
        return identity;
    }
    const QString path = fileName(folder);
    QString error;
    // A missing file gives nullopt with error still empty, which is the only path that goes on to
    // store a new pair.
    if (std::optional<QByteArray> raw = OwnerOnlyFile::read(path, &error)) {
        if (parse(*raw, identity.keys)) {
            identity.stored = true;
            return identity;
        }
        error = QStringLiteral("The key file %1 is damaged; it was left as it is").arg(path);
    }
    identity.keys = makePair();
    identity.created = true;
    // After an unreadable or damaged file the new pair is not written, so the old file stays as it
    // was and stored stays false.
    if (!error.isEmpty()) {
        identity.error = error;
        return identity;
    }
    QByteArray data = QByteArray(Magic, MagicSize) + FormatVersion +
                      identity.keys.publicKey.toByteArray() +
                      QByteArray(reinterpret_cast<const char*>(identity.keys.secretKey.data()),
                                 qsizetype(SecretKeyBytes));
    // stored is true only when both the folder and the file were written; the first failure's
    // message lands in identity.error.
    identity.stored = OwnerOnlyFile::ensureFolder(folder, &identity.error) &&
                      OwnerOnlyFile::write(path, data, &identity.error);
    // The serialized copy of the secret key is zeroed whether or not the write succeeded.
    sodium_memzero(data.data(), data.size());
    return identity;
}

} // namespace mx
