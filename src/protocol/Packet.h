#pragma once

#include <QByteArray>

namespace mx {

inline constexpr char ProtocolVersion[] = "1.11";
inline constexpr char Random1[] = "<Random1>";
inline constexpr char Random2[] = "<Random2>";
inline constexpr char Random3[] = "<Random3>";
inline constexpr char Komunikat[] = "<komunikat>";

// The eight fields of every packet, as 8-bit wire text.
struct TPacket {
    QByteArray PacketType;
    QByteArray Serial;
    QByteArray Version;
    QByteArray Param1;
    QByteArray Param2;
    QByteArray Param3;
    QByteArray Nick;
    QByteArray Payload;

    bool operator==(const TPacket&) const = default;
};

// Joins the fields with seven NULs (none at the end); Version is always ProtocolVersion.
QByteArray BuildPacket(const QByteArray& packetType, const QByteArray& serial,
                       const QByteArray& param1, const QByteArray& param2, const QByteArray& param3,
                       const QByteArray& nick, const QByteArray& payload);

// Splits unscrambled text at its first seven NULs; later NULs stay in Payload. Normalises Nick.
TPacket ParsePacket(const QByteArray& plain);

} // namespace mx
