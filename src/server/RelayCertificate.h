#pragma once

#include <QSslConfiguration>
#include <QString>
#include <optional>

namespace mx {

// The relay's TLS identity: makes a key and a self-signed certificate for the operator, and
// loads the pair the relay serves.
namespace RelayCertificate {

// Writes DIR/relay.key (an EC P-256 key, owner-only) and DIR/relay.crt (self-signed for
// hostName, ten years). Refuses to replace existing files. Returns the certificate's SHA-256
// fingerprint, or nothing with a reason.
std::optional<QString> make(const QString& dir, const QString& hostName, QString* error);

// The server configuration for TLS 1.2 and later with this certificate and key, or nothing
// with a reason (unreadable, mismatched, or a key file others can read).
std::optional<QSslConfiguration> load(const QString& certFile, const QString& keyFile,
                                      QString* error);

} // namespace RelayCertificate
} // namespace mx
