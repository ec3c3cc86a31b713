#include "KeyringPassword.h"

#include <qt6keychain/keychain.h>

namespace mx {

namespace {
const QString Service = QStringLiteral("MurMurax");
} // namespace

KeyringPassword::KeyringPassword(const QString& loginName, const QString& server)
    : m_key(loginName + u'@' + server) {}

void KeyringPassword::read(std::function<void(const Result&)> done) {
    auto* job = new QKeychain::ReadPasswordJob(Service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(m_key);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done)](QKeychain::Job* finished) {
                         auto* readJob = static_cast<QKeychain::ReadPasswordJob*>(finished);
                         switch (readJob->error()) {
                         case QKeychain::NoError:
                             done({readJob->textData(), true, {}});
                             break;
                         case QKeychain::EntryNotFound:
                             done({std::nullopt, true, {}});
                             break;
                         case QKeychain::NoBackendAvailable:
                         case QKeychain::NotImplemented:
                             // No keyring runs: the user is asked at each start.
                             done({std::nullopt, false, {}});
                             break;
                         default:
                             done({std::nullopt, false, readJob->errorString()});
                             break;
                         }
                     });
    job->start();
}

void KeyringPassword::store(const QString& password,
                            std::function<void(const QString& error)> done) {
    auto* job = new QKeychain::WritePasswordJob(Service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(m_key);
    job->setTextData(password);
    QObject::connect(
        job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job* finished) {
            done(finished->error() == QKeychain::NoError ? QString() : finished->errorString());
        });
    job->start();
}

} // namespace mx
