/*
 * Builds and drives a two-copy transfer test harness. The constructor binds a never-listening port
 * on Bob's address, gives both session fixtures the same presets, starts them, records every
 * transfer event and pumps once so each copy hears the other join. pump moves each fixture's sent
 * datagrams to the other until a round moves nothing, and a filter can drop packets along the way.
 * advance steps both clocks in one-second slices and pumps after each slice. The offer helpers
 * chain sendFile, pump, acceptOffer and a choice of connect port, and return empty at the first
 * failed step; FolderPair reuses all of this with Bob's listener followed.
 */
#include "TransferPair.h"

#include "protocol/Scrambler.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QtEndian>

namespace mx::test {

TransferPair::TransferPair(const QString& codePage, int timeoutSeconds, const QString& language,
                           bool sealFiles) {
    // Port 0 lets the system pick the port, and DontShareAddress keeps other sockets off it. The
    // socket never listens, so connections to this port on Bob's address are refused.
    if (!m_refused.bind(QHostAddress(QString::fromLatin1(BobIP)), 0,
                        QAbstractSocket::DontShareAddress))
        qFatal("cannot bind a port on %s", BobIP);
    alice.preset(QStringLiteral("SealFiles"), sealFiles);
    bob.preset(QStringLiteral("SealFiles"), sealFiles);
    alice.preset(QStringLiteral("IPAddress"), QString::fromLatin1(AliceIP));
    bob.preset(QStringLiteral("IPAddress"), QString::fromLatin1(BobIP));
    if (timeoutSeconds > 0) {
        alice.preset(QStringLiteral("TimeoutTime"), timeoutSeconds);
        bob.preset(QStringLiteral("TimeoutTime"), timeoutSeconds);
    }
    if (!codePage.isEmpty()) {
        alice.preset(QStringLiteral("CodePage"), codePage);
        bob.preset(QStringLiteral("CodePage"), codePage);
    }
    if (!language.isEmpty()) {
        alice.preset(QStringLiteral("Language"), language);
        bob.preset(QStringLiteral("Language"), language);
    }
    alice.start();
    bob.start();
    // Port 0 makes the system choose a free port for Bob's download listener; listeningPort()
    // later reports the real one.
    bobTransfers().download().listenPort = 0;
    QObject::connect(&aliceTransfers(), &FileTransfers::transferEvent,
                     [this](const TransferEvent& e) { aliceEvents.append(e); });
    QObject::connect(&bobTransfers(), &FileTransfers::transferEvent,
                     [this](const TransferEvent& e) { bobEvents.append(e); });
    pump(); // each hears the other join
    // Clearing after the joining pump leaves only what the test itself causes.
    alice.frontEnd.clear();
    bob.frontEnd.clear();
}

QByteArray TransferPair::readAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList TransferPair::entries(const QTemporaryDir& dir) {
    // Hidden and System entries are included, so a dot-named leftover still counts. Folders are
    // not listed because QDir::Dirs is absent.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QList<TPacket> TransferPair::pending(const SessionFixture& from) const {
    QList<TPacket> packets;
    // Only the packets are kept; each destination address is dropped.
    for (const auto& [packet, to] : from.sentPackets())
        packets.append(packet);
    return packets;
}

void TransferPair::pump(const Filter& filter) {
    // The 10000-round cap ends copies that keep answering each other; the method then returns
    // without any error.
    for (int round = 0; round < 10000; ++round) {
        bool moved = false;
        for (SessionFixture* from : {&alice, &bob}) {
            SessionFixture* to = from == &alice ? &bob : &alice;
            const auto sent = from->transport->sent();
            // The queue is cleared before delivery, so anything queued while delivering goes out
            // in a later pass rather than being lost.
            from->clearSent();
            for (const auto& [datagram, address] : sent) {
                // This is set even when the filter drops the datagram, so a dropped packet still
                // causes another round.
                moved = true;
                const TPacket packet =
                    ParsePacket(Szyfruj(datagram, from->settings->Keys().packetKey));
                if (filter && !filter(*from, packet))
                    continue;
                const quint16 bobListens = bobTransfers().download().listeningPort();
                // Each packet from Bob points Alice at Bob's current download port. This is
                // skipped when Bob is not listening (port 0) or when a test sent Alice to the
                // refused port.
                if (m_followBobsListener && from == &bob && bobListens != 0 &&
                    aliceTransfers().connectPort != refusedPort())
                    aliceTransfers().connectPort = bobListens;
                to->receiveScrambled(datagram, from->settings->IPAddress());
            }
        }
        // A round in which neither side sent anything ends the pump.
        if (!moved)
            return;
    }
}

void TransferPair::advance(qint64 milliseconds, const Filter& filter) {
    for (qint64 done = 0; done < milliseconds;) {
        // For example, 2500 ms runs as steps of 1000, 1000 and 500.
        const qint64 step = qMin<qint64>(1000, milliseconds - done);
        alice.advance(step);
        bob.advance(step);
        done += step;
        // Socket events from the step run before the packets are moved.
        QCoreApplication::processEvents();
        pump(filter);
    }
}

QByteArray TransferPair::pattern(qint64 size) {
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251) & 0xff);
    return data;
}

