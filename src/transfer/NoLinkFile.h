#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

namespace mx {

// What stands at a path, looked at without following a link.
enum class EntryKind { Missing, File, Folder, Link, Other };
EntryKind EntryAt(const QString& path);

// Opens folder, then each of components below it, never following a link on the way: a link or
// anything but a folder fails. Missing folders are made when create is set. The folder itself is
// the user's choice and is taken as it is, unless strict: then it must not be a link either (its
// name came from someone else). Returns a descriptor of the last folder, or -1 with errno set.
int OpenFolderNoFollow(const QString& folder, const QStringList& components, bool create,
                       bool strict = false);

// A file received into a folder that others may write to as well. It is written under a
// temporary name made inside that folder (never through a link, never over anything that is
// there) and gets its own name only by commit, which renames it into place: a link standing at
// the name is replaced, never followed. Without a commit nothing is left behind.
class NoLinkSaveFile : public QIODevice {
public:
    // The file name in folder/components... (none of the components may be a link, nor the
    // folder itself when strict).
    NoLinkSaveFile(QString folder, QStringList components, QString name, bool strict = false);
    ~NoLinkSaveFile() override;

    // When the data reaches the disk: before the rename (the file is durable under its name
    // once commit returns), or later, by one MakeDurable for many files.
    enum class Sync { BeforeRename, Later };

    // WriteOnly: creates the temporary file. False with errorString() and systemError() set.
    bool open(OpenMode mode) override;
    bool commit(Sync sync = Sync::BeforeRename);
    void cancelWriting();
    // errno of the last failure, 0 when none (ENOSPC: the disk is full).
    int systemError() const { return m_errno; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool fail(int error);
    void closeHandles();

    QString m_folder;
    QStringList m_components;
    QString m_name;
    bool m_strict = false;
    int m_dirFd = -1;
    int m_fd = -1;
    QByteArray m_tempName;
    int m_errno = 0;
};

// Writes everything written so far on folder's file system to the disk (files, names and
// folders alike): one call after many files received with Sync::Later. 0, or the errno.
int MakeDurable(const QString& folder);

// The system's own words for an errno value.
QString SystemErrorText(int error);

} // namespace mx
