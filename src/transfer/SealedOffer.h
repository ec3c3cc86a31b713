#pragma once

#include "keys/FileStream.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace mx {

// What a sealed offer carries inside its seal: for a file (of a folder too) its stream key, its
// size and its name (for a folder's file the path below the folder); for a folder its total
// size and name. Names are UTF-8 whatever the code pages. The size travels sealed, so a
// stream's length cannot be changed on the way.
struct SealedOffer {
    std::shared_ptr<const FileStream::FileKey> key; // none: a folder
    qint64 size = 0;
    QString name;

    QByteArray encode() const;
    // Nothing when the bytes are cut, of an unknown kind, or the size is negative.
    static std::optional<SealedOffer> decode(const QByteArray& plain);
};

} // namespace mx
