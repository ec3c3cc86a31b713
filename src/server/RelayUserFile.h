#pragma once

#include <QByteArray>
#include <QString>

namespace mx {

// Adds an account to a relay's users file, or gives an existing one a new password, so nobody
// has to make "login:md5hex" lines by hand. The file stays (or becomes) readable by its owner
// alone: it holds password equivalents.
class RelayUserFile {
public:
    // The account's line: the login and the MD5 digest of the password's bytes in the code page
    // the copies use (the bytes their login sends). Empty with *error when the code page is
    // unknown or cannot carry the password or the login.
    static QByteArray line(const QString& login, const QString& password, const QString& codePage,
                           QString* error);

    // Writes the line into the file at path (created when missing), in place of the login's old
    // line if it has one; the other lines and comments stay. *replaced tells which it was.
    // False with *error when the login is unusable, the file is malformed or cannot be written.
    static bool addUser(const QString& path, const QString& login, const QString& password,
                        const QString& codePage, bool* replaced, QString* error);
};

} // namespace mx
