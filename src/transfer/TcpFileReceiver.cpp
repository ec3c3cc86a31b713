#include "TcpFileReceiver.h"

#include "DataChunk.h"

#include <QHostAddress>
#include <QIODevice>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>

namespace mx {

bool SameHost(const QString& a, const QString& b) {
    const QHostAddress left(a), right(b);
    bool leftV4 = false, rightV4 = false;
    const quint32 l = left.toIPv4Address(&leftV4), r = right.toIPv4Address(&rightV4);
    if (leftV4 && rightV4)
        return l == r;
    return left.isEqual(right, QHostAddress::TolerantConversion);
}

TcpFileReceiver::TcpFileReceiver(QObject* parent) : QObject(parent) {}

TcpFileReceiver::~TcpFileReceiver() {
    close();
}

bool TcpFileReceiver::listen(const QString& bindAddress, quint16 port, QString* error) {
    if (isListening() && bindAddress == m_bindAddress && port == m_requestedPort) {
        dropConnection();
        return true;
    }
    close();
    m_server = std::make_unique<QTcpServer>();
    // File data stays on the LAN: never through a proxy, and no time spent asking for one.
    m_server->setProxy(QNetworkProxy::NoProxy);
    m_bindAddress = bindAddress;
    m_requestedPort = port;
    connect(m_server.get(), &QTcpServer::newConnection, this, &TcpFileReceiver::acceptConnections);
    const QHostAddress address =
        bindAddress.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(bindAddress);
    if (m_server->listen(address, port))
        return true;
    if (error)
        *error = m_server->errorString();
    m_server.reset();
    return false;
}

quint16 TcpFileReceiver::port() const {
    return m_server ? m_server->serverPort() : 0;
}

bool TcpFileReceiver::isListening() const {
    return m_server && m_server->isListening();
}

void TcpFileReceiver::expect(const QString& sender, QIODevice* file, TransferProgress* progress,
                             std::unique_ptr<FileStream::Opener> opener) {
    m_sender = sender;
    m_file = file;
    m_progress = progress;
    m_opener = std::move(opener);
    const qint64 size = progress ? progress->fileSize : 0;
    m_wireLeft = m_opener ? FileStream::wireSize(size) : size;
    // The sender's gauges: this file at 0, the whole transfer where the last file left it.
    m_sentFile = 0;
    m_sentWhole = progress ? progress->wholePercent() : 0;
    m_pairsSent = 0;
}

void TcpFileReceiver::close() {
    dropConnection();
    if (m_server) {
        m_server->disconnect(this);
        m_server->close();
        m_server.release()->deleteLater();
    }
}

void TcpFileReceiver::dropConnection() {
    m_file = nullptr;
    m_progress = nullptr;
    m_opener.reset();
    if (!m_socket)
        return;
    QTcpSocket* socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void TcpFileReceiver::acceptConnections() {
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        const QString peer = socket->peerAddress().toString();
        if (m_socket || !m_file || !SameHost(peer, m_sender)) {
            socket->abort();
            socket->deleteLater();
            Q_EMIT strangerRefused(peer);
            continue;
        }
        m_socket = socket;
        socket->setParent(this); // outlives the listening socket until its last pair is out
        socket->setReadBufferSize(4 * DataChunkSize); // memory stays flat however fast data comes
        connect(socket, &QTcpSocket::readyRead, this, &TcpFileReceiver::readData);
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            readData();
            if (m_socket)
                fail(QStringLiteral("the sender closed the connection after %1 of %2 bytes")
                         .arg(m_progress->fileDone)
                         .arg(m_progress->fileSize));
        });
        Q_EMIT connected();
        readData(); // an empty file is complete at once
    }
}

void TcpFileReceiver::readData() {
    if (!m_socket || !m_file || !m_progress)
        return;
    while (m_wireLeft > 0 && m_socket->bytesAvailable() > 0) {
        const QByteArray chunk = m_socket->read(qMin(DataChunkSize, m_wireLeft));
        if (chunk.isEmpty())
            break;
        m_wireLeft -= chunk.size();
        if (!store(chunk))
            return;
    }
    const TransferProgress& p = *m_progress;
    const int file = p.filePercent(), whole = p.wholePercent();
    if (file != m_sentFile || whole != m_sentWhole) {
        sendPair(file, whole);
        Q_EMIT progressed();
    }
    if (fileComplete())
        complete();
}

bool TcpFileReceiver::store(const QByteArray& chunk) {
    QByteArray opened;
    if (m_opener && m_opener->take(chunk, opened) == FileStream::Opener::Result::Failed) {
        fail(QStringLiteral("the sealed data did not open: it was changed or damaged on the way"));
        return false;
    }
    const QByteArray& plain = m_opener ? opened : chunk;
    if (!plain.isEmpty() && m_file->write(plain) != plain.size()) {
        fail(QStringLiteral("cannot write the file: %1").arg(m_file->errorString()));
        return false;
    }
    m_progress->add(plain.size());
    return true;
}

bool TcpFileReceiver::fileComplete() const {
    // A sealed stream is complete only with its final chunk opened, which is its last byte.
    return m_wireLeft == 0 && m_progress->fileDone >= m_progress->fileSize;
}

void TcpFileReceiver::sendPair(int file, int whole) {
    m_sentFile = file;
    m_sentWhole = whole;
    ++m_pairsSent;
    const char pair[2] = {char(file), char(whole)};
    m_socket->write(pair, 2);
}

void TcpFileReceiver::complete() {
    // Pairs go only when a percentage changes, so two equal pairs in a row never come before the
    // end (100 % may, half a per cent early): the repeat says that every byte is in.
    if (m_pairsSent == 0)
        sendPair(m_sentFile, m_sentWhole);
    sendPair(m_sentFile, m_sentWhole);
    // The pairs go out before the close; anything beyond the size is never written. A sender of
    // this program resets the connection when it reads the repeat; an older one waits for this
    // close.
    QTcpSocket* socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->flush(); // now: the sender waits for them before its next file
    socket->disconnectFromHost();
    m_file = nullptr;
    m_progress = nullptr;
    m_opener.reset();
    Q_EMIT finished();
}

void TcpFileReceiver::fail(const QString& error) {
    dropConnection();
    Q_EMIT failed(error);
}

} // namespace mx
