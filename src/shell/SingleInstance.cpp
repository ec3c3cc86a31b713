/*
 * Keeps one running copy per user and name through a named local socket. The constructor fixes the
 * socket name and routes the server's new connections to acceptConnection. claim must then be
 * called once: it first tries the name as a client and listens only if nobody answers. Incoming
 * bytes holding "raise", which a later copy's claim writes, become bringToFrontRequested.
 */
#include "SingleInstance.h"

#include <QDir>
#include <QLocalSocket>

namespace mx {
namespace {
constexpr char kRaiseMessage[] = "raise\n";
}

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), m_serverName(serverNameFor(name)) {
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
}

QString SingleInstance::serverNameFor(const QString& name) {
    QString safe = name;
    safe.replace(u'/', u'_'); // a server address must not make a path
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + u'/' + safe;
    QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    user.replace(u'/', u'_');
    return QDir::tempPath() + u'/' + safe + u'-' + user;
}

bool SingleInstance::claim() {
    QLocalSocket probe;
    probe.connectToServer(m_serverName);
    // A connection within half a second means a live copy owns the name, so this copy tells it to
    // come forward and must not run.
    if (probe.waitForConnected(500)) {
        probe.write(kRaiseMessage);
        probe.waitForBytesWritten(500);
        probe.disconnectFromServer();
        return false;
    }
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(m_serverName))
        return true;
    // Nobody answered: the socket was left behind by a copy that crashed.
    QLocalServer::removeServer(m_serverName);
    return m_server.listen(m_serverName);
}

void SingleInstance::acceptConnection() {
    // Drains every pending connection, since one newConnection signal can stand for several
    // clients.
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (socket->readAll().contains("raise"))
                Q_EMIT bringToFrontRequested();
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

} // namespace mx
