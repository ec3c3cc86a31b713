/*
 * Maps status codes to icons and packet texts, and rewrites codes on typing notices. The
 * arithmetic relies on the code layout: code % 3 is the away state, and code minus that remainder
 * keeps the ignore and unread marks.
 */
#include "UserStatus.h"

#include <array>

namespace mx {

namespace {

// Indexed by status code 0..12, so its length is tied to StatusCount.
constexpr std::array<int, StatusCount> StatusIcons = {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15};

constexpr std::array<const char*, 6> StatusTexts = {
    "NotOnAway",           "OnAway", "Writing", "IgnoringYou-NotOnAway", "IgnoringYou-OnAway",
    "IgnoringYou-Writing",
};

} // namespace

int IconForStatus(int status) {
    return IsValidStatus(status) ? StatusIcons[status] : -1;
}

int IconForIgnored(int status) {
    return IsAwayStatus(status) ? IconIgnoredAway : IconIgnored;
}

int IconForRow(int status, int clientType, bool ignored) {
    if (IsRelayServer(clientType))
        return IconRelayServer;
    if (ignored)
        return IconForIgnored(status);
    return IconForStatus(status);
}

int StatusAfterWriting(int status) {
    // Negative codes and codes from 12 up have no away state and pass through unchanged.
    if (status < 0 || status >= StatusNotInRoom)
        return status;
    const int base = status - status % 3;
    // Example: 7 (unread, away) has base 6 and remainder 1, so it becomes 8; 5 is already typing
    // and stays 5.
    return status % 3 == StatusTyping ? status : base + StatusTyping;
}

int StatusAfterWritingEnd(int status) {
    if (status < 0 || status >= StatusNotInRoom)
        return status;
    // Example: 11 gives 11 - 2 = 9.
    return status - status % 3;
}

std::optional<int> StatusFromWireText(QByteArrayView text) {
    // The array index is the code, so the texts must stay in code order.
    for (int status = 0; status < int(StatusTexts.size()); ++status) {
        if (text == QByteArrayView(StatusTexts[status]))
            return status;
    }
    return std::nullopt;
}

QByteArray StatusWireText(int status) {
    if (status < 0 || status >= int(StatusTexts.size()))
        return {};
    return QByteArray(StatusTexts[status]);
}

int OwnStatusCode(bool typingSent, bool isAway, bool ignoringPeer) {
    // Away wins over typing: isAway with typingSent gives 1, and ignoringPeer then makes it 4.
    const int away = isAway ? StatusAway : (typingSent ? StatusTyping : StatusAvailable);
    return away + (ignoringPeer ? IgnoringYouMark : 0);
}

} // namespace mx
