#include "SessionPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace mx {
namespace {

bool writableFolder(const QString& path) {
    if (!QDir().mkpath(path))
        return false;
    QTemporaryFile probe(path + QStringLiteral("/.probe-XXXXXX"));
    return probe.open();
}

} // namespace

SessionPaths SessionPaths::forProgramDir(const QString& programDir, const QString& userDataDir) {
    SessionPaths paths;
    paths.programDir = QDir::cleanPath(programDir);
    const QString besideProgram = paths.programDir + QStringLiteral("/logs");
    paths.logsDir = writableFolder(besideProgram)
                        ? besideProgram
                        : QDir::cleanPath(userDataDir + QStringLiteral("/logs"));
    return paths;
}

} // namespace mx
