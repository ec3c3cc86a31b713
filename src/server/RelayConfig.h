#pragma once

#include "server/RelayUsers.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

namespace mx {

// What the relay is started with.
struct RelayConfig {
    static constexpr quint16 DefaultPort = 22987;

    QHostAddress listenAddress = QHostAddress::Any;
    quint16 port = DefaultPort;
    // Nothing means every login is accepted (--accept-all).
    std::optional<RelayUsers> users;
    int maxSessions = 1000;
    int timeoutSeconds = 30;
    int loginSeconds = 10;
    qint64 outputLimit = 1024 * 1024;
    QByteArray productKey = "Murmurax";
    // The relay's own name in the user list and in its notices.
    QByteArray nick = "MXServer";
    // TLS: the certificate and key served (both empty: plain sessions only); tlsOnly refuses
    // plain sessions.
    QString tlsCertFile;
    QString tlsKeyFile;
    bool tlsOnly = false;
    // The relay's own addresses on the LANs it joins (--lan).
    QList<QHostAddress> lanAddresses;
};

// The command line of murmurax-relay.
struct RelayOptions {
    RelayConfig config;
    bool json = false;
    bool help = false;
    // --make-cert DIR: make a key and a self-signed certificate there, then stop.
    QString makeCertDir;
    QString error;

    static RelayOptions parse(const QStringList& arguments);
    static QString helpText();
};

} // namespace mx
