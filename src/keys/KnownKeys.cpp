/*
 * Keeps the trust-on-first-use map in an owner-only text file: a header line, then one line per
 * nick with base64 fields. load rebuilds the map and rejects the whole file on any bad line. Each
 * change made by see, trust or verify rewrites the whole file, and a write failure is kept for
 * takeError. Entries are keyed by case-folded nick, so "Ann" and "ANN" share one entry.
 */
#include "KnownKeys.h"

#include "OwnerOnlyFile.h"

#include <QList>

namespace mx {
namespace {

// One line per nick: nick, key, "v" verified or "t" trusted, pending key or "-"; base64 fields.
constexpr char Header[] = "murmurax-known-keys 1";

QByteArray encode(const PublicKey& key) {
    return key.toByteArray().toBase64();
}

std::optional<PublicKey> decode(const QByteArray& field) {
    return PublicKey::fromByteArray(QByteArray::fromBase64(field));
}

} // namespace

bool KnownKeys::load(QString* error) {
    // Cleared first, so a failed load leaves an empty store rather than a partial one.
    m_keys.clear();
    if (m_fileName.isEmpty())
        return true;
    QString readError;
    const std::optional<QByteArray> raw = OwnerOnlyFile::read(m_fileName, &readError);
    if (!raw) {
        *error = readError;
        // A missing file gives no bytes and no error, which is an empty store and success.
        return readError.isEmpty();
    }
    QList<QByteArray> lines = raw->split('\n');
    if (lines.isEmpty() || lines.takeFirst() != Header) {
        *error = QStringLiteral("The file of known keys %1 is damaged").arg(m_fileName);
        return false;
    }
    for (const QByteArray& line : lines) {
        // Skips blank lines, including the empty piece after the final newline that save writes.
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(' ');
        // A line without exactly four fields gets no key; the || below then short-circuits before
        // fields[3] or fields[2] are read.
        const std::optional<PublicKey> key = fields.size() == 4 ? decode(fields[1]) : std::nullopt;
        const std::optional<PublicKey> pending =
            fields.size() == 4 && fields[3] != "-" ? decode(fields[3]) : std::nullopt;
        if (!key || (fields[3] != "-" && !pending) || (fields[2] != "v" && fields[2] != "t")) {
            *error = QStringLiteral("The file of known keys %1 is damaged").arg(m_fileName);
            m_keys.clear();
            return false;
        }
        KnownKey known;
        known.nick = QString::fromUtf8(QByteArray::fromBase64(fields[0]));
        known.key = *key;
        known.verified = fields[2] == "v";
        known.pending = pending;
        // When two lines fold to the same nick, the later one wins.
        m_keys.insert(folded(known.nick), known);
    }
    return true;
}

bool KnownKeys::save() {
    if (m_fileName.isEmpty())
        return true;
    QByteArray data = QByteArray(Header) + '\n';
    for (const KnownKey& known : std::as_const(m_keys)) {
        // For example, the nick "Ann" is stored as "QW5u"; base64 keeps spaces and newlines out of
        // the fields.
        data += known.nick.toUtf8().toBase64() + ' ' + encode(known.key) + ' ' +
                (known.verified ? "v" : "t") + ' ' +
                (known.pending ? encode(*known.pending) : QByteArray("-")) + '\n';
    }
    return OwnerOnlyFile::write(m_fileName, data, &m_lastError);
}

KnownKeys::Seen KnownKeys::see(const QString& nick, const PublicKey& key) {
    const auto found = m_keys.find(folded(nick));
    if (found == m_keys.end()) {
        // A first key is trusted at once, unverified and with nothing pending.
        m_keys.insert(folded(nick), KnownKey{nick, key, false, std::nullopt});
        save();
        return Seen::New;
    }
    if (found->key == key) {
        // The old key came back: a pending change is void.
        if (found->pending) {
            found->pending.reset();
            save();
        }
        return Seen::Same;
    }
    // The same pending key again changes nothing and is not saved.
    if (found->pending == key)
        return Seen::StillChanged;
    // A third key replaces an earlier pending one, so only the latest waits for the user.
    found->pending = key;
    save();
    return Seen::Changed;
}

const KnownKey* KnownKeys::find(const QString& nick) const {
    const auto found = m_keys.constFind(folded(nick));
    return found == m_keys.constEnd() ? nullptr : &*found;
}

bool KnownKeys::trust(const QString& nick) {
    const auto found = m_keys.find(folded(nick));
    if (found == m_keys.end() || !found->pending)
        return false;
    found->key = *found->pending;
    found->pending.reset();
    // The verification belonged to the old key, so the newly trusted one starts unverified.
    found->verified = false;
    save();
    return true;
}

bool KnownKeys::verify(const QString& nick) {
    const auto found = m_keys.find(folded(nick));
    if (found == m_keys.end() || found->pending)
        return false;
    found->verified = true;
    save();
    return true;
}

} // namespace mx
