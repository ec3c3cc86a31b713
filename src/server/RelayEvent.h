#pragma once

#include <QString>

namespace mx {

// Something the relay reports: kinds are "listening", "connected", "login", "refused", "left",
// "timeout", "closed", "dropped", "full", "overflow", "topic", "nick", "shutdown", "throttled",
// "flood", "lan", "broker". "full", "throttled" and "flood" come at most once a minute per
// address.
struct RelayEvent {
    QString kind;
    QString nick;
    QString address;
    QString text;
};

} // namespace mx
