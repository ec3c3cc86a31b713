#pragma once

#include <QString>
#include <optional>

class QSettings;
class QSslCertificate;

namespace mx {

// The relay certificates this copy trusts on first use: the SHA-256 fingerprint of each relay's
// certificate, kept by the relay's address and port in the settings store (group
// "ServerCertificates"). A fingerprint is public: it only lets a later session tell whether the
// relay still shows the same certificate.
class ServerTrust {
public:
    enum class Verdict { FirstUse, Pinned, Changed };

    explicit ServerTrust(QSettings& store) : m_store(store) {}

    // "AB:CD:..." of the certificate's SHA-256 digest.
    static QString fingerprint(const QSslCertificate& certificate);
    static QString serverKey(const QString& host, quint16 port);

    // Compares with the pin of that relay; the first certificate a relay shows is pinned.
    Verdict check(const QString& server, const QString& fingerprint);
    std::optional<QString> pinned(const QString& server) const;
    // The user accepts this certificate from now on.
    void pin(const QString& server, const QString& fingerprint);

private:
    QSettings& m_store;
};

} // namespace mx
