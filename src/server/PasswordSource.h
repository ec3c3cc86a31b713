#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace mx {

// Where the password of the server login comes from: the system keyring, a file, or (with
// neither) the user at each start.
class PasswordSource {
public:
    struct Result {
        std::optional<QString> password; // nothing: ask the user
        bool canStore = false;           // a password the user enters may be kept here
        QString problem;                 // why nothing could be read, when that is an error
    };

    virtual ~PasswordSource() = default;
    // Answers later or at once, never inside a nested event loop.
    virtual void read(std::function<void(const Result&)> done) = 0;
    // Keeps a password the user entered; done gets an error text, empty on success.
    virtual void store(const QString& password, std::function<void(const QString& error)> done) = 0;
};

// A file that holds the password on its first line (for the terminal: --password-file FILE).
class PasswordFile final : public PasswordSource {
public:
    explicit PasswordFile(QString path) : m_path(std::move(path)) {}
    void read(std::function<void(const Result&)> done) override;
    void store(const QString&, std::function<void(const QString&)> done) override { done({}); }

private:
    QString m_path;
};

// A password held for this run only (tests, and the fallback when nothing can keep it).
class PasswordInMemory final : public PasswordSource {
public:
    explicit PasswordInMemory(std::optional<QString> password = std::nullopt, bool canStore = true)
        : m_password(std::move(password)), m_canStore(canStore) {}
    void read(std::function<void(const Result&)> done) override {
        done({m_password, m_canStore, {}});
    }
    void store(const QString& password, std::function<void(const QString&)> done) override {
        m_password = password;
        done({});
    }

private:
    std::optional<QString> m_password;
    bool m_canStore;
};

} // namespace mx
