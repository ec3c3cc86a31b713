/*
 * Builds and stores the lines of a relay users file. line() checks that the login and the password
 * survive a round trip through the chosen code page, then pairs the login bytes with the hex MD5
 * of the password bytes. addUser() checks the login and parses any existing file, so a malformed
 * file is left alone. It then replaces the login's line or appends a new one, writes an owner-only
 * temporary file and renames it over the original.
 */
#include "RelayUserFile.h"

#include "RelayUsers.h"
#include "protocol/WireText.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdio>

namespace mx {
namespace {

// The text in the code page, or nothing when a character does not fit (it would not come back).
std::optional<QByteArray> encoded(const QString& text, const QString& codePage) {
    const QByteArray name = codePage.toLatin1();
    QStringEncoder encoder(name.constData(), QStringConverter::Flag::Stateless);
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
    // Besides an encoding error, the bytes must decode back to the same text, so any character
    // that the code page would alter is refused.
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError() || QString(decoder.decode(bytes)) != text)
        return std::nullopt;
    return bytes;
}

} // namespace

QByteArray RelayUserFile::line(const QString& login, const QString& password,
                               const QString& codePage, QString* error) {
    const std::optional<QString> page = WireText::fromName(codePage);
    if (!page) {
        *error = QStringLiteral("unknown code page %1").arg(codePage);
        return {};
    }
    const std::optional<QByteArray> loginBytes = encoded(login, *page);
    const std::optional<QByteArray> passwordBytes = encoded(password, *page);
    // The login is checked first, so the error names the login when both fail.
    if (!loginBytes || !passwordBytes) {
        *error = QStringLiteral("the code page %1 cannot carry every character of the %2")
                     .arg(*page, loginBytes ? QStringLiteral("password") : QStringLiteral("login"));
        return {};
    }
    // toHex gives 32 lowercase digits, which isHexDigest accepts when the file is parsed.
    return *loginBytes + ':' +
           QCryptographicHash::hash(*passwordBytes, QCryptographicHash::Md5).toHex();
}

bool RelayUserFile::addUser(const QString& path, const QString& login, const QString& password,
                            const QString& codePage, bool* replaced, QString* error) {
    if (login.isEmpty() || login.startsWith(u'#') || login.contains(u'\n') ||
        login.contains(u'\r') || login.trimmed() != login) {
        *error = QStringLiteral("a login must not be empty, begin with \"#\", hold a line break "
                                "or begin or end with blanks");
        return false;
    }
    const QByteArray newLine = line(login, password, codePage, error);
    if (newLine.isEmpty())
        return false;
    // The digest holds no colon, so the last colon ends the login even when the login contains
    // colons.
    const QByteArray loginBytes = newLine.left(newLine.lastIndexOf(':'));

    QByteArray content;
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            return false;
        }
        content = file.readAll();
        file.close();
        QString parseError;
        // Parsing first means a broken file is reported and not rewritten. Because parse refuses
        // repeated logins, at most one line below can match.
        if (!RelayUsers::parse(content, &parseError)) {
            *error = QStringLiteral("%1: %2; nothing was changed").arg(path, parseError);
            return false;
        }
    }
    QList<QByteArray> lines = content.isEmpty() ? QList<QByteArray>() : content.split('\n');
    // The file's final newline leaves an empty last element, and the write adds that newline back.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    *replaced = false;
    for (QByteArray& existing : lines) {
        const QByteArray trimmed = existing.trimmed();
        // Lines are compared trimmed, as parse reads them; comment lines and blank lines never
        // match and stay as they are.
        if (trimmed.startsWith('#') || trimmed.left(trimmed.lastIndexOf(':')) != loginBytes)
            continue;
        existing = newLine;
        *replaced = true;
    }
    if (!*replaced)
        lines.append(newLine);

    // Written beside the file, owner-only from its creation, then moved over it.
    const QString temporary = path + QStringLiteral(".new");
    // A leftover .new file is removed first because NewOnly makes the open fail when the file
    // exists. The owner-only permissions apply from creation.
    QFile::remove(temporary);
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write(lines.join('\n') + '\n') < 0 || !out.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(temporary, out.errorString());
        out.remove();
        return false;
    }
    out.close();
    // If the rename fails, the temporary file is removed and the file at path keeps its old
    // content.
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(path).constData()) != 0) {
        *error = QStringLiteral("cannot replace %1").arg(path);
        QFile::remove(temporary);
        return false;
    }
    return true;
}

} // namespace mx
