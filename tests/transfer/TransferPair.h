#pragma once

#include "SessionFixture.h"
#include "transfer/FileTransfers.h"
#include "transfer/FolderTransfers.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <functional>

namespace mx::test {

// Two copies of the core, Alice at 127.0.0.1 and Bob at 127.0.0.2, that hear each other's
// packets through pump() and move file data over real TCP on the loopback network (Bob listens
// on a free port and Alice connects there). Each has a folder for files.
class TransferPair {
public:
    static constexpr char AliceIP[] = "127.0.0.1";
    static constexpr char BobIP[] = "127.0.0.2";

    // codePage: the copies' "CodePage" setting when not empty; timeoutSeconds their
    // "TimeoutTime" when above 0 (long enough, nobody times out while a test waits for a limit);
    // language their "Language" when not empty. Files go classic, as to and from an older copy,
    // unless sealFiles is set.
    explicit TransferPair(const QString& codePage = QString(), int timeoutSeconds = 0,
                          const QString& language = QString(), bool sealFiles = false);

    // Moves the packets each copy sent to the other, until none is left. A filter may drop one
    // (return false); it sees the sender's fixture, the packet and its position in this pump.
    using Filter = std::function<bool(const SessionFixture& from, const TPacket& packet)>;
    void pump(const Filter& filter = {});
    // Steps both clocks by milliseconds, a second at a time, running socket events and moving
    // the packets (through filter) after each step.
    void advance(qint64 milliseconds, const Filter& filter = {});
    // Both copies' packets since the last pump, unscrambled.
    QList<TPacket> pending(const SessionFixture& from) const;

    FileTransfers& transfers(SessionFixture& copy) { return copy.session->transfers(); }
    FileTransfers& aliceTransfers() { return transfers(alice); }
    FileTransfers& bobTransfers() { return transfers(bob); }

    // A file's bytes (empty when it cannot be read).
    static QByteArray readAll(const QString& path);
    // The files of a folder: nothing half-written may be left in a download folder.
    static QStringList entries(const QTemporaryDir& dir);
    // Writes a file of size bytes with a pattern that shows misplaced bytes.
    QString makeFile(const QString& name, qint64 size);
    static QByteArray pattern(qint64 size);

    // Alice offers the file at path to Bob; Bob says yes, saving into his folder under name.
    // Returns the save path.
    QString offerAndAccept(const QString& path, const QString& name = QStringLiteral("got.bin"));
    // Alice offers a new file of size bytes; Bob says yes; the TCP connection is refused, so
    // the upload turns to blocks (its "TWantUploadViaUDP" not yet pumped). Returns Bob's save
    // path, empty when a step failed.
    QString offerIntoBlocks(const QString& name, qint64 size);
    // Alice offers the file at path; "Bob" (a receiver the test plays, listening on Bob's address)
    // says yes. Returns his end of the connection Alice opens, null when a step failed.
    QTcpSocket* sendToFakeReceiver(const QString& path, QTcpServer& receiver);
    // A port on Bob's address where nobody listens: connections to it are refused. It stays
    // bound (never listening) while the pair lives, so no other program can take it.
    quint16 refusedPort() const { return m_refused.localPort(); }
    // Bob listens on a port of the system's choice, and Alice connects wherever he listens (unless
    // she was sent to the refused port): no port is picked in advance.
    void followBobsListener();
    // Runs the event loop until predicate holds (a bounded wait for socket events).
    static bool waitFor(const std::function<bool()>& predicate);
    // Closed connections the kernel keeps in TIME_WAIT with ip:port at either end (this network
    // namespace's table), -1 when the table cannot be read.
    static int timeWaitConnections(const QString& ip, quint16 port);

    // Events each copy reported, and their actions in order.
    QList<TransferEvent> aliceEvents, bobEvents;
    static QStringList actions(const QList<TransferEvent>& events);

    SessionFixture alice{QStringLiteral("Alice")};
    SessionFixture bob{QStringLiteral("Bob")};
    QTemporaryDir aliceDir, bobDir;

private:
    QTcpSocket m_refused;
    bool m_followBobsListener = false;
};

// The same two copies for folders: Bob receives on a fixed free port, as the real program does.
struct FolderPair : TransferPair {
    explicit FolderPair(const QString& codePage = QString(), int timeoutSeconds = 0,
                        bool sealFiles = false);
    FolderTransfers& aliceFolders() { return aliceTransfers().folders(); }
    FolderTransfers& bobFolders() { return bobTransfers().folders(); }

    // Pumps packets and socket events until neither side has a folder transfer.
    bool runToEnd(const Filter& filter = {});
    // Alice offers folder; Bob says yes into target (replacing what is there with replace).
    bool offerAndAccept(const QString& folder, const QString& target, bool replace = false);
    QString text(int number) const { return alice.session->language().LngToStr0(number, 0); }
};

} // namespace mx::test
