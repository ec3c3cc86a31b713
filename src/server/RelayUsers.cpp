/*
 * Loads and checks relay accounts. load refuses a users file that others may read or write. parse
 * turns "login:md5hex" lines into a map from login to raw digest and refuses malformed or repeated
 * entries. check compares a client's 16-byte digest so that the time taken does not show where the
 * bytes differ or whether the login exists.
 */
#include "RelayUsers.h"

#include <QFile>
#include <cctype>

namespace mx {
namespace {

// The byte size of an MD5 digest, written in the file as 32 hex digits.
constexpr qsizetype DigestSize = 16;

bool isHexDigest(const QByteArray& text) {
    if (text.size() != DigestSize * 2)
        return false;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

} // namespace

bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    // Every byte pair is visited with no early exit, so the time depends only on the length.
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

std::optional<RelayUsers> RelayUsers::load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.exists()) {
        *error = QStringLiteral("users file %1 does not exist").arg(path);
        return std::nullopt;
    }
    // Either permission bit for others fails the load, and the message gives the chmod command to
    // run.
    if (file.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther)) {
        *error = QStringLiteral("users file %1 is readable or writable by others; "
                                "run: chmod o-rw %1")
                     .arg(path);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read users file %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QString parseError;
    auto users = parse(file.readAll(), &parseError);
    if (!users)
        *error = QStringLiteral("users file %1: %2").arg(path, parseError);
    return users;
}

std::optional<RelayUsers> RelayUsers::parse(const QByteArray& text, QString* error) {
    RelayUsers users;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The login may itself hold colons; the digest never does.
        const qsizetype colon = line.lastIndexOf(':');
        // colon > 0 rejects a line with no colon, or whose only colon is its first character.
        const QByteArray login = colon > 0 ? line.left(colon) : QByteArray();
        const QByteArray hex = colon > 0 ? line.mid(colon + 1).trimmed() : QByteArray();
        if (login.isEmpty() || !isHexDigest(hex)) {
            *error = QStringLiteral("line %1 is not \"login:md5hex\" (32 hexadecimal digits)")
                         .arg(n + 1);
            return std::nullopt;
        }
        if (users.m_digests.contains(login)) {
            *error = QStringLiteral("line %1 repeats the login %2")
                         .arg(n + 1)
                         .arg(QString::fromLatin1(login));
            return std::nullopt;
        }
        // The digest is stored as 16 raw bytes, so check compares raw digests, not hex text.
        users.m_digests.insert(login, QByteArray::fromHex(hex));
    }
    return users;
}

bool RelayUsers::check(const QByteArray& login, const QByteArray& digest) const {
    static const QByteArray unknown(DigestSize, '\0');
    const auto found = m_digests.constFind(login);
    const QByteArray& expected = found == m_digests.constEnd() ? unknown : *found;
    // Compare a digest of the right length even when the client sent a wrong one, so the time
    // does not tell which part was wrong.
    const QByteArray given = digest.size() == DigestSize ? digest : QByteArray(DigestSize, '\1');
    const bool same = ConstantTimeEquals(expected, given);
    // The comparison runs in every case. The two further conditions then refuse an unknown login
    // or a digest of the wrong length, whatever the comparison gave.
    return same && found != m_digests.constEnd() && digest.size() == DigestSize;
}

} // namespace mx
