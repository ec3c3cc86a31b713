// libFuzzer target: hostile file and folder transfer traffic against one copy.
// The input is a list of steps separated by the byte 0x1E. A step's first byte says who acts and
// what happens; the rest is a plain packet text (type, serial, three parameters, nick, payload,
// separated by NULs) that reaches the copy's receive path, or bytes that a peer writes into the
// download's data connection. Between them the own user offers files and folders, answers the
// questions, cancels, and time passes. Every step runs against real files in a temporary folder;
// after each input the target checks that nothing was written outside the download folders and
// that every finished download holds exactly the announced size.
// Peers sit on loopback addresses: the connections a transfer makes never leave this host.
#include "SessionFixture.h"
#include "protocol/Scrambler.h"
#include "transfer/FileTransfers.h"
#include "transfer/FolderTransfers.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpSocket>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace mx {
namespace {

constexpr char OwnIP[] = "127.0.0.1";
constexpr char Separator = '\x1e';

struct Peer {
    const char* nick;
    const char* address;
};
// The partner, a bystander, the partner's nick from the bystander's address, the own address.
const Peer Peers[] = {
    {"Ala", "127.0.0.2"}, {"Ola", "127.0.0.3"}, {"Ala", "127.0.0.3"}, {"fuzzer", OwnIP}};

[[noreturn]] void fail(const QString& why) {
    std::fprintf(stderr, "%s\n", qPrintable(why));
    std::abort();
}

// The folders of one run: files to send, single downloads, folder downloads.
struct Folders {
    QTemporaryDir root;
    QString out() const { return root.filePath(QStringLiteral("out")); }
    QString down() const { return root.filePath(QStringLiteral("down")); }
    QString in() const { return root.filePath(QStringLiteral("in")); }

    Folders() {
        QDir().mkpath(out() + QStringLiteral("/tree/sub"));
        QDir().mkpath(out() + QStringLiteral("/tree/empty"));
        write(out() + QStringLiteral("/one.bin"), 1);
        write(out() + QStringLiteral("/blocks.bin"), 1000);
        write(out() + QStringLiteral("/tree/a.txt"), 10);
        write(out() + QStringLiteral("/tree/sub/b.txt"), 0);
        write(out() + QStringLiteral("/tree/sub/c.bin"), 451);
        emptyDownloads();
    }
    static void write(const QString& path, int size) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(size, 'x')) != size)
            fail(QStringLiteral("cannot write ") + path);
    }
    void emptyDownloads() const {
        for (const QString& folder : {down(), in()}) {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
        }
    }
    // Fails on anything below the root that is neither a download nor one of the files to send.
    void checkTree() const {
        static const QStringList sources = {QStringLiteral("out"),
                                            QStringLiteral("out/one.bin"),
                                            QStringLiteral("out/blocks.bin"),
                                            QStringLiteral("out/tree"),
                                            QStringLiteral("out/tree/a.txt"),
                                            QStringLiteral("out/tree/sub"),
                                            QStringLiteral("out/tree/empty"),
                                            QStringLiteral("out/tree/sub/b.txt"),
                                            QStringLiteral("out/tree/sub/c.bin")};
        const auto within = [](const QString& entry, QStringView folder) {
            return entry == folder || (entry.startsWith(folder) && entry[folder.size()] == u'/');
        };
        QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString entry = it.next().mid(root.path().size() + 1);
            if (!within(entry, u"down") && !within(entry, u"in") && !sources.contains(entry))
                fail(QStringLiteral("written outside the download folders: ") + entry);
        }
    }
};

struct Run {
    test::SessionFixture copy{QStringLiteral("fuzzer")};
    Folders folders;
    QTcpSocket closedPort;

    Run() {
        // The copy hears its own broadcasts from its loopback address, so that is where its
        // transfers listen and connect from.
        copy.transport =
            std::make_unique<MemoryTransport>(copy.network, QString::fromLatin1(OwnIP));
        copy.preset(QStringLiteral("IPAddress"), QString::fromLatin1(OwnIP));
        // Users that fuzzed packets add time out between inputs, so the list stays small.
        copy.preset(QStringLiteral("TimeoutTime"), 4);
        copy.start();
        transfers().download().listenPort = 0;
        // Uploads connect to the partner's loopback address on a port that is bound but never
        // listens: refused at once, and no other program can take it meanwhile.
        if (!closedPort.bind(QHostAddress(QString::fromLatin1(Peers[0].address)), 0,
                             QAbstractSocket::DontShareAddress))
            fail(QStringLiteral("cannot bind a port on ") + QString::fromLatin1(Peers[0].address));
        transfers().connectPort = closedPort.localPort();
        QObject::connect(&transfers(), &FileTransfers::transferEvent,
                         [this](const TransferEvent& e) {
                             if (e.action == u"done" && e.direction == u"down" && !e.path.isEmpty())
                                 checkDone(e);
                         });
    }

