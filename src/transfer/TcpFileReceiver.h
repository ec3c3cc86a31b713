#pragma once

#include "TransferProgress.h"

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
class TcpFileReceiver : public QObject {
    Q_OBJECT
public:
    explicit TcpFileReceiver(QObject* parent = nullptr);
    ~TcpFileReceiver() override;

    // Starts listening on bindAddress (empty: any) and port (0: any free port, for tests).
    bool listen(const QString& bindAddress, quint16 port, QString* error);
    quint16 port() const;
    bool isListening() const;
    // What the next connection delivers: from sender, into file, counted in progress (whose
    // fileSize is the number of bytes expected).
    void expect(const QString& sender, QIODevice* file, TransferProgress* progress);
    // Stops listening and drops the connection without another signal.
    void close();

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
    void dropConnection();
    void fail(const QString& error);

    std::unique_ptr<QTcpServer> m_server;
    QTcpSocket* m_socket = nullptr;
    QString m_sender;
    QIODevice* m_file = nullptr;
    TransferProgress* m_progress = nullptr;
    int m_sentFile = 0;
    int m_sentWhole = 0;
};

// Whether two textual addresses name the same IPv4 host (an IPv4-mapped IPv6 form included).
bool SameHost(const QString& a, const QString& b);

} // namespace mx
