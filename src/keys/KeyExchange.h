#pragma once

#include "Identity.h"
#include "KnownKeys.h"
#include "NonceLog.h"
#include "SealedLine.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <memory>

namespace mx {

class MXSession;
struct Received;

// The session's side of the keys: the own key pair, the announcements ("TPublicKey") that make
// other copies of this program capable partners, trust on first use per nick, and the sealing
// and opening of what goes to one partner. Copies that never announce a key are classic
// partners; older copies drop the announcement unread.
class KeyExchange : public QObject {
    Q_OBJECT
public:
    explicit KeyExchange(MXSession& session);
    ~KeyExchange() override;

    QString ownFingerprint() const;

    // What this copy knows of a partner's key.
    struct Partner {
        bool announced = false;   // announced a key in this run: a capable partner
        bool sealedFiles = false; // its copy takes sealed files as well
        bool known = false;       // a key is remembered for the nick
        bool changed = false;     // a different key waits for the user's yes
        bool verified = false;    // the user compared fingerprints
        QString fingerprint;      // of the trusted key
        QString newFingerprint;   // of the changed key, while it waits
    };
    Partner partner(const QString& nick) const;
    // Lines to nick go sealed: a key announced in this run and trusted.
    bool canSeal(const QString& nick) const;
    // Files to nick can go sealed: canSeal, and its copy said it takes sealed files.
    bool canSealFiles(const QString& nick) const;

    // Sealed for nick; nothing when canSeal is false.
    std::optional<QByteArray> seal(const QString& nick, SealedLine::Purpose purpose,
                                   const QByteArray& plain);
    enum class OpenError { None, NoKey, KeyChanged, NotAuthentic, Replayed };
    // The plain bytes that nick sealed for this copy; each nonce opens once per run.
    std::optional<QByteArray> open(const QString& nick, SealedLine::Purpose purpose,
                                   const QByteArray& sealed, OpenError* why);

    // The user accepts the changed key of nick; false when none waits.
    bool trust(const QString& nick);
    // The user compared fingerprints; false when no trusted key is known.
    bool verify(const QString& nick);
    // Asks the copy at address to announce its key (at most every few seconds per nick).
    void requestKey(const QString& nick, const QString& address);

    // Type names of the announcement on the LAN and through a relay server.
    static constexpr char AnnounceType[] = "TPublicKey";
    static constexpr char ServerAnnounceType[] = "MXSrvPublicKey";

Q_SIGNALS:
    // kind: "new", "changed", "trusted" or "verified"; the fingerprint of the key concerned.
    void keyEvent(const QString& kind, const QString& nick, const QString& fingerprint);
    // Whether lines to nick go sealed, or its key state, may have changed.
    void partnerChanged(const QString& nick);

private:
    void start();
    void announce(const QString& address, bool request);
    void receiveAnnouncement(const Received& r);
    void partnerJoined(const QString& nick);
    const SealedLine::PairKeys* pairKeys(const PublicKey& partner);
    // Trusts or verifies nick's key in the store and tells the others; false when it cannot.
    bool markKnown(const QString& nick, bool (KnownKeys::*mark)(const QString&),
                   const QString& kind);
    void reportStoreError();
    static QString folded(const QString& nick) { return nick.toCaseFolded(); }

    MXSession& m_session;
    std::unique_ptr<Identity> m_identity;
    KnownKeys m_known;
    // Keys announced in this run, by folded nick.
    QHash<QString, PublicKey> m_announced;
    // Folded nicks whose copies take sealed files.
    QSet<QString> m_sealedFiles;
    QHash<QByteArray, std::shared_ptr<SealedLine::PairKeys>> m_pairKeys;
    QHash<QByteArray, NonceLog> m_nonces;
    QHash<QString, qint64> m_requestedAt;
};

} // namespace mx
