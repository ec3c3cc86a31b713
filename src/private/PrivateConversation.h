#pragma once

#include "chat/FloodCounter.h"
#include "room/UserStatus.h"

#include <QString>

namespace mx {

// One private conversation (a TPriv window) as the core keeps it: the partner, the direct-path
// state, the repeat counter, the typing flag, the partner icon and whether the window shows.
struct PrivateConversation {
    QString PeerNick;
    QString PeerIP;
    // 0 no direct path known, 1 asked, 2 confirmed: private traffic then goes by unicast.
    int P2PState = 0;
    // What the indicator shows; it lags behind P2PState when a partner asks again.
    bool directPathShown = false;
    bool WritingSent = false;
    QString LastSent;
    bool RecallActive = false;
    FloodCounter flood;
    // The partner's state icon (present, away, typing, absent, server).
    int icon = IconAvailable;
    // The window's caption: the nick, or its "left" form.
    QString caption;
    bool visible = false;
    // The window was shown at least once (the user has seen this conversation).
    bool shownOnce = false;

    // Lines to the partner go sealed (closed lock); false: classic (open lock).
    bool sealed = false;
    // The partner announced a different key that the user has not accepted yet.
    bool keyChanged = false;
    // The user compared the partner's fingerprint.
    bool keyVerified = false;
    // The partner's trusted key, for comparing by voice; empty when none is known.
    QString fingerprint;
    // The last line of the conversation went sealed.
    bool lastLineSealed = false;

    // The registry key and the pane of its lines: nick immediately followed by address.
    QString key() const { return PeerNick + PeerIP; }
};

} // namespace mx
