#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace mx {

// Frames of the relay session: a 16-bit length, low byte first, then that many bytes.
class TcpFrameCodec {
public:
    static constexpr qsizetype MaxPacketSize = 65535;

    // The frame for one scrambled packet, or nothing (and a reason) when it is too long to frame.
    static std::optional<QByteArray> encode(const QByteArray& packet, QString* error = nullptr);

    // Appends received bytes and returns every frame now complete, in order. An incomplete frame
    // (or a lone length byte) waits for the rest.
    QList<QByteArray> feed(const QByteArray& chunk);

    qsizetype buffered() const { return m_buffer.size(); }
    void reset() { m_buffer.clear(); }

private:
    QByteArray m_buffer;
};

} // namespace mx
