/*
 * Turns the relay's command line into RelayOptions: one pass over the arguments fills
 * options.config and the mode flags, stopping at the first error or at --help, then checks between
 * options that depend on each other run in a fixed order. The three usage lines of helpText shape
 * those checks: --make-cert skips all of them, --add-user needs only a users file, and a running
 * relay needs exactly one of --users and --accept-all, after which the users file is loaded.
 * Errors come back as text in options.error, never by exception, and callers are expected to test
 * it before using config.
 */
#include "RelayConfig.h"

#include <QRegularExpression>
#include <QUrl>

namespace mx {
namespace {

// mqtt://HOST[:PORT] or mqtts://HOST[:PORT] into the configuration; false when it is neither.
bool parseBroker(const QString& text, RelayConfig& config) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // User info is refused, so credentials can come only from --broker-user and
    // --broker-password-file; a bare trailing "/" is the only path allowed.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"mqtt" && scheme != u"mqtts") ||
        !url.userInfo().isEmpty() || (!url.path().isEmpty() && url.path() != u"/"))
        return false;
    // Nothing is written to config unless every test above passed.
    config.brokerHost = url.host();
    config.brokerTls = scheme == u"mqtts";
    config.brokerPort = quint16(url.port(config.brokerTls ? 8883 : 1883));
    return true;
}

// Topic levels the room and relay names may use: no wildcards, no system topics, no NULs.
bool isTopicName(const QString& text, bool slashes) {
    // Static, so each pattern is built once; plain allows one level, tree allows levels split by
    // single slashes with no empty level and no leading or trailing slash.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]+$"));
    static const QRegularExpression tree(QStringLiteral("^[A-Za-z0-9._-]+(/[A-Za-z0-9._-]+)*$"));
    // The length limit is tested first; the character set leaves out '+', '#' and '$', so
    // "team/east" passes as a room but not as a relay id.
    return text.size() <= 128 && (slashes ? tree : plain).match(text).hasMatch();
}

std::optional<int> positive(const QString& text, int maximum) {
    bool ok = false;
    const int value = text.toInt(&ok);
    // Zero, negatives, non-numbers and values past maximum all give nullopt: "65536" with maximum
    // 65535 fails.
    if (!ok || value < 1 || value > maximum)
        return std::nullopt;
    return value;
}

} // namespace

