/*
 * Derives a pair of one-way session keys from two crypto_kx key pairs, then seals and opens
 * messages with XChaCha20-Poly1305 under those keys. derive must run first: seal takes the tx key
 * it returns, and the partner opens with its own rx key, which equals that tx key when the two
 * sides took opposite crypto_kx roles. seal pads the plain text, puts the version byte and a
 * random nonce in front, and binds version and purpose as associated data. open checks the same
 * layout in reverse order and returns the nonce along with the plain text.
 */
#include "SealedLine.h"

#include "Sodium.h"

namespace mx::SealedLine {
namespace {

// Builds the two-byte associated data. open rebuilds it from the caller's purpose, so a message
// sealed under another purpose or version fails authentication instead of decoding.
std::array<unsigned char, 2> associated(Purpose purpose) {
    return {Version, static_cast<unsigned char>(purpose)};
}

const unsigned char* bytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

} // namespace

std::optional<PairKeys> derive(const KeyPair& own, const PublicKey& partner) {
    if (!SodiumReady())
        return std::nullopt;
    PairKeys keys;
    // The copy with the smaller public key takes the client's role; both sides agree on it.
    const bool client =
        std::memcmp(own.publicKey.bytes.data(), partner.bytes.data(), PublicKeyBytes) < 0;
    // crypto_kx sets rx and tx so that the client's tx equals the server's rx and the other way
    // round. When the two public keys differ, the memcmp above puts one side in each role.
    const int result =
        client ? crypto_kx_client_session_keys(keys.rx.data(), keys.tx.data(),
                                               own.publicKey.bytes.data(), own.secretKey.data(),
                                               partner.bytes.data())
               : crypto_kx_server_session_keys(keys.rx.data(), keys.tx.data(),
                                               own.publicKey.bytes.data(), own.secretKey.data(),
                                               partner.bytes.data());
    // A non-zero result means crypto_kx rejected the partner's key.
    if (result != 0)
        return std::nullopt;
    // Two copies of one user share the key pair: both took the server's role, and each must
    // open what the other sealed with its transmit key.
    if (own.publicKey == partner)
        std::memcpy(keys.rx.data(), keys.tx.data(), SessionKeyBytes);
    return keys;
}

QByteArray seal(const SessionKey& tx, Purpose purpose, const QByteArray& plain) {
    SodiumReady();
    QByteArray padded = plain;
    // Makes room for up to one extra block, because sodium_pad always adds at least one byte.
    // Plain text of 10 bytes pads to 64, and 64 bytes pad to 128.
    padded.resize(plain.size() + qsizetype(PadBlock));
    size_t paddedSize = 0;
    sodium_pad(&paddedSize, reinterpret_cast<unsigned char*>(padded.data()), size_t(plain.size()),
               PadBlock, size_t(padded.size()));
    padded.resize(qsizetype(paddedSize));

    // One version byte, NonceBytes of nonce, then the ciphertext, which is the padded length plus
    // TagBytes of tag.
    QByteArray out(qsizetype(1 + NonceBytes + paddedSize + TagBytes), Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    o[0] = Version;
    randombytes_buf(o + 1, NonceBytes);
    const auto ad = associated(purpose);
    unsigned long long written = 0;
    // Ciphertext and tag are written straight into the output after the nonce. The nonce just
    // drawn at o + 1 is the public nonce.
    crypto_aead_xchacha20poly1305_ietf_encrypt(o + 1 + NonceBytes, &written, bytes(padded),
                                               padded.size(), ad.data(), ad.size(), nullptr, o + 1,
                                               tx.data());
    // Wipes the padded copy of the plain text before it is freed.
    sodium_memzero(padded.data(), padded.size());
    return out;
}

std::optional<Opened> open(const SessionKey& rx, Purpose purpose, const QByteArray& sealed) {
    // Refuses input shorter than version byte, nonce and tag, and any other version, before any
    // decryption is tried.
    if (!SodiumReady() || sealed.size() < qsizetype(1 + NonceBytes + TagBytes) ||
        static_cast<unsigned char>(sealed.at(0)) != Version)
        return std::nullopt;
    const unsigned char* in = bytes(sealed);
    const qsizetype cipherSize = sealed.size() - qsizetype(1 + NonceBytes);
    // The plain buffer is the ciphertext minus the tag. The length check above keeps this size
    // from going negative.
    QByteArray plain(cipherSize - qsizetype(TagBytes), Qt::Uninitialized);
    unsigned long long plainSize = 0;
    const auto ad = associated(purpose);
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &plainSize, nullptr,
            in + 1 + NonceBytes, cipherSize, ad.data(), ad.size(), in + 1, rx.data()) != 0)
        return std::nullopt;
    size_t unpadded = 0;
    // Padding that is not in sodium_pad's form is refused, just as a failed authentication is.
    if (sodium_unpad(&unpadded, reinterpret_cast<unsigned char*>(plain.data()), plainSize,
                     PadBlock) != 0)
        return std::nullopt;
    plain.resize(qsizetype(unpadded));
    // The nonce is returned with the text. It is bytes 1 to NonceBytes of the input.
    return Opened{plain, sealed.mid(1, qsizetype(NonceBytes))};
}

} // namespace mx::SealedLine
