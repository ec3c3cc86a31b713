/*
 * Builds one core session on a MemoryTransport, an INI settings file in a temporary home, a
 * ManualClock and a FakeFrontEnd, and lets a test inject packets and inspect what the session
 * sent. The constructor only writes the settings file; create() opens it and builds the session,
 * so values written with preset() are what the session reads. receive() scrambles a built packet
 * with the session's packet key, and sentPackets() undoes the transport's record with the same
 * key. Both read settings, which exist only after create().
 */
#include "SessionFixture.h"

#include "protocol/Scrambler.h"
#include "protocol/TAdvancedArray.h"
#include "protocol/TextHelpers.h"

#include <QSettings>

namespace mx::test {

SessionFixture::SessionFixture(const QString& nickName)
    : nick(nickName), dataDir(QStringLiteral(MX_SOURCE_DATA_DIR)) {
    settingsFile = home.filePath(QStringLiteral("settings.ini"));
    transport = std::make_unique<MemoryTransport>(network, QString::fromLatin1(OwnAddress));
    preset(QStringLiteral("Nick"), nick);
    preset(QStringLiteral("IPAddress"), QString::fromLatin1(OwnAddress));
}

SessionFixture::~SessionFixture() {
    // The session goes first, before the transport, settings and front end it holds references to.
    session.reset();
}

void SessionFixture::preset(const QString& key, const QVariant& value) {
    // A fresh QSettings writes the value to disk when it is destroyed, so a later create() reads
    // it.
    QSettings store(settingsFile, QSettings::IniFormat);
    store.setValue(key, value);
}

void SessionFixture::start() {
    create();
    // The 100 ms step lets whatever the session scheduled on the clock for its first tick run.
    clock.advance(100);
}

void SessionFixture::create() {
    settings = std::make_unique<Settings>(Settings::openStore(settingsFile));
    SettingsEnvironment environment;
    environment.programDir = dataDir;
    environment.programFilePath = environment.programDir + QStringLiteral("/murmurax");
    environment.computerName = QStringLiteral("testbox");
    environment.userName = nick;
    environment.osVersionText = QStringLiteral("Test OS");
    environment.arguments = switches;
    environment.localIPv4Addresses = {QString::fromLatin1(OwnAddress)};
    environment.autostartFolder = home.filePath(QStringLiteral("autostart"));
    // An empty historyPath is passed on as it is.
    SessionPaths paths{environment.programDir, logsDir(), keysDir(), historyPath};
    session =
        std::make_unique<MXSession>(clock, *transport, *settings, frontEnd, paths, environment);
    session->FormCreate();
    // The hook sees the session after FormCreate but before FirstProcedure, the only moment to
    // hand it services FirstProcedure uses.
    if (beforeFirstProcedure)
        beforeFirstProcedure(*session);
    session->FirstProcedure();
}

void SessionFixture::advance(qint64 milliseconds) {
    clock.advance(milliseconds);
}

void SessionFixture::receive(const QByteArray& type, const QByteArray& senderNick,
                             const QByteArray& param1, const QByteArray& param2,
                             const QByteArray& param3, const QByteArray& payload,
                             const QString& fromIP) {
    const QByteArray packet =
        BuildPacket(type, RandomInt(), param1, param2, param3, senderNick, payload);
    receiveScrambled(Szyfruj(packet, settings->Keys().packetKey), fromIP);
}

void SessionFixture::receiveScrambled(const QByteArray& scrambled, const QString& fromIP) {
    session->dispatcher().ReceivePacket(scrambled, fromIP, int(scrambled.size()), true);
}

void SessionFixture::ignore(const QString& ignoredNick) {
    TAdvancedArray& list = settings->IgnoreList();
    // AddRow() returns the new row's index, and column 0 of that row holds the nick.
    list.SetCell(list.AddRow(), 0, ignoredNick);
}

QList<std::pair<TPacket, QString>> SessionFixture::sentPackets() const {
    QList<std::pair<TPacket, QString>> result;
    for (const auto& [datagram, to] : transport->sent()) {
        // Szyfruj with the packet key is the same call receive() uses to scramble, here applied to
        // each recorded datagram before parsing.
        result.append({ParsePacket(Szyfruj(datagram, settings->Keys().packetKey)), to});
    }
    return result;
}

QList<TPacket> SessionFixture::sentOfType(const QByteArray& type) const {
    QList<TPacket> result;
    for (const auto& [packet, to] : sentPackets())
        if (packet.PacketType == type)
            result.append(packet);
    return result;
}

} // namespace mx::test
