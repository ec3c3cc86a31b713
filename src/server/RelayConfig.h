#pragma once

#include "server/InputRate.h"
#include "server/LoginThrottle.h"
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
    // Connections that have not logged in yet, in all and from one address; and sessions of one
    // address, logged in or not. Half-open connections cannot crowd out real logins.
    int maxPending = 64;
    int maxPendingPerAddress = 8;
    int maxPerAddress = 64;
    int timeoutSeconds = 30;
    int loginSeconds = 10;
    qint64 outputLimit = 1024 * 1024;
    // Failed logins slow the next tries from the same address and for the same login name.
    LoginThrottle::Limits loginThrottle;
    // What one session may send; beyond it the relay reads from that session later.
    InputRate::Limits inputRate;
    // A session held back by its own rate this long without catching up is told and closed.
    int floodSeconds = 30;
    // Nothing more is read from anyone while a reader has this much unsent; a reader that stays
    // above it this long is closed.
    qint64 readerBacklog = 256 * 1024;
    int readerStallSeconds = 15;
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
    // The MQTT broker that joins this relay with others into one room (--broker); no host: the
    // relay works alone.
    QString brokerHost;
    quint16 brokerPort = 1883;
    bool brokerTls = false;
    QString brokerCaFile;
    QString brokerUser;
    // Read at start; never given on the command line.
    QString brokerPasswordFile;
    // The topic tree of the shared room, and this relay's name in it (empty: host and port).
    QByteArray room = "murmurax";
    QByteArray relayId;
};

// The command line of murmurax-relay.
struct RelayOptions {
    RelayConfig config;
    bool json = false;
    bool help = false;
    // --make-cert DIR: make a key and a self-signed certificate there, then stop.
    QString makeCertDir;
    QString error;
    // --add-user LOGIN: write the account into the --users file instead of running; the password
    // is read from standard input and encoded in addUserCodePage (--code-page).
    QString addUser;
    QString usersFile;
    QString addUserCodePage = QStringLiteral("windows-1252");

    static RelayOptions parse(const QStringList& arguments);
    static QString helpText();
};

} // namespace mx