    FileTransfers& transfers() { return copy.session->transfers(); }
    FolderTransfers& folderTransfers() { return transfers().folders(); }

    void checkDone(const TransferEvent& e) const {
        const QFileInfo file(e.path);
        const QString folder = e.folder ? folders.in() : folders.down();
        if (!file.absoluteFilePath().startsWith(folder + u'/'))
            fail(QStringLiteral("a download was saved outside its folder: ") + e.path);
        if (e.folder)
            return; // what a folder holds is checked by checkTree
        if (file.size() != e.size)
            fail(QStringLiteral("a finished download holds %1 bytes, %2 were announced")
                     .arg(file.size())
                     .arg(e.size));
    }

    // Every input starts from the own address and both partners in the user list, whatever the
    // last input's packets and time did.
    void greetPeers() {
        copy.settings->setIPAddress(QString::fromLatin1(OwnIP));
        copy.session->sender().setLocalAddress(QString::fromLatin1(OwnIP));
        for (int i = 0; i < 2; ++i)
            copy.receive("TEnter", Peers[i].nick, "Male", "NotOnAway", Random3, "box",
                         QString::fromLatin1(Peers[i].address));
        copy.deliver();
    }

    void step(uint8_t control, const QByteArray& body) {
        const QString address = QString::fromLatin1(Peers[control & 3].address);
        const int choice = control >> 5;
        switch ((control >> 2) & 7) {
        case 1:
            ownUser(choice);
            break;
        case 2:
            copy.advance(choice * 300);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            break;
        case 3:
            dataConnection(address, body);
            break;
        default:
            copy.receiveScrambled(Szyfruj(body, copy.settings->Keys().packetKey), address);
            break;
        }
        copy.deliver();
    }

    // A peer connects to the download's port and writes bytes; the copy reads what it takes.
    void dataConnection(const QString& from, const QByteArray& bytes) {
        const quint16 port = transfers().download().listeningPort();
        if (port == 0)
            return;
        QTcpSocket peer;
        if (!peer.bind(QHostAddress(from), 0))
            return;
        peer.connectToHost(QHostAddress(QString::fromLatin1(OwnIP)), port);
        if (!peer.waitForConnected(200))
            return;
        peer.write(bytes);
        peer.waitForBytesWritten(200);
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        peer.disconnectFromHost();
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }

    void ownUser(int choice) {
        FileTransfers& t = transfers();
        FolderTransfers& f = folderTransfers();
        const QString partner = QString::fromLatin1(Peers[0].nick);
        switch (choice) {
        case 0:
            t.sendFile(partner, folders.out() + QStringLiteral("/blocks.bin"));
            break;
        case 1:
            t.sendFile(partner, folders.out() + QStringLiteral("/one.bin"));
            break;
        case 2:
        case 3:
            // Yes to whichever question is open: a file into the download folder, a folder into
            // a folder of its name; what is there already is replaced only for choice 3.
            if (t.pendingOffer())
                t.acceptOffer(folders.down() + u'/' + t.pendingOffer()->name, choice == 3);
            if (f.pendingOffer())
                f.acceptOffer(folders.in() + u'/' + f.pendingOffer()->folderName, choice == 3);
            break;
        case 4:
            t.refuseOffer();
            f.refuseOffer();
            break;
        case 5:
            f.cancelUpload();
            t.cancelUpload();
            break;
        case 6:
            f.cancelDownload();
            t.cancelDownload();
            break;
        default:
            f.sendFolder(partner, folders.out() + QStringLiteral("/tree"));
            break;
        }
    }

    // Back to idle, with empty download folders, for the next input.
    void finish() {
        FileTransfers& t = transfers();
        FolderTransfers& f = folderTransfers();
        t.refuseOffer();
        f.refuseOffer();
        f.cancelUpload();
        f.cancelDownload();
        t.cancelUpload();
        t.cancelDownload();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        copy.advance(10000);
        if (copy.session->closed() || !copy.session->Running())
            fail(QStringLiteral("the copy stopped running"));
        folders.checkTree();
        folders.emptyDownloads();
        copy.clearSent();
        copy.frontEnd.clear();
    }
};

Run& run() {
    static int argc = 1;
    static char name[] = "fuzz_transfer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Run* instance = new Run;
    return *instance;
}

} // namespace
} // namespace mx

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mx::Run& r = mx::run();
    r.greetPeers();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& step : input.split(mx::Separator)) {
        if (!step.isEmpty())
            r.step(uint8_t(step[0]), step.mid(1));
    }
    r.finish();
    return 0;
}
