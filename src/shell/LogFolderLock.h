#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace mx {

// Two copies started from one folder would write every line of the room twice into one day
// log. The first copy holds its logs folder; a second one writes below it, in "copy2",
// "copy3" ..., each held the same way. A lock left by a copy that died is taken over.
class LogFolderLock {
public:
    LogFolderLock();
    ~LogFolderLock();

    // The folder this copy writes its logs to (created); folder itself unless another running
    // copy holds it. A folder that cannot hold a lock is used as it is.
    QString claim(const QString& folder);

private:
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace mx
