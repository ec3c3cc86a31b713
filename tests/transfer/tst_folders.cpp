// Sending a whole folder between two copies of the core: the tree arrives file by file over TCP
// on the loopback network, hostile paths from a sender create nothing outside the chosen folder,
// and either side can end the transfer.
#include "TestSupport.h"
#include "TransferPair.h"
#include "protocol/Packet.h"
#include "transfer/FolderTransfers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

namespace {

// Fails the running test through QVERIFY/QCOMPARE if the parent folders cannot be made, the file
// cannot be opened or fewer bytes than given are written; an empty array still creates an empty
// file.
void write(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Relative path -> contents ("/" for a folder) of every entry below root.
QMap<QString, QByteArray> tree(const QString& root) {
    QMap<QString, QByteArray> entries;
    // Hidden and System are included so that dot-files and special entries such as links are
    // compared as well, and Subdirectories walks the whole depth.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Keys are paths relative to root with a leading slash, e.g. root "/x" and entry
        // "/x/sub/b.txt" give "/sub/b.txt"; a file that cannot be opened still appears, marked
        // "unreadable", so two trees differ when such a file exists on only one side.
        entries.insert(path.mid(root.size()), it.fileInfo().isDir()            ? "/"
                                              : file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                               : "unreadable");
    }
    return entries;
}

// The folders' copies, both in windows-1250.
struct Windows1250Pair : FolderPair {
    // Passes the codec name to FolderPair, so both copies put names on the wire in windows-1250.
    Windows1250Pair() : FolderPair(u"windows-1250"_s) {}
};

// Walks from the end, so the most recent event with that action wins; the pointer points into the
// list and is only good while the list is not changed.
const TransferEvent* lastOf(const QList<TransferEvent>& events, const QString& action) {
    for (auto it = events.crbegin(); it != events.crend(); ++it)
        if (it->action == action)
            return &*it;
    return nullptr;
}

} // namespace

