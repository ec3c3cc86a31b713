// Files and folders between two copies that can seal: what goes on the wire, what arrives, and
// what is refused (a damaged stream, a repeated or forged offer, blocks, a changed key).
#include "TransferPair.h"
#include "keys/FileStream.h"
#include "keys/KeyExchange.h"
#include "protocol/Packet.h"
#include "shell/MXSession.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

namespace {

// The pairs' "SealFiles": on, unless a test says otherwise.
constexpr bool SealFiles = true;

// Every event says sealed, or every event says classic.
bool allSealedAs(const QList<TransferEvent>& events, bool sealed) {
    // std::all_of gives true for an empty list, so a pair with no events passes for either value
    // of sealed.
    return std::all_of(events.begin(), events.end(),
                       [sealed](const TransferEvent& e) { return e.sealed == sealed; });
}

// Alice's offer reached Bob and he said yes into his folder; her answer is held back, so she
// never connects and the test plays her data connection with the key she sealed for him.
struct HeldOffer {
    // The steps run in order: create the file, send the offer, and copy the file key at once. Then
    // the offer is pumped to Bob and he accepts into got.bin. If sending fails, key stays null,
    // which callers check with QVERIFY(held.key). Clearing both queues at the end keeps Alice from
    // ever learning of the yes.
    explicit HeldOffer(TransferPair& copies, qint64 size) : pair(copies) {
        source = pair.makeFile(u"data.bin"_s, size);
        if (!pair.aliceTransfers().sendFile(u"Bob"_s, source))
            return;
        // This is the key the test later seals its own stream with.
        key = pair.aliceTransfers().upload().fileKey;
        pair.pump();
        target = pair.bobDir.filePath(u"got.bin"_s);
        if (pair.bobTransfers().acceptOffer(target) != FileTransfers::AcceptResult::Accepted)
            return;
        pair.alice.clearSent();
        pair.bob.clearSent(); // the yes stays with Bob
    }
    // Bob's data port, connected from Alice's address.
    bool connect(QTcpSocket& socket) {
        // Binding to Alice's address matters because Bob's download closes a connection from any
        // other address unread. The stranger case in tst_transfer shows this.
        socket.bind(QHostAddress(QString::fromLatin1(TransferPair::AliceIP)));
        socket.connectToHost(QHostAddress(QString::fromLatin1(TransferPair::BobIP)),
                             pair.bobTransfers().download().listeningPort());
        return socket.waitForConnected(5000);
    }
    // The whole sealed stream of the file, as a sender of this program writes it.
    QByteArray stream(bool finalTag = true) const {
        FileStream::Sealer sealer(*key);
        const QByteArray plain = TransferPair::readAll(source);
        QByteArray wire = sealer.header();
        for (qint64 at = 0; at < plain.size(); at += FileStream::ChunkBytes) {
            // For a file of exactly ChunkBytes, 0 + ChunkBytes >= ChunkBytes holds, so the single
            // chunk is the last.
            const bool last = at + FileStream::ChunkBytes >= plain.size();
            wire += sealer.push(plain.mid(at, FileStream::ChunkBytes), last && finalTag);
        }
        return wire;
    }

    // A reference, so a HeldOffer must not outlive the pair it was made from.
    TransferPair& pair;
    QString source, target;
    std::shared_ptr<const FileStream::FileKey> key;
};

} // namespace

