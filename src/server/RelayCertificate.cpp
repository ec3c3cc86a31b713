/*
 * Makes and loads the relay's TLS identity using OpenSSL for key and certificate creation and Qt
 * for file access and the final TLS configuration. make() generates a P-256 key, builds a
 * self-signed certificate with selfSigned(), turns both into PEM through pem(), writes them with
 * writeNew() and returns the certificate's fingerprint. load() reads and checks the key file
 * first, then the certificate chain, and uses keyMatches() to confirm the first certificate
 * belongs to the key before building the server configuration. Every OpenSSL object is held by a
 * unique_ptr with Deleter, so each early return frees what was allocated so far.
 */
#include "RelayCertificate.h"

#include "ServerTrust.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <functional>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace mx::RelayCertificate {
namespace {

// Adapts an OpenSSL free function to unique_ptr's deleter interface, so for example KeyPtr calls
// EVP_PKEY_free when it goes out of scope.
template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

// Runs write against a memory BIO and copies out what it produced; write must return 1, otherwise
// the result is an empty array, which callers do not check separately.
QByteArray pem(const std::function<int(BIO*)>& write) {
    std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>> bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1)
        return {};
    char* data = nullptr;
    // data points into the BIO's own buffer, so the bytes are copied into the QByteArray before
    // the BIO is freed at the end of the function.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(size));
}

// Parses an extension from its text form, such as "critical,CA:FALSE", with the certificate as
// both issuer and subject. There is no configuration database, so value cannot refer to config
// sections. The parsed extension is freed by ExtPtr whether or not adding it succeeds.
bool addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    ExtPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

CertPtr selfSigned(EVP_PKEY* key, const QString& hostName) {
    CertPtr cert(X509_new());
    // Version value 2 means an X.509 v3 certificate, which the two extensions below require.
    if (!cert || X509_set_version(cert.get(), 2) != 1)
        return nullptr;
    // A random serial, so two certificates of one host never look alike to a client.
    unsigned char serial[16];
    if (RAND_bytes(serial, int(sizeof serial)) != 1)
        return nullptr;
    // Clearing the top bit keeps the 16 random bytes a positive integer that needs no extra
    // leading zero octet when encoded.
    serial[0] &= 0x7f;
    std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> number(
        BN_bin2bn(serial, int(sizeof serial), nullptr));
    if (!number || !BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert.get())))
        return nullptr;
    constexpr long TenYears = 10L * 365 * 24 * 3600;
    // notBefore is set one hour in the past, so a client whose clock runs slightly behind still
    // accepts a certificate made just now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), TenYears);
    X509_NAME* name = X509_get_subject_name(cert.get());
    // The common name is capped at 64 bytes, the upper bound X.509 sets for it.
    const QByteArray cn = hostName.toUtf8().left(64);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("murmurax-relay"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1, 0);
    // Issuer equals subject because the certificate signs itself with its own key.
    X509_set_issuer_name(cert.get(), name);
    // Clients that match host names against the subject alternative name find the same name there
    // as in the CN.
    const QByteArray alt = "DNS:" + cn;
    if (X509_set_pubkey(cert.get(), key) != 1 ||
        !addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(cert.get(), NID_subject_alt_name, alt.constData()) ||
        X509_sign(cert.get(), key, EVP_sha256()) == 0)
        return nullptr;
    return cert;
}

// Because of NewOnly the open fails if the file already exists, which also covers a file created
// after make()'s existence check. The QFile closes the file when it goes out of scope.
bool writeNew(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions,
              QString* error) {
    QFile file(path);
    // NewOnly: never replaces a key, and the permissions hold from the first byte on.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions) ||
        file.write(data) != data.size() || !file.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Parses both PEM blobs again and asks OpenSSL whether the private key matches the certificate's
// public key; a parse failure on either side counts as no match.
bool keyMatches(const QByteArray& certPem, const QByteArray& keyPem) {
    using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
    BioPtr certBio(BIO_new_mem_buf(certPem.constData(), int(certPem.size())));
    BioPtr keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())));
    const CertPtr cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    const KeyPtr key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    return cert && key && X509_check_private_key(cert.get(), key.get()) == 1;
}

} // namespace

// The existence check runs before any key is generated, so a refusal does no OpenSSL work. The key
// file is written before the certificate.
std::optional<QString> make(const QString& dir, const QString& hostName, QString* error) {
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create the folder %1").arg(dir);
        return std::nullopt;
    }
    const QString keyPath = QDir(dir).filePath(QStringLiteral("relay.key"));
    const QString certPath = QDir(dir).filePath(QStringLiteral("relay.crt"));
    for (const QString& path : {keyPath, certPath})
        if (QFile::exists(path)) {
            *error =
                QStringLiteral("%1 exists already; remove it first to make a new pair").arg(path);
            return std::nullopt;
        }
    const KeyPtr key(EVP_EC_gen("P-256"));
    const CertPtr cert = key ? selfSigned(key.get(), hostName) : nullptr;
    if (!cert) {
        *error = QStringLiteral("OpenSSL could not make the key and certificate");
        return std::nullopt;
    }
    const QByteArray keyPem = pem([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    const QByteArray certPem = pem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); });
    if (!writeNew(keyPath, keyPem, QFileDevice::ReadOwner | QFileDevice::WriteOwner, error) ||
        !writeNew(certPath, certPem,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                      QFileDevice::ReadOther,
                  error))
        return std::nullopt;
    return ServerTrust::fingerprint(QSslCertificate(certPem, QSsl::Pem));
}

std::optional<QSslConfiguration> load(const QString& certFile, const QString& keyFile,
                                      QString* error) {
    QFile keyIn(keyFile);
    if (!keyIn.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the key %1: %2").arg(keyFile, keyIn.errorString());
        return std::nullopt;
    }
    // The key is rejected if either the group-read or other-read bit is set, before any of its
    // bytes are read.
    if (keyIn.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) {
        *error = QStringLiteral("the key %1 can be read by other users; chmod 600 it").arg(keyFile);
        return std::nullopt;
    }
    const QByteArray keyPem = keyIn.readAll();
    // EC is tried first because make() writes EC keys; RSA is the fallback for keys supplied by
    // the operator.
    QSslKey key(keyPem, QSsl::Ec);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Rsa);
    if (key.isNull()) {
        *error = QStringLiteral("%1 holds no EC or RSA private key in PEM form").arg(keyFile);
        return std::nullopt;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certFile, QSsl::Pem);
    if (chain.isEmpty()) {
        *error = QStringLiteral("%1 holds no certificate in PEM form").arg(certFile);
        return std::nullopt;
    }
    // Only the first certificate of the chain is checked against the key; any further certificates
    // are served unchanged as the rest of the chain.
    if (!keyMatches(chain.first().toPem(), keyPem)) {
        *error = QStringLiteral("the key %1 does not belong to the certificate %2")
                     .arg(keyFile, certFile);
        return std::nullopt;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // The relay acts as a server here, so VerifyNone means it does not request client
    // certificates.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

} // namespace mx::RelayCertificate