RelayOptions RelayOptions::parse(const QStringList& arguments) {
    RelayOptions options;
    QString& usersFile = options.usersFile;
    // usersFile is a reference so the parse writes straight into options; acceptAll is only needed
    // for the checks after the loop.
    bool acceptAll = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        // Consumes the following argument by advancing i, so the loop's ++i then steps past it;
        // with none left it sets the error and returns nullopt, and the caller leaves its target
        // as it was.
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size()) {
                options.error = QStringLiteral("%1 needs a value").arg(name);
                return std::nullopt;
            }
            return arguments[++i];
        };
        // Assigns target only on a valid parse; otherwise the error reads, for example, "--port
        // takes a whole number from 1 to 65535, not 0".
        const auto number = [&](int maximum, int& target) {
            if (const auto text = value()) {
                if (const auto parsed = positive(*text, maximum))
                    target = *parsed;
                else
                    options.error = QStringLiteral("%1 takes a whole number from 1 to %2, not %3")
                                        .arg(name)
                                        .arg(maximum)
                                        .arg(*text);
            }
        };
        if (name == u"--help" || name == u"-h") {
            options.help = true;
        } else if (name == u"--json") {
            options.json = true;
        } else if (name == u"--accept-all") {
            acceptAll = true;
        } else if (name == u"--add-user") {
            if (const auto text = value())
                options.addUser = *text;
        } else if (name == u"--code-page") {
            if (const auto text = value())
                options.addUserCodePage = *text;
        } else if (name == u"--users") {
            if (const auto text = value())
                usersFile = *text;
        } else if (name == u"--port") {
            // A local int because number takes int&; on failure 0 is stored, but the error ends
            // the parse right after.
            int port = 0;
            number(65535, port);
            options.config.port = quint16(port);
        } else if (name == u"--max-sessions") {
            number(100000, options.config.maxSessions);
        } else if (name == u"--max-pending") {
            number(100000, options.config.maxPending);
        } else if (name == u"--max-pending-per-address") {
            number(100000, options.config.maxPendingPerAddress);
        } else if (name == u"--max-per-address") {
            number(100000, options.config.maxPerAddress);
        } else if (name == u"--timeout") {
            number(86400, options.config.timeoutSeconds);
        } else if (name == u"--tls-cert") {
            if (const auto text = value())
                options.config.tlsCertFile = *text;
        } else if (name == u"--tls-key") {
            if (const auto text = value())
                options.config.tlsKeyFile = *text;
        } else if (name == u"--tls-only") {
            options.config.tlsOnly = true;
        } else if (name == u"--make-cert") {
            if (const auto text = value())
                options.makeCertDir = *text;
        } else if (name == u"--lan") {
            // Only IPv4 addresses are taken; a repeated address is kept once, and the order given
            // is kept.
            if (const auto text = value()) {
                const QHostAddress address(*text);
                if (address.protocol() != QAbstractSocket::IPv4Protocol)
                    options.error =
                        QStringLiteral("--lan needs this host's IPv4 address on that LAN, not %1")
                            .arg(*text);
                else if (!options.config.lanAddresses.contains(address))
                    options.config.lanAddresses.append(address);
            }
        } else if (name == u"--broker") {
            // When value() failed, text is empty, its error is already set and parseBroker is not
            // called; when parseBroker fails, config is left unchanged.
            if (const auto text = value(); text && !parseBroker(*text, options.config))
                options.error =
                    QStringLiteral("--broker takes mqtt://HOST[:PORT] or mqtts://HOST[:PORT] "
                                   "(the password goes in --broker-password-file), not %1")
                        .arg(*text);
        } else if (name == u"--broker-ca") {
            if (const auto text = value())
                options.config.brokerCaFile = *text;
        } else if (name == u"--broker-user") {
            if (const auto text = value())
                options.config.brokerUser = *text;
        } else if (name == u"--broker-password-file") {
            if (const auto text = value())
                options.config.brokerPasswordFile = *text;
        } else if (name == u"--room" || name == u"--relay-id") {
            // Room names may hold slashes, relay ids may not.
            const bool room = name == u"--room";
            if (const auto text = value()) {
                if (!isTopicName(*text, room))
                    options.error =
                        QStringLiteral("%1 takes letters, digits, '.', '_' and '-'%2, "
                                       "not %3")
                            .arg(name, room ? QStringLiteral(" (levels split by '/')") : QString(),
                                 *text);
                else
                    (room ? options.config.room : options.config.relayId) = text->toLatin1();
            }
        } else if (name == u"--listen") {
            if (const auto text = value()) {
                // A string that is not an IP address gives a null QHostAddress; host names are not
                // resolved.
                options.config.listenAddress = QHostAddress(*text);
                if (options.config.listenAddress.isNull())
                    options.error =
                        QStringLiteral("--listen needs an IP address, not %1").arg(*text);
            }
        } else {
            // Positional arguments land here too, since every accepted word starts with a dash.
            options.error = QStringLiteral("unknown option %1 (see --help)").arg(name);
        }
        // The first error or --help ends the loop, so later arguments are never read: "--help
        // --bogus" gives the help text, not an error.
        if (!options.error.isEmpty() || options.help)
            return options;
    }
    // --make-cert needs neither --users nor --accept-all, nor any of the checks below.
    if (!options.makeCertDir.isEmpty())
        return options;
    // True when exactly one of the two files was given.
    if (options.config.tlsCertFile.isEmpty() != options.config.tlsKeyFile.isEmpty()) {
        options.error = QStringLiteral("--tls-cert and --tls-key go together");
        return options;
    }
    if (options.config.tlsOnly && options.config.tlsCertFile.isEmpty()) {
        options.error = QStringLiteral("--tls-only needs --tls-cert FILE and --tls-key FILE");
        return options;
    }
    // Any broker detail given without --broker is an error, since each of them only modifies the
    // broker connection.
    const bool brokerDetail = !options.config.brokerCaFile.isEmpty() ||
                              !options.config.brokerUser.isEmpty() ||
                              !options.config.brokerPasswordFile.isEmpty();
    if (options.config.brokerHost.isEmpty() && brokerDetail) {
        options.error = QStringLiteral("--broker-ca, --broker-user and --broker-password-file need "
                                       "--broker URL");
        return options;
    }
    // A CA file means nothing without TLS, so it needs the mqtts scheme that set brokerTls.
    if (!options.config.brokerCaFile.isEmpty() && !options.config.brokerTls) {
        options.error = QStringLiteral("--broker-ca needs an mqtts:// broker");
        return options;
    }
    if (!options.config.brokerPasswordFile.isEmpty() && options.config.brokerUser.isEmpty()) {
        options.error = QStringLiteral("--broker-password-file needs --broker-user NAME");
        return options;
    }
    // --add-user returns before the --users or --accept-all check, so --accept-all given with it
    // is ignored and the file is not loaded here.
    if (!options.addUser.isEmpty()) {
        if (usersFile.isEmpty())
            options.error = QStringLiteral("--add-user needs the file: --users FILE");
        return options;
    }
    // Exactly one of --users and --accept-all must be given for a running relay.
    if (!usersFile.isEmpty() && acceptAll) {
        options.error = QStringLiteral("--users and --accept-all exclude each other");
    } else if (usersFile.isEmpty() && !acceptAll) {
        options.error = QStringLiteral("give the accounts with --users FILE, or let everybody in "
                                       "with --accept-all");
    } else if (!usersFile.isEmpty()) {
        // RelayUsers::load is given options.error to report a file it cannot use.
        options.config.users = RelayUsers::load(usersFile, &options.error);
    }
    return options;
}

