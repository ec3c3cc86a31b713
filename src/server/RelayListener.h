#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <memory>

class QSslSocket;

namespace mx {

class Clock;
class MxTimer;

// The relay's listening socket. Without TLS every connection is a plain session at once. With
// TLS the first byte decides: a TLS client speaks first (its hello starts with 0x16), a plain
// client waits for the login request, so a connection silent for a moment is a plain session.
// Sessions are handed on through nextPendingConnection() once plain or encrypted; until then
// they are bounded in number and in time.
class RelayListener : public QTcpServer {
    Q_OBJECT
public:
    // A plain client waits this long for its login request while the relay serves TLS too.
    static constexpr int PlainDecisionMs = 1000;
    static constexpr int HandshakeLimitMs = 10000;
    static constexpr int MaxUndecided = 256;

    explicit RelayListener(Clock& clock, QObject* parent = nullptr);
    ~RelayListener() override;

    // Serves TLS with this configuration. tlsOnly: a plain session gets refusalFrame (already
    // framed and scrambled) and is closed.
    void setTls(const QSslConfiguration& configuration, bool tlsOnly,
                const QByteArray& refusalFrame);
    // At most this many connections from one address wait for their first bytes at once.
    void setAddressLimit(int limit) { m_addressLimit = limit; }
    bool servesTls() const { return m_tls; }
    qsizetype undecidedCount() const { return m_undecided.size(); }

Q_SIGNALS:
    // A connection that never became a session, with the reason.
    void turnedAway(const QString& address, const QString& reason);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Undecided {
        QPointer<QSslSocket> socket;
        QHostAddress address;
        qint64 since = 0;
        bool handshaking = false;
    };
    void firstBytes(QSslSocket* socket);
    void handOn(QSslSocket* socket);
    void turnAway(QSslSocket* socket, const QString& reason, const QByteArray& lastWords = {});
    void forget(QSslSocket* socket);
    void tick();

    Clock& m_clock;
    std::unique_ptr<MxTimer> m_tick;
    bool m_tls = false;
    bool m_tlsOnly = false;
    int m_addressLimit = MaxUndecided;
    QSslConfiguration m_configuration;
    QByteArray m_refusalFrame;
    QList<Undecided> m_undecided;
};

} // namespace mx
