#include "NoLinkFile.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mx {

namespace {

// Temporary names differ by process and by a counter; O_EXCL makes a taken one fail, not reuse.
std::atomic<quint32> temporaryCounter{0};

QByteArray temporaryName() {
    return ".mx-" + QByteArray::number(qint64(::getpid()), 16) + '-' +
           QByteArray::number(++temporaryCounter, 16) + ".part";
}

int openFolder(int at, const QByteArray& name, bool followLink) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!followLink)
        flags |= O_NOFOLLOW;
    int fd;
    do
        fd = ::openat(at, name.constData(), flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

EntryKind EntryAt(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return EntryKind::Missing;
    if (S_ISLNK(info.st_mode))
        return EntryKind::Link;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Folder;
    if (S_ISREG(info.st_mode))
        return EntryKind::File;
    return EntryKind::Other;
}

int OpenFolderNoFollow(const QString& folder, const QStringList& components, bool create,
                       bool strict) {
    int fd = -1;
    if (strict) {
        const QFileInfo info(folder);
        const int parent = openFolder(AT_FDCWD, QFile::encodeName(info.absolutePath()), true);
        if (parent < 0)
            return -1;
        fd = openFolder(parent, QFile::encodeName(info.fileName()), false);
        const int error = errno;
        ::close(parent);
        errno = error;
    } else {
        fd = openFolder(AT_FDCWD, QFile::encodeName(folder), true);
    }
    for (const QString& component : components) {
        if (fd < 0)
            return -1;
        const QByteArray name = QFile::encodeName(component);
        if (create && ::mkdirat(fd, name.constData(), 0777) != 0 && errno != EEXIST) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        const int next = openFolder(fd, name, false);
        const int error = errno;
        ::close(fd);
        errno = error;
        fd = next;
    }
    return fd;
}

NoLinkSaveFile::NoLinkSaveFile(QString folder, QStringList components, QString name, bool strict)
    : m_folder(std::move(folder)), m_components(std::move(components)), m_name(std::move(name)),
      m_strict(strict) {}

NoLinkSaveFile::~NoLinkSaveFile() {
    cancelWriting();
}

bool NoLinkSaveFile::fail(int error) {
    m_errno = error;
    setErrorString(SystemErrorText(error));
    return false;
}

bool NoLinkSaveFile::open(OpenMode mode) {
    if (isOpen() || !(mode & WriteOnly) || (mode & ReadOnly))
        return fail(EINVAL);
    m_dirFd = OpenFolderNoFollow(m_folder, m_components, false, m_strict);
    if (m_dirFd < 0)
        return fail(errno);
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_tempName = temporaryName();
        m_fd = ::openat(m_dirFd, m_tempName.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd >= 0 || errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        const int error = errno;
        closeHandles();
        return fail(error);
    }
    m_errno = 0;
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 NoLinkSaveFile::writeData(const char* data, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(n < 0 ? errno : EIO);
            return -1;
        }
        done += n;
    }
    return done;
}

bool NoLinkSaveFile::commit(Sync sync) {
    if (m_fd < 0)
        return fail(EBADF);
    if (sync == Sync::BeforeRename && ::fdatasync(m_fd) != 0) {
        const int error = errno;
        cancelWriting();
        return fail(error);
    }
    // Some file systems report a full disk only when the file is closed.
    const int closed = ::close(std::exchange(m_fd, -1));
    if (closed != 0 && errno != EINTR) {
        const int error = errno;
        cancelWriting();
        return fail(error);
    }
    const QByteArray name = QFile::encodeName(m_name);
    // A rename never follows a link at the new name: the link itself is replaced.
    if (::renameat(m_dirFd, m_tempName.constData(), m_dirFd, name.constData()) != 0) {
        const int error = errno;
        cancelWriting();
        return fail(error);
    }
    m_tempName.clear();
    closeHandles();
    QIODevice::close();
    return true;
}

int MakeDurable(const QString& folder) {
    const int fd = openFolder(AT_FDCWD, QFile::encodeName(folder), true);
    if (fd < 0)
        return errno;
#ifdef __linux__
    const int result = ::syncfs(fd);
#else
    ::sync();
    const int result = ::fsync(fd);
#endif
    const int error = result == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

void NoLinkSaveFile::cancelWriting() {
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (m_dirFd >= 0 && !m_tempName.isEmpty())
        ::unlinkat(m_dirFd, m_tempName.constData(), 0);
    m_tempName.clear();
    closeHandles();
    if (isOpen())
        QIODevice::close();
}

void NoLinkSaveFile::closeHandles() {
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (m_dirFd >= 0)
        ::close(std::exchange(m_dirFd, -1));
}

} // namespace mx
