/*
 * Picks this copy's logs folder by taking an exclusive lock file, first in the given folder and
 * then in copy2 through copy99 below it. m_lock keeps the lock held for the object's lifetime.
 */
#include "LogFolderLock.h"

#include <QDir>
#include <QLockFile>

namespace mx {

LogFolderLock::LogFolderLock() = default;
LogFolderLock::~LogFolderLock() = default;

QString LogFolderLock::claim(const QString& folder) {
    for (int copy = 1; copy <= 99; ++copy) {
        const QString candidate =
            copy == 1 ? folder : folder + QStringLiteral("/copy") + QString::number(copy);
        if (!QDir().mkpath(candidate))
            return folder;
        auto lock = std::make_unique<QLockFile>(candidate + QStringLiteral("/.murmurax.lock"));
        lock->setStaleLockTime(0); // stale only when its process is gone
        if (lock->tryLock(0)) {
            m_lock = std::move(lock);
            return candidate;
        }
        // Any other lock error means no lock can be held here, so the shared folder is used
        // unlocked.
        if (lock->error() != QLockFile::LockFailedError)
            return folder;
    }
    return folder;
}

} // namespace mx