QString TransferPair::makeFile(const QString& name, qint64 size) {
    const QString path = aliceDir.filePath(name);
    QFile file(path);
    // A short write counts as failure, and qFatal aborts the whole test run.
    if (!file.open(QIODevice::WriteOnly) || file.write(pattern(size)) != size)
        qFatal("cannot write the test file");
    return path;
}

QString TransferPair::offerAndAccept(const QString& path, const QString& name) {
    if (!aliceTransfers().sendFile(QStringLiteral("Bob"), path))
        return {};
    pump();
    const QString target = bobDir.filePath(name);
    if (bobTransfers().acceptOffer(target) != FileTransfers::AcceptResult::Accepted)
        return {};
    // The port is read only after Bob has accepted.
    aliceTransfers().connectPort = bobTransfers().download().listeningPort();
    pump();
    return target;
}

QString TransferPair::offerIntoBlocks(const QString& name, qint64 size) {
    if (!aliceTransfers().sendFile(QStringLiteral("Bob"), makeFile(name, size)))
        return {};
    pump();
    const QString target = bobDir.filePath(name);
    if (bobTransfers().acceptOffer(target) != FileTransfers::AcceptResult::Accepted)
        return {};
    // The refused connect makes the upload switch to blocks; waitFor then waits for ViaUDP while
    // socket events run.
    aliceTransfers().connectPort = refusedPort();
    pump();
    if (!waitFor([this] { return aliceTransfers().upload().ViaUDP; }))
        return {};
    return target;
}

bool TransferPair::waitFor(const std::function<bool()>& predicate) {
    // The wait is bounded at 20 seconds. Each pass runs events for up to 50 ms and then flushes
    // deferred deletions before testing the predicate again.
    QDeadlineTimer deadline(20000);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

int TransferPair::timeWaitConnections(const QString& ip, quint16 port) {
    // This table exists only on Linux, and -1 is returned when it cannot be opened.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    // The table writes an address as its four bytes in network order read as one native number.
    const QByteArray end =
        QString::asprintf("%08X:%04X", qToBigEndian(QHostAddress(ip).toIPv4Address()), port)
            .toLatin1();
    // In the kernel's state column, 06 is TIME_WAIT.
    constexpr char TimeWait[] = "06";
    int count = 0;
    table.readLine(); // the heading
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        // After simplified(), field 1 is the local address, field 2 the remote address and field 3
        // the state; the size check skips short lines.
        if (fields.size() > 3 && fields[3] == TimeWait && (fields[1] == end || fields[2] == end))
            ++count;
    }
    return count;
}

QStringList TransferPair::actions(const QList<TransferEvent>& events) {
    QStringList result;
    for (const TransferEvent& e : events)
        if (e.action != u"progress")
            result.append(e.direction + u' ' + e.action);
    return result;
}

QTcpSocket* TransferPair::sendToFakeReceiver(const QString& path, QTcpServer& receiver) {
    if (!receiver.listen(QHostAddress(QString::fromLatin1(BobIP)), 0) ||
        !aliceTransfers().sendFile(QStringLiteral("Bob"), path))
        return nullptr;
    // Alice's offer packet is discarded because the test answers it itself, with an accept coming
    // from Bob's address.
    alice.clearSent();
    aliceTransfers().connectPort = receiver.serverPort();
    alice.receive("TSendFileAccept", "Bob", "Alice", Random2, Random3, "",
                  QString::fromLatin1(BobIP));
    // A null result means Alice did not connect within waitFor's bound.
    if (!waitFor([&] { return receiver.hasPendingConnections(); }))
        return nullptr;
    return receiver.nextPendingConnection();
}

void TransferPair::followBobsListener() {
    bobTransfers().download().listenPort = 0;
    // From now on, pump retargets Alice's connect port whenever Bob sends a packet.
    m_followBobsListener = true;
}

FolderPair::FolderPair(const QString& codePage, int timeoutSeconds, bool sealFiles)
    : TransferPair(codePage, timeoutSeconds, QString(), sealFiles) {
    // Alice's connect port then follows Bob's listener as pump moves Bob's packets.
    followBobsListener();
}

bool FolderPair::runToEnd(const Filter& filter) {
    return waitFor([&] {
        // Pumping inside the predicate moves packets on every poll. The result is false if either
        // side is still active after 20 seconds.
        pump(filter);
        return !aliceFolders().upload().active() && !bobFolders().download().active();
    });
}

bool FolderPair::offerAndAccept(const QString& folder, const QString& target, bool replace) {
    if (!aliceFolders().sendFolder(QStringLiteral("Bob"), folder))
        return false;
    pump();
    // Success is judged by Bob's download becoming active, because acceptOffer's result is not
    // used.
    if (!bobFolders().pendingOffer())
        return false;
    bobFolders().acceptOffer(target, replace);
    return bobFolders().download().active();
}

} // namespace mx::test
