/*
 * POSIX helpers for files only the owner can read. ensureFolder creates the folder and sets it to
 * 0700. write goes through a sibling ".new" file that is created exclusively with mode 0600,
 * written in full, synced and renamed over the target. read checks the file's mode, narrows any
 * group or other rights to 0600, then reads it whole.
 */
#include "OwnerOnlyFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mx::OwnerOnlyFile {
namespace {

// Reads errno at call time, so it must be called right after the failing system call.
QString systemError(const QString& what, const QString& path) {
    return QStringLiteral("%1 %2: %3")
        .arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

bool ensureFolder(const QString& folder, QString* error) {
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("Cannot create the folder %1").arg(folder);
        return false;
    }
    // Applied to an existing folder too, so rights that were widened later are narrowed again.
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
        *error = systemError(QStringLiteral("Cannot restrict"), folder);
        return false;
    }
    return true;
}

bool write(const QString& path, const QByteArray& data, QString* error) {
    if (!ensureFolder(QFileInfo(path).absolutePath(), error))
        return false;
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".new";
    ::unlink(temporary.constData());
    // O_EXCL with O_CREAT refuses any name that already exists again, including a symbolic link,
    // so the data never goes through an existing entry.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = systemError(QStringLiteral("Cannot write"), path);
        return false;
    }
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        // An interrupted write is retried; an error or a zero-byte write stops the loop, leaving
        // done short of the size.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    // The data is synced before the rename, so the name never points to a file whose contents are
    // not yet on disk.
    const bool written = done == data.size() && ::fsync(fd) == 0;
    ::close(fd);
    // On any failure the temporary file is removed and the old target stays as it was.
    if (!written || ::rename(temporary.constData(), target.constData()) != 0) {
        *error = systemError(QStringLiteral("Cannot write"), path);
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

std::optional<QByteArray> read(const QString& path, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        // A missing file returns nothing with error untouched, which callers treat as "no file
        // yet".
        if (errno != ENOENT)
            *error = systemError(QStringLiteral("Cannot read"), path);
        return std::nullopt;
    }
    // 077 picks out any group or other bit: mode 0644 gives 044, so the file is narrowed to 0600
    // before it is read.
    if ((info.st_mode & 077) != 0 && ::chmod(name.constData(), 0600) != 0) {
        *error = systemError(QStringLiteral("Cannot restrict"), path);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace mx::OwnerOnlyFile
