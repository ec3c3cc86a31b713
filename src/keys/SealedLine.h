#pragma once

#include "KeyTypes.h"

#include <QByteArray>
#include <optional>

namespace mx {

// Sealing between two key pairs: crypto_kx gives each direction its own key, every message is
// XChaCha20-Poly1305 with a fresh random nonce. Layout: version byte, nonce, ciphertext; the
// version byte and a purpose byte are the associated data, so a sealed file key never opens as
// a line. Plain text is padded to blocks of 64 bytes, so lengths show only roughly.
namespace SealedLine {

inline constexpr unsigned char Version = 1;
inline constexpr std::size_t NonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
inline constexpr std::size_t TagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
inline constexpr std::size_t PadBlock = 64;

enum class Purpose : unsigned char { Line = 'L', FileKey = 'F' };

// Keys for one partner: rx opens what the partner sealed, tx seals for the partner.
struct PairKeys {
    SessionKey rx;
    SessionKey tx;
};
// Nothing when the partner's key is not a valid public key.
std::optional<PairKeys> derive(const KeyPair& own, const PublicKey& partner);

QByteArray seal(const SessionKey& tx, Purpose purpose, const QByteArray& plain);

struct Opened {
    QByteArray plain;
    QByteArray nonce;
};
// Nothing when the bytes are cut, of another version, of another purpose or not authentic.
std::optional<Opened> open(const SessionKey& rx, Purpose purpose, const QByteArray& sealed);

} // namespace SealedLine
} // namespace mx
