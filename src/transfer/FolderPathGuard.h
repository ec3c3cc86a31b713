#pragma once

#include <QString>
#include <QStringList>

namespace mx {

// Why a path that a folder sender announced was refused. Every refusal ends the transfer: a
// sender that names such a path is broken or hostile, and a renamed file could collide.
enum class PathRefusal {
    None,
    NoLeadingSeparator, // the path must begin with "\"
    AbsolutePath,       // "/etc/x" or "\/etc/x"
    UncPrefix,          // "\\server\share", "\\?\C:\"
    DriveLetter,        // "C:" in front of a name
    DotComponent,       // "." or ".."
    EmptyComponent,     // "\a\\b", or a file path ending in "\"
    DeviceName,         // CON, NUL, COM1, LPT1.txt ...
    InvalidCharacter,   // a character the file system here cannot hold in a name
    NameTooLong,        // a name or the whole path longer than the file system allows
    OutsideFolder,      // leads outside the chosen folder
    NotAFolder,         // a file stands where the path needs a folder, or a folder where a file
    Link,               // a link stands where the path needs a folder
};

// The naming rules of the file system that receives the tree.
enum class FileNameRules { Posix, Windows };

#ifdef Q_OS_WIN
inline constexpr FileNameRules HostFileNameRules = FileNameRules::Windows;
#else
inline constexpr FileNameRules HostFileNameRules = FileNameRules::Posix;
#endif

// A relative path from the wire, split and checked; components are the names below the folder.
struct CheckedPath {
    PathRefusal refusal = PathRefusal::None;
    QStringList components;
    bool folderOnly = false; // the path ended in "\": a folder to create, no file
    QString localPath;       // absolute, set once resolved inside the folder
    bool ok() const { return refusal == PathRefusal::None; }
};

// Checks every path a folder sender announces before anything is created: no escape through
// "..", absolute, drive or network paths, device names or links already in the folder, and no
// name the file system here cannot hold. "\" and "/" both separate names.
class FolderPathGuard {
public:
    explicit FolderPathGuard(QString chosenFolder, FileNameRules rules = HostFileNameRules);

    // The syntax alone, without touching the disk. A trailing "\" is accepted only when
    // folderAllowed (an empty folder announced on its own).
    static CheckedPath parse(const QString& relative, bool folderAllowed,
                             FileNameRules rules = HostFileNameRules);
    // parse, then looks at what already exists in the chosen folder, following no link; the
    // result's localPath lies inside it.
    CheckedPath check(const QString& relative, bool folderAllowed) const;
    // Creates the folders a checked path needs, one level at a time, none through a link. Empty
    // on success, else the system's reason.
    QString createFolders(const CheckedPath& path) const;

    const QString& chosenFolder() const { return m_folder; }

private:
    QString m_folder; // canonical
    FileNameRules m_rules;
};

} // namespace mx
