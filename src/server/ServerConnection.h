#pragma once

#include "PasswordSource.h"
#include "UnconfirmedLines.h"
#include "protocol/TcpFrameCodec.h"

#include <QMap>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <memory>

namespace mx {

class MXSession;
class MxTimer;
class ServerLogin;
class ServerTrust;
class TcpStreamSession;
struct Received;

// Server mode: the one TCP session with the relay server. Opens it, logs in (ServerLogin),
// reports its events in the chat pane, connects again with a growing delay after a loss, and
// tells the user which packets the send queue had to drop. Inert in LAN mode.
class ServerConnection : public QObject {
    Q_OBJECT
public:
    enum class State {
        Off,
        Connecting,
        Login,
        Connected,
        Refused,
        Lost,
        Reconnecting,
        // The relay showed another certificate than the one pinned; waits for trustServer().
        CertificateChanged
    };
    // Delay before connection attempt n (1, 2, ...) after a loss: 2 s doubling up to 60 s.
    static int reconnectDelayMs(int attempt);
    // From the start of a connection to an accepted login at most; then the session counts as
    // lost and is opened again.
    static constexpr int LoginLimitMs = 20000;
    // After a reconnect, what waited goes out this much later, when the others are back too.
    static constexpr int RejoinSettleMs = 3000;

    explicit ServerConnection(MXSession& session);
    ~ServerConnection() override;

    // Where the password comes from; without one the user is asked at each start.
    void setPasswordSource(std::unique_ptr<PasswordSource> source);

    // The last step of start-up in server mode: fetch the password, then connect.
    void start();
    // The session button: connects when no session is up or wanted, else disconnects.
    void toggle();
    void connectToServer();
    // By the user: leaves the room, closes in order and stays disconnected.
    void disconnectFromServer();
    // Program exit, after the leave packet was sent: closes in order.
    void closeForExit();
    // Back to LAN mode: whatever is left of the session is closed, nothing is retried.
    void stop();

    State state() const { return m_state; }
    // A session is up or being brought up (the button shows "disconnect").
    bool active() const;
    static QString stateName(State state);
    // Our address as the relay server reports it (our own join's echo), else the local end
    // of the session.
    QString ownAddress() const;

    // The session is encrypted, and the SHA-256 fingerprint of the relay's certificate (empty
    // for a plain session).
    bool tls() const;
    QString fingerprint() const;
    // The user accepts the relay's changed certificate: it is pinned and the session opened.
    void trustServer();

    // The user's "change password": asks for the new one, keeps it where the old one was kept
    // (or for this run when nothing can keep it) and logs in with it from the next login on.
    void askNewPassword();

    // Called by the login exchange.
    void loginAccepted();
    void loginRefused();
    const std::optional<QString>& password() const { return m_password; }
    // LoginName, or the nick when it is empty.
    QString loginName() const;
    QString serverAddress() const;

Q_SIGNALS:
    // Every change, with the line that the chat pane shows for it.
    void stateChanged(mx::ServerConnection::State state, const QString& text);
    // After askNewPassword: outcome "kept" (in the keyring), "run" (for this run only) or
    // "unchanged" (cancelled), with the line shown for it. Never carries the password.
    void passwordChanged(const QString& outcome, const QString& text);

private:
    void setState(State state, const QString& text);
    void havePassword(const std::optional<QString>& password);
    // After a refused login: asks for the password again and logs in with the answer, or
    // says how to try again (a password file is not asked about: it would be refused again).
    void askAfterRefusal();
    // Asks the user for the login password (language text promptText); an answer is kept where
    // it can be and logs in, no answer shows text cancelledText.
    void askUser(int promptText, int cancelledText, bool canStore);
    // "address:port" of the relay server.
    QString serverText() const;
    void useNewPassword(const QString& password);
    void reportPasswordChange(const QString& outcome, const QString& line);
    void openSession();
    void sessionConnected(int code, const QString& qtText);
    void sessionClosed(int code, const QString& qtText);
    void lose(const QString& line);
    void reconnectTimerFired();
    void loginTimerFired();
    // Lines the relay had not confirmed when the session died go out again after the next login.
    void putBackUnconfirmed();
    void reportDropped();
    void watchOwnEcho(const Received& received);
    QString errorText(int code, const QString& qtText) const;
    QString serverKey() const;
    bool checkCertificate(const QSslCertificate& certificate);
    void addLine(const QString& text);

    MXSession& m_session;
    std::unique_ptr<TcpStreamSession> m_stream;
    TcpFrameCodec m_frames;
    std::unique_ptr<ServerLogin> m_login;
    std::unique_ptr<PasswordSource> m_passwordSource;
    std::unique_ptr<MxTimer> m_reconnectTimer;
    std::unique_ptr<MxTimer> m_loginTimer;
    std::unique_ptr<MxTimer> m_settleTimer;
    UnconfirmedLines m_unconfirmed;
    std::optional<QString> m_password;
    State m_state = State::Off;
    int m_attempt = 0;
    bool m_passwordPending = false;
    bool m_passwordRefused = false;
    QString m_echoAddress;
    QMap<QByteArray, int> m_dropped;
    bool m_queueFullReported = false;
    // The certificate was pinned during this handshake; a changed one waits to be trusted.
    bool m_pinnedNow = false;
    QString m_changedFingerprint;
};

} // namespace mx
