#pragma once

#include "protocol/WireText.h"

#include <QList>
#include <QString>

namespace mx {

// One entry of a folder's transfer queue.
struct QueuedEntry {
    QString relative;  // "\sub\b.txt"; an empty folder ends in "\" ("\sub\empty\")
    QString localPath; // where the bytes are read from
    qint64 size = 0;
    bool folderOnly = false;
};

// Why the walk left something out of the queue.
enum class SkipReason {
    Unreadable,      // the file or folder cannot be read
    LinkOutside,     // a link to somewhere outside the offered folder, or to nothing
    LinkLoop,        // a link back to a folder that contains it
    NotRegularFile,  // a pipe, socket or device: reading it could block for ever
    NotEncodable,    // the code page on the wire cannot carry the name
    BackslashInName, // "\" separates names on the wire, so the receiver would split the name
};

struct SkippedEntry {
    QString relative;
    SkipReason reason;
};

// The sender's view of an offered folder: the files to send, breadth first, the folder's own
// files before those of its subfolders, each folder in name order; then every folder that ends up
// empty, so that the tree arrives whole.
struct FolderWalk {
    QString folderName;    // what the offer calls the folder
    bool readable = false; // the offered folder itself could be listed
    QList<QueuedEntry> queue;
    qint64 totalSize = 0;
    QList<SkippedEntry> skipped;

    static FolderWalk walk(const QString& baseDir, const WireText& text);
    // The folder's last name; a drive root goes by its letter ("E:\" is "E").
    static QString nameOf(const QString& baseDir);
};

} // namespace mx
