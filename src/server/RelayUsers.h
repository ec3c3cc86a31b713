#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace mx {

// The relay's accounts: one "login:md5hex" line per user, the MD5 digest of the password's bytes
// as the client's login sends it. The file holds password equivalents, so a file that other users
// of the machine can read is refused.
class RelayUsers {
public:
    // Reads and checks the file; nothing (and a reason) when it is unreadable, readable by others
    // or has a malformed line. Empty lines and lines beginning with "#" are skipped.
    static std::optional<RelayUsers> load(const QString& path, QString* error);
    // Parses the file's text; used by load and by tests.
    static std::optional<RelayUsers> parse(const QByteArray& text, QString* error);

    // True when the login exists and the 16-byte digest matches. Takes the same time whether the
    // login exists or not and wherever the digests differ.
    bool check(const QByteArray& login, const QByteArray& digest) const;

    qsizetype size() const { return m_digests.size(); }

private:
    QHash<QByteArray, QByteArray> m_digests;
};

// Compares two byte strings in time that depends only on their lengths.
bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b);

} // namespace mx
