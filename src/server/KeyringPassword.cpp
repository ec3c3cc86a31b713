/*
 * Reads and writes the password through QtKeychain jobs that delete themselves. Entries are filed
 * under a fixed service name and a key computed at each call. The first read that finds no usable
 * keyring sets a shared flag, and every later read then answers "no keyring" at once without
 * starting a job. store does not check that flag.
 */
#include "KeyringPassword.h"

#include "ServerConnection.h"

#include <qt6keychain/keychain.h>

namespace mx {

namespace {
const QString Service = QStringLiteral("MurMurax");
} // namespace

KeyringPassword::KeyringPassword(std::function<QString()> key) : m_key(std::move(key)) {}

std::function<QString()> KeyringPassword::keyOf(const ServerConnection& connection) {
    // The lambda holds the connection by reference, so the connection must outlive the returned
    // function.
    return [&connection] { return connection.loginName() + u'@' + connection.serverAddress(); };
}

PasswordSource::Result KeyringPassword::readResult(int keychainError, const QString& password) {
    switch (keychainError) {
    case QKeychain::NoError:
        // The keyring answered: the password, canStore true, and an empty last field.
        return {password, true, {}};
    case QKeychain::EntryNotFound:
        // No entry, but the keyring works, so a password can still be stored there.
        return {std::nullopt, true, {}};
    default:
        // libsecret without a Secret Service reports OtherError ("Unknown error"), a missing
        // session bus the same; neither is worth a line at every start.
        return {std::nullopt, false, {}};
    }
}

void KeyringPassword::read(std::function<void(const Result&)> done) {
    if (*m_unavailable) {
        done({std::nullopt, false, {}});
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(Service);
    job->setAutoDelete(true);
    // With the fallback off, a missing keyring fails the job rather than writing the password
    // elsewhere.
    job->setInsecureFallback(false);
    // The key is evaluated now, picking up the current login and server.
    job->setKey(m_key());
    QObject::connect(
        job, &QKeychain::Job::finished, job,
        [unavailable = m_unavailable, done = std::move(done)](QKeychain::Job* finished) {
            auto* readJob = static_cast<QKeychain::ReadPasswordJob*>(finished);
            const Result result = readResult(readJob->error(), readJob->textData());
            *unavailable = !result.canStore;
            done(result);
        });
    job->start();
}

void KeyringPassword::store(const QString& password,
                            std::function<void(const QString& error)> done) {
    auto* job = new QKeychain::WritePasswordJob(Service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(m_key());
    job->setTextData(password);
    QObject::connect(
        job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job* finished) {
            // An empty string tells the caller the write succeeded.
            done(finished->error() == QKeychain::NoError ? QString() : finished->errorString());
        });
    job->start();
}

} // namespace mx
