#pragma once

#include "TransferText.h"

#include <QtGlobal>

namespace mx {

// The counters of one side of a transfer: this file, the whole transfer (a folder holds many
// files; for a single file both are the same) and the bytes since the last rate update.
struct TransferProgress {
    qint64 fileSize = 0;
    qint64 fileDone = 0;
    qint64 totalSize = 0;
    qint64 totalDone = 0;
    qint64 tickBytes = 0;
    bool dirTransfer = false;

    void add(qint64 bytes) {
        fileDone += bytes;
        totalDone += bytes;
        tickBytes += bytes;
    }
    int filePercent() const { return TransferText::Percent(fileDone, fileSize); }
    // 0 for a single file, as the percentage pair on the wire says.
    int wholePercent() const {
        return dirTransfer ? TransferText::Percent(totalDone, totalSize) : 0;
    }
    // A new file of the same transfer (or the only one).
    void startFile(qint64 size) {
        fileSize = size;
        fileDone = 0;
    }
};

} // namespace mx
