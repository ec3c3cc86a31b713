#include "TcpFileSender.h"

#include "DataChunk.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <sys/socket.h>

namespace mx {

namespace {
// The most waiting in the socket's buffer.
constexpr qint64 MaxBuffered = 4 * DataChunkSize;
} // namespace

TcpFileSender::TcpFileSender(Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_connectTimer(clock.createTimer()) {
    m_connectTimer->setSingleShot(true);
    m_connectTimer->setInterval(ConnectTimeoutMs);
    connect(m_connectTimer.get(), &MxTimer::timeout, this,
            [this] { fail(QStringLiteral("connection timed out")); });
}

TcpFileSender::~TcpFileSender() {
    abort();
}

void TcpFileSender::start(QIODevice* file, qint64 size, const QString& host, quint16 port,
                          const QString& localAddress, std::unique_ptr<FileStream::Sealer> sealer) {
    abort();
    m_file = file;
    m_size = size;
    m_sealer = std::move(sealer);
    m_wireSize = m_sealer ? FileStream::wireSize(size) : size;
    m_queued = m_written = 0;
    m_allQueued = size == 0 && !m_sealer;
    m_lastFilePercent = -1;
    m_lastPair = -1;
    m_connected = false;
    m_pending.clear();
    m_socket = std::make_unique<QTcpSocket>();
    QTcpSocket* socket = m_socket.get();
    // File data stays on the LAN: never through a proxy, and no time spent asking for one.
    socket->setProxy(QNetworkProxy::NoProxy);
    connect(socket, &QTcpSocket::connected, this, [this] {
        m_connectTimer->stop();
        m_connected = true;
        Q_EMIT connected();
        if (m_sealer && m_socket)
            m_socket->write(m_sealer->header());
        pump();
        if (m_socket)
            m_socket->flush(); // the first bytes now, not after another turn of the event loop
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) {
        m_written += bytes;
        pump();
    });
    connect(socket, &QTcpSocket::readyRead, this, &TcpFileSender::readPercentages);
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this] { ended(m_socket ? m_socket->errorString() : QString()); });
    connect(socket, &QTcpSocket::disconnected, this, [this] { ended(QString()); });
    if (!localAddress.isEmpty())
        socket->bind(QHostAddress(localAddress));
    m_connectTimer->start();
    socket->connectToHost(QHostAddress(host), port);
}

void TcpFileSender::abort() {
    m_connectTimer->stop();
    if (!m_socket)
        return;
    // The socket may be inside one of its own signals: disconnect now, delete later.
    QTcpSocket* socket = m_socket.release();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void TcpFileSender::pump() {
    if (!m_socket || !m_file)
        return;
    // Sealed chunks have fixed borders: a read holds whole ones.
    static_assert(DataChunkSize % FileStream::ChunkBytes == 0);
    while (!m_allQueued && m_socket->bytesToWrite() < MaxBuffered) {
        const qint64 wanted = qMin(DataChunkSize, m_size - m_queued);
        const QByteArray chunk = m_file->read(wanted);
        if (chunk.isEmpty() && wanted > 0) {
            fail(QStringLiteral("cannot read the file: %1").arg(m_file->errorString()));
            return;
        }
        // Only a file cut while it is sent reads short.
        if (m_sealer && chunk.size() != wanted) {
            fail(QStringLiteral("the file became shorter while it was sent"));
            return;
        }
        m_queued += chunk.size();
        m_allQueued = m_queued == m_size;
        // A sealed stream ends with its final chunk, an empty one for an empty file.
        m_socket->write(m_sealer ? m_sealer->pushChunks(chunk, m_allQueued) : chunk);
    }
}

void TcpFileSender::readPercentages() {
    if (!m_socket)
        return;
    m_pending += m_socket->readAll();
    // Pairs may arrive joined or split: the latest complete pair counts.
    const qsizetype complete = m_pending.size() - m_pending.size() % 2;
    if (complete == 0)
        return;
    bool repeated = false;
    for (qsizetype i = 0; i < complete; i += 2) {
        const int pair = quint8(m_pending.at(i)) * 256 + quint8(m_pending.at(i + 1));
        repeated = repeated || pair == m_lastPair;
        m_lastPair = pair;
    }
    const int file = quint8(m_pending.at(complete - 2));
    const int whole = quint8(m_pending.at(complete - 1));
    m_pending.remove(0, complete);
    m_lastFilePercent = file;
    Q_EMIT percentages(file, whole);
    if (repeated && m_allQueued && m_socket)
        allReceived();
}

void TcpFileSender::allReceived() {
    // A zero linger makes the close a reset: the connection ends here without a TIME_WAIT.
    const linger reset{1, 0};
    ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    m_written = m_wireSize;
    abort();
    Q_EMIT sent();
}

void TcpFileSender::ended(const QString& error) {
    if (!m_socket)
        return;
    if (!m_connected) {
        fail(error.isEmpty() ? QStringLiteral("connection failed") : error);
        return;
    }
    readPercentages();
    if (!m_socket) // the last pairs said "all in": already reported
        return;
    if (m_written == m_wireSize && (m_lastFilePercent == 100 || m_size == 0)) {
        abort();
        Q_EMIT sent();
        return;
    }
    fail(QStringLiteral("the receiver closed the connection after %1 of %2 bytes")
             .arg(m_written)
             .arg(m_wireSize));
}

void TcpFileSender::fail(const QString& error) {
    if (!m_socket)
        return;
    const bool nothingSent = m_written == 0 && m_lastFilePercent < 0;
    abort();
    Q_EMIT failed(error, nothingSent);
}

} // namespace mx