class tst_SealedTransfer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows cover one byte, exactly one full chunk (the only chunk is also the last), and five
    // chunks plus 17 bytes read in several parts.
    void sealedFileArrivesWhole_data() {
        QTest::addColumn<qint64>("size");
        QTest::newRow("one byte") << qint64(1);
        QTest::newRow("one sealed chunk") << FileStream::ChunkBytes;
        QTest::newRow("chunks and a bit, over several reads") << 5 * FileStream::ChunkBytes + 17;
    }
    void sealedFileArrivesWhole() {
        QFETCH(qint64, size);
        // The last argument turns sealing on for both copies.
        TransferPair pair({}, 0, {}, SealFiles);
        const QString source = pair.makeFile(u"report-2026.bin"_s, size);
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, source));

        // The offer is the sealed kind: neither the name nor the size shows.
        const QList<TPacket> offer = pair.pending(pair.alice);
        QCOMPARE(offer.size(), 1);
        QCOMPARE(offer[0].PacketType, "TSealedFileRequest");
        // Neither the payload nor Param2 carries the name or size in the clear. Bob's pending
        // offer below still knows both, so they travel sealed.
        QVERIFY(!offer[0].Payload.contains("report"));
        QVERIFY(!offer[0].Param2.contains(QByteArray::number(size)));
        pair.pump();
        QVERIFY(pair.bobTransfers().pendingOffer());
        QVERIFY(pair.bobTransfers().pendingOffer()->sealed());
        QCOMPARE(pair.bobTransfers().pendingOffer()->name, u"report-2026.bin"_s);
        QCOMPARE(pair.bobTransfers().pendingOffer()->size, size);

        const QString target = pair.bobDir.filePath(u"got.bin"_s);
        QCOMPARE(pair.bobTransfers().acceptOffer(target), FileTransfers::AcceptResult::Accepted);
        // Alice's upload is pointed at Bob's listening port before the pump carries his yes to
        // her.
        pair.aliceTransfers().connectPort = pair.bobTransfers().download().listeningPort();
        pair.pump();
        QVERIFY(pair.waitFor([&] { return !pair.bobTransfers().download().windowOpen; }));
        QVERIFY(pair.waitFor([&] { return !pair.aliceTransfers().upload().windowOpen; }));
        QCOMPARE(TransferPair::readAll(target), TransferPair::pattern(size));
        QCOMPARE(TransferPair::actions(pair.bobEvents).last(), u"down done"_s);
        QCOMPARE(TransferPair::actions(pair.aliceEvents).last(), u"up done"_s);
        QVERIFY(allSealedAs(pair.aliceEvents, true));
        QVERIFY(allSealedAs(pair.bobEvents, true));
        // Only got.bin remains: no temporary or partial file is left next to it.
        QCOMPARE(TransferPair::entries(pair.bobDir), QStringList{u"got.bin"_s});
    }

    void theDataConnectionCarriesOnlySealedBytes() {
        TransferPair pair({}, 0, {}, SealFiles);
        const qint64 size = 3 * FileStream::ChunkBytes + 5;
        const QString source = pair.makeFile(u"data.bin"_s, size);
        QTcpServer receiver;
        // The QTcpServer stands in for Bob, and the returned socket is Alice's data connection to
        // it.
        QTcpSocket* connection = pair.sendToFakeReceiver(source, receiver);
        QVERIFY(connection);
        QByteArray got;
        QVERIFY(pair.waitFor([&] {
            got += connection->readAll();
            // This waits with >= and then compares for equality below, so extra bytes after the
            // stream would also fail the test.
            return got.size() >= FileStream::wireSize(size);
        }));
        QCOMPARE(qint64(got.size()), FileStream::wireSize(size));
        // No stretch of the file shows: every 64-byte piece of it is absent from the stream.
        const QByteArray plain = TransferPair::pattern(size);
        // This samples a 64-byte piece of the plain file every 4096 bytes and looks for it in the
        // wire bytes.
        for (qint64 at = 0; at + 64 <= size; at += 4096)
            QVERIFY2(!got.contains(plain.mid(at, 64)), qPrintable(u"at %1"_s.arg(at)));
        // ...and the stream opens with the key the offer carried.
        FileStream::Opener opener(*pair.aliceTransfers().upload().fileKey, size);
        QByteArray opened;
        // Done with exactly the pattern as output shows that the whole stream opened under the
        // offered key.
        QCOMPARE(opener.take(got, opened), FileStream::Opener::Result::Done);
        QCOMPARE(opened, plain);
    }

    void aDamagedStreamLeavesNothing_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("a byte changed") << u"flip"_s;
        QTest::newRow("cut before the end") << u"cut"_s;
        QTest::newRow("no final chunk") << u"unfinished"_s;
        QTest::newRow("the header of another stream") << u"header"_s;
    }
    void aDamagedStreamLeavesNothing() {
        QFETCH(QString, damage);
        TransferPair pair({}, 0, {}, SealFiles);
        // The size gives three sealed chunks: two full ones and a last one of 100 bytes.
        const qint64 size = 2 * FileStream::ChunkBytes + 100;
        HeldOffer held(pair, size);
        QVERIFY(held.key);
        // For "unfinished" no chunk carries the final tag, although all the file's bytes are sent.
        QByteArray wire = held.stream(damage != u"unfinished");
        // XOR with 0x20 changes one bit of the byte in the middle of the stream.
        if (damage == u"flip")
            wire[wire.size() / 2] = char(wire[wire.size() / 2] ^ 0x20);
        else if (damage == u"cut")
            wire.chop(10);
        else if (damage == u"header")
            wire.replace(0, FileStream::HeaderBytes, FileStream::Sealer(*held.key).header());
        QTcpSocket socket;
        QVERIFY(held.connect(socket));
        socket.write(wire);
        socket.flush();
        // Only the cut stream is closed by the sender, after every byte has left. Bob then sees
        // the connection end short of the stream. The other damages must fail on their content
        // with the socket still open.
        if (damage == u"cut")
            QVERIFY(pair.waitFor([&] { return socket.bytesToWrite() == 0; }));
        if (damage == u"cut")
            socket.disconnectFromHost();
        QVERIFY(pair.waitFor([&] { return !pair.bobTransfers().download().windowOpen; }));
        QCOMPARE(TransferPair::actions(pair.bobEvents).last(), u"down failed"_s);
        // A failed download leaves Bob's folder empty.
        QVERIFY(TransferPair::entries(pair.bobDir).isEmpty());
    }

    void aSealedOfferOpensOnceAndOnlyFromItsSender() {
        TransferPair pair({}, 0, {}, SealFiles);
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, pair.makeFile(u"a.bin"_s, 10)));
        // A copy of Alice's offer, taken before the pump, so it can be replayed after Bob refuses
        // it.
        const TPacket offer = pair.pending(pair.alice).constFirst();
        pair.pump();
        QVERIFY(pair.bobTransfers().pendingOffer());
        pair.bobTransfers().refuseOffer();
        pair.pump();
        const QString dropped = pair.bob.session->language().LngToStr1(
            FileTransfers::TextSealedOfferDropped, 0, u"Alice"_s);
        struct Case {
            const char* what;
            QByteArray nick, payload;
        };
        // Replaces four bytes starting at offset 10 of the sealed payload.
        const QByteArray forged = QByteArray(offer.Payload).replace(10, 4, "AAAA");
        for (const Case& c : {Case{"the same offer again", "Alice", offer.Payload},
                              Case{"changed on the way", "Alice", forged},
                              Case{"under another nick", "Carol", offer.Payload}}) {
            pair.bob.frontEnd.lines.clear();
            pair.bob.receive("TSealedFileRequest", c.nick, "Bob", Random2, Random3, c.payload,
                             QString::fromLatin1(TransferPair::AliceIP));
            QVERIFY2(!pair.bobTransfers().pendingOffer(), c.what);
            // Only offers under Alice's nick produce the dropped text. The Carol case checks only
            // that no offer opens.
            if (c.nick == "Alice")
                QVERIFY2(!pair.bob.frontEnd.linesContaining(dropped).isEmpty(), c.what);
        }
    }

    void aSealedFileNeverFallsBackToBlocks() {
        TransferPair pair({}, 0, {}, SealFiles);
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, pair.makeFile(u"a.bin"_s, 5000)));
        pair.pump();
        const QString target = pair.bobDir.filePath(u"a.bin"_s);
        QCOMPARE(pair.bobTransfers().acceptOffer(target), FileTransfers::AcceptResult::Accepted);
        // With a refused port the TCP connection cannot be made. Each wait step below advances the
        // clock by 1000 ms so the upload's timers run.
        pair.aliceTransfers().connectPort = pair.refusedPort();
        pair.pump();
        QVERIFY(pair.waitFor([&] {
            pair.advance(1000);
            return !pair.aliceTransfers().upload().windowOpen &&
                   !pair.bobTransfers().download().windowOpen;
        }));
        // ViaUDP stays false and no TFile leaves Alice: a sealed upload fails rather than switch
        // to blocks.
        QVERIFY(!pair.aliceTransfers().upload().ViaUDP);
        QVERIFY(pair.alice.sentOfType("TFile").isEmpty());
        QCOMPARE(TransferPair::actions(pair.aliceEvents).last(), u"up failed"_s);
        QVERIFY(!pair.alice.frontEnd
                     .linesContaining(pair.alice.session->language().LngToStr0(
                         FileTransfers::TextSealedNoBlocks, 0))
                     .isEmpty());
        QVERIFY(TransferPair::entries(pair.bobDir).isEmpty());

        // Blocks that come anyway, from an older copy under the same nick, are not written.
        HeldOffer held(pair, 3000);
        QVERIFY(held.key);
        // The payload of 900 hex digits has the shape of a 450-byte block as tst_transfer shows
        // it. It arrives under Alice's nick while a sealed download waits.
        pair.bob.receive("TFile", "Alice", "Bob", "0", Random3, QByteArray(900, '4'),
                         QString::fromLatin1(TransferPair::AliceIP));
        // The block ends the download at once instead of being written.
        QVERIFY(!pair.bobTransfers().download().windowOpen);
        QCOMPARE(TransferPair::actions(pair.bobEvents).last(), u"down failed"_s);
        QVERIFY(TransferPair::entries(pair.bobDir).isEmpty());
    }

    void classicPartnersGetClassicFiles() {
        // Bob's copy announces a key but says nothing of sealed files (an earlier version), or
        // Alice turned sealing off: the offer is the classic one, which every copy reads.
        for (const bool sealOff : {false, true}) {
            // With sealOff false both copies seal. With sealOff true the pair is built with file
            // sealing off.
            TransferPair pair({}, 0, {}, !sealOff);
            if (!sealOff) {
                const KeyExchange::Partner bob = pair.alice.session->keys().partner(u"Bob"_s);
                QVERIFY(bob.sealedFiles);
                // Bob's announcement again, as an earlier version sends it.
                pair.bob.clearSent();
                // requestKey makes Bob queue his announcement. It is replayed to Alice with
                // Random3 in the field that, in aChangedKeyHoldsFilesUntilTrusted, carries
                // "SealedFiles". Without that word Alice can still seal for Bob but no longer seal
                // files.
                pair.bob.session->keys().requestKey(u"Alice"_s, QString());
                TPacket again = pair.pending(pair.bob).constFirst();
                pair.bob.clearSent();
                pair.alice.receive(again.PacketType, "Bob", again.Param1, "Announce", Random3,
                                   again.Payload, QString::fromLatin1(TransferPair::BobIP));
                QVERIFY(pair.alice.session->keys().canSeal(u"Bob"_s));
                QVERIFY(!pair.alice.session->keys().canSealFiles(u"Bob"_s));
            }
            QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, pair.makeFile(u"c.bin"_s, 100)));
            // In both loop passes the offer is the classic TSendFileRequest, and every event
            // reports sealed as false.
            QCOMPARE(pair.pending(pair.alice).constFirst().PacketType, "TSendFileRequest");
            QVERIFY(allSealedAs(pair.aliceEvents, false));
        }
    }

    void aChangedKeyHoldsFilesUntilTrusted() {
        TransferPair pair({}, 0, {}, SealFiles);
        // Another key under Bob's nick, from a copy that takes sealed files.
        QByteArray otherKey(32, 'k');
        // Announces 32 bytes of 'k', base64-encoded, as Bob's key, with "SealedFiles" in the
        // capability field.
        pair.alice.receive("TPublicKey", "Bob", "1", "Announce", "SealedFiles", otherKey.toBase64(),
                           QString::fromLatin1(TransferPair::BobIP));
        QVERIFY(pair.alice.session->keys().partner(u"Bob"_s).changed);
        const QString source = pair.makeFile(u"k.bin"_s, 100);
        // While the key is marked changed, sendFile refuses: no offer goes out and Alice sees an
        // error.
        QVERIFY(!pair.aliceTransfers().sendFile(u"Bob"_s, source));
        QVERIFY(pair.alice.sentOfType("TSendFileRequest").isEmpty());
        QVERIFY(!pair.alice.frontEnd.errors.isEmpty());
        QVERIFY(pair.alice.session->keys().trust(u"Bob"_s));
        // After trust the same file goes out, and the offer is the sealed kind.
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, source));
        QCOMPARE(pair.pending(pair.alice).constFirst().PacketType, "TSealedFileRequest");
    }

    void sealedFolderArrivesWhole() {
        // The last argument turns sealing on for the folder pair.
        FolderPair pair({}, 0, SealFiles);
        QTemporaryDir source;
        const QString base = source.filePath(u"Holiday"_s);
        QVERIFY(QDir().mkpath(base + u"/sub/empty"_s));
        const QList<std::pair<QString, qint64>> files = {
            {u"a.bin"_s, 70000}, {u"sub/b.bin"_s, 1}, {u"sub/zero.bin"_s, 0}};
        // Files of 70000, 1 and 0 bytes, plus sub/empty, which holds nothing.
        for (const auto& [name, size] : files) {
            QFile file(base + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(TransferPair::pattern(size));
        }
        QVERIFY(pair.aliceFolders().sendFolder(u"Bob"_s, base));
        QCOMPARE(pair.pending(pair.alice).constFirst().PacketType, "TSealedDirRequest");
        pair.pump();
        QVERIFY(pair.bobFolders().pendingOffer());
        QVERIFY(pair.bobFolders().pendingOffer()->sealed);
        QCOMPARE(pair.bobFolders().pendingOffer()->folderName, u"Holiday"_s);
        const QString target = pair.bobDir.filePath(u"Holiday"_s);
        pair.bobFolders().acceptOffer(target);
        QList<QByteArray> types;
        // The callback returns true so every packet is delivered, recording each type on its way.
        QVERIFY(pair.runToEnd([&](const SessionFixture&, const TPacket& p) {
            types.append(p.PacketType);
            return true;
        }));
        for (const auto& [name, size] : files)
            QCOMPARE(TransferPair::readAll(target + u'/' + name), TransferPair::pattern(size));
        // The empty folder is recreated on Bob's side.
        QVERIFY(QFileInfo(target + u"/sub/empty"_s).isDir());
        QCOMPARE(types.count("TSealedForceSendFile"), 2);
        // No folder announcement travels in the clear.
        QVERIFY(!types.contains("TForceSendFile"));
        QCOMPARE(TransferPair::actions(pair.bobEvents).last(), u"down done"_s);
        QVERIFY(allSealedAs(pair.aliceEvents, true));
        QVERIFY(allSealedAs(pair.bobEvents, true));
    }

    void aClassicFileInASealedFolderStopsIt() {
        FolderPair pair({}, 0, SealFiles);
        QTemporaryDir source;
        const QString base = source.filePath(u"F"_s);
        QVERIFY(QDir().mkpath(base));
        QFile file(base + u"/x.bin"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(TransferPair::pattern(10));
        file.close();
        const QString target = pair.bobDir.filePath(u"F"_s);
        QVERIFY(pair.offerAndAccept(base, target));
        // Alice's announcements are held back; one in the clear comes in their place.
        pair.alice.clearSent();
        // A classic announcement of "\x.bin" with size 10 stops the sealed folder download, and
        // the file is not written.
        pair.bob.receive("TForceSendFile", "Alice", "Bob", "10", Random3, "\\x.bin",
                         QString::fromLatin1(TransferPair::AliceIP));
        QVERIFY(!pair.bobFolders().download().active());
        QCOMPARE(TransferPair::actions(pair.bobEvents).last(), u"down failed"_s);
        QVERIFY(!QFileInfo::exists(target + u"/x.bin"_s));
    }
};

QTEST_GUILESS_MAIN(tst_SealedTransfer)
#include "tst_sealedtransfer.moc"
