#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace mx {

// A user's status code is away state (0 available, 1 away, 2 typing) + 3 when that user ignores
// the own user + 6 (UnreadMark) while a private message from them is unseen; 12 is a row kept only
// for such a message after its user left.
inline constexpr int StatusAvailable = 0;
inline constexpr int StatusAway = 1;
inline constexpr int StatusTyping = 2;
inline constexpr int IgnoringYouMark = 3;
inline constexpr int UnreadMark = 6;
inline constexpr int StatusNotInRoom = 12;
inline constexpr int StatusCount = 13;

// Indices into the user list's image strip.
inline constexpr int IconAvailable = 0;
inline constexpr int IconAway = 1;
inline constexpr int IconTyping = 2;
inline constexpr int IconIgnored = 3;
inline constexpr int IconIgnoredAway = 4;
inline constexpr int IconPrivTyping = 14;
inline constexpr int IconNotInRoom = 15;
inline constexpr int IconRelayServer = 20;
inline constexpr int IconCount = 21;

// Kinds of party: a LAN user, a user behind the relay server, a relay server heard on the LAN,
// a relay server heard through the relay server.
inline constexpr int ClientLan = 0;
inline constexpr int ClientViaServer = 1;
inline constexpr int ClientLanServer = 2;
inline constexpr int ClientRelayServer = 3;
inline constexpr int ClientTypeCount = 4;

constexpr bool IsValidStatus(int status) {
    return status >= 0 && status < StatusCount;
}
constexpr bool IsValidIcon(int icon) {
    return icon >= 0 && icon < IconCount;
}
constexpr bool IsValidClientType(int clientType) {
    return clientType >= 0 && clientType < ClientTypeCount;
}

constexpr bool IsRelayServer(int clientType) {
    return clientType == ClientLanServer || clientType == ClientRelayServer;
}

// Codes 1, 4, 7, 10.
constexpr bool IsAwayStatus(int status) {
    return status >= 0 && status < StatusNotInRoom && status % 3 == StatusAway;
}

// Codes 6 to 12.
constexpr bool HasUnreadMark(int status) {
    return status >= UnreadMark && status <= StatusNotInRoom;
}

// Icon of a status code by the table; -1 for a code outside 0..12.
int IconForStatus(int status);

// Icon of an ignored user: 4 while away, else 3.
int IconForIgnored(int status);

// The icon a row shows: a relay server 20 whatever its status, an ignored nick 3 or 4, else the
// status icon.
int IconForRow(int status, int clientType, bool ignored);

// Typing notices: TWriting maps 0,1→2, 3,4→5, 6,7→8, 9,10→11; TWritingEnd maps 1,2→0, 4,5→3,
// 7,8→6, 10,11→9. Other codes come back unchanged.
int StatusAfterWriting(int status);
int StatusAfterWritingEnd(int status);

// Status code (0..5) of a status text received in a packet, compared exactly; nothing for any
// other text, "MXServer" included (the dispatcher turns that into a client type).
std::optional<int> StatusFromWireText(QByteArrayView text);

// The text that stands for codes 0..5 in a packet; empty for codes that never travel.
QByteArray StatusWireText(int status);

// The own status as announced: typing only counts while not away; ignoringPeer adds the
// IgnoringYou mark for a peer in the own ignore list.
int OwnStatusCode(bool typingSent, bool isAway, bool ignoringPeer = false);

} // namespace mx
