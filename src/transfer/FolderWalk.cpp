/*
 * Builds the queue of a folder offer by walking canonical paths breadth first. Each folder taken
 * from the deque is listed in name order, and each of its entries is queued as a file, pushed as a
 * subfolder together with the chain of real paths above it, or recorded in skipped with a reason.
 * Folders left holding nothing are gathered separately and appended after every file. Names are
 * rejected for a backslash, or when they do not survive a round trip through the wire text.
 */
#include "FolderWalk.h"

#include <QDir>
#include <QFileInfo>
#include <deque>

namespace mx {
namespace {

// The appended "/" keeps "/a/bc" from counting as inside "/a/b".
bool isInside(const QString& folder, const QString& path) {
    return path == folder || path.startsWith(folder + u'/');
}

struct PendingFolder {
    QString path;
    QString relative;
    QStringList realChain; // real paths of this folder and all that contain it
};

} // namespace

// Works on forward slashes; a path of two or three characters with ':' second, such as "E:" or
// "E:/", is a drive and is named by its letter.
QString FolderWalk::nameOf(const QString& baseDir) {
    const QString path = QDir::fromNativeSeparators(baseDir);
    if (path.size() <= 3 && path.size() >= 2 && path[1] == u':')
        return path.left(1);
    const QString name = QDir(path).dirName();
    return name.isEmpty() ? QStringLiteral("root") : name;
}

FolderWalk FolderWalk::walk(const QString& baseDir, const WireText& text) {
    FolderWalk result;
    result.folderName = nameOf(baseDir);
    // Links in the offered path are resolved first; an empty canonical path leaves the walk
    // unreadable and its queue empty.
    const QString realBase = QFileInfo(baseDir).canonicalFilePath();
    const QFileInfo base(realBase);
    result.readable =
        !realBase.isEmpty() && base.isDir() && base.isReadable() && base.isExecutable();
    if (!result.readable)
        return result;

    // The whole relative path is checked, since that is what travels; it counts as carried only
    // when converting to the wire and back gives the same string.
    const auto carried = [&text](const QString& name) {
        return text.toText(text.toWire(name)) == name;
    };
    QList<QueuedEntry> emptyFolders;
    // The root starts with an empty relative path and its own real path as its chain.
    std::deque<PendingFolder> folders{{realBase, QString(), {realBase}}};
    while (!folders.empty()) {
        const PendingFolder folder = folders.front();
        folders.pop_front();
        bool holdsSomething = false;
        const QFileInfoList entries = QDir(folder.path)
                                          .entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot,
                                                         QDir::Name);
        for (const QFileInfo& entry : entries) {
            // Relative paths use a leading backslash per level, as on the wire, so a file b.txt in
            // sub becomes "\sub\b.txt".
            const QString relative = folder.relative + u'\\' + entry.fileName();
            const auto skip = [&](SkipReason reason) { result.skipped.append({relative, reason}); };
            if (entry.fileName().contains(u'\\')) {
                skip(SkipReason::BackslashInName);
                continue;
            }
            if (!carried(relative)) {
                skip(SkipReason::NotEncodable);
                continue;
            }
            const QString real = entry.canonicalFilePath();
            // Only links are checked against the base; a link to nothing has an empty canonical
            // path and is skipped here too.
            if (entry.isSymLink() && (real.isEmpty() || !isInside(realBase, real))) {
                skip(SkipReason::LinkOutside);
                continue;
            }
            const QFileInfo target(real);
            if (target.isDir()) {
                // Only the folders on the way from the root are checked, so a folder reached by a
                // link from another branch is listed again under the new relative path.
                if (folder.realChain.contains(real)) {
                    skip(SkipReason::LinkLoop);
                } else if (!target.isReadable() || !target.isExecutable()) {
                    skip(SkipReason::Unreadable);
                } else {
                    folders.push_back({real, relative, folder.realChain + QStringList{real}});
                    // A subfolder counts as content, so a folder holding only empty folders is not
                    // queued as empty itself.
                    holdsSomething = true;
                }
            } else if (!target.isFile()) {
                skip(SkipReason::NotRegularFile);
            } else if (!target.isReadable()) {
                skip(SkipReason::Unreadable);
            } else {
                // localPath is the canonical path, so a file reached through a link is read from
                // its target.
                result.queue.append({relative, real, target.size(), false});
                result.totalSize += target.size();
                holdsSomething = true;
            }
        }
        if (!holdsSomething && !folder.relative.isEmpty())
            emptyFolders.append({folder.relative + u'\\', folder.path, 0, true});
    }
    result.queue.append(emptyFolders);
    return result;
}

} // namespace mx
