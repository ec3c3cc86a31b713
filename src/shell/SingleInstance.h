#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace mx {

// One running copy per user and instance name. The first copy listens on a local socket; a later
// copy connects, asks the first to come to the front and gives up.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);

    // True when this copy may run: no other copy answers under the name. Otherwise the running
    // copy has been asked to come to the front.
    bool claim();
    QString serverName() const { return m_serverName; }

    // The socket path for a name: in the user's runtime folder when there is one, else in the
    // temporary folder with the user's name attached, so two users never share it.
    static QString serverNameFor(const QString& name);

Q_SIGNALS:
    // Another copy asked this one to come to the front.
    void bringToFrontRequested();

private:
    void acceptConnection();

    QString m_serverName;
    QLocalServer m_server;
};

} // namespace mx
