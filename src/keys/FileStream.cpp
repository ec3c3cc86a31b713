/*
 * Seals and opens file data as one libsodium secretstream. Sealer produces the header and sealed
 * chunks; Opener accepts the wire bytes in pieces of any size, gathers the header, then opens
 * chunks whose wire sizes follow from the plain bytes still expected, appending their plain bytes.
 * Once an Opener fails, every later take fails too.
 */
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
    // Any length other than the key size gives no key.
    if (raw.size() != qsizetype(FileKey::size()))
        return std::nullopt;
    FileKey key;
    std::memcpy(key.data(), raw.constData(), FileKey::size());
    return key;
}

qint64 wireSize(qint64 size) {
    // Size 0 is one chunk, 65,536 one chunk, 65,537 two; each chunk adds ChunkOverhead to the
    // header and plain bytes.
    const qint64 chunks = size == 0 ? 1 : (size + ChunkBytes - 1) / ChunkBytes;
    return HeaderBytes + size + chunks * ChunkOverhead;
}

Sealer::Sealer(const FileKey& key) : m_header(qsizetype(HeaderBytes), Qt::Uninitialized) {
    SodiumReady();
    crypto_secretstream_xchacha20poly1305_init_push(&m_state, bytes(m_header), key.data());
}

Sealer::~Sealer() {
    // The stream state is wiped when the Sealer goes.
    sodium_memzero(&m_state, sizeof m_state);
}

QByteArray Sealer::push(const QByteArray& plain, bool last) {
    return pushChunks(plain, last);
}

QByteArray Sealer::pushChunks(QByteArrayView plain, bool last) {
    // Empty input still makes one chunk, so an empty last call carries the FINAL tag.
    const qsizetype chunks = qMax<qsizetype>(1, (plain.size() + ChunkBytes - 1) / ChunkBytes);
    // Sized exactly: every chunk grows by ChunkOverhead, so 100,000 plain bytes become 100,000
    // plus two overheads.
    QByteArray out(plain.size() + chunks * qsizetype(ChunkOverhead), Qt::Uninitialized);
    auto* to = bytes(out);
    for (qsizetype i = 0; i < chunks; ++i) {
        const QByteArrayView piece =
            plain.sliced(i * ChunkBytes)
                .first(qMin<qsizetype>(ChunkBytes, plain.size() - i * ChunkBytes));
        // Only the final piece of a call with last set gets FINAL; all other pieces get MESSAGE.
        const bool final = last && i == chunks - 1;
        crypto_secretstream_xchacha20poly1305_push(
            &m_state, to, nullptr, reinterpret_cast<const unsigned char*>(piece.data()),
            quint64(piece.size()), nullptr, 0,
            final ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                  : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
        to += piece.size() + ChunkOverhead;
    }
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
        return wire.isEmpty() ? Result::Done : fail();
    QByteArrayView input(wire);
    if (!m_started) {
        // The header may come in pieces; it is gathered first.
        if (!gather(input, HeaderBytes))
            return Result::More;
        if (crypto_secretstream_xchacha20poly1305_init_pull(
                &m_state, reinterpret_cast<const unsigned char*>(m_buffer.constData()),
                m_key.data()) != 0)
            return fail();
        m_started = true;
        // The buffer then holds chunk bytes only.
        m_buffer.clear();
    }
    // Reserves for the most plain bytes this call can add.
    plain.reserve(plain.size() + input.size() + m_buffer.size());
    // A chunk begun in an earlier piece is completed first; whole chunks open in place, and
    // only a last partial chunk waits in the buffer.
    if (!m_buffer.isEmpty()) {
        // The partial chunk waiting in the buffer needs exactly the rest of its wire size.
        if (!gather(input, nextChunkWireBytes()))
            return Result::More;
        if (!openChunk(m_buffer, plain))
            return fail();
        m_buffer.clear();
    }
    // Each chunk is opened straight from the input; the loop stops at the end or at a partial
    // chunk.
    while (!m_done && input.size() >= nextChunkWireBytes()) {
        const qsizetype size = nextChunkWireBytes();
        if (!openChunk(input.first(size), plain))
            return fail();
        input = input.sliced(size);
    }
    if (!input.isEmpty()) {
        if (m_done)
            return fail(); // bytes after the end
        // A partial chunk waits for the next take.
        m_buffer = input.toByteArray();
    }
    return m_done ? Result::Done : Result::More;
}

bool Opener::gather(QByteArrayView& input, qsizetype wanted) {
    // Takes only the missing bytes: wanted 30 with 10 buffered and 50 arriving moves 20 and leaves
    // 30 in input.
    const qsizetype taken = qMin(wanted - m_buffer.size(), input.size());
    m_buffer += input.first(taken);
    input = input.sliced(taken);
    return m_buffer.size() == wanted;
}

qsizetype Opener::nextChunkWireBytes() const {
    // Every chunk but the last is full; with 1,000 plain bytes left the next chunk is 1,000 plus
    // ChunkOverhead.
    return qsizetype(qMin(ChunkBytes, m_left) + ChunkOverhead);
}

bool Opener::openChunk(QByteArrayView chunk, QByteArray& plain) {
    const qint64 size = chunk.size() - ChunkOverhead;
    const qsizetype start = plain.size();
    // The output grows before the pull and is cut back when the chunk does not open.
    plain.resize(start + qsizetype(size));
    unsigned long long opened = 0;
    unsigned char tag = 0;
    const bool ok = crypto_secretstream_xchacha20poly1305_pull(
                        &m_state, reinterpret_cast<unsigned char*>(plain.data()) + start, &opened,
                        &tag, reinterpret_cast<const unsigned char*>(chunk.data()),
                        quint64(chunk.size()), nullptr, 0) == 0 &&
                    qint64(opened) == size;
    m_left -= size;
    const bool last = m_left == 0;
    // The FINAL tag belongs on the last chunk and nowhere else.
    if (!ok || (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) != last) {
        plain.resize(start);
        return false;
    }
    m_done = last;
    return true;
}

Opener::Result Opener::fail() {
    // Sticky: take checks m_failed first and gives Failed from then on.
    m_failed = true;
    m_buffer.clear();
    return Result::Failed;
}

} // namespace mx::FileStream
