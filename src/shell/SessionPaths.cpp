/*
 * Works out where one copy keeps its language, skin and sound files, its logs, its keys and its
 * history database. locate picks the program folder from --home, from the executable's folder or
 * from the installed share folder. forProgramDir then puts the logs beside the program when that
 * folder can be written, and in the user's data folder otherwise.
 */
#include "SessionPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace mx {
namespace {

bool writableFolder(const QString& path) {
    // Probes by creating a temporary file, which is removed when probe leaves scope. mkpath may
    // already have created the folder even when the probe then fails.
    if (!QDir().mkpath(path))
        return false;
    QTemporaryFile probe(path + QStringLiteral("/.probe-XXXXXX"));
    return probe.open();
}

} // namespace

QString SessionPaths::historyFile() const {
    if (!historyPath.isEmpty())
        return historyPath;
    // Resolved against the logs folder's parent: logs in /data/logs give /data/history.sqlite.
    return QDir::cleanPath(logsDir + QStringLiteral("/../history.sqlite"));
}

SessionPaths SessionPaths::forProgramDir(const QString& programDir, const QString& userDataDir) {
    SessionPaths paths;
    paths.programDir = QDir::cleanPath(programDir);
    const QString besideProgram = paths.programDir + QStringLiteral("/logs");
    paths.logsDir = writableFolder(besideProgram)
                        ? besideProgram
                        : QDir::cleanPath(userDataDir + QStringLiteral("/logs"));
    return paths;
}

SessionPaths SessionPaths::locate(const QString& programDir, const QString& homeDir,
                                  const QString& userDataDir) {
    SessionPaths paths;
    if (!homeDir.isEmpty() && !QFileInfo(homeDir + QStringLiteral("/lngs")).isDir()) {
        // A --home folder without lngs/ cannot run: nothing is created in it.
        paths.programDir = QDir::cleanPath(homeDir);
        paths.logsDir = QDir::cleanPath(homeDir + QStringLiteral("/logs"));
    } else if (!homeDir.isEmpty()) {
        // A --home folder holding lngs/ is treated like the program's own folder, including the
        // write probe for its logs.
        paths = forProgramDir(homeDir, userDataDir);
    } else if (QFileInfo(programDir + QStringLiteral("/lngs")).isDir()) {
        paths = forProgramDir(programDir, userDataDir);
    } else {
        paths.programDir = QDir::cleanPath(programDir + QStringLiteral("/../share/murmurax"));
        paths.logsDir = QDir::cleanPath(userDataDir + QStringLiteral("/logs"));
    }
    // A portable copy (--home) keeps its keys with its other files.
    paths.keysDir =
        QDir::cleanPath((homeDir.isEmpty() ? userDataDir : homeDir) + QStringLiteral("/keys"));
    return paths;
}

} // namespace mx
