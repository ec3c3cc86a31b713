/*
 * Serializes relay-to-relay messages and relay presence with QDataStream at one fixed stream
 * version. Each payload starts with a magic byte array that decode checks before anything else.
 * Encode and decode must list the fields in the same order, because decode rejects stream errors
 * and trailing bytes. BrokerDuplicates keeps a sliding window of sequence numbers per relay run.
 */
#include "BrokerMessage.h"

#include <QDataStream>
#include <QIODevice>
#include <algorithm>

namespace mx {
namespace {

constexpr char MessageMagic[] = "MXR1";
constexpr char PresenceMagic[] = "MXP1";
constexpr char WillMagic[] = "MXW1";
// Both ends must use the same version, since the wire layout depends on it.
constexpr auto StreamVersion = QDataStream::Qt_6_0;

QByteArray readMagic(QDataStream& in) {
    QByteArray found;
    in >> found;
    // A truncated or corrupt start yields an empty array, which fails every magic comparison.
    return in.status() == QDataStream::Ok ? found : QByteArray();
}

} // namespace

QByteArray BrokerMessage::encode() const {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    out << QByteArray(MessageMagic) << relayId << boot << sequence << quint8(kind) << nick
        << address << packet;
    return bytes;
}

std::optional<BrokerMessage> BrokerMessage::decode(const QByteArray& bytes) {
    QDataStream in(bytes);
    in.setVersion(StreamVersion);
    if (readMagic(in) != MessageMagic)
        return std::nullopt;
    BrokerMessage message;
    quint8 kind = 0;
    in >> message.relayId >> message.boot >> message.sequence >> kind >> message.nick >>
        message.address >> message.packet;
    // Leftover bytes or an empty relay id mean the payload is not one of ours.
    if (in.status() != QDataStream::Ok || !in.atEnd() || message.relayId.isEmpty())
        return std::nullopt;
    message.kind = Kind(kind);
    // The cast accepts any byte, so only the three known letters get through.
    if (message.kind != Kind::Room && message.kind != Kind::ToUser && message.kind != Kind::Gone)
        return std::nullopt;
    return message;
}

QByteArray BrokerPresence::encode() const {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    // A will carries only the relay id: no count and no users.
    if (lastWill) {
        out << QByteArray(WillMagic) << relayId;
        return bytes;
    }
    out << QByteArray(PresenceMagic) << relayId << quint32(users.size());
    for (const User& user : users)
        out << user.nick << user.address << user.gender << user.away;
    return bytes;
}

std::optional<BrokerPresence> BrokerPresence::decode(const QByteArray& bytes) {
    BrokerPresence presence;
    // An empty payload is treated as a clean stop: no users and lastWill false.
    if (bytes.isEmpty())
        return presence;
    QDataStream in(bytes);
    in.setVersion(StreamVersion);
    const QByteArray magic = readMagic(in);
    if (magic == WillMagic) {
        presence.lastWill = true;
        in >> presence.relayId;
        if (in.status() != QDataStream::Ok || !in.atEnd())
            return std::nullopt;
        return presence;
    }
    if (magic != PresenceMagic)
        return std::nullopt;
    quint32 count = 0;
    in >> presence.relayId >> count;
    // Each user takes at least 13 bytes: no count beyond what the payload can hold is believed.
    if (in.status() != QDataStream::Ok || count > quint32(bytes.size() / 13))
        return std::nullopt;
    // The check above caps count at bytes.size() / 13, so the reservation grows only with the
    // payload.
    presence.users.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        User user;
        in >> user.nick >> user.address >> user.gender >> user.away;
        presence.users.append(user);
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return presence;
}

bool BrokerDuplicates::firstTime(const BrokerMessage& message) {
    // The key joins the relay id and boot, so a new run gets a fresh Run and may restart numbering
    // at 0.
    QByteArray key = message.relayId;
    key += '\0';
    key += QByteArray::number(message.boot);
    Run& run = m_runs[key];
    const quint64 seq = message.sequence;
    // Example: with highest 5000, sequence 904 gives 904 + 4096 = 5000, so it counts as seen; 905
    // goes on to the exact check.
    if (seq + Window <= run.highest)
        return false;
    // recent is kept sorted, so a binary search finds an exact repeat.
    const auto at = std::lower_bound(run.recent.begin(), run.recent.end(), seq);
    if (at != run.recent.end() && *at == seq)
        return false;
    run.recent.insert(at, seq);
    if (seq > run.highest) {
        run.highest = seq;
        // Drops entries below seq - 4095 (905 for 5000), so recent never holds more than Window
        // values.
        const auto stale = std::lower_bound(run.recent.begin(), run.recent.end(),
                                            seq >= Window ? seq - Window + 1 : 0);
        run.recent.erase(run.recent.begin(), stale);
    }
    return true;
}

} // namespace mx