QString RelayOptions::helpText() {
    return QStringLiteral(
        "Usage: murmurax-relay (--users FILE | --accept-all) [options]\n"
        "       murmurax-relay --make-cert DIR\n"
        "       murmurax-relay --users FILE --add-user LOGIN [--code-page NAME]\n"
        "Relay server for MurMurax copies in server mode: every copy logged in shares the room,\n"
        "private conversations and away states with the others, whatever network it is on.\n"
        "\n"
        "  --users FILE        accounts, one \"login:md5hex\" line each (the MD5 digest of the\n"
        "                      password); the file must not be readable by others\n"
        "  --accept-all        accept every login name and password (trusted networks only)\n"
        "  --port P            TCP port to listen on (default 22987)\n"
        "  --listen ADDRESS    listen on this address only (default: all addresses)\n"
        "  --max-sessions N    sessions at most; later ones are turned away (default 1000)\n"
        "  --max-pending N     connections not logged in yet, at most (default 64); when full,\n"
        "                      the oldest of them is closed\n"
        "  --max-pending-per-address N\n"
        "                      connections not logged in yet from one address (default 8)\n"
        "  --max-per-address N sessions from one address, logged in or not (default 64)\n"
        "  --timeout S         seconds of silence before a user times out (default 30)\n"
        "  --tls-cert FILE     serve TLS with this certificate (PEM) ...\n"
        "  --tls-key FILE      ... and this private key (PEM, not readable by others)\n"
        "  --tls-only          refuse plain sessions (clients need ServerTLS 1)\n"
        "  --make-cert DIR     write DIR/relay.key and a self-signed DIR/relay.crt, print the\n"
        "                      certificate's SHA-256 fingerprint and stop\n"
        "  --lan ADDRESS       join the LAN on which this host has ADDRESS: its copies and the\n"
        "                      logged-in users share one room (may be repeated)\n"
        "  --broker URL        join the other relays of the room through this MQTT broker:\n"
        "                      mqtt://HOST[:PORT] (default port 1883) or mqtts://HOST[:PORT]\n"
        "                      (TLS, default port 8883); their users and ours share one room\n"
        "  --broker-ca FILE    with mqtts: the CA certificate (PEM) that signed the broker's\n"
        "                      (default: the system's CAs)\n"
        "  --broker-user NAME  log into the broker as NAME ...\n"
        "  --broker-password-file FILE\n"
        "                      ... with the password in FILE (first line; the file must not be\n"
        "                      readable by others)\n"
        "  --room NAME         the room's topic tree in the broker (default murmurax); relays\n"
        "                      with the same room share it\n"
        "  --relay-id NAME     this relay's name among the room's relays (default: host name\n"
        "                      and port); keep it across restarts\n"
        "  --json              print every event as one JSON object per line\n"
        "  --add-user LOGIN    add LOGIN to the --users file, or give it a new password, and\n"
        "                      exit: the password is read from standard input (asked twice,\n"
        "                      not shown, on a terminal); the file is made owner-only. A\n"
        "                      running relay reads the file at its next start\n"
        "  --code-page NAME    with --add-user: the code page of the copies that log in\n"
        "                      (default windows-1252; Polish and Romanian copies windows-1250);\n"
        "                      the login sends the password's bytes in it\n"
        "  --help              show this text\n"
        "\n"
        "Logged-in users can send the relay a private line: \"users\" lists who is logged in,\n"
        "\"topic\" shows the room's topic, \"help\" lists these commands.\n"
        "After three failed logins, an address waits 5 s before the next try, then twice as long\n"
        "after each further failure, up to a minute; so does the login name, except from an\n"
        "address that has not failed. A user may send 20 lines and 64 kB a second (bursts of 100\n"
        "lines and 256 kB); the relay reads more from that user only later, and closes a session\n"
        "that keeps sending faster for 30 s, after telling it why.\n"
        "Without TLS the login can be replayed by anyone who records it: serve TLS, or run the\n"
        "relay on trusted networks only.\n");
}

} // namespace mx
