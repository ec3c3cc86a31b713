#pragma once

#include "Packet.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace mx {

// One packet after the dispatcher's prologue: unscrambled, split, colours adjusted.
struct Received {
    TPacket packet;
    QString fromIP;         // the datagram's sender, or the relay server
    int size = 0;           // length of the scrambled packet
    bool viaUDP = true;     // false for the relay session
    bool viaServer = false; // a relay server's type name ("MXSrv...")
};

// The single entry point of every packet. Drops an exact repeat of the previous packet,
// unscrambles and splits, counts BytesReceived, normalises message colours and routes by type
// name. Types without a registered handler are dropped.
class Dispatcher : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Received&)>;
    using KeyProvider = std::function<QByteArray()>;

    explicit Dispatcher(KeyProvider envelopeKey, QObject* parent = nullptr);

    void ReceivePacket(const QByteArray& data, const QString& fromIP, int size, bool viaUDP);

    // Every name of the routing table, T-types and relay-server types.
    static const QStringList& RoutedTypes();
    // Types that only a relay server receives ("TLogin", "TRemoteControl").
    static const QStringList& ServerBoundTypes();
    // Whether packetType is a routed or a server-bound type.
    static bool isKnownType(const QString& packetType);
    // Registers the handler of a routed or server-bound type; any other name is refused.
    bool registerHandler(const QString& packetType, Handler handler);
    bool hasHandler(const QString& packetType) const { return m_handlers.contains(packetType); }
    // One handler for every routed and server-bound type without one of its own: a relay
    // session hands them all on, and a table entry per type in every session would cost kilobytes
    // per client.
    void setHandlerForAll(Handler handler) { m_handlerForAll = std::move(handler); }

    void setRunning(bool running) { m_running = running; }
    bool running() const { return m_running; }
    // The skin's see-through colour (0x00BBGGRR), when switched on.
    void setTransparentColor(std::optional<quint32> color) { m_transparentColor = color; }

    qint32 BytesReceived = 0;
    QByteArray LastPacket;

    // "1000.00 kB", "1.00 MB": the traffic figures of the statistics window.
    static QString FormatTraffic(qint32 bytes);

Q_SIGNALS:
    void bytesReceivedChanged(qint32 bytesReceived);
    // Every routed packet, before its handler runs (for tracing front ends).
    void packetRouted(const mx::Received& received);

private:
    static void adjustMessageColor(TPacket& packet, std::optional<quint32> transparentColor);

    KeyProvider m_envelopeKey;
    QHash<QString, Handler> m_handlers;
    Handler m_handlerForAll;
    bool m_running = false;
    std::optional<quint32> m_transparentColor;
};

// The text colour a message packet carries in Param1..Param3 (already whole numbers).
quint32 MessageColor(const TPacket& packet);

} // namespace mx
