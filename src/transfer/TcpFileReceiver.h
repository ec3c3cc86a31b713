#pragma once

#include "TransferProgress.h"
#include "keys/FileStream.h"

#include <QObject>
#include <memory>

class QIODevice;
class QTcpServer;
class QTcpSocket;

namespace mx {

// The receiver's data connection: listens while a download is accepted, takes one connection
// from the accepted sender's address (any other is closed unread), writes at most the announced
// size to the file, sends the percentage pair back whenever a whole percentage changes, and ends
// when the count reaches the size. A connection that closes short is a failure.
// At the end the last pair goes out twice: older senders only set their gauges from it, while a
// sender of this program learns that every byte is in and resets the connection itself, so
// neither end keeps a closed connection waiting in TIME_WAIT. The listening socket may stay open
// for the next file of a folder (one bind per folder, not one per file).
class TcpFileReceiver : public QObject {
    Q_OBJECT
public:
    explicit TcpFileReceiver(QObject* parent = nullptr);
    ~TcpFileReceiver() override;

    // Starts listening on bindAddress (empty: any) and port (0: any free port, for tests); keeps
    // listening when it already does on the same address and port.
    bool listen(const QString& bindAddress, quint16 port, QString* error);
    quint16 port() const;
    bool isListening() const;
    // What the next connection delivers: from sender, into file, counted in progress (whose
    // fileSize is the number of bytes expected). With an opener the connection carries the file
    // sealed: only what opens is written, and a stream that does not open fails the transfer.
    void expect(const QString& sender, QIODevice* file, TransferProgress* progress,
                std::unique_ptr<FileStream::Opener> opener = nullptr);
    // Stops listening and drops the connection without another signal.
    void close();
    // Drops the connection and what it was to deliver; the listening socket stays.
    void dropConnection();

Q_SIGNALS:
    void connected();
    void progressed();
    void finished();
    void failed(const QString& error);
    // A connection from another address was refused.
    void strangerRefused(const QString& address);

private:
    void acceptConnections();
    void readData();
    void sendPair(int file, int whole);
    // Writes what a chunk of the connection gives the file; false after a failure.
    bool store(const QByteArray& chunk);
    bool fileComplete() const;
    // The file is complete: the last pair once more, and the connection closes on its own.
    void complete();
    void fail(const QString& error);

    std::unique_ptr<QTcpServer> m_server;
    QString m_bindAddress;
    quint16 m_requestedPort = 0;
    QTcpSocket* m_socket = nullptr;
    QString m_sender;
    QIODevice* m_file = nullptr;
    TransferProgress* m_progress = nullptr;
    std::unique_ptr<FileStream::Opener> m_opener;
    qint64 m_wireLeft = 0; // bytes the connection still has to bring
    int m_sentFile = 0;
    int m_sentWhole = 0;
    int m_pairsSent = 0;
};

// Whether two textual addresses name the same IPv4 host (an IPv4-mapped IPv6 form included).
bool SameHost(const QString& a, const QString& b);

} // namespace mx
