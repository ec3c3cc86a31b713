/*
 * Runs a folder upload and a folder download against each other in memory, with no sockets or
 * timers. Wire acts as host for both: a packet passed to send is recorded, its text fields are
 * decoded with the windows-1250 codec and it is queued for the other side, and pump() runs the
 * queue until it is empty. A file travels by pairing streamFile on the sending side with
 * receiveFile on the receiving side; finishStream then copies the file on disk and tells the
 * download first and the upload second. Tests can also call either side directly to forge packets,
 * to answer the folder question themselves or to hold a file open mid-stream.
 */
#include "TestSupport.h"
#include "protocol/WireText.h"
#include "transfer/FolderDownload.h"
#include "transfer/FolderUpload.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <deque>

using namespace mx;
using namespace Qt::StringLiterals;

namespace {

// Fixed nicks and addresses of the two sides; route() and fromSender() use them as the packets'
// sources.
const QString SenderNick = u"Ala"_s;
const QString SenderIP = u"10.0.0.1"_s;
const QString ReceiverNick = u"Łukasz"_s;
const QString ReceiverIP = u"10.0.0.2"_s;

void write(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Relative path -> contents ("/" for a folder) of every entry below root.
QMap<QString, QByteArray> tree(const QString& root) {
    // Unlike the other test file's tree(), there is no System flag, and a file that cannot be
    // opened is recorded as empty rather than as "unreadable".
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size());
        if (it.fileInfo().isDir()) {
            entries.insert(relative, "/");
        } else {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            entries.insert(relative, file.readAll());
        }
    }
    return entries;
}

// Both sides of a folder transfer joined by an in-memory wire in windows-1250: packets travel as
// bytes and are read back as text, and each file's stream is a copy from disk to disk. Work is
// queued and run by pump(), so nothing re-enters a side while it is deciding.
class Wire : public FolderUpload::Host, public FolderDownload::Host {
public:
    // One Wire is the host of both sides; the casts pick which host interface each side gets, and
    // the download checks names under POSIX rules.
    Wire()
        : upload(static_cast<FolderUpload::Host&>(*this)),
          download(static_cast<FolderDownload::Host&>(*this), FileNameRules::Posix) {}

    // FolderHost: the side that sends is the one in the middle of a call.
    void send(const FolderPacket& p) override {
        // The packet is kept with its raw bytes for byte-level checks; only param1 and the payload
        // are decoded, so the other side sees text exactly as a real peer would after decoding
        // them.
        packets.append(p);
        const QString param1 = codec.toText(p.param1);
        const QString payload = codec.toText(p.payload);
        const QByteArray param2 = p.param2;
        const QByteArray type = p.type;
        // Copies are captured by value, so clearing packets later does not touch deliveries
        // already queued.
        later([=, this] { route(type, param1, param2, payload); });
    }
    QByteArray toWire(const QString& t) const override { return codec.toWire(t); }
    // Records a line as its number, a space, and the arguments joined by "|", e.g. 729 with {"Dane
    // źródłowe", "Łukasz"} becomes "729 Dane źródłowe|Łukasz".
    void line(int number, const QStringList& args) override {
        lines.append(QString::number(number) + u' ' + args.join(u'|'));
    }
    // Texts come back as "<n>", so a line that embeds a reason text shows it as, e.g., "<414>".
    QString text(int number) const override { return u"<"_s + QString::number(number) + u'>'; }
    void changed() override {}

    // FolderUpload::Host
    void streamFile(const QString& address, const QueuedEntry& entry) override {
        // Every file must go to the receiver's address.
        QCOMPARE(address, ReceiverIP);
        streaming = entry;
        // With autoStream off the file stays mid-stream until a test acts, which lets cancels hit
        // during a file.
        if (autoStream)
            later([this] { finishStream(); });
    }
    void stopStream() override { streaming.reset(); }

