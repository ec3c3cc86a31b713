/*
 * Fixed-size key types built on libsodium's crypto_kx sizes, which the static_assert pins to 32
 * bytes each. PublicKey is a plain copyable value with byte conversions. Secret holds private
 * bytes that are zeroed when destroyed or moved from and cannot be copied. KeyPair combines one of
 * each, so it is move-only as well.
 */
#pragma once

#include <QByteArray>
#include <array>
#include <cstring>
#include <optional>
#include <sodium.h>

namespace mx {

inline constexpr std::size_t PublicKeyBytes = crypto_kx_PUBLICKEYBYTES;
inline constexpr std::size_t SecretKeyBytes = crypto_kx_SECRETKEYBYTES;
inline constexpr std::size_t SessionKeyBytes = crypto_kx_SESSIONKEYBYTES;
static_assert(PublicKeyBytes == 32 && SecretKeyBytes == 32 && SessionKeyBytes == 32);

// A public key: safe to copy, show and send.
struct PublicKey {
    std::array<unsigned char, PublicKeyBytes> bytes{};

    bool operator==(const PublicKey&) const = default;
    QByteArray toByteArray() const {
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }
    // Nothing unless raw holds exactly a key's bytes.
    static std::optional<PublicKey> fromByteArray(const QByteArray& raw) {
        // A 31- or 33-byte input gives nothing rather than a truncated or padded key.
        if (raw.size() != qsizetype(PublicKeyBytes))
            return std::nullopt;
        PublicKey key;
        std::memcpy(key.bytes.data(), raw.constData(), PublicKeyBytes);
        return key;
    }
};

// Secret bytes that wipe themselves; moved, never copied.
template <std::size_t N> class Secret {
public:
    Secret() = default;
    ~Secret() { sodium_memzero(m_bytes.data(), N); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    Secret(Secret&& other) noexcept { take(other); }
    Secret& operator=(Secret&& other) noexcept {
        // Self-move is skipped, because take would otherwise zero the only copy of the bytes.
        if (this != &other)
            take(other);
        return *this;
    }

    unsigned char* data() { return m_bytes.data(); }
    const unsigned char* data() const { return m_bytes.data(); }
    static constexpr std::size_t size() { return N; }

private:
    void take(Secret& other) {
        // Copies the bytes and then zeroes the source, so exactly one object holds the secret
        // afterwards.
        m_bytes = other.m_bytes;
        sodium_memzero(other.m_bytes.data(), N);
    }
    std::array<unsigned char, N> m_bytes{};
};

using SecretKey = Secret<SecretKeyBytes>;
using SessionKey = Secret<SessionKeyBytes>;

// One copy's long-term key pair.
struct KeyPair {
    PublicKey publicKey;
    SecretKey secretKey;
};

} // namespace mx
