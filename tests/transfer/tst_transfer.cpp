// Sending a file between two copies of the core: the offer and its answers, the TCP data channel
// on the loopback network, block mode with its re-requests, cancels from either side, and what
// the receiver refuses to write.
#include "TestSupport.h"
#include "TransferPair.h"
#include "protocol/Packet.h"
#include "protocol/Scrambler.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

class tst_Transfer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tcpTransferSavesTheExactFile_data() {
        QTest::addColumn<qint64>("size");
        QTest::newRow("one byte") << qint64(1);
        QTest::newRow("multiple of the read size") << qint64(2 * 256 * 1024);
        QTest::newRow("odd size over several chunks") << qint64(3 * 1024 * 1024 + 17);
    }
    void tcpTransferSavesTheExactFile() {
        QFETCH(qint64, size);
        TransferPair pair;
        const QString source = pair.makeFile(u"data.bin"_s, size);
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, source));

        const QList<TPacket> offer = pair.pending(pair.alice);
        QCOMPARE(offer.size(), 1);
        QCOMPARE(offer[0].PacketType, "TSendFileRequest");
        QCOMPARE(offer[0].Param1, "Bob");
        QCOMPARE(offer[0].Param2, QByteArray::number(size));
        QCOMPARE(offer[0].Payload, "data.bin");
        pair.pump();
        QVERIFY(pair.bobTransfers().pendingOffer());
        QCOMPARE(pair.bobTransfers().pendingOffer()->size, size);

        const QString target = pair.bobDir.filePath(u"got.bin"_s);
        QCOMPARE(pair.bobTransfers().acceptOffer(target), FileTransfers::AcceptResult::Accepted);
        pair.aliceTransfers().connectPort = pair.bobTransfers().download().listeningPort();
        pair.pump();

        QVERIFY(pair.waitFor([&] { return !pair.aliceTransfers().upload().windowOpen; }));
        QVERIFY(pair.waitFor([&] { return !pair.bobTransfers().download().windowOpen; }));
        QCOMPARE(TransferPair::readAll(target), TransferPair::pattern(size));
        QCOMPARE(TransferPair::entries(pair.bobDir), QStringList{u"got.bin"_s});
        QVERIFY2(pair.aliceEvents.last().error.isEmpty(),
                 qPrintable(pair.aliceEvents.last().error));
        QCOMPARE(TransferPair::actions(pair.aliceEvents),
                 (QStringList{u"up offered"_s, u"up accepted"_s, u"up started"_s, u"up done"_s}));
        QCOMPARE(TransferPair::actions(pair.bobEvents),
                 (QStringList{u"down offered"_s, u"down accepted"_s, u"down started"_s,
                              u"down done"_s}));
        QCOMPARE(pair.bobEvents.last().path, target);
        QCOMPARE(pair.bobEvents.last().bytes, size);
        QCOMPARE(pair.aliceEvents.last().mode, u"tcp"_s);
        const LanguageTable& lng = pair.alice.session->language();
        // Both ends name the file; the receiver also says where it went.
        QVERIFY(
            pair.alice.frontEnd.texts().contains(lng.LngToStr2(727, 0, u"data.bin"_s, u"Bob"_s)));
        QVERIFY(pair.bob.frontEnd.texts().contains(
            lng.LngToStr3(726, 0, u"data.bin"_s, u"Alice"_s, QDir::toNativeSeparators(target))));
        for (const TransferEvent& e : pair.bobEvents)
            QVERIFY(e.percent >= 0 && e.percent <= 100);
    }

    // The 1000-byte file in blocks: 450, 450 and 100 bytes at 0, 450 and 900, acknowledged with
    // 450, 900 and 1350; the last acknowledgement ends it.
    void blockModeCarriesTheFileWhenTcpIsRefused() {
        TransferPair pair;
        const QString target = pair.offerIntoBlocks(u"k.bin"_s, 1000);
        QVERIFY(!target.isEmpty());
        QCOMPARE(pair.pending(pair.alice).last().PacketType, "TWantUploadViaUDP");
        QCOMPARE(pair.pending(pair.alice).last().Payload, "Bob");
        pair.pump();
        QCOMPARE(pair.bobTransfers().download().protocol, u"UDP"_s);

        QList<TPacket> blocks, acks;
        qint32 endLength = 0;
        const auto record = [&](const SessionFixture& from, const TPacket& p) {
            if (p.PacketType == "TSendFileOK")
                endLength = qint32(BuildPacket(p.PacketType, p.Serial, p.Param1, p.Param2, p.Param3,
                                               p.Nick, p.Payload)
                                       .size());
            if (p.PacketType == "TFile")
                blocks.append(p);
            if (p.PacketType == "TSendFileMore" && &from == &pair.bob)
                acks.append(p);
            return true;
        };
        const qint32 sentBefore = pair.alice.session->sender().BytesSent;
        pair.alice.advance(100); // the first block follows 100 ms after the switch
        // Blocks go to the receiver's address alone, not to the whole LAN.
        QCOMPARE(pair.alice.sentPackets().last().first.PacketType, "TFile");
        QCOMPARE(pair.alice.sentPackets().last().second, QString::fromLatin1(TransferPair::BobIP));
        pair.pump(record);

        QCOMPARE(blocks.size(), 3);
        QCOMPARE(blocks[0].Serial, "450");
        QCOMPARE(blocks[1].Serial, "450");
        QCOMPARE(blocks[2].Serial, "100");
        QCOMPARE(blocks[0].Param2, "0");
        QCOMPARE(blocks[1].Param2, "450");
        QCOMPARE(blocks[2].Param2, "900");
        QCOMPARE(blocks[2].Payload.size(), 900);
        QCOMPARE(acks.size(), 3);
        QCOMPARE(acks[0].Param2, "450");
        QCOMPARE(acks[2].Param2, "1350");
        QCOMPARE(acks[2].Payload, "<komunikat>");
        // Block traffic stays out of the sent-traffic statistic; the end packet counts.
        QVERIFY(endLength > 0);
        QCOMPARE(pair.alice.session->sender().BytesSent, sentBefore + endLength);
        QCOMPARE(TransferPair::readAll(target), TransferPair::pattern(1000));
        QVERIFY(!pair.bobTransfers().download().windowOpen);
        QVERIFY(!pair.aliceTransfers().upload().windowOpen);
        QCOMPARE(pair.bobEvents.last().action, u"done"_s);
        QCOMPARE(pair.bobEvents.last().mode, u"udp"_s);
        QCOMPARE(pair.aliceEvents.last().action, u"done"_s);
        for (const TransferEvent& e : pair.bobEvents)
            QVERIFY(e.percent <= 100);
    }

    // A lost block is asked for again by the re-request timer; repeated and hostile blocks
    // write nothing.
    void blockModeRepairsLossAndRejectsBadBlocks() {
        TransferPair pair;
        const QString target = pair.offerIntoBlocks(u"k.bin"_s, 1000);
        QVERIFY(!target.isEmpty());
        pair.pump();

        // The first block arrives; the second is lost on the way.
        TPacket first;
        int blocksSeen = 0;
        pair.alice.advance(100);
        pair.pump([&](const SessionFixture&, const TPacket& p) {
            if (p.PacketType != "TFile")
                return true;
            if (++blocksSeen == 1)
                first = p;
            return blocksSeen != 2;
        });
        QCOMPARE(blocksSeen, 2);
        Download& download = pair.bobTransfers().download();
        QCOMPARE(download.FileBytesReceived, 450);

        // Bob's copy hears blocks that must change nothing: a repeat of the first one, and
        // hostile ones for the expected offset.
        const auto feed = [&](const QByteArray& serial, const QByteArray& offset,
                              const QByteArray& payload, const QString& from) {
            const QByteArray packet =
                BuildPacket("TFile", serial, "Bob", offset, Random3, "Alice", payload);
            pair.bob.receiveScrambled(Szyfruj(packet, pair.bob.settings->Keys().packetKey), from);
        };
        const QByteArray hex = first.Payload;
        const QString alice = QString::fromLatin1(TransferPair::AliceIP);
        feed(first.Serial, "0", hex, alice); // repeated block
        feed("0", "450", hex, alice);        // no data
        feed("451", "450", hex, alice);      // beyond the block buffer
        feed("-1", "450", hex, alice);
        feed("450", "450", hex.left(898), alice);        // short payload
        feed("450", "450", QByteArray(900, 'Z'), alice); // not hex
        feed("450", "450", hex, u"127.0.0.9"_s);         // not the sender
        feed("450", "900", hex, alice);                  // not the next offset
        QCOMPARE(download.FileBytesReceived, 450);
        QVERIFY(pair.pending(pair.bob).isEmpty()); // none of them was acknowledged
        QVERIFY(pair.alice.frontEnd.texts().filter(u"!!!EXCEPTION"_s).isEmpty());
        QVERIFY(pair.bob.frontEnd.texts().filter(u"!!!EXCEPTION"_s).isEmpty());

        // One tick marks the block overdue, the next asks again with an empty payload.
        pair.bob.advance(1000);
        QVERIFY(pair.pending(pair.bob).isEmpty());
        pair.bob.advance(1000);
        const QList<TPacket> again = pair.pending(pair.bob);
        QCOMPARE(again.size(), 1);
        QCOMPARE(again[0].PacketType, "TSendFileMore");
        QCOMPARE(again[0].Param2, "450");
        QCOMPARE(again[0].Payload, QByteArray());
        QCOMPARE(pair.bob.sentPackets().last().second, QString::fromLatin1(TransferPair::AliceIP));
        pair.pump();
        QCOMPARE(TransferPair::readAll(target), TransferPair::pattern(1000));
        QCOMPARE(pair.bobEvents.last().action, u"done"_s);
    }

    void busyAndRefusal() {
        TransferPair pair;
        const QString source = pair.makeFile(u"a.txt"_s, 10);
        QSignalSpy offers(&pair.bobTransfers(), &FileTransfers::offerReceived);
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, source));
        pair.pump();
        QCOMPARE(offers.size(), 1);

        // A second offer while the question is open: busy, no second question.
        pair.bob.receive("TSendFileRequest", "Carol", "Bob", "5", Random3, "b.txt", u"127.0.0.3"_s);
        QCOMPARE(offers.size(), 1);
        const QList<TPacket> busy = pair.bob.sentOfType("TCannotReceiveFile");
        QCOMPARE(busy.size(), 1);
        QCOMPARE(busy[0].Param1, "Carol");
        pair.bob.clearSent();

        // A refusal addressed to somebody else changes nothing; Bob's closes Alice's offer.
        pair.alice.receive("TSendFileNotAccept", "Bob", "Zed", Random2, Random3, "",
                           QString::fromLatin1(TransferPair::BobIP));
        QVERIFY(pair.aliceTransfers().upload().windowOpen);
        pair.bobTransfers().refuseOffer();
        pair.pump();
        QVERIFY(!pair.aliceTransfers().upload().windowOpen);
        QVERIFY(!pair.aliceTransfers().upload().Uploading);
        QCOMPARE(pair.aliceEvents.last().action, u"refused"_s);
        const LanguageTable& lng = pair.alice.session->language();
        QVERIFY(pair.alice.frontEnd.texts().contains(lng.LngToStr1(56, 0, u"Bob"_s)));

        // A second offer by Alice while one is out is refused at home with text 51.
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, source));
        QVERIFY(!pair.aliceTransfers().sendFile(u"Bob"_s, source));
        QCOMPARE(pair.alice.frontEnd.errors.last(), lng.LngToStr0(51, 0));
        // A busy answer closes it with text 57.
        pair.pump([](const SessionFixture&, const TPacket&) { return false; });
        pair.alice.receive("TCannotReceiveFile", "Bob", "Alice", Random2, Random3, "",
                           QString::fromLatin1(TransferPair::BobIP));
        QVERIFY(!pair.aliceTransfers().upload().windowOpen);
        QCOMPARE(pair.aliceEvents.last().action, u"busy"_s);
    }

    void offerChecks() {
        TransferPair pair;
        const LanguageTable& lng = pair.alice.session->language();
        // An empty file is never offered.
        const QString empty = pair.makeFile(u"empty.txt"_s, 0);
        QVERIFY(!pair.aliceTransfers().sendFile(u"Bob"_s, empty));
        QCOMPARE(pair.alice.frontEnd.errors.last(), lng.LngToStr0(112, 0));
        QVERIFY(pair.pending(pair.alice).isEmpty());
        // Nor to somebody not in the list, nor a file that is not there.
        QVERIFY(!pair.aliceTransfers().sendFile(u"Nobody"_s, empty));
        QVERIFY(!pair.aliceTransfers().sendFile(u"Bob"_s, pair.aliceDir.filePath(u"none"_s)));
        QVERIFY(pair.pending(pair.alice).isEmpty());

        // Names from the wire keep only their last part; unusable names and sizes are refused.
        const QString aliceIP = QString::fromLatin1(TransferPair::AliceIP);
        pair.bob.receive("TSendFileRequest", "Alice", "Bob", "5", Random3,
                         "..\\..\\Windows\\evil.dll", aliceIP);
        QVERIFY(pair.bobTransfers().pendingOffer());
        QCOMPARE(pair.bobTransfers().pendingOffer()->name, u"evil.dll"_s);
        pair.bobTransfers().refuseOffer();
        pair.bob.clearSent();
        for (const auto& [size, name] : {std::pair{QByteArray("5"), QByteArray("..")},
                                         std::pair{QByteArray("5"), QByteArray("C:\\")},
                                         std::pair{QByteArray("-5"), QByteArray("a.txt")},
                                         std::pair{QByteArray("x"), QByteArray("a.txt")}}) {
            pair.bob.receive("TSendFileRequest", "Alice", "Bob", size, Random3, name, aliceIP);
            QVERIFY2(!pair.bobTransfers().pendingOffer(), name.constData());
            QCOMPARE(pair.bob.sentOfType("TSendFileNotAccept").size(), 1);
            pair.bob.clearSent();
        }
    }

    void savePathRules() {
        TransferPair pair;
        FileTransfers& t = pair.bobTransfers();
        Settings& settings = *pair.bob.settings;
        settings.writeDefaultDir(u"/in"_s);
        QCOMPARE(t.proposedPath(u"x.txt"_s), u"/in/x.txt"_s);
        settings.writeDefaultDir(u"/in/"_s);
        QCOMPARE(t.proposedPath(u"x.txt"_s), u"/in/x.txt"_s);
        // No folder set: the user's download folder, never the program's working folder.
        settings.writeDefaultDir(QString());
        QVERIFY(!t.downloadsFolder.isEmpty());
        t.downloadsFolder = u"/home/ann/Pobrane"_s;
        QCOMPARE(t.proposedPath(u"x.txt"_s), u"/home/ann/Pobrane/x.txt"_s);
        t.downloadsFolder.clear();
        QCOMPARE(t.proposedPath(u"x.txt"_s), u"x.txt"_s);

        // With RememberLastDir off only a browsed folder is remembered.
        SessionFixture copy(u"Carol"_s);
        copy.preset(u"RememberLastDir"_s, false);
        copy.start();
        QVERIFY(!copy.settings->RememberLastDir());
        copy.session->transfers().rememberFolder(u"/a"_s, false);
        QCOMPARE(copy.settings->DefaultDir(), QString());
        copy.session->transfers().rememberFolder(u"/b"_s, true);
        QCOMPARE(copy.settings->DefaultDir(), u"/b"_s);
        // With it on, a different folder is remembered.
        t.rememberFolder(u"/c"_s, false);
        QCOMPARE(settings.DefaultDir(), u"/c"_s);
    }

    // An existing file is replaced only after a yes; until then nothing is answered.
    void existingFileNeedsAYes() {
        TransferPair pair;
        const QString source = pair.makeFile(u"a.txt"_s, 100);
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, source));
        pair.pump();
        const QString target = pair.bobDir.filePath(u"a.txt"_s);
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("precious");
        }
        QCOMPARE(pair.bobTransfers().acceptOffer(target), FileTransfers::AcceptResult::Exists);
        QVERIFY(pair.pending(pair.bob).isEmpty());
        QVERIFY(pair.bobTransfers().pendingOffer());
        QCOMPARE(pair.bobTransfers().acceptOffer(target, true),
                 FileTransfers::AcceptResult::Accepted);
        // Cancelled before the data came: the old file is untouched and nothing else is left.
        pair.bobTransfers().cancelDownload();
        QCOMPARE(TransferPair::readAll(target), "precious");
        QCOMPARE(TransferPair::entries(pair.bobDir), QStringList{u"a.txt"_s});
        pair.pump();
        QVERIFY(!pair.aliceTransfers().upload().windowOpen);
        QCOMPARE(pair.aliceEvents.last().action, u"cancelled"_s);

        // A folder that cannot take the file: refused with a reason.
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, source));
        pair.pump();
        QCOMPARE(pair.bobTransfers().acceptOffer(pair.bobDir.filePath(u"no/such/a.txt"_s)),
                 FileTransfers::AcceptResult::Failed);
        QCOMPARE(pair.pending(pair.bob).last().PacketType, "TSendFileNotAccept");
    }

    void cancelFromEachSide() {
        TransferPair pair;
        const QString source = pair.makeFile(u"a.txt"_s, 5000);
        QSignalSpy withdrawn(&pair.bobTransfers(), &FileTransfers::offerWithdrawn);

        // The sender cancels while the question is open: the question goes away silently.
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, source));
        pair.pump();
        pair.aliceTransfers().requestCancelUpload();
        QVERIFY(pair.alice.frontEnd.answer(false)); // "no" leaves the offer running
        QVERIFY(pair.aliceTransfers().upload().windowOpen);
        QVERIFY(pair.pending(pair.alice).isEmpty());
        pair.aliceTransfers().requestCancelUpload();
        QVERIFY(pair.alice.frontEnd.answer(true));
        const QList<TPacket> cancel = pair.pending(pair.alice);
        QCOMPARE(cancel.size(), 1);
        QCOMPARE(cancel[0].PacketType, "TUploadFileCancel");
        QCOMPARE(cancel[0].Payload, "<Komunikat>");
        pair.pump();
        QCOMPARE(withdrawn.size(), 1);
        QVERIFY(!pair.bobTransfers().pendingOffer());
        QVERIFY(pair.pending(pair.bob).isEmpty());

        // The receiver cancels in the middle of a block-mode file: the sender stops and no
        // partial file is left.
        QVERIFY(!pair.offerIntoBlocks(u"a.txt"_s, 5000).isEmpty());
        pair.pump();
        int blocks = 0;
        pair.alice.advance(100);
        pair.pump([&](const SessionFixture&, const TPacket& p) {
            return p.PacketType != "TFile" || ++blocks <= 3;
        });
        QCOMPARE(pair.bobTransfers().download().FileBytesReceived, 3 * 450);
        pair.bobTransfers().requestCancelDownload();
        QVERIFY(pair.bob.frontEnd.answer(true));
        pair.pump();
        QVERIFY(!pair.aliceTransfers().upload().windowOpen);
        QCOMPARE(pair.aliceEvents.last().action, u"cancelled"_s);
        QCOMPARE(pair.bobEvents.last().action, u"cancelled"_s);
        QVERIFY(TransferPair::entries(pair.bobDir).isEmpty());
        const LanguageTable& lng = pair.alice.session->language();
        QVERIFY(pair.alice.frontEnd.texts().contains(lng.LngToStr1(58, 0, u"Bob"_s)));
    }

    // What reaches Bob's listening socket other than Alice's stream: a stranger is closed
    // unread, bytes beyond the size are never written, a sender that stops short is a failure.
    void receiverTrustsOnlyTheAcceptedSender() {
        TransferPair pair;
        const QString source = pair.makeFile(u"a.bin"_s, 3000);
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, source));
        // Alice's copy never connects by itself in this test: her packets stay at home.
        pair.alice.clearSent();
        pair.bob.receive("TSendFileRequest", "Alice", "Bob", "3000", Random3, "a.bin",
                         QString::fromLatin1(TransferPair::AliceIP));
        const QString target = pair.bobDir.filePath(u"a.bin"_s);
        QCOMPARE(pair.bobTransfers().acceptOffer(target), FileTransfers::AcceptResult::Accepted);
        const quint16 port = pair.bobTransfers().download().listeningPort();
        const QHostAddress bob(QString::fromLatin1(TransferPair::BobIP));

        QTcpSocket stranger;
        QVERIFY(stranger.bind(QHostAddress(u"127.0.0.3"_s)));
        stranger.connectToHost(bob, port);
        QVERIFY(stranger.waitForConnected(5000));
        stranger.write(QByteArray(3000, 'X'));
        QVERIFY(
            pair.waitFor([&] { return stranger.state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(pair.bobTransfers().download().progress.fileDone, 0);
        pair.bob.advance(FileTransfers::StrangerQuietMs); // said once the burst is over
        QVERIFY2(pair.bob.frontEnd.texts().filter(u"127.0.0.3"_s).size() == 1,
                 qPrintable(pair.bob.frontEnd.texts().join(u'|')));

        // The real sender's data with 500 bytes too many: the file is exactly the size.
        QTcpSocket sender;
        QVERIFY(sender.bind(QHostAddress(QString::fromLatin1(TransferPair::AliceIP))));
        sender.connectToHost(bob, port);
        QVERIFY(sender.waitForConnected(5000));
        sender.write(TransferPair::pattern(3000) + QByteArray(500, 'X'));
        QVERIFY(pair.waitFor([&] { return !pair.bobTransfers().download().windowOpen; }));
        QCOMPARE(pair.bobEvents.last().action, u"done"_s);
        QCOMPARE(TransferPair::readAll(target), TransferPair::pattern(3000));
        // The last percentage pair went back before the close.
        QVERIFY(pair.waitFor([&] { return sender.bytesAvailable() >= 2 || !sender.isOpen(); }));
        const QByteArray pairs = sender.readAll();
        QVERIFY(pairs.size() >= 4 && pairs.size() % 2 == 0);
        // The last pair twice: all is in. A sender that does not reset the connection then (as
        // older copies, which wait for the receiver's close) still sees it closed.
        QCOMPARE(pairs.right(4), QByteArray("\x64\x00\x64\x00", 4));
        QVERIFY(pair.waitFor([&] { return sender.state() == QAbstractSocket::UnconnectedState; }));
    }

    // A receiver of an older copy sends each pair once, may say 100 % before the last bytes, and
    // ends the file by closing: the sender keeps the connection until that close.
    void olderReceiverEndsTheFileByItsClose() {
        TransferPair pair;
        const qint64 size = 300000;
        const QString source = pair.makeFile(u"old.bin"_s, size);
        QTcpServer olderReceiver;
        QTcpSocket* connection = pair.sendToFakeReceiver(source, olderReceiver);
        QVERIFY(connection);
        QByteArray got;
        QVERIFY(pair.waitFor([&] {
            got += connection->readAll();
            return got.size() > size / 2;
        }));
        connection->write(QByteArray("\x32\x00\x64\x00", 4)); // 50 %, then 100 %
        QVERIFY(pair.waitFor([&] { return pair.aliceTransfers().upload().gauge1 == 100; }));
        QVERIFY(pair.aliceTransfers().upload().windowOpen);
        QCOMPARE(TransferPair::actions(pair.aliceEvents).last(), u"up started"_s);
        QVERIFY(pair.waitFor([&] {
            got += connection->readAll();
            return got.size() == size;
        }));
        QCOMPARE(connection->state(), QAbstractSocket::ConnectedState);
        connection->close();
        QVERIFY(pair.waitFor([&] { return !pair.aliceTransfers().upload().windowOpen; }));
        QCOMPARE(pair.aliceEvents.last().action, u"done"_s);
        QCOMPARE(got, TransferPair::pattern(size));
    }

    void receiverReportsAShortStream() {
        TransferPair pair;
        pair.bob.receive("TSendFileRequest", "Alice", "Bob", "3000", Random3, "a.bin",
                         QString::fromLatin1(TransferPair::AliceIP));
        const QString target = pair.bobDir.filePath(u"a.bin"_s);
        QCOMPARE(pair.bobTransfers().acceptOffer(target), FileTransfers::AcceptResult::Accepted);
        QTcpSocket sender;
        QVERIFY(sender.bind(QHostAddress(QString::fromLatin1(TransferPair::AliceIP))));
        sender.connectToHost(QHostAddress(QString::fromLatin1(TransferPair::BobIP)),
                             pair.bobTransfers().download().listeningPort());
        QVERIFY(sender.waitForConnected(5000));
        sender.write(QByteArray(1000, 'Y'));
        QVERIFY(sender.waitForBytesWritten(5000));
        sender.disconnectFromHost();
        QVERIFY(pair.waitFor([&] { return !pair.bobTransfers().download().windowOpen; }));
        QCOMPARE(pair.bobEvents.last().action, u"failed"_s);
        QVERIFY(!pair.bobEvents.last().error.isEmpty());
        QVERIFY(TransferPair::entries(pair.bobDir).isEmpty());
        QCOMPARE(pair.pending(pair.bob).last().PacketType, "TDownloadFileCancel");
    }

    // A receiver that closes before the whole file went out: the sender reports a failure, not
    // "sent".
    void senderReportsAnEarlyClose() {
        TransferPair pair;
        const QString source = pair.makeFile(u"big.bin"_s, 8 * 1024 * 1024);
        QTcpServer fakeReceiver;
        QTcpSocket* connection = pair.sendToFakeReceiver(source, fakeReceiver);
        QVERIFY(connection);
        QVERIFY(pair.waitFor([&] { return connection->bytesAvailable() > 0; }));
        const char half[2] = {50, 0};
        connection->write(half, 2);
        connection->flush();
        connection->close();
        // A moment passes first, in which a cancel from the receiver would explain the close.
        QVERIFY(pair.waitFor([&] {
            pair.alice.advance(100);
            return !pair.aliceTransfers().upload().windowOpen;
        }));
        QCOMPARE(pair.aliceEvents.last().action, u"failed"_s);
        const LanguageTable& lng = pair.alice.session->language();
        QVERIFY(pair.alice.frontEnd.texts().contains(lng.LngToStr0(111, 0)));
        QVERIFY(
            !pair.alice.frontEnd.texts().contains(lng.LngToStr2(727, 0, u"big.bin"_s, u"Bob"_s)));
        QCOMPARE(pair.pending(pair.alice).last().PacketType, "TUploadFileCancel");
    }

    // The receiver cancels while the data flows: the sender reads who cancelled, not a
    // connection error, whichever of the closed connection and the cancel packet comes first.
    void receiverCancelIsNamedOnTheSendingSide() {
        TransferPair pair;
        const QString source = pair.makeFile(u"big.bin"_s, 64 * 1024 * 1024);
        QVERIFY(!pair.offerAndAccept(source).isEmpty());
        QVERIFY(pair.waitFor([&] { return pair.bobTransfers().download().progress.fileDone > 0; }));
        pair.bobTransfers().cancelDownload();
        QTest::qWait(200); // the closed connection reaches the sender before the packet
        pair.pump();
        QVERIFY(!pair.aliceTransfers().upload().windowOpen);
        const LanguageTable& lng = pair.alice.session->language();
        QVERIFY(pair.alice.frontEnd.texts().contains(lng.LngToStr1(58, 0, u"Bob"_s)));
        QVERIFY(!pair.alice.frontEnd.texts().contains(lng.LngToStr0(111, 0)));
        QCOMPARE(pair.aliceEvents.last().action, u"cancelled"_s);
    }
};

QTEST_GUILESS_MAIN(tst_Transfer)
#include "tst_transfer.moc"
