#pragma once

#include "PasswordSource.h"

namespace mx {

// The server password in the system keyring (Secret Service, KWallet, Windows Credential
// Manager...), filed under the login and the server. Never falls back to storing it in a file.
class KeyringPassword final : public PasswordSource {
public:
    KeyringPassword(const QString& loginName, const QString& server);
    void read(std::function<void(const Result&)> done) override;
    void store(const QString& password, std::function<void(const QString& error)> done) override;

private:
    QString m_key;
};

} // namespace mx
