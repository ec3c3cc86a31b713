#pragma once

#include "FolderPackets.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mx {

// What both sides of a folder transfer ask of the program around them.
class FolderHost {
public:
    virtual ~FolderHost() = default;
    virtual void send(const FolderPacket& packet) = 0;
    // Person text to wire bytes in the configured code page, for nicks and paths.
    virtual QByteArray toWire(const QString& text) const = 0;
    // A line in the chat pane: language text number with %1, %2 ... from args.
    virtual void line(int text, const QStringList& args) = 0;
    // A language text on its own, to fill another text's placeholder.
    virtual QString text(int number) const = 0;
    // State, current entry or progress changed.
    virtual void changed() = 0;
};

} // namespace mx
