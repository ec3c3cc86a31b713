// How transfers end whatever the partner does: links planted in the download folder are never
// followed, renames on either side keep a transfer going, a partner who leaves, times out, hangs
// or dies ends it within its limit with a line and nothing left behind, a lost start of block
// mode is made good, and afterwards the copy takes offers again.
#include "TransferPair.h"
#include "protocol/Packet.h"
#include "status/NickChange.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

namespace {

// Alice's loopback address as TransferPair defines it, made a QString once for the faked packets
// and sockets below.
const QString AliceIP = QString::fromLatin1(TransferPair::AliceIP);
// A third loopback address, so offers and raw connections from Carol come from an address neither
// copy of the pair uses.
const QString CarolIP = u"127.0.0.3"_s;
// Long enough that nobody times out while a test waits for a transfer's own limit.
constexpr int NoTimeOut = 3600;

// A missing or unreadable file reads as an empty array, so a check against expected bytes fails
// instead of stopping the test.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Missing parent folders are made first, then every byte must be written. WriteOnly truncates a
// file already there.
void write(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Every entry below root, hidden ones (a temporary file) included.
QStringList entries(const QString& root) {
    QStringList names;
    // Hidden and System are included so that a special or temporary file left behind still shows
    // up. Folders are entries of their own, which is why "sub" is listed next to "sub/c.txt".
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // Cuts root and its separator off each path: with root "/tmp/x", "/tmp/x/sub/c.txt" becomes
    // "sub/c.txt".
    while (it.hasNext())
        names.append(it.next().mid(root.size() + 1));
    // Sorting makes the list comparable with a literal whatever order the iterator walks the tree
    // in.
    names.sort();
    return names;
}

// Builds a packet filter that passes every packet except those whose type is in the list. The list
// is captured by value, so a braced temporary outlives the call.
TransferPair::Filter dropping(const QList<QByteArray>& types) {
    return
        [types](const SessionFixture&, const TPacket& p) { return !types.contains(p.PacketType); };
}

// Looks up a numbered line in the copy's own language table with up to two parameters, so checks
// compare against exactly the words that copy shows.
QString text(const SessionFixture& copy, int number, const QString& p1,
             const QString& p2 = QString()) {
    return copy.session->language().LngToStr2(number, 0, p1, p2);
}

// After an end the copy answers the next offer with a question, not "busy".
void takesOffersAgain(SessionFixture& copy) {
    // Clearing first means the check below sees only what answers this one offer.
    copy.clearSent();
    // The offer comes from Carol, who took no part in the transfer that just ended.
    copy.receive("TSendFileRequest", "Carol", copy.nick.toLatin1(), "5", Random3, "c.txt", CarolIP);
    // A pending offer is the question to the user. A copy still busy would have answered with
    // TCannotReceiveFile instead.
    QVERIFY(copy.session->transfers().pendingOffer());
    QVERIFY(copy.sentOfType("TCannotReceiveFile").isEmpty());
    // Refusing clears the question again, so the caller ends with no offer left open.
    copy.session->transfers().refuseOffer();
}

} // namespace

// Each slot builds its own pair of copies and drives their packets through pump or advance, with
// filters that hold some packets back. It then checks events, shown texts, sent packets and files
// on disk.
class tst_TransferEnds : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A link standing at the offered name, leading nowhere or to a file outside: the name counts
    // as taken, and "replace" replaces the link; nothing is written where it pointed.
    void linkAtTheNameIsReplacedNotFollowed_data() {
        // Both rows plant the same link; they differ only in whether something exists at its far
        // end.
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("dangling") << false;
        QTest::newRow("to a file outside") << true;
    }
    void linkAtTheNameIsReplacedNotFollowed() {
        QFETCH(bool, targetExists);
        TransferPair pair;
        QTemporaryDir outside;
        const QString target = outside.filePath(u"target"_s);
        // In the first row nothing is ever written at target, so the link dangles.
        if (targetExists)
            write(target, "precious");
        const QString name = pair.bobDir.filePath(u"got.bin"_s);
        // QFile::link makes a symbolic link at name pointing to target, so the offered name is
        // taken by the link itself.
        QVERIFY(QFile::link(target, name));

        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, pair.makeFile(u"a.bin"_s, 5000)));
        pair.pump();
        // Without replace the answer is Exists even for the dangling link, so the check for a
        // taken name looks at the link, not at what it points to.
        QCOMPARE(pair.bobTransfers().acceptOffer(name), FileTransfers::AcceptResult::Exists);
        QCOMPARE(pair.bobTransfers().acceptOffer(name, true),
                 FileTransfers::AcceptResult::Accepted);
        // Points Alice's upload at Bob's listening port so the next pump connects the two.
        pair.aliceTransfers().connectPort = pair.bobTransfers().download().listeningPort();
        pair.pump();
        // The transfer is over once Bob's download window closes; only then are the files checked.
        QVERIFY(pair.waitFor([&] { return !pair.bobTransfers().download().windowOpen; }));

        QCOMPARE(pair.bobEvents.last().action, u"done"_s);
        QVERIFY(!QFileInfo(name).isSymLink());
        QCOMPARE(readAll(name), TransferPair::pattern(5000));
        // got.bin is the only entry, so no temporary file was left beside it.
        QCOMPARE(entries(pair.bobDir.path()), QStringList{u"got.bin"_s});
        // Outside holds what it held before: the target in the second row, nothing in the first.
        QCOMPARE(entries(outside.path()), targetExists ? QStringList{u"target"_s} : QStringList());
        if (targetExists)
            QCOMPARE(readAll(target), "precious");
    }

    // A folder offered under the name of a link in the download folder is not entered; inside a
    // real folder a link at a file's name is replaced by the file.
    void folderThroughLinksWritesNothingOutside() {
        FolderPair pair;
        QTemporaryDir outside;
        const QString base = pair.aliceDir.filePath(u"Data"_s);
        write(base + u"/a.txt"_s, "abc");
        write(base + u"/sub/b.txt"_s, "defg");

        // Data in Bob's folder is a link to the outside folder, under the very name the folder is
        // offered as.
        const QString planted = pair.bobDir.filePath(u"Data"_s);
        QVERIFY(QFile::link(outside.path(), planted));
        QVERIFY(pair.aliceFolders().sendFolder(u"Bob"_s, base));
        pair.pump();
        // The accept fails even with replace set. The next pump lets Alice learn of it, so her
        // upload is no longer active.
        QCOMPARE(pair.bobFolders().acceptOffer(planted, true), FileTransfers::AcceptResult::Failed);
        pair.pump();
        QVERIFY(!pair.aliceFolders().upload().active());
        QVERIFY(entries(outside.path()).isEmpty());
        // The failure is shown as entry 403, built from the planted path and entry 636.
        QVERIFY(pair.bob.frontEnd.texts().contains(pair.bob.session->language().LngToStr2(
            403, 0, planted, pair.bob.session->language().LngToStr0(636, 0))));

        // Second half: the folder is real, but one file inside it is a link to a file outside.
        const QString target = pair.bobDir.filePath(u"In/Data"_s);
        write(outside.filePath(u"victim"_s), "precious");
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QFile::link(outside.filePath(u"victim"_s), target + u"/a.txt"_s));
        // Replace is set, so the linked a.txt may be replaced.
        QVERIFY(pair.offerAndAccept(base, target, true));
        QVERIFY(pair.runToEnd());
        QCOMPARE(pair.bobEvents.last().action, u"done"_s);
        QVERIFY(!QFileInfo(target + u"/a.txt"_s).isSymLink());
        QCOMPARE(readAll(target + u"/a.txt"_s), "abc");
        QCOMPARE(readAll(target + u"/sub/b.txt"_s), "defg");
        QCOMPARE(entries(outside.path()), QStringList{u"victim"_s});
        QCOMPARE(readAll(outside.filePath(u"victim"_s)), "precious");
    }

    // Either side renames while the question is open: the answer still counts.
    void renamedBeforeTheAnswer_data() {
        QTest::addColumn<bool>("receiverRenames");
        QTest::newRow("receiver") << true;
        QTest::newRow("sender") << false;
    }
    void renamedBeforeTheAnswer() {
        QFETCH(bool, receiverRenames);
        TransferPair pair;
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, pair.makeFile(u"a.bin"_s, 3000)));
        pair.pump();
        // ChangeNick returns 0 when the rename went through. The rename is pumped to the other
        // side before the answer, so the answer meets a changed name.
        QCOMPARE(
            ChangeNick(receiverRenames ? *pair.bob.session : *pair.alice.session, u"Renamed"_s), 0);
        pair.pump();
        const QString target = pair.bobDir.filePath(u"a.bin"_s);
        // The target keeps the offered file name, not the new nick.
        QCOMPARE(pair.bobTransfers().acceptOffer(target), FileTransfers::AcceptResult::Accepted);
        pair.aliceTransfers().connectPort = pair.bobTransfers().download().listeningPort();
        pair.pump();
        // Here it is Alice's upload window that must close, and with done.
        QVERIFY(pair.waitFor([&] { return !pair.aliceTransfers().upload().windowOpen; }));
        QCOMPARE(pair.aliceEvents.last().action, u"done"_s);
        QCOMPARE(readAll(target), TransferPair::pattern(3000));
    }

    // Either side renames in the middle of block mode, whether the other hears of it or not.
    void renameDuringBlockMode_data() {
        QTest::addColumn<bool>("senderRenames");
        QTest::addColumn<bool>("renameHeard");
        // The four rows cover who renames and whether the TNickChange reaches the other copy.
        QTest::newRow("sender, heard") << true << true;
        QTest::newRow("sender, lost") << true << false;
        QTest::newRow("receiver, heard") << false << true;
        QTest::newRow("receiver, lost") << false << false;
    }
    void renameDuringBlockMode() {
        QFETCH(bool, senderRenames);
        QFETCH(bool, renameHeard);
        TransferPair pair;
        // offerIntoBlocks returns the download's target path, or an empty string if the transfer
        // did not get into block mode.
        const QString target = pair.offerIntoBlocks(u"k.bin"_s, 5000);
        QVERIFY(!target.isEmpty());
        pair.pump();
        SessionFixture& renamer = senderRenames ? pair.alice : pair.bob;
        int blocks = 0;
        // Moves Alice's clock on by 100 ms before the blocks are pumped.
        pair.alice.advance(100);
        // The filter sees each packet once. On the third TFile the renamer changes nick
        // mid-stream. In the "lost" rows the TNickChange it sends is held back while everything
        // else passes.
        pair.pump([&](const SessionFixture&, const TPacket& p) {
            if (p.PacketType == "TFile" && ++blocks == 3)
                ChangeNick(*renamer.session, u"Renamed"_s);
            return renameHeard || p.PacketType != "TNickChange";
        });
        // More than three blocks means blocks kept flowing after the rename. The 5000-byte file
        // still has to come out whole, with both sides done.
        QVERIFY(blocks > 3);
        QCOMPARE(readAll(target), TransferPair::pattern(5000));
        QCOMPARE(pair.aliceEvents.last().action, u"done"_s);
        QCOMPARE(pair.bobEvents.last().action, u"done"_s);
    }

    void renamesDuringFolderTransfer() {
        FolderPair pair;
        const QString base = pair.aliceDir.filePath(u"Data"_s);
        // Files of 10, 20, 0 and 30 bytes, one in a subfolder, so an empty file and a nested one
        // are among those sent under a new name.
        write(base + u"/a.txt"_s, QByteArray(10, 'a'));
        write(base + u"/b.txt"_s, QByteArray(20, 'b'));
        write(base + u"/empty.txt"_s, {});
        write(base + u"/sub/c.txt"_s, QByteArray(30, 'c'));
        const QString target = pair.bobDir.filePath(u"Data"_s);
        QVERIFY(pair.offerAndAccept(base, target, true));
        bool aliceRenamed = false, bobRenamed = false;
        // std::exchange returns the old flag and sets it, so each side renames exactly once: Alice
        // on the first TForceSendFile, Bob on the first TForceSendFileAccept. Every packet is
        // still delivered.
        QVERIFY(pair.runToEnd([&](const SessionFixture&, const TPacket& p) {
            if (p.PacketType == "TForceSendFile" && !std::exchange(aliceRenamed, true))
                ChangeNick(*pair.alice.session, u"Ala"_s);
            if (p.PacketType == "TForceSendFileAccept" && !std::exchange(bobRenamed, true))
                ChangeNick(*pair.bob.session, u"Robert"_s);
            return true;
        }));
        // Both renames must have happened, or the run proves nothing.
        QVERIFY(aliceRenamed && bobRenamed);
        QCOMPARE(pair.aliceEvents.last().action, u"done"_s);
        QCOMPARE(pair.bobEvents.last().action, u"done"_s);
        QCOMPARE(entries(target),
                 (QStringList{u"a.txt"_s, u"b.txt"_s, u"empty.txt"_s, u"sub"_s, u"sub/c.txt"_s}));
    }

    // The receiver leaves while the offer is out: the upload ends naming him, and the next one
    // can start.
    void receiverLeavesDuringOffer() {
        TransferPair pair;
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, pair.makeFile(u"a.bin"_s, 100)));
        pair.pump();
        // FormClose takes Bob out while Alice's offer is still unanswered.
        pair.bob.session->FormClose();
        pair.pump();
        QVERIFY(!pair.aliceTransfers().upload().windowOpen);
        QCOMPARE(pair.aliceEvents.last().action, u"failed"_s);
        // The failure text names Bob. It is both the event's error and a line shown to Alice.
        const QString line = text(pair.alice, FileTransfers::TextLeft, u"Bob"_s);
        QCOMPARE(pair.aliceEvents.last().error, line);
        QVERIFY(pair.alice.frontEnd.texts().contains(line));
        // Alice hears a TEnterResponse from Carol, so a second offer has someone to go to.
        // sendFile succeeding shows the first upload left nothing behind.
        pair.alice.receive("TEnterResponse", "Carol", "", "Male", "NotSet", "NotOnAway", CarolIP);
        QVERIFY(pair.aliceTransfers().sendFile(u"Carol"_s, pair.makeFile(u"b.bin"_s, 100)));
    }

    // The sender leaves while the question is open: it goes away with a line.
    void senderLeavesWhileAsked() {
        TransferPair pair;
        // Counts offerWithdrawn on Bob's side, which must fire exactly once.
        QSignalSpy withdrawn(&pair.bobTransfers(), &FileTransfers::offerWithdrawn);
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, pair.makeFile(u"a.bin"_s, 100)));
        pair.pump();
        pair.alice.session->FormClose();
        pair.pump();
        QCOMPARE(withdrawn.size(), 1);
        QVERIFY(!pair.bobTransfers().pendingOffer());
        QVERIFY(pair.bob.frontEnd.texts().contains(
            text(pair.bob, FileTransfers::TextLeft, u"Alice"_s)));
        takesOffersAgain(pair.bob);
    }

    // The same for a folder offer. The question goes, the download that was readied is not active,
    // and the event is failed.
    void folderSenderLeavesWhileAsked() {
        FolderPair pair;
        const QString base = pair.aliceDir.filePath(u"Data"_s);
        write(base + u"/a.txt"_s, "abc");
        QSignalSpy withdrawn(&pair.bobFolders(), &FolderTransfers::offerWithdrawn);
        QVERIFY(pair.aliceFolders().sendFolder(u"Bob"_s, base));
        pair.pump();
        // Makes sure the question is really open before Alice leaves.
        QVERIFY(pair.bobFolders().pendingOffer());
        pair.alice.session->FormClose();
        pair.pump();
        QCOMPARE(withdrawn.size(), 1);
        QVERIFY(!pair.bobFolders().pendingOffer());
        QVERIFY(!pair.bobFolders().download().active());
        QCOMPARE(pair.bobEvents.last().action, u"failed"_s);
        QVERIFY(pair.bob.frontEnd.texts().contains(
            text(pair.bob, FileTransfers::TextLeft, u"Alice"_s)));
        takesOffersAgain(pair.bob);
    }

    // The sender falls silent in block mode: when he times out the download ends, its file goes
    // and the re-requests stop.
    void senderTimesOutDuringBlocks() {
        // Built without NoTimeOut, unlike the limit tests below, so it is Alice's time out and not
        // the data limit that ends this download.
        TransferPair pair;
        const QString target = pair.offerIntoBlocks(u"k.bin"_s, 5000);
        QVERIFY(!target.isEmpty());
        pair.pump();
        int blocks = 0;
        pair.alice.advance(100);
        // Passes everything except Alice's TFile packets after the second, so Bob gets two blocks
        // and then no more data.
        pair.pump([&](const SessionFixture& from, const TPacket& p) {
            return &from != &pair.alice || p.PacketType != "TFile" || ++blocks <= 2;
        });
        // Only Bob's clock moves, one second at a time for at most 40 s, stopping as soon as the
        // window closes.
        for (int second = 0; second < 40 && pair.bobTransfers().download().windowOpen; ++second)
            pair.bob.advance(1000);
        QVERIFY(!pair.bobTransfers().download().windowOpen);
        QCOMPARE(pair.bobEvents.last().action, u"failed"_s);
        QVERIFY(pair.bob.frontEnd.texts().contains(
            text(pair.bob, FileTransfers::TextTimedOut, u"Alice"_s)));
        // The half-written file is gone, and no temporary file was left either.
        QVERIFY(entries(pair.bobDir.path()).isEmpty());
        pair.bob.clearSent();
        // Ten more seconds with no TSendFileMore sent shows no timer still asks for blocks.
        pair.bob.advance(10000);
        QVERIFY(pair.bob.sentOfType("TSendFileMore").isEmpty());
        takesOffersAgain(pair.bob);
    }

    // A sender that stops sending without closing: the download ends after the data limit.
    void hungSenderEndsAfterTheLimit() {
        // NoTimeOut keeps the copies from timing out, so only the data limit can end the download.
        TransferPair pair(QString(), NoTimeOut);
        // Bob gets an offer of 3000 bytes as if from Alice; no real Alice copy connects.
        pair.bob.receive("TSendFileRequest", "Alice", "Bob", "3000", Random3, "a.bin", AliceIP);
        const QString target = pair.bobDir.filePath(u"a.bin"_s);
        QCOMPARE(pair.bobTransfers().acceptOffer(target), FileTransfers::AcceptResult::Accepted);
        // A raw socket bound to Alice's address plays the sender, so the connection comes from the
        // address the offer named.
        QTcpSocket sender;
        QVERIFY(sender.bind(QHostAddress(AliceIP)));
        sender.connectToHost(QHostAddress(QString::fromLatin1(TransferPair::BobIP)),
                             pair.bobTransfers().download().listeningPort());
        QVERIFY(sender.waitForConnected(5000));
        // A third of the offered 3000 bytes, then the socket just stays open.
        sender.write(QByteArray(1000, 'Y'));
        // Progress above zero means the data was read before the clock is moved.
        QVERIFY(pair.waitFor([&] { return pair.bobTransfers().download().progress.fileDone > 0; }));

        // After 59 s the download must still be open and after 61 s closed. These checks pass only
        // if the limit lies past 59 s and within 61 s of this point.
        for (int second = 0; second < 59; ++second)
            pair.bob.advance(1000);
        QVERIFY(pair.bobTransfers().download().windowOpen);
        // Clearing first lets the count below see exactly one cancel, the one sent at the end.
        pair.bob.clearSent();
        pair.bob.advance(2000);
        QVERIFY(!pair.bobTransfers().download().windowOpen);
        // The line names Alice and gives the limit in whole seconds.
        const QString line = text(pair.bob, FileTransfers::TextStalled, u"Alice"_s,
                                  QString::number(FileTransfers::StallLimitMs / 1000));
        QVERIFY(pair.bob.frontEnd.texts().contains(line));
        QCOMPARE(pair.bobEvents.last().error, line);
        QCOMPARE(pair.bob.sentOfType("TDownloadFileCancel").size(), 1);
        QVERIFY(entries(pair.bobDir.path()).isEmpty());
        takesOffersAgain(pair.bob);
    }

    // A receiver that stops reading without closing: the upload ends after the data limit.
    void hungReceiverEndsAfterTheLimit() {
        TransferPair pair(QString(), NoTimeOut);
        // 64 MiB is far more than socket buffers take, so the upload must block once the fake
        // receiver stops reading.
        const QString source = pair.makeFile(u"big.bin"_s, 64 * 1024 * 1024);
        QTcpServer stuck;
        // sendToFakeReceiver points the upload at the stuck server and hands back the socket it
        // accepted, or null.
        QTcpSocket* connection = pair.sendToFakeReceiver(source, stuck);
        QVERIFY(connection);
        connection->setReadBufferSize(1); // reads nothing more
        int seconds = 0;
        // processEvents lets the socket write and fill its buffers before each second of Alice's
        // clock; 300 s caps the wait.
        for (; seconds < 300 && pair.aliceTransfers().upload().windowOpen; ++seconds) {
            QCoreApplication::processEvents();
            pair.alice.advance(1000);
        }
        QVERIFY(!pair.aliceTransfers().upload().windowOpen);
        // Ending only after more seconds than the limit shows the upload was not cut early.
        QVERIFY(seconds > FileTransfers::StallLimitMs / 1000);
        QCOMPARE(pair.aliceEvents.last().action, u"failed"_s);
        QVERIFY(pair.alice.frontEnd.texts().contains(
            text(pair.alice, FileTransfers::TextStalled, u"Bob"_s,
                 QString::number(FileTransfers::StallLimitMs / 1000))));
        QCOMPARE(pair.alice.sentOfType("TUploadFileCancel").size(), 1);
    }

    // Block mode with the path between the copies gone: the sender sends again what may have
    // been lost, both ends stop after the data limit, and the re-requests stop too.
    void blockModeWithThePathGoneEndsBothSides() {
        TransferPair pair(QString(), NoTimeOut);
        const QString target = pair.offerIntoBlocks(u"k.bin"_s, 5000);
        QVERIFY(!target.isEmpty());
        pair.pump();
        int blocks = 0;
        pair.alice.advance(100);
        // Lets the first two blocks through and holds back every later TFile, so Bob waits with a
        // gap.
        const auto cut = [&](const SessionFixture&, const TPacket& p) {
            return p.PacketType != "TFile" || ++blocks <= 2;
        };
        pair.pump(cut);
        int resent = 0, requested = 0;
        // For the limit plus 2 s, only TTimeOut gets through, as if the path between the copies
        // were gone. Every other packet is held back and counted as it goes.
        pair.advance(FileTransfers::StallLimitMs + 2000,
                     [&](const SessionFixture&, const TPacket& p) {
                         resent += p.PacketType == "TFile";
                         requested += p.PacketType == "TSendFileMore";
                         return p.PacketType == "TTimeOut";
                     });
        // At least five blocks were sent again and ten requests for more made before both gave up.
        QVERIFY(resent >= 5);
        QVERIFY(requested >= 10);
        QVERIFY(!pair.aliceTransfers().upload().windowOpen);
        QVERIFY(!pair.bobTransfers().download().windowOpen);
        QCOMPARE(pair.aliceEvents.last().action, u"failed"_s);
        QCOMPARE(pair.bobEvents.last().action, u"failed"_s);
        QVERIFY(entries(pair.bobDir.path()).isEmpty());
        pair.alice.clearSent();
        pair.bob.clearSent();
        // Ten more seconds on each clock, with neither a block nor a request sent, shows both
        // sides stopped their timers.
        pair.alice.advance(10000);
        pair.bob.advance(10000);
        QVERIFY(pair.alice.sentOfType("TFile").isEmpty());
        QVERIFY(pair.bob.sentOfType("TSendFileMore").isEmpty());
        takesOffersAgain(pair.bob);
        // A new upload to Bob starts, so Alice is free again too.
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, pair.makeFile(u"b.bin"_s, 100)));
    }

    // A folder sender that dies between two files: the receiver stops waiting after the limit;
    // the sender, whose announcements go unanswered, sends them again and then ends too.
    void folderPartnerSilentBetweenFiles() {
        FolderPair pair(QString(), NoTimeOut);
        const QString base = pair.aliceDir.filePath(u"Data"_s);
        write(base + u"/a.txt"_s, "abc");
        write(base + u"/b.txt"_s, "defg");
        const QString target = pair.bobDir.filePath(u"Data"_s);
        QVERIFY(pair.offerAndAccept(base, target, true));
        int announcements = 0;
        // Each round pumps once, letting only the first TForceSendFile pass. It stops when Bob has
        // one file done and Alice has announced the next, which Bob never hears.
        QVERIFY(pair.waitFor([&] {
            pair.pump([&](const SessionFixture&, const TPacket& p) {
                return p.PacketType != "TForceSendFile" || ++announcements == 1;
            });
            return pair.bobFolders().download().filesDone() == 1 &&
                   pair.aliceFolders().upload().state() == FolderUpload::State::Announced;
        }));
        int announced = 0;
        // From here only TTimeOut gets through, and each TForceSendFile Alice sends again is
        // counted.
        pair.advance(FileTransfers::StallLimitMs + 2000,
                     [&](const SessionFixture&, const TPacket& p) {
                         announced += p.PacketType == "TForceSendFile";
                         return p.PacketType == "TTimeOut";
                     });
        // At least five repeated announcements were sent before the sender gave up.
        QVERIFY(announced >= 5);
        QVERIFY(!pair.aliceFolders().upload().active());
        QVERIFY(!pair.bobFolders().download().active());
        QCOMPARE(pair.aliceEvents.last().action, u"failed"_s);
        QCOMPARE(pair.bobEvents.last().action, u"failed"_s);
        // Both lines give the limit in whole seconds.
        const QString seconds = QString::number(FileTransfers::StallLimitMs / 1000);
        QVERIFY(pair.bob.frontEnd.texts().contains(
            text(pair.bob, FileTransfers::TextStalled, u"Alice"_s, seconds)));
        QVERIFY(pair.alice.frontEnd.texts().contains(
            text(pair.alice, FileTransfers::TextStalled, u"Bob"_s, seconds)));
        takesOffersAgain(pair.bob);
    }

    // A lost answer to an announcement is made good by announcing again.
    void lostFolderAnswerIsAskedAgain() {
        FolderPair pair(QString(), NoTimeOut);
        const QString base = pair.aliceDir.filePath(u"Data"_s);
        write(base + u"/a.txt"_s, "abc");
        write(base + u"/empty.txt"_s, {});
        const QString target = pair.bobDir.filePath(u"Data"_s);
        QVERIFY(pair.offerAndAccept(base, target, true));
        int lost = 0;
        // Drops the first packet that is either TForceSendFileAccept or TCreateFileOK. At that
        // point lost++ yields 0, so the test is false and lost becomes 1; all later ones pass.
        // Other types pass before lost is read.
        pair.pump([&](const SessionFixture&, const TPacket& p) {
            return (p.PacketType != "TForceSendFileAccept" && p.PacketType != "TCreateFileOK") ||
                   lost++ > 0;
        });
        // Moving the clocks past ResendAfterMs gives the sender time to announce again.
        pair.advance(FileTransfers::ResendAfterMs + 1000);
        QVERIFY(pair.runToEnd());
        QCOMPARE(pair.bobEvents.last().action, u"done"_s);
        QCOMPARE(readAll(target + u"/a.txt"_s), "abc");
        // The empty file must exist as a file once the lost answer is made good.
        QVERIFY(QFileInfo(target + u"/empty.txt"_s).isFile());
    }

    // The single packet that starts block mode is lost, alone or with the first block.
    void lostStartOfBlockMode_data() {
        QTest::addColumn<bool>("firstBlockLost");
        QTest::newRow("start packet") << false;
        QTest::newRow("start packet and first block") << true;
    }
    void lostStartOfBlockMode() {
        QFETCH(bool, firstBlockLost);
        TransferPair pair(QString(), NoTimeOut);
        const QString target = pair.offerIntoBlocks(u"k.bin"_s, 2000);
        QVERIFY(!target.isEmpty());
        // dropping holds back TWantUploadViaUDP, the packet that starts block mode.
        pair.pump(dropping({"TWantUploadViaUDP"}));
        pair.alice.advance(100);
        bool firstSeen = false;
        // With firstBlockLost, exchange returns false only for the first TFile, so that one block
        // is dropped and the rest pass. In the other row every packet passes.
        pair.pump([&](const SessionFixture&, const TPacket& p) {
            return p.PacketType != "TFile" || !firstBlockLost || std::exchange(firstSeen, true);
        });
        if (firstBlockLost) {
            // Without its first block the download cannot finish, so the window is still open.
            // Moving past ResendAfterMs lets the missing block come again.
            QVERIFY(pair.bobTransfers().download().windowOpen);
            pair.advance(FileTransfers::ResendAfterMs + 1000);
        }
        QCOMPARE(readAll(target), TransferPair::pattern(2000));
        QCOMPARE(pair.aliceEvents.last().action, u"done"_s);
        QCOMPARE(pair.bobEvents.last().action, u"done"_s);
    }

    // An offer nobody answers is withdrawn after its limit, the question with it.
    void unansweredOfferIsWithdrawn() {
        TransferPair pair(QString(), NoTimeOut);
        QSignalSpy withdrawn(&pair.bobTransfers(), &FileTransfers::offerWithdrawn);
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, pair.makeFile(u"a.bin"_s, 100)));
        // Two seconds before the limit, the upload is still open.
        pair.advance(FileTransfers::OfferLimitMs - 2000);
        QVERIFY(pair.aliceTransfers().upload().windowOpen);
        // Three more seconds puts the clock one second past the limit.
        pair.advance(3000);
        QVERIFY(!pair.aliceTransfers().upload().windowOpen);
        QCOMPARE(withdrawn.size(), 1);
        // The line gives the limit in whole minutes, OfferLimitMs divided by 60000.
        QVERIFY(pair.alice.frontEnd.texts().contains(
            text(pair.alice, FileTransfers::TextNoAnswer, u"Bob"_s,
                 QString::number(FileTransfers::OfferLimitMs / 60000))));
    }

    // An offer larger than the free space of the folder is said before the answer.
    void offerLargerThanTheFreeSpaceIsSaid() {
        TransferPair pair;
        // Bob's default folder becomes bobDir, the folder the line about free space names.
        pair.bob.settings->writeDefaultDir(pair.bobDir.path());
        const QLocale locale;
        // A small offer first, refused, which clears the question before the huge offer arrives.
        pair.bob.receive("TSendFileRequest", "Alice", "Bob", "5", Random3, "small.bin", AliceIP);
        pair.bobTransfers().refuseOffer();
        // 10^17 bytes, far beyond any test folder. formattedDataSize renders it in the default
        // units, about 88.82 PiB.
        const qint64 huge = 100000000000000000;
        pair.bob.receive("TSendFileRequest", "Alice", "Bob", QByteArray::number(huge), Random3,
                         "huge.bin", AliceIP);
        // Exactly one shown line carries that formatted size. It must name the folder with native
        // separators, and the sender.
        const QStringList said = pair.bob.frontEnd.texts().filter(locale.formattedDataSize(huge));
        QCOMPARE(said.size(), 1);
        QVERIFY(said[0].contains(QDir::toNativeSeparators(pair.bobDir.path())));
        QVERIFY(said[0].contains(u"Alice"_s));
    }

    // A burst of stranger connections to the data port is one line with its count.
    void strangerConnectionsAreCountedPerBurst() {
        TransferPair pair;
        pair.bob.receive("TSendFileRequest", "Alice", "Bob", "3000", Random3, "a.bin", AliceIP);
        QCOMPARE(pair.bobTransfers().acceptOffer(pair.bobDir.filePath(u"a.bin"_s)),
                 FileTransfers::AcceptResult::Accepted);
        // The port is open once the offer is accepted; the strangers connect to it.
        const quint16 port = pair.bobTransfers().download().listeningPort();
        // Each stranger connects from CarolIP, who made no offer, and waits until Bob closes the
        // connection.
        const auto stranger = [&] {
            QTcpSocket socket;
            QVERIFY(socket.bind(QHostAddress(CarolIP)));
            socket.connectToHost(QHostAddress(QString::fromLatin1(TransferPair::BobIP)), port);
            QVERIFY(socket.waitForConnected(5000));
            QVERIFY(
                pair.waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
        };
        // Thirty connections in quick succession make one burst.
        for (int i = 0; i < 30; ++i)
            stranger();
        // Nothing is said while the burst lasts.
        QVERIFY(pair.bob.frontEnd.texts().filter(CarolIP).isEmpty());
        // After StrangerQuietMs with no connection, one line is shown, built from entry 635 with
        // the count 30 and the address.
        pair.bob.advance(FileTransfers::StrangerQuietMs);
        QCOMPARE(pair.bob.frontEnd.texts().filter(CarolIP),
                 QStringList{text(pair.bob, 635, u"30"_s, CarolIP)});
        // A lone later connection is a new burst of one, said with entry 359, which carries only
        // the address.
        stranger();
        pair.bob.advance(FileTransfers::StrangerQuietMs);
        QCOMPARE(pair.bob.frontEnd.texts().filter(CarolIP).size(), 2);
        QCOMPARE(pair.bob.frontEnd.texts().filter(CarolIP).last(), text(pair.bob, 359, CarolIP));
    }

    // A disk that fills up is said in the user's words, and nothing is left on it. Needs its
    // own small file system, so root and a mount namespace of its own.
    void fullDiskIsSaidInTheUsersWords() {
        // Mounting needs an effective user id of 0.
        if (::geteuid() != 0)
            QSKIP("needs root for a small file system of its own");
        // unshare gives the test its own mount namespace. Remounting / as recursively private
        // keeps the tmpfs below from showing up outside it.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            QSKIP("no mount namespace here");
        QTemporaryDir small;
        // A 256 KiB tmpfs cannot hold the 1 MiB file offered next, so writing must fail partway.
        QVERIFY(::mount("tmpfs", QFile::encodeName(small.path()).constData(), "tmpfs", 0,
                        "size=256k") == 0);
        TransferPair pair;
        QVERIFY(pair.aliceTransfers().sendFile(u"Bob"_s, pair.makeFile(u"big.bin"_s, 1024 * 1024)));
        pair.pump();
        const QString target = small.filePath(u"big.bin"_s);
        QCOMPARE(pair.bobTransfers().acceptOffer(target), FileTransfers::AcceptResult::Accepted);
        pair.aliceTransfers().connectPort = pair.bobTransfers().download().listeningPort();
        pair.pump();
        QVERIFY(pair.waitFor([&] { return !pair.bobTransfers().download().windowOpen; }));
        const LanguageTable& lng = pair.bob.session->language();
        QCOMPARE(pair.bobEvents.last().action, u"failed"_s);
        // The event's error is entry 633 alone; the shown line wraps it in entry 351.
        QCOMPARE(pair.bobEvents.last().error, lng.LngToStr0(633, 0));
        QVERIFY(pair.bob.frontEnd.texts().contains(lng.LngToStr1(351, 0, lng.LngToStr0(633, 0))));
        // The partial file was removed from the small file system.
        QVERIFY(entries(small.path()).isEmpty());
        ::umount(QFile::encodeName(small.path()).constData());
    }
};

// QTEST_GUILESS_MAIN runs every private slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_TransferEnds)
#include "tst_transferends.moc"
