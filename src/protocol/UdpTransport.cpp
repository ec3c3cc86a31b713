#include "UdpTransport.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QVariant>

namespace mx {

namespace {
constexpr auto kBindMode = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
// Room for a burst of a few thousand join answers (each small datagram costs the kernel about
// 1 KB of buffer) when many copies start together. The kernel caps it at net.core.rmem_max.
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;
// The largest UDP payload over IPv4.
constexpr qint64 MaxDatagram = 65507;
} // namespace

UdpTransport::UdpTransport(QObject* parent) : DatagramTransport(parent) {
    connect(&m_listener, &QUdpSocket::readyRead, this, &UdpTransport::readPending);
}

bool UdpTransport::listen() {
    // AnyIPv4, not Any: otherwise senders show up as IPv4-mapped IPv6 addresses.
    if (m_listener.bind(QHostAddress::AnyIPv4, ListenPort, kBindMode)) {
        m_listener.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                                   kReceiveBufferBytes);
        return true;
    }
    m_error = m_listener.errorString();
    return false;
}

void UdpTransport::setLocalAddress(const QString& address) {
    QHostAddress wanted(address);
    if (address.isEmpty() || wanted.protocol() != QAbstractSocket::IPv4Protocol)
        wanted = QHostAddress::AnyIPv4;
    // Only an address of this host can be a source. Another copy's address (heard under the own
    // nick) would leave this copy unable to send anything, even the probe that corrects it.
    if (wanted != QHostAddress(QHostAddress::AnyIPv4) &&
        !QNetworkInterface::allAddresses().contains(wanted))
        return;
    if (wanted == m_localAddress)
        return;
    m_localAddress = wanted;
    m_sender.close();
}

bool UdpTransport::bindSender() {
    if (m_sender.state() == QAbstractSocket::BoundState)
        return true;
    if (m_sender.bind(m_localAddress, SendPort, kBindMode))
        return true;
    m_error = m_sender.errorString();
    m_sender.close();
    return false;
}

qint64 UdpTransport::send(const QByteArray& datagram, const QString& remoteAddress) {
    if (remoteAddress != m_lastRemoteText) {
        m_lastRemote = QHostAddress(remoteAddress);
        m_lastRemoteText = remoteAddress;
    }
    const QHostAddress& to = m_lastRemote;
    if (to.protocol() != QAbstractSocket::IPv4Protocol) {
        m_error = QStringLiteral("not an IPv4 address: %1").arg(remoteAddress);
        return -1;
    }
    if (!bindSender())
        return -1;
    const qint64 written = m_sender.writeDatagram(datagram, to, ListenPort);
    if (written < 0) {
        m_error = m_sender.errorString();
        // A socket that failed once (a vanished address, say) is bound again on the next send.
        m_sender.close();
    }
    return written;
}

void UdpTransport::readPending() {
    while (m_listener.hasPendingDatagrams()) {
        // With a size given, Qt skips asking the kernel for the next datagram's size first.
        const QNetworkDatagram datagram = m_listener.receiveDatagram(MaxDatagram);
        if (!datagram.isValid())
            continue; // unreadable datagrams are dropped silently
        const quint32 from = datagram.senderAddress().toIPv4Address();
        if (from != m_lastSender || m_lastSenderText.isEmpty()) {
            m_lastSender = from;
            m_lastSenderText = QHostAddress(from).toString();
        }
        Q_EMIT datagramReceived(datagram.data(), m_lastSenderText);
    }
}

} // namespace mx
