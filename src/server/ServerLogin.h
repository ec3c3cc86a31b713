#pragma once

#include <QByteArray>
#include <QString>

namespace mx {

class MXSession;
class ServerConnection;
struct Received;

// The login exchange with the relay server and the server's notices. Acts only on packets that
// came over the relay session, and on the login request only before the login is done.
class ServerLogin {
public:
    ServerLogin(MXSession& session, ServerConnection& connection);

    // A new session: the next login request starts a login.
    void reset() { m_stage = Stage::Waiting; }
    // LoginName, or the nick when it is empty.
    QString loginName() const;

    // What "TLogin" carries: the MD5 digest (16 raw bytes) of the password's bytes in the wire
    // code page; an empty password sends nothing.
    static QByteArray passwordDigest(const QByteArray& passwordBytes);

    void Recv_LOGINREQUEST(const Received& r);
    void Recv_LOGINOK(const Received& r);
    void Recv_LOGINREJECTED(const Received& r);
    void Recv_REMOTEMESSAGE(const Received& r);
    void Recv_SERVERMESSAGE(const Received& r);

private:
    enum class Stage { Waiting, Sent, Done };
    bool overSession(const Received& r) const;

    MXSession& m_session;
    ServerConnection& m_connection;
    Stage m_stage = Stage::Waiting;
};

} // namespace mx