class tst_Folders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Builds a tree with an empty file, a large binary file, an empty subfolder and non-ASCII
    // names, sends it from Alice to Bob, and checks the copy, both windows, the closing lines and
    // the events.
    void treeArrivesIdentical() {
        Windows1250Pair pair;
        const QString base = pair.aliceDir.filePath(u"Dane źródłowe"_s);
        MX_CHECKED(write(base + u"/a.txt"_s, QByteArray(10, 'a')));
        MX_CHECKED(write(base + u"/pusty.txt"_s, {}));
        MX_CHECKED(write(base + u"/sub/b.txt"_s, QByteArray(20, 'b')));
        // 700 KiB plus 3 bytes, so the transfer is not a whole number of KiB.
        MX_CHECKED(write(base + u"/sub/głęboko/żółw.bin"_s, TransferPair::pattern(700 * 1024 + 3)));
        QVERIFY(QDir().mkpath(base + u"/sub/nic"_s));
        QVERIFY(QDir().mkpath(base + u"/Łódź"_s));

        // Alice only sends the offer here; nothing reaches Bob until pump() is called.
        QVERIFY(pair.aliceFolders().sendFolder(u"Bob"_s, base));
        const QList<TPacket> offer = pair.pending(pair.alice);
        QCOMPARE(offer.size(), 1);
        QCOMPARE(offer[0].PacketType, "TSendDirRequest");
        // The offered size is the sum of all file sizes: 10 + 0 + 20 + (700 * 1024 + 3) = 716833;
        // folders add nothing.
        QCOMPARE(offer[0].Param2, QByteArray::number(30 + 700 * 1024 + 3));
        // The name is checked as raw wire bytes, not as UTF-8 text.
        QCOMPARE(offer[0].Payload, "Dane \x9Fr\xF3"
                                   "d\xB3owe");
        // The sender's upload window opens as soon as the offer goes out, and it is marked as a
        // folder transfer.
        QVERIFY(pair.aliceTransfers().upload().windowOpen);
        QVERIFY(pair.aliceTransfers().upload().DirTransfer);
        QCOMPARE(pair.aliceTransfers().upload().label1,
                 pair.alice.session->language().LngToStr1(97, 0, u"-"_s));

        // Attached before pump() so that the signal raised while the offer arrives is counted.
        QSignalSpy offered(&pair.bobFolders(), &FolderTransfers::offerReceived);
        pair.pump();
        QCOMPARE(offered.size(), 1);
        QCOMPARE(pair.bobFolders().pendingOffer()->folderName, u"Dane źródłowe"_s);
        QCOMPARE(pair.bobFolders().pendingOffer()->nick, u"Alice"_s);
        const QString target = pair.bobDir.filePath(u"In/Dane źródłowe"_s);
        // The target does not exist yet, so it is accepted without the second question that a
        // non-empty folder needs.
        pair.bobFolders().acceptOffer(target);
        QVERIFY(pair.bobTransfers().download().windowOpen);

        // The current file shows in both windows while it travels.
        QStringList labels;
        // Collects each new value of the receiver's label once, so the test can later find the
        // label for a file that only showed for a short time.
        QObject::connect(&pair.bobTransfers().download(), &Download::changed, [&] {
            const QString label = pair.bobTransfers().download().label1;
            if (labels.isEmpty() || labels.last() != label)
                labels.append(label);
        });
        // Runs both sides until the transfer settles, and fails if it does not.
        QVERIFY(pair.runToEnd());

        QCOMPARE(tree(target), tree(base));
        // Eight entries: a.txt, pusty.txt, sub, sub/b.txt, sub/głęboko, the .bin file inside it,
        // and the empty folders sub/nic and Łódź; empty folders must arrive too.
        QCOMPARE(tree(target).size(), 8);
        QVERIFY(labels.contains(pair.bob.session->language().LngToStr1(98, 0, u"żółw.bin"_s)));
        QVERIFY(!pair.aliceTransfers().upload().windowOpen);
        QVERIFY(!pair.bobTransfers().download().windowOpen);
        // After the end the receiver's window is closed and no longer marked as a folder transfer.
        QVERIFY(!pair.bobTransfers().download().DirTransfer);
        const LanguageTable& lng = pair.alice.session->language();
        QVERIFY(pair.alice.frontEnd.texts().contains(
            lng.LngToStr2(729, 0, u"Dane źródłowe"_s, u"Bob"_s)));
        QVERIFY(pair.bob.frontEnd.texts().contains(lng.LngToStr3(
            728, 0, u"Dane źródłowe"_s, u"Alice"_s, QDir::toNativeSeparators(target))));

        // The sender's last "done" event describes the whole folder, not just its last file.
        const TransferEvent* sent = lastOf(pair.aliceEvents, u"done"_s);
        QVERIFY(sent);
        QVERIFY(sent->folder);
        QCOMPARE(sent->name, u"Dane źródłowe"_s);
        // Four files: a.txt, pusty.txt, b.txt and the .bin file; the empty folders are not
        // counted.
        QCOMPARE(sent->files, 4);
        QCOMPARE(sent->filesDone, 4);
        QCOMPARE(sent->bytes, sent->size);
        const TransferEvent* received = lastOf(pair.bobEvents, u"done"_s);
        QVERIFY(received);
        QCOMPARE(received->filesDone, 4);
        QCOMPARE(received->path, target);
        // The receiver's "done" event reports files as -1 while filesDone is 4 and path is the
        // chosen target.
        QCOMPARE(received->files, -1);
        // Both sides start with the offer and then the acceptance; later events are not fixed
        // here.
        QCOMPARE(TransferPair::actions(pair.aliceEvents).first(2),
                 (QStringList{u"up offered"_s, u"up accepted"_s}));
        QCOMPARE(TransferPair::actions(pair.bobEvents).first(2),
                 (QStringList{u"down offered"_s, u"down accepted"_s}));
        // At least one sender event names the file by its path below the folder, with forward
        // slashes.
        bool namedTheBigFile = false;
        for (const TransferEvent& e : pair.aliceEvents)
            namedTheBigFile |= e.file == u"sub/głęboko/żółw.bin";
        QVERIFY(namedTheBigFile);

        // Both sides are free for the next transfer.
        QVERIFY(pair.offerAndAccept(base + u"/sub"_s, pair.bobDir.filePath(u"again"_s)));
        QVERIFY(pair.runToEnd());
        // A second folder into a new target works with the same pair, so neither side stayed busy
        // after the first transfer.
        QCOMPARE(tree(pair.bobDir.filePath(u"again"_s)), tree(base + u"/sub"_s));
    }

    // Every file has a connection of its own, and none may stay behind in TIME_WAIT at either
    // end: hundreds of them on the receiver's port slowed every later bind on it.
    void manyFilesLeaveNoWaitingConnection() {
        FolderPair pair;
        const QString base = pair.aliceDir.filePath(u"many"_s);
        // Spread over seven folders d0 to d6 (i % 7), with sizes from 1 to 3000 bytes: e.g. i =
        // 100 goes into d2 with 1 + 3700 % 3000 = 701 bytes.
        for (int i = 0; i < 300; ++i)
            MX_CHECKED(write(base + u"/d%1/f%2"_s.arg(i % 7).arg(i),
                             TransferPair::pattern(1 + i * 37 % 3000)));
        const QString target = pair.bobDir.filePath(u"many"_s);
        QVERIFY(pair.offerAndAccept(base, target));
        QVERIFY(pair.runToEnd());
        QVERIFY(lastOf(pair.bobEvents, u"done"_s));
        QCOMPARE(tree(target), tree(base));
        // Counts connections in TIME_WAIT on Bob's address and the port his download listened on;
        // any leftover fails the test.
        QCOMPARE(TransferPair::timeWaitConnections(QString::fromLatin1(TransferPair::BobIP),
                                                   pair.bobTransfers().download().listenPort),
                 0);
    }

    // A folder with nothing to send (its only entry, a link to outside, is left out with a line)
    // still arrives, as an empty folder.
    void emptyFolderEndsAtOnce() {
        Windows1250Pair pair;
        const QString base = pair.aliceDir.filePath(u"nothing"_s);
        QVERIFY(QDir().mkpath(base));
        MX_CHECKED(write(pair.aliceDir.filePath(u"secret.txt"_s), "not for Bob"));
        // The folder's only entry is a link to a file outside it.
        QVERIFY(QFile::link(pair.aliceDir.filePath(u"secret.txt"_s), base + u"/link.txt"_s));
        QVERIFY(pair.offerAndAccept(base, pair.bobDir.filePath(u"nothing"_s)));
        QVERIFY(pair.runToEnd());
        // The sender shows text 404 for the skipped link, with text 426 as its reason.
        QVERIFY(pair.alice.frontEnd.texts().contains(
            pair.alice.session->language().LngToStr2(404, 0, u"link.txt"_s, pair.text(426))));
        // The receiver still creates the target as an empty folder, and both sides record "done".
        QVERIFY(QFileInfo(pair.bobDir.filePath(u"nothing"_s)).isDir());
        QVERIFY(tree(pair.bobDir.filePath(u"nothing"_s)).isEmpty());
        QVERIFY(lastOf(pair.aliceEvents, u"done"_s));
        QVERIFY(lastOf(pair.bobEvents, u"done"_s));
    }

    // Paths a hostile sender may announce once the folder is accepted: each cancels the whole
    // transfer and nothing appears outside the chosen folder.
    void hostilePathCancels_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("path");
        // Each row gives the packet type used to announce the path and the path itself, in the
        // backslash form the protocol uses.
        QTest::newRow("parent") << QByteArray("TForceSendFile") << u"\\..\\evil.txt"_s;
        QTest::newRow("parent further in")
            << QByteArray("TForceSendFile") << u"\\sub\\..\\..\\..\\evil.txt"_s;
        QTest::newRow("absolute") << QByteArray("TForceSendFile") << u"/tmp/evil.txt"_s;
        QTest::newRow("drive") << QByteArray("TForceSendFile") << u"\\C:\\evil.txt"_s;
        QTest::newRow("unc") << QByteArray("TCreateFile") << u"\\\\\\server\\share\\evil"_s;
        QTest::newRow("empty name") << QByteArray("TCreateFile") << u"\\a\\\\evil"_s;
        QTest::newRow("device") << QByteArray("TCreateFile") << u"\\NUL"_s;
        // "out" is a link inside the target that points to a folder outside it, so these two rows
        // test paths that go out through a link.
        QTest::newRow("link out") << QByteArray("TForceSendFile") << u"\\out\\evil.txt"_s;
        QTest::newRow("folder via link") << QByteArray("TCreateFile") << u"\\out\\evil\\"_s;
    }
    void hostilePathCancels() {
        QFETCH(QByteArray, type);
        QFETCH(QString, path);
        // Bob's target holds a link "out" to a folder beside it; the snapshot taken after that
        // must still match at the end, so neither the target nor the outside folder may gain
        // anything.
        Windows1250Pair pair;
        const QString base = pair.aliceDir.filePath(u"src"_s);
        MX_CHECKED(write(base + u"/a.txt"_s, "abc"));
        const QString target = pair.bobDir.filePath(u"In/src"_s);
        QVERIFY(QDir().mkpath(target));
        const QString outside = pair.bobDir.filePath(u"outside"_s);
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(QFile::link(outside, target + u"/out"_s));
        const auto before = tree(pair.bobDir.path());

        // Alice's own announcement never arrives; the hostile one takes its place.
        const auto dropAnnouncements = [](const SessionFixture&, const TPacket& p) {
            // Returns false for Alice's own file and folder announcements, so pump() holds them
            // back while every other packet passes.
            return p.PacketType != "TForceSendFile" && p.PacketType != "TCreateFile";
        };
        QVERIFY(pair.aliceFolders().sendFolder(u"Bob"_s, base));
        pair.pump();
        // The second argument confirms the target, which already exists because the link was put
        // in it.
        QCOMPARE(pair.bobFolders().acceptOffer(target, true),
                 FileTransfers::AcceptResult::Accepted);
        pair.pump(dropAnnouncements);
        // The hostile announcement is delivered to Bob as if it came from Alice's address, with
        // the path taken as Latin-1 bytes.
        pair.bob.receive(type, "Alice", "Bob", "3", Random3, path.toLatin1(),
                         QString::fromLatin1(TransferPair::AliceIP));
        QVERIFY(pair.runToEnd(dropAnnouncements));

        // The whole of Bob's folder, including the outside folder, is exactly as it was before the
        // packet.
        QCOMPARE(tree(pair.bobDir.path()), before);
        // Bob neither accepted the file nor confirmed its creation; instead his download fails
        // with an error that names the path, and Alice sees the transfer cancelled by Bob.
        QCOMPARE(pair.bob.sentOfType("TForceSendFileAccept").size(), 0);
        QCOMPARE(pair.bob.sentOfType("TCreateFileOK").size(), 0);
        QVERIFY(lastOf(pair.bobEvents, u"failed"_s));
        QVERIFY(lastOf(pair.bobEvents, u"failed"_s)->error.contains(path));
        QVERIFY(lastOf(pair.aliceEvents, u"cancelled"_s));
        QVERIFY(pair.alice.frontEnd.texts().contains(
            pair.alice.session->language().LngToStr1(106, 0, u"Bob"_s)));
    }

    // A folder that holds anything is used only after a second yes: a no leaves it as it was and
    // refuses the offer, a yes replaces the files of the same names. An empty one is taken at once.
    void existingFolderNeedsYes() {
        Windows1250Pair pair;
        const QString base = pair.aliceDir.filePath(u"src"_s);
        MX_CHECKED(write(base + u"/a.txt"_s, "new"));
        MX_CHECKED(write(base + u"/sub/b.txt"_s, "new b"));
        const QString target = pair.bobDir.filePath(u"src"_s);
        MX_CHECKED(write(target + u"/a.txt"_s, "old"));
        MX_CHECKED(write(target + u"/keep.txt"_s, "keep"));
        const auto before = tree(pair.bobDir.path());
        using Result = FileTransfers::AcceptResult;

        QVERIFY(pair.aliceFolders().sendFolder(u"Bob"_s, base));
        pair.pump();
        // The target already holds files, so the first accept only asks again; the offer stays
        // open and Bob sends nothing yet.
        QCOMPARE(pair.bobFolders().acceptOffer(target), Result::Exists);
        QVERIFY(pair.bobFolders().pendingOffer());
        QCOMPARE(pair.bobFolders().download().state(), FolderDownload::State::Asking);
        QVERIFY(pair.pending(pair.bob).isEmpty());
        // Refusing at the second question refuses the whole offer; Alice records "refused" and
        // Bob's folder is unchanged.
        pair.bobFolders().refuseOffer();
        QVERIFY(pair.runToEnd());
        QVERIFY(lastOf(pair.aliceEvents, u"refused"_s));
        QVERIFY(pair.alice.frontEnd.texts().contains(
            pair.alice.session->language().LngToStr1(100, 0, u"Bob"_s)));
        QCOMPARE(tree(pair.bobDir.path()), before);

        QVERIFY(pair.aliceFolders().sendFolder(u"Bob"_s, base));
        pair.pump();
        QCOMPARE(pair.bobFolders().acceptOffer(target), Result::Exists);
        // Accepting again with the confirming flag starts the transfer into the existing folder.
        QCOMPARE(pair.bobFolders().acceptOffer(target, true), Result::Accepted);
        QVERIFY(pair.runToEnd());
        QVERIFY(lastOf(pair.aliceEvents, u"done"_s));
        // a.txt is replaced and sub/b.txt added, but keep.txt, which Alice did not send, stays.
        const QMap<QString, QByteArray> replaced{{u"/a.txt"_s, "new"},
                                                 {u"/keep.txt"_s, "keep"},
                                                 {u"/sub"_s, "/"},
                                                 {u"/sub/b.txt"_s, "new b"}};
        QCOMPARE(tree(target), replaced);

        const QString empty = pair.bobDir.filePath(u"empty"_s);
        QVERIFY(QDir().mkpath(empty));
        QVERIFY(pair.aliceFolders().sendFolder(u"Bob"_s, base));
        pair.pump();
        // An existing but empty folder is accepted without the second question.
        QCOMPARE(pair.bobFolders().acceptOffer(empty), Result::Accepted);
        QVERIFY(pair.runToEnd());
        QCOMPARE(tree(empty), tree(base));
    }

    // Folder packets count only inside a folder download the user accepted, from its sender.
    void unaskedPacketsAreDropped() {
        Windows1250Pair pair;
        const QString alice = QString::fromLatin1(TransferPair::AliceIP);
        // Before any offer, neither announcement type gets an answer, and no file is created in
        // the working folder.
        pair.bob.receive("TCreateFile", "Alice", "Bob", Random2, "<random3>", "\\x.txt", alice);
        pair.bob.receive("TForceSendFile", "Alice", "Bob", "5", Random3, "\\y.txt", alice);
        QCOMPARE(pair.bob.sentPackets().size(), 0);
        QVERIFY(!QFileInfo::exists(u"x.txt"_s) && !QFileInfo::exists(u"y.txt"_s));

        const QString base = pair.aliceDir.filePath(u"src"_s);
        MX_CHECKED(write(base + u"/a.txt"_s, "abc"));
        QVERIFY(pair.aliceFolders().sendFolder(u"Bob"_s, base));
        pair.pump();
        const QString target = pair.bobDir.filePath(u"src"_s);
        pair.bobFolders().acceptOffer(target);
        // After the acceptance Alice's first file announcement is held back, so the download stays
        // open while forged packets arrive.
        pair.pump([](const SessionFixture&, const TPacket& p) {
            return p.PacketType != "TForceSendFile";
        });
        // Right nick but a different address, then the right address but a different nick: neither
        // creates z.txt, and the real download stays active.
        pair.bob.receive("TCreateFile", "Alice", "Bob", Random2, "<random3>", "\\z.txt",
                         u"127.0.0.9"_s);
        pair.bob.receive("TCreateFile", "Mallory", "Bob", Random2, "<random3>", "\\z.txt", alice);
        QVERIFY(!QFileInfo::exists(target + u"/z.txt"_s));
        QVERIFY(pair.bobFolders().download().active());
    }

    // The receiver's close may reach the sender before his cancel: the sender waits a moment
    // and names who cancelled; without a cancel the break is a failure after that moment.
    void aBreakBeforeTheReceiversCancelNamesHim_data() {
        QTest::addColumn<bool>("cancelFollows");
        QTest::newRow("his cancel follows") << true;
        QTest::newRow("nothing follows") << false;
    }
    void aBreakBeforeTheReceiversCancelNamesHim() {
        QFETCH(bool, cancelFollows);
        FolderPair pair;
        const QString base = pair.aliceDir.filePath(u"src"_s);
        MX_CHECKED(write(base + u"/big.bin"_s, TransferPair::pattern(64 * 1024)));
        QVERIFY(pair.aliceFolders().sendFolder(u"Bob"_s, base));
        pair.pump();
        pair.bobFolders().acceptOffer(pair.bobDir.filePath(u"src"_s));
        // Bob's acceptance of the first file is held back, so Alice is still at the point where
        // she announced it.
        pair.pump([](const SessionFixture&, const TPacket& p) {
            return p.PacketType != "TForceSendFileAccept";
        });
        QCOMPARE(pair.aliceFolders().upload().state(), FolderUpload::State::Announced);

        // Simulates Alice's single-file upload breaking; the folder upload must stay active for a
        // while rather than fail at once.
        Q_EMIT pair.aliceTransfers().upload().failed(u"Connection reset by peer"_s, false);
        QVERIFY(pair.aliceFolders().upload().active());
        // Either Bob's cancel arrives, or Alice's clock moves on by 1000 with nothing arriving.
        if (cancelFollows)
            pair.bobTransfers().cancelDownload();
        else
            pair.alice.advance(1000);
        QVERIFY(pair.runToEnd());

        const LanguageTable& lng = pair.alice.session->language();
        // With a cancel Alice shows text 106 naming Bob and records "cancelled"; without one she
        // shows text 111 and records "failed", never both.
        QCOMPARE(pair.alice.frontEnd.texts().contains(lng.LngToStr1(106, 0, u"Bob"_s)),
                 cancelFollows);
        QCOMPARE(pair.alice.frontEnd.texts().contains(lng.LngToStr0(111, 0)), !cancelFollows);
        QVERIFY(lastOf(pair.aliceEvents, cancelFollows ? u"cancelled"_s : u"failed"_s));
    }

    void eitherSideEnds_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("aliceEnd");
        QTest::addColumn<QString>("bobEnd");
        // Each row names who ends the transfer, at which point (while the question is open or
        // during the first file), and the action each side must record last.
        QTest::newRow("receiver says no")
            << u"bob"_s << u"question"_s << u"refused"_s << u"refused"_s;
        QTest::newRow("sender withdraws the question")
            << u"alice"_s << u"question"_s << u"cancelled"_s << u"cancelled"_s;
        QTest::newRow("sender cancels during a file")
            << u"alice"_s << u"file"_s << u"cancelled"_s << u"cancelled"_s;
        QTest::newRow("receiver cancels during a file")
            << u"bob"_s << u"file"_s << u"cancelled"_s << u"cancelled"_s;
        // Here Alice connects to a port that refuses, so no block is sent; her upload fails while
        // Bob's download ends as cancelled.
        QTest::newRow("no connection: no blocks, the folder fails")
            << u"nobody"_s << u"file"_s << u"failed"_s << u"cancelled"_s;
    }
    void eitherSideEnds() {
        QFETCH(QString, who);
        QFETCH(QString, when);
        QFETCH(QString, aliceEnd);
        QFETCH(QString, bobEnd);
        Windows1250Pair pair;
        const QString base = pair.aliceDir.filePath(u"src"_s);
        MX_CHECKED(write(base + u"/big.bin"_s, TransferPair::pattern(64 * 1024)));
        MX_CHECKED(write(base + u"/later.txt"_s, "later"));
        const QString target = pair.bobDir.filePath(u"src"_s);
        QSignalSpy withdrawn(&pair.bobFolders(), &FolderTransfers::offerWithdrawn);
        QVERIFY(pair.aliceFolders().sendFolder(u"Bob"_s, base));
        pair.pump();
        QVERIFY(pair.bobFolders().pendingOffer());
        if (when == u"file") {
            // Points Alice's connections at a port that refuses them; this must happen before Bob
            // accepts.
            if (who == u"nobody")
                pair.aliceTransfers().connectPort = pair.refusedPort();
            pair.bobFolders().acceptOffer(target);
            // Bob listens for the first file; the acceptance is held back so that no connection
            // is made (unless it is to fail).
            pair.pump([&](const SessionFixture&, const TPacket& p) {
                // For "nobody" every packet passes so the connection attempt is made and fails;
                // otherwise Bob's file acceptance is held back so the file never starts.
                return who == u"nobody" || p.PacketType != "TForceSendFileAccept";
            });
            QCOMPARE(pair.bobFolders().download().state(), FolderDownload::State::Receiving);
        }
        // Bob refuses during the question but cancels during a file; Alice cancels either way;
        // "nobody" does nothing and relies on the failed connection.
        if (who == u"bob" && when == u"question")
            pair.bobFolders().refuseOffer();
        else if (who == u"bob")
            pair.bobTransfers().cancelDownload();
        else if (who == u"alice")
            pair.aliceTransfers().cancelUpload();
        // A refused connection ends the folder once the sender has waited for a cancel in vain.
        QVERIFY(pair.waitFor([&] {
            pair.pump();
            // Moves Alice's clock on in each round so that her wait for a cancel runs out.
            if (who == u"nobody")
                pair.alice.advance(100);
            // Done only when both the folder upload and the folder download are inactive.
            return !pair.aliceFolders().upload().active() && !pair.bobFolders().download().active();
        }));

        QCOMPARE(lastOf(pair.aliceEvents, aliceEnd) != nullptr, true);
        QCOMPARE(lastOf(pair.bobEvents, bobEnd) != nullptr, true);
        // offerWithdrawn is raised only when Alice cancels while Bob is still being asked.
        QCOMPARE(withdrawn.size(), who == u"alice" && when == u"question" ? 1 : 0);
        QVERIFY(!pair.bobFolders().pendingOffer());
        QVERIFY(!pair.aliceTransfers().upload().windowOpen);
        QVERIFY(!pair.bobTransfers().download().windowOpen);
        // No half-written file is left behind.
        QVERIFY(!QFileInfo::exists(target + u"/big.bin"_s));
        // The target may or may not have been created; if it exists, it must be empty.
        if (QFileInfo(target).isDir())
            QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_Folders)
#include "tst_folders.moc"
