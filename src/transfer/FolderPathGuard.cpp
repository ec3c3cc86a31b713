/*
 * Checks relative paths announced by a folder sender against the chosen folder, in three stages.
 * parse checks the syntax, and each name against the receiving file system's rules. check then
 * walks what already exists, one name at a time and following no link, to give an absolute
 * localPath. createFolders makes the missing folders below the chosen folder. The guard keeps only
 * that folder, canonical up to its parent, and the naming rules.
 */
#include "FolderPathGuard.h"

#include "NoLinkFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace mx {
namespace {

constexpr qsizetype PosixNameMax = 255;
constexpr qsizetype PosixPathMax = 4096;
constexpr qsizetype WindowsNameMax = 255;

bool isSeparator(QChar c) {
    return c == u'\\' || c == u'/';
}

// Windows opens a device for these names whatever the extension or trailing spaces.
bool isDeviceName(const QString& name) {
    // The part before the first dot, with trailing spaces cut, is what must match. "nul.txt" gives
    // "nul" and "COM1 .log" gives "COM1", so both are refused.
    static const QRegularExpression device(
        QStringLiteral("^(CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|(COM|LPT)[0-9\u00B9\u00B2\u00B3])$"),
        QRegularExpression::CaseInsensitiveOption);
    QString base = name.section(u'.', 0, 0);
    while (base.endsWith(u' '))
        base.chop(1);
    return device.match(base).hasMatch();
}

bool startsWithDriveLetter(const QString& name) {
    // Only an ASCII letter followed by ":" counts, so "é:" is not read as a drive.
    return name.size() >= 2 && name[1] == u':' && name[0].unicode() < 0x80 && name[0].isLetter();
}

// The tests run in order and the first failure wins. The same name may therefore report
// DotComponent before InvalidCharacter.
PathRefusal checkName(const QString& name, FileNameRules rules) {
    if (name.isEmpty())
        return PathRefusal::EmptyComponent;
    if (name == u"." || name == u"..")
        return PathRefusal::DotComponent;
    if (startsWithDriveLetter(name))
        return PathRefusal::DriveLetter;
    if (isDeviceName(name))
        return PathRefusal::DeviceName;
    if (name.contains(QChar(0)))
        return PathRefusal::InvalidCharacter;
    if (rules == FileNameRules::Windows) {
        static const QString reserved = QStringLiteral("<>:\"|?*");
        for (QChar c : name) {
            if (c.unicode() < 0x20 || reserved.contains(c))
                return PathRefusal::InvalidCharacter;
        }
        // Windows drops trailing dots and spaces, so "a." would become another name.
        if (name.endsWith(u'.') || name.endsWith(u' '))
            return PathRefusal::InvalidCharacter;
        // The Windows limit counts UTF-16 units. The Posix branch counts the bytes of the name in
        // the local file name encoding.
        if (name.size() > WindowsNameMax)
            return PathRefusal::NameTooLong;
    } else if (QFile::encodeName(name).size() > PosixNameMax) {
        return PathRefusal::NameTooLong;
    }
    return PathRefusal::None;
}

QString joined(const QString& folder, const QString& name) {
    // Avoids a doubled slash when the folder is the root "/".
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// One step down from a folder already checked: what stands at folder/name, without following a
// link. No link is gone through: one on the way to a file could lead anywhere, and could be
// swapped for another between the check and the use. A link at the file's own name is allowed,
// as the file is renamed into place over it.
struct Step {
    PathRefusal refusal = PathRefusal::None;
    QString path;
    bool exists = false;
};

// Every name before the last, and a last one ending a folder-only path, must be a folder. A file
// name may already exist as a file, a link or another entry, and then it is overwritten. A missing
// entry is always accepted, with exists false.
Step resolveStep(const QString& current, const QString& name, bool wantFolder) {
    const QString next = joined(current, name);
    switch (EntryAt(next)) {
    case EntryKind::Missing:
        return {PathRefusal::None, next, false};
    case EntryKind::Link:
        return wantFolder ? Step{PathRefusal::Link, {}, true} : Step{PathRefusal::None, next, true};
    case EntryKind::Folder:
        return wantFolder ? Step{PathRefusal::None, next, true}
                          : Step{PathRefusal::NotAFolder, {}, true};
    case EntryKind::File:
    case EntryKind::Other:
        break;
    }
    return wantFolder ? Step{PathRefusal::NotAFolder, {}, true}
                      : Step{PathRefusal::None, next, true};
}

} // namespace

// When the parent does not exist, canonicalFilePath is empty and m_folder stays empty. The same
// happens for a name with no file name part, such as "/". Every later check then refuses with
// NotAFolder.
FolderPathGuard::FolderPathGuard(QString chosenFolder, FileNameRules rules) : m_rules(rules) {
    // The folder's own name is not resolved: a link put in its place is refused, not followed.
    const QFileInfo chosen(QDir::cleanPath(chosenFolder));
    const QString parent = QFileInfo(chosen.absolutePath()).canonicalFilePath();
    if (!parent.isEmpty() && !chosen.fileName().isEmpty())
        m_folder = joined(parent, chosen.fileName());
}

CheckedPath FolderPathGuard::parse(const QString& relative, bool folderAllowed,
                                   FileNameRules rules) {
    CheckedPath result;
    // Two leading separators of either kind are refused as UNC before the single "/" test. "\/etc"
    // therefore lands here too.
    if (relative.size() >= 2 && isSeparator(relative[0]) && isSeparator(relative[1]))
        result.refusal = PathRefusal::UncPrefix;
    else if (relative.startsWith(u'/'))
        result.refusal = PathRefusal::AbsolutePath;
    else if (startsWithDriveLetter(relative))
        result.refusal = PathRefusal::DriveLetter;
    else if (!relative.startsWith(u'\\'))
        result.refusal = PathRefusal::NoLeadingSeparator;
    if (!result.ok())
        return result;

    QString body = relative.mid(1);
    // "\sub\" becomes body "sub", folderOnly. A lone "\" leaves an empty body, which splits into
    // one empty name and is refused as EmptyComponent. Without folderAllowed, "\a\" splits into
    // "a" and "" and is refused the same way.
    if (folderAllowed && body.size() > 1 && isSeparator(body.back())) {
        result.folderOnly = true;
        body.chop(1);
    }
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    result.components = body.split(separators);
    for (const QString& name : result.components) {
        result.refusal = checkName(name, rules);
        if (!result.ok())
            return result;
    }
    return result;
}

CheckedPath FolderPathGuard::check(const QString& relative, bool folderAllowed) const {
    CheckedPath result = parse(relative, folderAllowed, m_rules);
    if (!result.ok())
        return result;
    // The chosen folder itself must still be a real folder, not a link or file put there since the
    // guard was made.
    if (m_folder.isEmpty() || EntryAt(m_folder) != EntryKind::Folder) {
        result.refusal = PathRefusal::NotAFolder;
        return result;
    }
    QString current = m_folder;
    for (qsizetype i = 0; i < result.components.size(); ++i) {
        const bool last = i + 1 == result.components.size();
        const Step step = resolveStep(current, result.components[i], !last || result.folderOnly);
        if (step.refusal != PathRefusal::None) {
            result.refusal = step.refusal;
            return result;
        }
        current = step.path;
    }
    // The limit counts the terminating zero, so a path of exactly 4096 encoded bytes is already
    // too long.
    if (m_rules == FileNameRules::Posix && QFile::encodeName(current).size() >= PosixPathMax) {
        result.refusal = PathRefusal::NameTooLong;
        return result;
    }
    result.localPath = current;
    return result;
}

QString FolderPathGuard::createFolders(const CheckedPath& path) const {
    // "\sub\b.txt" has components sub and b.txt, so only sub is created. "\sub\" with folderOnly
    // creates sub as well.
    const qsizetype folders = path.components.size() - (path.folderOnly ? 0 : 1);
    const int fd = OpenFolderNoFollow(m_folder, path.components.mid(0, folders), true, true);
    if (fd < 0)
        return SystemErrorText(errno);
    ::close(fd);
    return {};
}

} // namespace mx
