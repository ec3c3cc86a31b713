#pragma once

#include "PasswordSource.h"

#include <memory>

namespace mx {

class ServerConnection;

// The server password in the system keyring (Secret Service, KWallet, Windows Credential
// Manager...), filed under the login and the server. Never falls back to storing it in a file.
class KeyringPassword final : public PasswordSource {
public:
    // The entry's key, login@server, is asked for at each use: both may change while the
    // program runs.
    explicit KeyringPassword(std::function<QString()> key);
    // login@server of the connection's current settings.
    static std::function<QString()> keyOf(const ServerConnection& connection);
    void read(std::function<void(const Result&)> done) override;
    void store(const QString& password, std::function<void(const QString& error)> done) override;

    // What a read that ended with the keyring's error code means. Only a missing entry and a
    // keyring that answered count as a keyring; every other answer (no Secret Service on the
    // session bus, no session bus at all, a locked keyring the user would not open) means
    // "no keyring here": the user is asked, with no error line.
    static Result readResult(int keychainError, const QString& password);

private:
    std::function<QString()> m_key;
    // Once the keyring did not answer, it is not asked again in this run.
    std::shared_ptr<bool> m_unavailable = std::make_shared<bool>(false);
};

} // namespace mx
