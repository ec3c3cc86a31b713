// libFuzzer target: the relay session's frame codec. The input is a byte stream cut into chunks
// at the places its first bytes choose; every frame that comes out must frame again to exactly
// the bytes it was read from, and nothing may be lost or invented.
#include "protocol/TcpFrameCodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const int cuts = data[0] % 8;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    mx::TcpFrameCodec codec;
    QByteArray reframed;
    qsizetype at = 0;
    for (int i = 0; i <= cuts && at < stream.size(); ++i) {
        const qsizetype length = i == cuts ? stream.size() - at : (stream.size() - at) / 2 + 1;
        for (const QByteArray& frame : codec.feed(stream.mid(at, length))) {
            const std::optional<QByteArray> encoded = mx::TcpFrameCodec::encode(frame);
            if (!encoded)
                std::abort(); // a frame that was read can always be framed again
            reframed += *encoded;
        }
        at += length;
    }
    if (reframed + stream.right(codec.buffered()) != stream.left(at))
        std::abort();
    return 0;
}
