/*
 * Keeps trust-on-first-use pins of relay certificates in a QSettings store. Each pin is saved
 * under an escaped value name built from the server key. check() saves the first fingerprint it
 * sees for a server and compares later ones with it.
 */
#include "ServerTrust.h"

#include <QSettings>
#include <QSslCertificate>

namespace mx {
namespace {
const QString Group = QStringLiteral("ServerCertificates");

// '%' is escaped first so the escapes added for '/' and '\' are not escaped again; "a/b" becomes
// "ServerCertificates/a%2Fb".
QString valueName(const QString& server) {
    // Group separators of the store may not appear inside a value name.
    QString name = server;
    return Group + u'/' +
           name.replace(u'%', QStringLiteral("%25"))
               .replace(u'/', QStringLiteral("%2F"))
               .replace(u'\\', QStringLiteral("%5C"));
}
} // namespace

QString ServerTrust::fingerprint(const QSslCertificate& certificate) {
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

QString ServerTrust::serverKey(const QString& host, quint16 port) {
    // Case and surrounding spaces do not split pins: " Host " and 443 give "host:443".
    return host.trimmed().toLower() + u':' + QString::number(port);
}

ServerTrust::Verdict ServerTrust::check(const QString& server, const QString& fingerprint) {
    const std::optional<QString> known = pinned(server);
    if (!known) {
        pin(server, fingerprint);
        return Verdict::FirstUse;
    }
    return *known == fingerprint ? Verdict::Pinned : Verdict::Changed;
}

std::optional<QString> ServerTrust::pinned(const QString& server) const {
    const QVariant value = m_store.value(valueName(server));
    // An empty stored value counts as no pin, so check() pins the next certificate it is given.
    if (!value.isValid() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

void ServerTrust::pin(const QString& server, const QString& fingerprint) {
    m_store.setValue(valueName(server), fingerprint);
    // Written to the store at once, so the pin survives a crash.
    m_store.sync();
}

} // namespace mx
