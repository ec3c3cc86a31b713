/*
 * Turns each raw packet into a Received and hands it to the handler for its type name.
 * ReceivePacket drops an exact repeat of the previous raw bytes, unscrambles with the key the
 * provider returns at that moment, parses, counts traffic and turns message colours into whole
 * numbers. It then uses the type's own handler, or else the catch-all for a known name. Handlers
 * can be registered only for names in the two static lists, which isKnownType merges into one set
 * on first use.
 */
#include "Dispatcher.h"

#include "Scrambler.h"

#include <QSet>
#include <cmath>

namespace mx {
namespace {

// The public and private line types, direct and relayed; only these have their colour adjusted,
// and they are dropped when their payload is empty.
bool isMessageType(const QByteArray& type) {
    return type == "TPublic" || type == "MXSrvPublic" || type == "TPriv" || type == "MXSrvPriv";
}

// A colour component as the sender wrote it: a decimal number, anything else counts as 0.
qint64 componentValue(const QByteArray& text) {
    // " 12.6 " gives 13, while "abc" or "inf" gives 0; the clamp to plus or minus 1e15 keeps
    // llround within qint64.
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0;
    return qint64(std::llround(qBound(-1e15, value, 1e15)));
}

int clampedComponent(const QByteArray& text) {
    // A text that is not a whole number reads as 0 here; "300" gives 255 and "-4" gives 0.
    return int(qBound(qint64(0), qint64(text.toLongLong()), qint64(255)));
}

} // namespace

Dispatcher::Dispatcher(KeyProvider envelopeKey, QObject* parent)
    : QObject(parent), m_envelopeKey(std::move(envelopeKey)) {}

const QStringList& Dispatcher::RoutedTypes() {
    static const QStringList types = {
        // clang-format off
        QStringLiteral("TPublic"), QStringLiteral("MXSrvPublic"),
        QStringLiteral("TPriv"), QStringLiteral("MXSrvPriv"),
        QStringLiteral("TEnter"), QStringLiteral("MXSrvEnter"),
        QStringLiteral("TExit"), QStringLiteral("MXSrvExit"),
        QStringLiteral("TEnterResponse"), QStringLiteral("MXSrvEnterResponse"),
        QStringLiteral("TTimeOut"), QStringLiteral("MXSrvTimeOut"),
        QStringLiteral("TTimedOut"),
        QStringLiteral("TWriting"), QStringLiteral("MXSrvWriting"),
        QStringLiteral("TWritingEnd"), QStringLiteral("MXSrvWritingEnd"),
        QStringLiteral("TTopicSet"), QStringLiteral("MXSrvTopicSet"),
        QStringLiteral("TNickChange"), QStringLiteral("MXSrvNickChange"),
        QStringLiteral("TAway"), QStringLiteral("MXSrvAway"),
        QStringLiteral("TAwayEnd"), QStringLiteral("MXSrvAwayEnd"),
        QStringLiteral("TAwayMessageRequest"), QStringLiteral("MXSrvMessageRequest"),
        QStringLiteral("TAwayReason"), QStringLiteral("MXSrvAwayReason"),
        QStringLiteral("TInfoRequest"), QStringLiteral("MXSrvInfoRequest"),
        QStringLiteral("TInfo"), QStringLiteral("MXSrvInfo"),
        QStringLiteral("TIgnore"), QStringLiteral("MXSrvIgnore"),
        QStringLiteral("TIgnoreEnd"), QStringLiteral("MXSrvIgnoreEnd"),
        QStringLiteral("TKick"),
        QStringLiteral("TPrivWriting"), QStringLiteral("MXSrvPrivWriting"),
        QStringLiteral("TPrivWritingEnd"), QStringLiteral("MXSrvPrivWritingEnd"),
        QStringLiteral("TPeerToPeerQuestion"), QStringLiteral("TPeerToPeerResponse"),
        QStringLiteral("TPeerToPeerResponse2"), QStringLiteral("TIPCheck"),
        QStringLiteral("TSendFileRequest"), QStringLiteral("TSendFileAccept"),
        QStringLiteral("TSendFileNotAccept"), QStringLiteral("TCannotReceiveFile"),
        QStringLiteral("TDownloadFileCancel"), QStringLiteral("TUploadFileCancel"),
        QStringLiteral("TForceSendFile"), QStringLiteral("TForceSendFileAccept"),
        QStringLiteral("TCreateFile"), QStringLiteral("TCreateFileOK"),
        QStringLiteral("TFile"), QStringLiteral("TSendFileMore"), QStringLiteral("TSendFileOK"),
        QStringLiteral("TWantUploadViaUDP"),
        QStringLiteral("TSendDirRequest"), QStringLiteral("TSendDirAccept"),
        QStringLiteral("TSendDirOK"),
        QStringLiteral("TLoginRequest"), QStringLiteral("TLoginOK"),
        QStringLiteral("TLoginRejected"), QStringLiteral("TRemoteMessage"),
        QStringLiteral("TServerMessage"),
        // Types of this program's own that older copies drop unread: key announcements,
        // sealed private lines, delivery receipts and sealed file and folder offers.
        QStringLiteral("TPublicKey"), QStringLiteral("MXSrvPublicKey"),
        QStringLiteral("TSealedPriv"), QStringLiteral("MXSrvSealedPriv"),
        QStringLiteral("TPrivDelivered"),
        QStringLiteral("TSealedFileRequest"), QStringLiteral("TSealedDirRequest"),
        QStringLiteral("TSealedForceSendFile"),
        // clang-format on
    };
    return types;
}

const QStringList& Dispatcher::ServerBoundTypes() {
    static const QStringList types = {QStringLiteral("TLogin"), QStringLiteral("TRemoteControl")};
    return types;
}

bool Dispatcher::isKnownType(const QString& packetType) {
    static const QSet<QString> known = [] {
        QSet<QString> types(RoutedTypes().cbegin(), RoutedTypes().cend());
        for (const QString& type : ServerBoundTypes())
            types.insert(type);
        return types;
    }();
    return known.contains(packetType);
}

bool Dispatcher::registerHandler(const QString& packetType, Handler handler) {
    if (!isKnownType(packetType))
        return false;
    // Registering the same name again replaces the earlier handler.
    m_handlers.insert(packetType, std::move(handler));
    return true;
}

void Dispatcher::ReceivePacket(const QByteArray& data, const QString& fromIP, int size,
                               bool viaUDP) {
    // Only the single previous packet is remembered, compared as raw scrambled bytes, so a repeat
    // with any other packet in between is processed again.
    if (data == LastPacket)
        return;
    LastPacket = data;

    Received received;
    // The key is fetched for every packet, so a changed key applies from the next one on.
    received.packet = ParsePacket(Szyfruj(data, m_envelopeKey()));
    received.fromIP = fromIP;
    received.size = size;
    received.viaUDP = viaUDP;
    TPacket& packet = received.packet;

    if (packet.PacketType != "TFile" && packet.PacketType != "TSendFileMore") {
        // File data is left out of the count. The sum is taken in unsigned 32 bits, so a long run
        // wraps round instead of overflowing a signed value, and a negative size adds nothing.
        BytesReceived = qint32(quint32(BytesReceived) + quint32(qMax(size, 0)));
        if (m_running)
            Q_EMIT bytesReceivedChanged(BytesReceived);
    }

    if (isMessageType(packet.PacketType)) {
        if (packet.Payload.isEmpty())
            return;
        adjustMessageColor(packet, m_transparentColor);
    }

    const QString type = QString::fromLatin1(packet.PacketType);
    const auto found = m_handlers.constFind(type);
    const Handler* handler = found != m_handlers.constEnd() ? &*found : nullptr;
    // The catch-all serves only known names, so a packet of an unknown type is dropped even in a
    // relay session.
    if (!handler && m_handlerForAll && isKnownType(type))
        handler = &m_handlerForAll;
    if (!handler)
        return;
    // Timeout packets reach their handler only while running.
    if (!m_running && (type == u"TTimeOut" || type == u"MXSrvTimeOut"))
        return;
    // Set after every drop check, just before the trace signal and the handler see the same
    // Received.
    received.viaServer = packet.PacketType.startsWith("MXSrv");
    Q_EMIT packetRouted(received);
    (*handler)(received);
}

void Dispatcher::adjustMessageColor(TPacket& packet, std::optional<quint32> transparentColor) {
    // Each component is rewritten as a whole number, so handlers and MessageColor see "12.6" as
    // "13".
    packet.Param1 = QByteArray::number(componentValue(packet.Param1));
    packet.Param2 = QByteArray::number(componentValue(packet.Param2));
    packet.Param3 = QByteArray::number(componentValue(packet.Param3));
    if (transparentColor && MessageColor(packet) == *transparentColor) {
        // Text is never drawn in the colour the window shows as see-through.
        const qint64 blue = packet.Param3.toLongLong();
        // With the see-through colour 0x00FF0000, a packet of 0, 0, 255 matches and blue becomes
        // 254; with 0x000A0000, a packet of 0, 0, 10 gets blue 11.
        packet.Param3 = QByteArray::number(blue == 255 ? 254 : blue + 1);
    }
}

quint32 MessageColor(const TPacket& packet) {
    // Puts red in the low byte, then green and blue, each clamped to 0..255: 1, 2, 3 gives
    // 0x030201.
    return quint32(clampedComponent(packet.Param1)) |
           (quint32(clampedComponent(packet.Param2)) << 8) |
           (quint32(clampedComponent(packet.Param3)) << 16);
}

QString Dispatcher::FormatTraffic(qint32 bytes) {
    // Uses decimal units of 1000: 999999 prints as "1000.00 kB" because 999.999 rounds up, and
    // 1500000 prints as "1.50 MB".
    if (bytes < 1000000)
        return QString::number(double(bytes) / 1000.0, 'f', 2) + QStringLiteral(" kB");
    return QString::number(double(bytes) / 1000000.0, 'f', 2) + QStringLiteral(" MB");
}

} // namespace mx
