#pragma once

#include "KeyTypes.h"

#include <QHash>
#include <QString>
#include <optional>
#include <utility>

namespace mx {

// What this copy remembers of another user's key: trust on first use, per nick.
struct KnownKey {
    QString nick;          // as first seen
    PublicKey key;         // the trusted key
    bool verified = false; // the user compared fingerprints
    // A different key announced later under the same nick, waiting for the user's yes.
    std::optional<PublicKey> pending;
};

// The store of known keys, one owner-only file; nicks compare without regard to case.
class KnownKeys {
public:
    // An empty file name keeps the keys for this run only.
    explicit KnownKeys(QString fileName) : m_fileName(std::move(fileName)) {}

    // Reads the file; a missing file is an empty store. False with error on a damaged file.
    bool load(QString* error);

    enum class Seen {
        New,          // first key for this nick: remembered and trusted
        Same,         // the trusted key
        Changed,      // another key: kept as pending until the user accepts it
        StillChanged, // the pending key again
    };
    // Records an announced key. Saving failures land in lastError().
    Seen see(const QString& nick, const PublicKey& key);

    const KnownKey* find(const QString& nick) const;
    // The pending key becomes the trusted one (not verified). False when nothing is pending.
    bool trust(const QString& nick);
    // Marks the trusted key verified. False when the nick is unknown or a change is pending.
    bool verify(const QString& nick);

    // Why the last save failed, once; empty when it did not.
    QString takeError() { return std::exchange(m_lastError, QString()); }

private:
    bool save();
    static QString folded(const QString& nick) { return nick.toCaseFolded(); }

    QString m_fileName;
    QHash<QString, KnownKey> m_keys;
    QString m_lastError;
};

} // namespace mx
