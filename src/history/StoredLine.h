#pragma once

#include <QString>

namespace mx {

// One chat line as the history keeps it.
struct StoredLine {
    enum Kind { Public = 0, Private = 1 };

    qint64 id = 0;
    qint64 atMs = 0; // UTC milliseconds
    Kind kind = Public;
    QString partner; // private: the partner's nick
    QString partnerAddress;
    QString nick; // who wrote it
    QString address;
    QString text;

    // "public", or the partner's nick for a private line.
    QString conversation() const { return kind == Public ? QStringLiteral("public") : partner; }
    bool operator==(const StoredLine&) const = default;
};

} // namespace mx
