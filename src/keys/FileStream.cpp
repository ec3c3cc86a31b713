#include "FileStream.h"

#include "Sodium.h"

namespace mx::FileStream {
namespace {

unsigned char* bytes(QByteArray& a) {
    return reinterpret_cast<unsigned char*>(a.data());
}

} // namespace

FileKey newKey() {
    SodiumReady();
    FileKey key;
    crypto_secretstream_xchacha20poly1305_keygen(key.data());
    return key;
}

QByteArray keyBytes(const FileKey& key) {
    return QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()));
}

std::optional<FileKey> keyFromBytes(const QByteArray& raw) {
    if (raw.size() != qsizetype(FileKey::size()))
        return std::nullopt;
    FileKey key;
    std::memcpy(key.data(), raw.constData(), FileKey::size());
    return key;
}

qint64 wireSize(qint64 size) {
    const qint64 chunks = size == 0 ? 1 : (size + ChunkBytes - 1) / ChunkBytes;
    return HeaderBytes + size + chunks * ChunkOverhead;
}

Sealer::Sealer(const FileKey& key) : m_header(qsizetype(HeaderBytes), Qt::Uninitialized) {
    SodiumReady();
    crypto_secretstream_xchacha20poly1305_init_push(&m_state, bytes(m_header), key.data());
}

Sealer::~Sealer() {
    sodium_memzero(&m_state, sizeof m_state);
}

QByteArray Sealer::push(const QByteArray& plain, bool last) {
    QByteArray out(plain.size() + qsizetype(ChunkOverhead), Qt::Uninitialized);
    crypto_secretstream_xchacha20poly1305_push(
        &m_state, bytes(out), nullptr, reinterpret_cast<const unsigned char*>(plain.constData()),
        quint64(plain.size()), nullptr, 0,
        last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
             : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    return out;
}

Opener::Opener(const FileKey& key, qint64 size) : m_left(size) {
    SodiumReady();
    std::memcpy(m_key.data(), key.data(), FileKey::size());
}

Opener::~Opener() {
    sodium_memzero(&m_state, sizeof m_state);
}

Opener::Result Opener::take(const QByteArray& wire, QByteArray& plain) {
    if (m_failed)
        return Result::Failed;
    if (m_done)
        return wire.isEmpty() ? Result::Done : (m_failed = true, Result::Failed);
    m_buffer += wire;
    if (!m_started) {
        if (m_buffer.size() < HeaderBytes)
            return Result::More;
        if (crypto_secretstream_xchacha20poly1305_init_pull(
                &m_state, reinterpret_cast<const unsigned char*>(m_buffer.constData()),
                m_key.data()) != 0) {
            m_failed = true;
            return Result::Failed;
        }
        m_started = true;
        m_buffer.remove(0, HeaderBytes);
    }
    return openChunks(plain);
}

Opener::Result Opener::openChunks(QByteArray& plain) {
    qsizetype at = 0;
    while (!m_done) {
        const qint64 chunk = qMin(ChunkBytes, m_left);
        if (m_buffer.size() - at < chunk + ChunkOverhead)
            break;
        const qsizetype start = plain.size();
        plain.resize(start + qsizetype(chunk));
        unsigned long long opened = 0;
        unsigned char tag = 0;
        const bool ok =
            crypto_secretstream_xchacha20poly1305_pull(
                &m_state, reinterpret_cast<unsigned char*>(plain.data()) + start, &opened, &tag,
                reinterpret_cast<const unsigned char*>(m_buffer.constData()) + at,
                quint64(chunk + ChunkOverhead), nullptr, 0) == 0 &&
            qint64(opened) == chunk;
        m_left -= chunk;
        const bool last = m_left == 0;
        // The FINAL tag belongs on the last chunk and nowhere else.
        if (!ok || (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) != last) {
            plain.resize(start);
            m_failed = true;
            return Result::Failed;
        }
        at += qsizetype(chunk + ChunkOverhead);
        m_done = last;
    }
    m_buffer.remove(0, at);
    if (m_done && !m_buffer.isEmpty()) {
        m_failed = true;
        return Result::Failed;
    }
    return m_done ? Result::Done : Result::More;
}

} // namespace mx::FileStream
