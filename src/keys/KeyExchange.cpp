/*
 * Runs the key exchange for one session. It handles both announcement packet types, loads the own
 * identity and the known keys once the session signals created, and sends the own public key over
 * the relay, by LAN broadcast or to one address. Each received announcement goes into the
 * trust-on-first-use store and into per-run maps keyed by case-folded nick. seal and open work
 * only while the announced key equals the trusted one with no change pending. Per-partner session
 * keys are derived once and cached by the partner's raw key bytes, and open refuses a nonce that
 * partner already used.
 */
#include "KeyExchange.h"

#include "Fingerprint.h"
#include "protocol/Packet.h"
#include "protocol/TextHelpers.h"
#include "room/Presence.h"
#include "room/UserListModel.h"
#include "room/UserStatus.h"
#include "server/ServerConnection.h"
#include "shell/MXSession.h"

namespace mx {
namespace {

// Announcements whose first parameter differs from this are dropped unread.
constexpr char KeyFormat[] = "1";
constexpr char Announce[] = "Announce";
constexpr char Request[] = "Request";
// What the announcing copy can take beyond sealed lines (earlier copies send a filler here).
constexpr char SealedFilesCapability[] = "SealedFiles";
// A partner is asked for its key at most this often.
constexpr qint64 RequestIntervalMs = 5000;

} // namespace

// With no keys folder the store gets an empty file name, so known keys last for this run only.
KeyExchange::KeyExchange(MXSession& session)
    : QObject(&session), m_session(session),
      m_known(session.paths().keysDir.isEmpty()
                  ? QString()
                  : session.paths().keysDir + QStringLiteral("/known-keys")) {
    for (const char* type : {AnnounceType, ServerAnnounceType})
        session.onPacket(QLatin1String(type),
                         [this](const Received& r) { receiveAnnouncement(r); });
    // m_identity stays null until start runs; before that announce does nothing, ownFingerprint is
    // empty and canSeal is false.
    connect(&session, &MXSession::created, this, &KeyExchange::start);
    connect(&session.presence(), &Presence::joinAnswered, this,
            [this](const QString& nick, const QString& address) {
                partnerJoined(nick);
                // The newcomer learns the own key as part of the join answer; one reached
                // through a relay hears it the way the relay does, by broadcast.
                const UserListModel& users = m_session.users();
                // A nick not in the list (negative row) counts as direct and is answered at its
                // own address.
                const int row = users.LVFindItem(nick);
                const bool viaRelay = row >= 0 && users.row(row).ClientType == ClientViaServer;
                announce(viaRelay ? QString() : address, false);
            });
}

KeyExchange::~KeyExchange() = default;

void KeyExchange::start() {
    const QString folder = m_session.paths().keysDir;
    m_identity = std::make_unique<Identity>(Identity::loadOrCreate(folder));
    const LanguageTable& lng = m_session.language();
    // A load error is shown, but the session goes on with the pair made for this run.
    if (!m_identity->error.isEmpty())
        m_session.addSystemLine(lng.LngToStr1(790, 0, m_identity->error));
    QString error;
    if (!m_known.load(&error))
        m_session.addSystemLine(lng.LngToStr1(789, 0, error));
    // Server mode announces once the relay has let this copy in.
    connect(&m_session.server(), &ServerConnection::stateChanged, this,
            [this](ServerConnection::State state) {
                if (state == ServerConnection::State::Connected)
                    announce(QString(), false);
            });
    // On a LAN the key is broadcast at once; in server mode the stateChanged handler above sends
    // it once the relay connection is up.
    if (m_session.LanMode())
        announce(QString(), false);
    // Under a new nick the others learn the key afresh, before any line under that nick.
    connect(&m_session.settings(), &Settings::changed, this, [this](const QString& name) {
        // Running guards against announcing while the nick is set before the session runs.
        if (name == u"Nick" && m_session.Running())
            announce(QString(), false);
    });
}

QString KeyExchange::ownFingerprint() const {
    return m_identity ? Fingerprint(m_identity->keys.publicKey) : QString();
}

void KeyExchange::announce(const QString& address, bool request) {
    if (!m_identity)
        return;
    // The 32 key bytes become 44 base64 characters.
    const QByteArray payload = m_identity->keys.publicKey.toByteArray().toBase64();
    const QByteArray kind = request ? Request : Announce;
    // Through a relay server every packet goes to the server, which passes it on. The key goes
    // with the join, ahead of lines that wait for the room to settle after a reconnect.
    if (!m_session.LanMode()) {
        // Not connected: the login announces the key.
        if (m_session.server().state() != ServerConnection::State::Connected)
            return;
        // The relay variant carries the sender's nick in the packet, unlike the LAN variants.
        m_session.sender().sendOverSession(
            BuildPacket(AnnounceType, RandomInt(), KeyFormat, kind, SealedFilesCapability,
                        m_session.wire(m_session.settings().Nick()), payload));
    } else if (address.isEmpty()) {
        m_session.broadcast(AnnounceType, KeyFormat, kind, SealedFilesCapability, payload);
    } else {
        m_session.sendTo(address, AnnounceType, KeyFormat, kind, SealedFilesCapability, payload);
    }
}

void KeyExchange::requestKey(const QString& nick, const QString& address) {
    // Throttled per folded nick: a request at 1000 ms blocks one at 4000 ms (3000 < 5000), while
    // one at 6000 ms is sent and restarts the interval.
    const qint64 now = m_session.clock().now().toMSecsSinceEpoch();
    const auto last = m_requestedAt.constFind(folded(nick));
    if (last != m_requestedAt.constEnd() && now - *last < RequestIntervalMs)
        return;
    m_requestedAt.insert(folded(nick), now);
    announce(address, true);
}

void KeyExchange::receiveAnnouncement(const Received& r) {
    const QString nick = m_session.args().Nick(r);
    // Own announcements echoed back, for example by a relay, are ignored.
    if (m_session.isOwnNick(nick) || r.packet.Param1 != KeyFormat)
        return;
    const std::optional<PublicKey> key =
        PublicKey::fromByteArray(QByteArray::fromBase64(r.packet.Payload));
    // fromByteArray gives nothing unless the decoded payload is exactly 32 bytes.
    if (!key)
        return;
    // A user reached through a relay gets the answer the way the relay hears it: over the
    // session, or by broadcast on the relay's LAN (his own address is out of reach from here).
    const QString address = r.viaServer ? QString() : r.fromIP;
    // see() saves the store when it changes, so any save failure is reported right after.
    const KnownKeys::Seen seen = m_known.see(nick, *key);
    reportStoreError();
    // The announced key is recorded even when it differs from the trusted one; canSeal then stays
    // false until the user trusts it.
    m_announced.insert(folded(nick), *key);
    // Any other value, such as an older copy's filler, withdraws the capability, so a partner that
    // restarts older loses it.
    if (r.packet.Param3 == SealedFilesCapability)
        m_sealedFiles.insert(folded(nick));
    else
        m_sealedFiles.remove(folded(nick));
    const LanguageTable& lng = m_session.language();
    // Only a changed key adds a line to the chat; a repeat of the trusted or the pending key stays
    // silent so re-announcements do not repeat the warning.
    switch (seen) {
    case KnownKeys::Seen::New:
        Q_EMIT keyEvent(QStringLiteral("new"), nick, Fingerprint(*key));
        break;
    case KnownKeys::Seen::Changed:
        m_session.addSystemLine(lng.LngToStr2(773, 0, nick, Fingerprint(*key)));
        Q_EMIT keyEvent(QStringLiteral("changed"), nick, Fingerprint(*key));
        break;
    case KnownKeys::Seen::Same:
    case KnownKeys::Seen::StillChanged:
        break;
    }
    Q_EMIT partnerChanged(nick);
    // A request is answered with a plain announcement, never another request, so two copies cannot
    // keep asking each other.
    if (r.packet.Param2 == Request)
        announce(address, false);
}

void KeyExchange::partnerJoined(const QString& nick) {
    // A copy that starts again announces afresh; until it does it may be an older copy.
    m_sealedFiles.remove(folded(nick));
    // partnerChanged is emitted only when a key had been announced, since otherwise nothing about
    // the partner changed.
    if (m_announced.remove(folded(nick)) > 0)
        Q_EMIT partnerChanged(nick);
}

// Combines the per-run maps with the persistent store; the fingerprints come from the stored keys,
// not from the last announcement.
KeyExchange::Partner KeyExchange::partner(const QString& nick) const {
    Partner p;
    p.announced = m_announced.contains(folded(nick));
    p.sealedFiles = m_sealedFiles.contains(folded(nick));
    if (const KnownKey* known = m_known.find(nick)) {
        p.known = true;
        p.changed = known->pending.has_value();
        p.verified = known->verified;
        p.fingerprint = Fingerprint(known->key);
        if (known->pending)
            p.newFingerprint = Fingerprint(*known->pending);
    }
    return p;
}

bool KeyExchange::canSeal(const QString& nick) const {
    const auto announced = m_announced.constFind(folded(nick));
    const KnownKey* known = m_known.find(nick);
    // All four must hold: an own pair, a key announced in this run, a stored entry with no pending
    // change, and the announced key equal to the stored one.
    return m_identity && announced != m_announced.constEnd() && known && !known->pending &&
           known->key == *announced;
}

bool KeyExchange::canSealFiles(const QString& nick) const {
    return canSeal(nick) && m_sealedFiles.contains(folded(nick));
}

// Callers reach this only after canSeal, which needs m_identity. A failed derive caches nothing
// and is tried again next time. The keys sit behind a shared_ptr, so the returned pointer stays
// valid when the hash grows.
const SealedLine::PairKeys* KeyExchange::pairKeys(const PublicKey& partnerKey) {
    const QByteArray id = partnerKey.toByteArray();
    auto found = m_pairKeys.find(id);
    if (found == m_pairKeys.end()) {
        std::optional<SealedLine::PairKeys> keys = SealedLine::derive(m_identity->keys, partnerKey);
        if (!keys)
            return nullptr;
        found = m_pairKeys.insert(id, std::make_shared<SealedLine::PairKeys>(std::move(*keys)));
    }
    return found->get();
}

std::optional<QByteArray> KeyExchange::seal(const QString& nick, SealedLine::Purpose purpose,
                                            const QByteArray& plain) {
    if (!canSeal(nick))
        return std::nullopt;
    // value() cannot miss here because canSeal already found the announcement.
    const SealedLine::PairKeys* keys = pairKeys(m_announced.value(folded(nick)));
    if (!keys)
        return std::nullopt;
    return SealedLine::seal(keys->tx, purpose, plain);
}

std::optional<QByteArray> KeyExchange::open(const QString& nick, SealedLine::Purpose purpose,
                                            const QByteArray& sealed, OpenError* why) {
    *why = OpenError::None;
    // The checks run in order so the caller learns the first reason: no key at all, an untrusted
    // or changed key, bytes that fail to open, then a repeated nonce.
    const auto announced = m_announced.constFind(folded(nick));
    if (!m_identity || announced == m_announced.constEnd()) {
        *why = OpenError::NoKey;
        return std::nullopt;
    }
    if (!canSeal(nick)) {
        *why = OpenError::KeyChanged;
        return std::nullopt;
    }
    const SealedLine::PairKeys* keys = pairKeys(*announced);
    std::optional<SealedLine::Opened> opened =
        keys ? SealedLine::open(keys->rx, purpose, sealed) : std::nullopt;
    if (!opened) {
        *why = OpenError::NotAuthentic;
        return std::nullopt;
    }
    // The nonce is logged only after the bytes opened, so data that fails to open never fills the
    // log. operator[] creates the partner's log on first use, keyed by key bytes rather than nick.
    if (!m_nonces[announced->toByteArray()].firstTime(opened->nonce)) {
        *why = OpenError::Replayed;
        return std::nullopt;
    }
    return opened->plain;
}

bool KeyExchange::trust(const QString& nick) {
    return markKnown(nick, &KnownKeys::trust, QStringLiteral("trusted"));
}

bool KeyExchange::verify(const QString& nick) {
    return markKnown(nick, &KnownKeys::verify, QStringLiteral("verified"));
}

// The member pointer lets trust and verify share one path; the store call decides whether anything
// changed.
bool KeyExchange::markKnown(const QString& nick, bool (KnownKeys::*mark)(const QString&),
                            const QString& kind) {
    const bool marked = (m_known.*mark)(nick);
    reportStoreError();
    if (!marked)
        return false;
    // partner() is read after the change, so after trust the event carries the fingerprint of the
    // newly trusted key.
    Q_EMIT keyEvent(kind, nick, partner(nick).fingerprint);
    Q_EMIT partnerChanged(nick);
    return true;
}

void KeyExchange::reportStoreError() {
    // takeError clears the stored message, so each save failure is shown once.
    const QString error = m_known.takeError();
    if (!error.isEmpty())
        m_session.addSystemLine(m_session.language().LngToStr1(789, 0, error));
}

} // namespace mx