    // FolderDownload::Host
    void askFolder(const QString& name, const QString& sender, Answer answer) override {
        questions.append(name + u'|' + sender);
        // The answer is kept so a test can give it later; with acceptInto unset the question stays
        // open.
        pendingAnswer = std::move(answer);
        // Answering with a path accepts into that path; a test that answers with std::nullopt
        // refuses.
        if (acceptInto)
            later([this] { pendingAnswer(*acceptInto); });
    }
    void dismissQuestion() override { ++dismissed; }
    bool busyWithFile() const override { return busy; }
    // Truncating on open leaves an empty file at the path at once; an error string means failure
    // and an empty string means success.
    QString receiveFile(const QString& localPath, qint64 size) override {
        QFile file(localPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return file.errorString();
        receiving = {localPath, size};
        return {};
    }
    void stopReceiving() override { receiving.reset(); }

    // Does nothing until both the sender has started a stream and the receiver has a file open, so
    // the two calls can come in either order.
    void finishStream() {
        if (!streaming || !receiving)
            return;
        QFile from(streaming->localPath);
        QFile to(receiving->first);
        QVERIFY(from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly));
        // The bytes copied must equal the size the receiver was told.
        QCOMPARE(to.write(from.readAll()), receiving->second);
        to.close();
        receiving.reset();
        streaming.reset();
        // The receiver is told the file is complete before the sender is told it was sent.
        download.fileReceived();
        upload.fileSent();
    }

    // Packets from the sender as a hostile copy would write them.
    void fromSender(const QByteArray& type, const QByteArray& param2, const QString& payload,
                    const QString& address = SenderIP) {
        // Calls the download directly, skipping the queue and the codec, so a test sees its
        // reaction at once and can choose the source address.
        if (type == "TForceSendFile")
            download.forceSendFile(SenderNick, address, param2, payload);
        else if (type == "TCreateFile")
            download.createFile(SenderNick, address, payload);
    }

    void later(std::function<void()> work) { queue.push_back(std::move(work)); }
    void pump() {
        // The guard ends a loop of packets that would otherwise never stop, after 100000 steps.
        for (int guard = 0; !queue.empty() && guard < 100000; ++guard) {
            auto work = std::move(queue.front());
            queue.pop_front();
            work();
        }
    }

    QList<QByteArray> types() const {
        QList<QByteArray> list;
        for (const FolderPacket& p : packets)
            list.append(p.type);
        return list;
    }

    WireText codec{QStringLiteral("windows-1250")};
    FolderUpload upload;
    FolderDownload download;
    QList<FolderPacket> packets;
    QStringList lines;
    QStringList questions;
    // Set before offering to have the question answered with this path automatically.
    std::optional<QString> acceptInto;
    FolderDownload::Host::Answer pendingAnswer;
    int dismissed = 0;
    bool busy = false;
    // When true, a started stream is finished from the queue without the test doing anything.
    bool autoStream = true;
    std::optional<QueuedEntry> streaming;
    std::optional<std::pair<QString, qint64>> receiving;
    std::deque<std::function<void()>> queue;

private:
    void route(const QByteArray& type, const QString& param1, const QByteArray& param2,
               const QString& payload) {
        // An offer counts only when param1, the addressed nick, is the receiver's; every other
        // type is dispatched by type alone, with fixed nicks and addresses.
        if (type == "TSendDirRequest" && param1 == ReceiverNick)
            download.offered(SenderNick, SenderIP, param2, payload);
        else if (type == "TForceSendFile")
            download.forceSendFile(SenderNick, SenderIP, param2, payload);
        else if (type == "TCreateFile")
            download.createFile(SenderNick, SenderIP, payload);
        else if (type == "TSendDirOK")
            download.dirOK(SenderNick, SenderIP);
        else if (type == "TUploadFileCancel")
            download.senderCancelled(SenderNick, SenderIP);
        else if (type == "TSendDirAccept")
            upload.accepted(ReceiverNick, ReceiverIP);
        else if (type == "TForceSendFileAccept")
            upload.fileAccepted(ReceiverNick, ReceiverIP);
        else if (type == "TCreateFileOK")
            upload.createdOK(ReceiverNick, ReceiverIP);
        else if (type == "TSendFileNotAccept" || type == "TCannotReceiveFile")
            upload.refused(ReceiverNick, type == "TCannotReceiveFile");
        else if (type == "TDownloadFileCancel")
            upload.receiverCancelled(ReceiverNick);
    }
};

} // namespace

class FolderTransferTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The whole tree must arrive through the packet flow alone, in a fixed order of packets, with
    // the right lines at the end.
    void wholeTreeArrivesFileByFile() {
        QTemporaryDir dir;
        const QString base = dir.path() + QStringLiteral("/Dane źródłowe");
        MX_CHECKED(write(base + u"/a.txt"_s, QByteArray(10, 'a')));
        MX_CHECKED(write(base + u"/empty.txt"_s, {}));
        MX_CHECKED(write(base + u"/sub/b.txt"_s, QByteArray(20, 'b')));
        MX_CHECKED(write(base + QStringLiteral("/sub/głęboko/żółw.bin"), QByteArray(5000, '\xFF')));
        QVERIFY(QDir().mkpath(base + u"/sub/nic"_s));

        Wire wire;
        wire.acceptInto = dir.path() + QStringLiteral("/In/Dane źródłowe");
        // Offering sends the request at once, before any pump().
        QVERIFY(wire.upload.offer(ReceiverNick, FolderWalk::walk(base, wire.codec)));
        // The size is the sum of the file sizes: 10 + 0 + 20 + 5000 = 5030.
        QCOMPARE(wire.packets[0], (FolderPacket{"TSendDirRequest", "\xA3ukasz", "5030", Random3,
                                                "Dane \x9Fr\xF3"
                                                "d\xB3owe"}));
        // Four files; the empty folder sub/nic is sent but not counted.
        QCOMPARE(wire.upload.files(), 4);
        wire.pump();

        QCOMPARE(wire.questions, QStringList{QStringLiteral("Dane źródłowe|Ala")});
        QCOMPARE(tree(*wire.acceptInto), tree(base));
        // Files with content go as TForceSendFile and wait for TForceSendFileAccept; the empty
        // file and the empty folder go as TCreateFile and wait for TCreateFileOK; TSendDirOK
        // closes the folder.
        QCOMPARE(wire.types(),
                 (QList<QByteArray>{"TSendDirRequest", "TSendDirAccept", "TForceSendFile",
                                    "TForceSendFileAccept",                   // \a.txt
                                    "TCreateFile", "TCreateFileOK",           // \empty.txt
                                    "TForceSendFile", "TForceSendFileAccept", // \sub\b.txt
                                    "TForceSendFile", "TForceSendFileAccept", // \sub\głęboko\...
                                    "TCreateFile", "TCreateFileOK",           // \sub\nic\ (empty)
                                    "TSendDirOK"}));
        // Index 4 is the empty file's TCreateFile; paths below the folder start with a backslash.
        QCOMPARE(wire.packets[4],
                 (FolderPacket{"TCreateFile", "\xA3ukasz", Random2, "<random3>", "\\empty.txt"}));
        QCOMPARE(wire.packets[8].payload, QByteArray("\\sub\\g\xB3\xEA"
                                                     "boko\\\xBF\xF3\xB3w.bin"));
        QCOMPARE(wire.packets[8].param2, QByteArray("5000"));
        // A folder to create is marked by a trailing backslash.
        QCOMPARE(wire.packets[10].payload, QByteArray("\\sub\\nic\\"));
        QCOMPARE(wire.upload.state(), FolderUpload::State::Idle);
        QCOMPARE(wire.download.state(), FolderDownload::State::Idle);
        // The ends name the folder, the partner and, on the receiving side, where it went.
        QCOMPARE(wire.lines.mid(0, 4), (QStringList{u"99 Łukasz"_s, u"149 Ala"_s, u"102 Łukasz"_s,
                                                    u"729 Dane źródłowe|Łukasz"_s}));
        // The fifth line also holds the local target, which depends on the temporary folder, so
        // only its start is checked.
        QCOMPARE(wire.lines.size(), 5);
        QVERIFY2(wire.lines[4].startsWith(u"728 Dane źródłowe|Ala|"_s), qPrintable(wire.lines[4]));
    }

    void emptyFolderAndRefusals() {
        QTemporaryDir dir;
        Wire wire;
        wire.acceptInto = dir.path() + u"/In/Nothing"_s;
        QVERIFY(QDir().mkpath(dir.path() + u"/Nothing"_s));
        wire.upload.offer(ReceiverNick, FolderWalk::walk(dir.path() + u"/Nothing"_s, wire.codec));
        wire.pump();
        // An empty folder is still accepted and closed, with no file packets between.
        QCOMPARE(wire.types(),
                 (QList<QByteArray>{"TSendDirRequest", "TSendDirAccept", "TSendDirOK"}));
        QVERIFY(QFileInfo(*wire.acceptInto).isDir());

        // "No", and a receiver busy with a single file.
        for (const bool busy : {false, true}) {
            Wire refusing;
            // A busy receiver refuses on its own, so the answer is given by hand only when not
            // busy, and std::nullopt means no.
            refusing.busy = busy;
            refusing.upload.offer(ReceiverNick, FolderWalk::walk(dir.path(), refusing.codec));
            refusing.pump();
            if (!busy)
                refusing.pendingAnswer(std::nullopt);
            refusing.pump();
            QCOMPARE(refusing.types().last(),
                     busy ? QByteArray("TCannotReceiveFile") : QByteArray("TSendFileNotAccept"));
            QCOMPARE(refusing.lines.last(), (busy ? u"101 Łukasz"_s : u"100 Łukasz"_s));
            QVERIFY(!refusing.upload.active() && !refusing.download.active());
        }
    }

    void cancelsFromEitherSideAtAnyPoint() {
        QTemporaryDir dir;
        MX_CHECKED(write(dir.path() + u"/src/a.txt"_s, "abc"));
        MX_CHECKED(write(dir.path() + u"/src/b.txt"_s, "def"));

        // The receiver gives up while the question is still open, before any file started:
        // the sender, whose upload has not begun, must stop as well.
        Wire early;
        early.upload.offer(ReceiverNick, FolderWalk::walk(dir.path() + u"/src"_s, early.codec));
        early.pump();
        QCOMPARE(early.download.state(), FolderDownload::State::Asking);
        // The receiver's cancel is sent through the wire as a real packet while the question is
        // still open.
        early.send(FolderPackets::DownloadFileCancel(early.toWire(SenderNick)));
        early.pump();
        QCOMPARE(early.upload.state(), FolderUpload::State::Idle);
        QCOMPARE(early.lines.last(), u"106 Łukasz"_s);

        // The sender cancels while the question is open: it closes and a late "yes" is void.
        Wire dismissed;
        dismissed.upload.offer(ReceiverNick,
                               FolderWalk::walk(dir.path() + u"/src"_s, dismissed.codec));
        dismissed.pump();
        // The sender's cancel closes the receiver's question exactly once, and a late yes must
        // create nothing.
        dismissed.upload.cancel();
        dismissed.pump();
        QCOMPARE(dismissed.dismissed, 1);
        dismissed.pendingAnswer(dir.path() + u"/late"_s);
        dismissed.pump();
        QVERIFY(!QFileInfo::exists(dir.path() + u"/late"_s));
        QCOMPARE(dismissed.types().last(), QByteArray("TUploadFileCancel"));

        // The receiver cancels in the middle of the first file.
        Wire middle;
        // Streams are not finished, so the first file is still in progress when the download
        // cancels.
        middle.autoStream = false;
        middle.acceptInto = dir.path() + u"/mid"_s;
        middle.upload.offer(ReceiverNick, FolderWalk::walk(dir.path() + u"/src"_s, middle.codec));
        middle.pump();
        QCOMPARE(middle.upload.state(), FolderUpload::State::Streaming);
        QCOMPARE(middle.upload.currentFile(), u"\\a.txt"_s);
        QCOMPARE(middle.download.currentFile(), u"\\a.txt"_s);
        // The receiver's cancel stops the running stream on both ends and ends both sides; the
        // last two lines are "105 " and "106 Łukasz".
        middle.download.cancel();
        middle.pump();
        QVERIFY(!middle.streaming && !middle.receiving);
        QVERIFY(!middle.upload.active() && !middle.download.active());
        QCOMPARE(middle.lines.mid(middle.lines.size() - 2),
                 (QStringList{u"105 "_s, u"106 Łukasz"_s}));

        // A broken connection during a folder cancels the whole transfer.
        Wire broken;
        broken.autoStream = false;
        broken.acceptInto = dir.path() + u"/broken"_s;
        broken.upload.offer(ReceiverNick, FolderWalk::walk(dir.path() + u"/src"_s, broken.codec));
        broken.pump();
        broken.upload.fileFailed();
        broken.pump();
        QVERIFY(!broken.upload.active() && !broken.download.active());
        QVERIFY(broken.lines.contains(u"111 "_s));
        QVERIFY(!QFileInfo::exists(dir.path() + u"/broken/b.txt"_s));
    }

    void fileThatVanishedIsSkipped() {
        QTemporaryDir dir;
        MX_CHECKED(write(dir.path() + u"/src/a.txt"_s, "abc"));
        MX_CHECKED(write(dir.path() + u"/src/b.txt"_s, "def"));
        Wire wire;
        wire.acceptInto = dir.path() + u"/in"_s;
        const FolderWalk walk = FolderWalk::walk(dir.path() + u"/src"_s, wire.codec);
        // The walk lists a.txt, but the file is removed before the offer.
        QVERIFY(QFile::remove(dir.path() + u"/src/a.txt"_s));
        wire.upload.offer(ReceiverNick, walk);
        wire.pump();
        QVERIFY(wire.lines.contains(u"400 \\a.txt"_s));
        QCOMPARE(tree(dir.path() + u"/in"_s), tree(dir.path() + u"/src"_s));
        QCOMPARE(wire.types().last(), QByteArray("TSendDirOK"));
    }

    void hostileSenderCreatesNothingOutside_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("reason");
        const QByteArray force = "TForceSendFile";
        const QByteArray create = "TCreateFile";
        // Each row gives the announcement type, a hostile path and the number of the reason text
        // the refusal must name.
        QTest::newRow("parent") << force << u"\\..\\evil"_s << 414;
        QTest::newRow("parent by slash") << force << u"\\x/../../evil"_s << 414;
        QTest::newRow("parent folder") << create << u"\\..\\..\\evil\\"_s << 414;
        QTest::newRow("sibling") << create << u"..\\evil"_s << 410;
        QTest::newRow("no separator") << create << u"evil"_s << 410;
        QTest::newRow("absolute") << force << u"/tmp/evil"_s << 411;
        QTest::newRow("unc") << force << u"\\\\host\\share\\evil"_s << 412;
        QTest::newRow("drive") << create << u"C:\\evil"_s << 413;
        QTest::newRow("device") << create << u"\\NUL.txt"_s << 416;
        QTest::newRow("empty name") << force << u"\\a\\\\evil"_s << 415;
        QTest::newRow("through link") << force << u"\\link\\evil"_s << 636;
        QTest::newRow("nul in name") << create << u"\\ev"_s + QChar(0) + u"il"_s << 417;
    }

    void hostileSenderCreatesNothingOutside() {
        QFETCH(QByteArray, type);
        QFETCH(QString, path);
        QFETCH(int, reason);
        QTemporaryDir dir;
        const QString inbox = dir.path() + u"/in"_s;
        QVERIFY(QDir().mkpath(dir.path() + u"/outside"_s));
        Wire wire;
        // Sets up an accepted download straight away: offered, then answered with inbox.
        wire.download.offered(SenderNick, SenderIP, "100", u"in"_s);
        wire.pendingAnswer(inbox);
        // The answer created inbox, so a link to the folder beside it can be put inside.
        QVERIFY(QFile::link(dir.path() + u"/outside"_s, inbox + u"/link"_s));
        const auto before = tree(dir.path());
        // Cleared so that only the reply to the hostile packet is checked.
        wire.packets.clear();

        // One hostile packet must leave the disk as it was and be answered with only a
        // TDownloadFileCancel.
        wire.fromSender(type, "3", path);
        QCOMPARE(tree(dir.path()), before);
        QCOMPARE(wire.types(), QList<QByteArray>{"TDownloadFileCancel"});
        QCOMPARE(wire.lines.last(),
                 u"402 "_s + path + u"|Ala|<"_s + QString::number(reason) + u'>');
        QVERIFY(!wire.download.active());
        // Once cancelled, further packets of the same sender are dropped.
        wire.fromSender("TCreateFile", {}, u"\\ok.txt"_s);
        // The later packet, although its path is harmless, is ignored after the cancel.
        QVERIFY(!QFileInfo::exists(inbox + u"/ok.txt"_s));
    }

    void folderPacketsCountOnlyInAnAcceptedTransferFromItsSender() {
        QTemporaryDir dir;
        const QString inbox = dir.path() + u"/in"_s;
        Wire wire;
        // No transfer at all: dropped.
        wire.download.createFile(SenderNick, SenderIP, u"\\a.txt"_s);
        // Asked but not yet accepted: dropped.
        wire.download.offered(SenderNick, SenderIP, "3", u"in"_s);
        // A file announcement before the answer is ignored; the answer then accepts into inbox.
        wire.download.forceSendFile(SenderNick, SenderIP, "3", u"\\a.txt"_s);
        wire.pendingAnswer(inbox);
        wire.packets.clear();
        // Accepted, but from another address or another nick: dropped.
        wire.download.createFile(SenderNick, u"10.0.0.9"_s, u"\\b.txt"_s);
        // Neither the wrong address nor the wrong nick, nor a TSendDirOK or cancel from the wrong
        // address, ends or changes the running download.
        wire.download.createFile(u"Eve"_s, SenderIP, u"\\c.txt"_s);
        wire.download.dirOK(SenderNick, u"10.0.0.9"_s);
        wire.download.senderCancelled(SenderNick, u"10.0.0.9"_s);
        // A second offer while one runs is refused as busy.
        wire.download.offered(u"Eve"_s, u"10.0.0.9"_s, "1", u"x"_s);
        // The only packet sent is the busy refusal of Eve's offer, and inbox is still empty.
        QCOMPARE(wire.types(), QList<QByteArray>{"TCannotReceiveFile"});
        QCOMPARE(QDir(inbox).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        // The real sender still gets through.
        wire.download.createFile(SenderNick, SenderIP, u"\\d.txt"_s);
        // The real sender's empty file is created and counted as the first file done.
        QVERIFY(QFileInfo::exists(inbox + u"/d.txt"_s));
        QCOMPARE(wire.download.filesDone(), 1);
    }

    void offersWithBadNamesOrSizesAreRefused_data() {
        QTest::addColumn<QByteArray>("size");
        QTest::addColumn<QString>("name");
        // The names are refused as a parent, a path and a device name; the sizes are refused as
        // negative, containing letters and empty.
        QTest::newRow("parent as name") << QByteArray("1") << u".."_s;
        QTest::newRow("path as name") << QByteArray("1") << u"a\\b"_s;
        QTest::newRow("device as name") << QByteArray("1") << u"CON"_s;
        QTest::newRow("negative size") << QByteArray("-1") << u"a"_s;
        QTest::newRow("size with letters") << QByteArray("12ab") << u"a"_s;
        QTest::newRow("empty size") << QByteArray() << u"a"_s;
    }

    void offersWithBadNamesOrSizesAreRefused() {
        QFETCH(QByteArray, size);
        QFETCH(QString, name);
        Wire wire;
        wire.download.offered(SenderNick, SenderIP, size, name);
        QVERIFY(wire.questions.isEmpty());
        QCOMPARE(wire.types(), QList<QByteArray>{"TSendFileNotAccept"});
        QCOMPARE(wire.lines, QStringList{u"401 "_s + name + u"|Ala"_s});
    }
};

QTEST_GUILESS_MAIN(FolderTransferTest)
#include "tst_foldertransfer.moc"
