#pragma once

#include "KeyTypes.h"

#include <QByteArray>

namespace mx {

// Sealed file data: one libsodium secretstream (XChaCha20-Poly1305) per file, a header, then
// the file cut into chunks of ChunkBytes plain bytes, each with its tag; the last chunk carries
// the FINAL tag. The receiver knows the file's size, so chunk borders need no length fields.
namespace FileStream {

inline constexpr qint64 ChunkBytes = 64 * 1024;
inline constexpr qint64 HeaderBytes = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
inline constexpr qint64 ChunkOverhead = crypto_secretstream_xchacha20poly1305_ABYTES;
using FileKey = Secret<crypto_secretstream_xchacha20poly1305_KEYBYTES>;

FileKey newKey();
// The key's bytes (to seal them for the receiver) and back; nothing when the size is wrong.
QByteArray keyBytes(const FileKey& key);
std::optional<FileKey> keyFromBytes(const QByteArray& bytes);

// Bytes on the wire for a file of size bytes (an empty file is one empty final chunk).
qint64 wireSize(qint64 size);

class Sealer {
public:
    explicit Sealer(const FileKey& key);
    ~Sealer();
    // The header, once, before the first chunk.
    QByteArray header() const { return m_header; }
    // One chunk of at most ChunkBytes; last marks the end of the file.
    QByteArray push(const QByteArray& plain, bool last);
    // Consecutive chunks at once: plain is cut into ChunkBytes pieces (all whole unless last
    // is set, when the final piece may be short, or the only one empty) and sealed into one
    // buffer, ready for one write.
    QByteArray pushChunks(QByteArrayView plain, bool last);

private:
    crypto_secretstream_xchacha20poly1305_state m_state{};
    QByteArray m_header;
};

class Opener {
public:
    Opener(const FileKey& key, qint64 size);
    ~Opener();
    enum class Result { More, Done, Failed };
    // Takes received bytes; the plain bytes of every chunk they complete are appended to plain.
    // Failed: a chunk does not open, a tag is out of place, or bytes follow the end.
    Result take(const QByteArray& wire, QByteArray& plain);

private:
    // Moves bytes from input to the buffer until it holds wanted bytes; true once it does.
    bool gather(QByteArrayView& input, qsizetype wanted);
    // Wire bytes of the chunk that comes next.
    qsizetype nextChunkWireBytes() const;
    // Opens one whole chunk onto plain; false when it does not open or its tag is out of place.
    bool openChunk(QByteArrayView chunk, QByteArray& plain);
    Result fail();

    FileKey m_key;
    crypto_secretstream_xchacha20poly1305_state m_state{};
    QByteArray m_buffer; // the header, or a chunk, while it comes in pieces
    qint64 m_left;       // plain bytes still to come
    bool m_started = false;
    bool m_done = false;
    bool m_failed = false;
};

} // namespace FileStream
} // namespace mx
