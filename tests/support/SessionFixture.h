#pragma once

#include "FakeFrontEnd.h"
#include "common/ManualClock.h"
#include "protocol/MemoryNetwork.h"
#include "protocol/Packet.h"
#include "shell/MXSession.h"
#include "shell/Settings.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace mx::test {

// One copy of the core on an in-memory LAN with a stepped clock and a recording front end.
// Its settings live in an INI file of a temporary folder; preset values before start().
class SessionFixture {
public:
    static constexpr char OwnAddress[] = "10.0.0.1";

    explicit SessionFixture(const QString& nick = QStringLiteral("me"));
    ~SessionFixture();

    // Writes a setting before start() (the store's "Software\MurMurax" level).
    void preset(const QString& key, const QVariant& value);
    // FormCreate, FirstProcedure and the first 100 ms of the event loop: Running is true after.
    void start();
    // FormCreate and FirstProcedure only: the event loop has not run yet.
    void create();
    // Delivers the datagrams queued on the in-memory LAN.
    void deliver() { network.deliver(); }
    void advance(qint64 milliseconds);

    // A packet as a peer would send it, handed to ReceivePacket directly.
    void receive(const QByteArray& type, const QByteArray& nick, const QByteArray& param1,
                 const QByteArray& param2, const QByteArray& param3, const QByteArray& payload,
                 const QString& fromIP);
    void receiveScrambled(const QByteArray& scrambled, const QString& fromIP);
    // Packets this copy sent since the last clearSent(), unscrambled, with their destination.
    QList<std::pair<TPacket, QString>> sentPackets() const;
    QList<TPacket> sentOfType(const QByteArray& type) const;
    void clearSent() { transport->clearSent(); }

    // Puts nick on the ignore list of the running copy.
    void ignore(const QString& nick);

    // The copy's logs folder: its own unless logsFolder names another (shared with a copy).
    QString logsDir() const {
        return logsFolder.isEmpty() ? home.path() + QStringLiteral("/logs") : logsFolder;
    }
    QString logsFolder;
    // The history database; empty: "history.sqlite" in home.
    QString historyPath;
    QString programDir() const { return home.path(); }
    QString keysDir() const { return home.path() + QStringLiteral("/keys"); }

    QTemporaryDir home;
    ManualClock clock;
    MemoryNetwork network;
    std::unique_ptr<MemoryTransport> transport;
    std::unique_ptr<Settings> settings;
    FakeFrontEnd frontEnd;
    std::unique_ptr<MXSession> session;
    QString nick;
    QString settingsFile;
    QStringList switches;
    // The program folder with lngs/; the repository's data folder unless a test points elsewhere.
    QString dataDir;
    // Runs between FormCreate and FirstProcedure (to hand the session services it needs then).
    std::function<void(MXSession&)> beforeFirstProcedure;
};

} // namespace mx::test
