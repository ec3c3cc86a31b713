/*
 * Frames scrambled packets for the relay session with a two-byte length, low byte first. It also
 * rebuilds frames from stream chunks that may split or join them, and bytes of an unfinished frame
 * stay buffered between feed calls.
 */
#include "TcpFrameCodec.h"

#include "TextHelpers.h"

namespace mx {

std::optional<QByteArray> TcpFrameCodec::encode(const QByteArray& packet, QString* error) {
    if (packet.size() > MaxPacketSize) {
        if (error)
            *error = QStringLiteral("Packet of %1 bytes is too long for the server connection "
                                    "(at most %2)")
                         .arg(packet.size())
                         .arg(MaxPacketSize);
        return std::nullopt;
    }
    // Example: a 300-byte packet gets the prefix bytes 0x2C 0x01.
    return WordToStr(quint16(packet.size())) + packet;
}

QList<QByteArray> TcpFrameCodec::feed(const QByteArray& chunk) {
    m_buffer.append(chunk);
    QList<QByteArray> frames;
    qsizetype position = 0;
    while (m_buffer.size() - position >= 2) {
        const int length = StrToWord(m_buffer.mid(position, 2));
        // A length of zero is valid and yields an empty frame.
        if (m_buffer.size() - position - 2 < length)
            break;
        frames.append(m_buffer.mid(position + 2, length));
        position += length + 2;
    }
    // Consumed bytes are removed once after the loop, so a chunk holding many frames is not
    // shifted once per frame.
    m_buffer.remove(0, position);
    return frames;
}

} // namespace mx
