#include "SessionStream.h"

#include <QSocketNotifier>
#include <QSslSocket>
#include <memory>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace mx {
namespace {

// An encrypted session: Qt's TLS socket does the reading, writing and closing.
class QtSessionStream : public SessionStream {
public:
    QtSessionStream(QTcpSocket* socket, qint64 readLimit, QObject* parent)
        : SessionStream(parent), m_socket(socket) {
        m_socket->setParent(this);
        // What the relay does not read yet waits in the kernel, and the sender's window closes.
        m_socket->setReadBufferSize(readLimit);
        connect(m_socket, &QTcpSocket::readyRead, this, &SessionStream::readyRead);
        connect(m_socket, &QTcpSocket::bytesWritten, this, &SessionStream::bytesWritten);
        connect(m_socket, &QTcpSocket::disconnected, this, &SessionStream::disconnected);
    }
    bool readInto(QByteArray& input, qsizetype max) override {
        // Copied, not adopted: what Qt hands over is its whole read block, which an idle
        // session would otherwise keep.
        const QByteArray read = m_socket->read(max);
        input.append(read.constData(), read.size());
        return !read.isEmpty();
    }
    qint64 bytesAvailable() const override { return m_socket->bytesAvailable(); }
    void setReading(bool) override {} // the socket's read buffer size holds it back
    void write(const QByteArray& data) override { m_socket->write(data); }
    qint64 bytesToWrite() const override { return m_socket->bytesToWrite(); }
    void close() override { m_socket->disconnectFromHost(); }
    void abort() override { m_socket->abort(); }
    bool encrypted() const override {
        const auto* tls = qobject_cast<const QSslSocket*>(m_socket);
        return tls && tls->isEncrypted();
    }
    QHostAddress peerAddress() const override { return m_socket->peerAddress(); }
    QHostAddress localAddress() const override { return m_socket->localAddress(); }

private:
    QTcpSocket* m_socket;
};

#ifdef Q_OS_UNIX
QHostAddress AddressOf(int descriptor, bool peer) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    const int result =
        peer ? ::getpeername(descriptor, raw, &length) : ::getsockname(descriptor, raw, &length);
    return result == 0 ? QHostAddress(raw) : QHostAddress();
}

// A plain session on its descriptor: reads with recv() when told that bytes arrived, writes with
// send() and keeps what the kernel does not take until it can. A write notifier exists only
// while output waits.
class DescriptorStream : public SessionStream {
public:
    DescriptorStream(int descriptor, QByteArray alreadyRead, QObject* parent)
        : SessionStream(parent), m_descriptor(descriptor), m_alreadyRead(std::move(alreadyRead)),
          m_readNotifier(descriptor, QSocketNotifier::Read, this) {
        connect(&m_readNotifier, &QSocketNotifier::activated, this, &SessionStream::readyRead);
        // Bytes the socket had read already announce themselves as new ones would.
        if (!m_alreadyRead.isEmpty())
            QMetaObject::invokeMethod(this, &SessionStream::readyRead, Qt::QueuedConnection);
    }
    ~DescriptorStream() override { closeDescriptor(); }

    bool readInto(QByteArray& input, qsizetype max) override {
        if (max <= 0 || m_descriptor < 0)
            return false;
        if (!m_alreadyRead.isEmpty()) {
            const qsizetype taken = qMin(max, m_alreadyRead.size());
            input.append(m_alreadyRead.constData(), taken);
            m_alreadyRead.remove(0, taken);
            return true;
        }
        const qsizetype at = input.size();
        input.resize(at + max);
        const ssize_t got = ::recv(m_descriptor, input.data() + at, size_t(max), MSG_DONTWAIT);
        input.resize(at + qMax<qsizetype>(0, got));
        if (got > 0)
            return true;
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            lost();
        return false;
    }
    qint64 bytesAvailable() const override { return m_alreadyRead.size(); }
    void setReading(bool reading) override {
        if (m_descriptor >= 0)
            m_readNotifier.setEnabled(reading);
    }
    void write(const QByteArray& data) override {
        if (m_descriptor < 0)
            return;
        if (m_unsent.isEmpty()) {
            const qsizetype sent = sendSome(data.constData(), data.size());
            if (sent < 0)
                return;
            if (sent == data.size())
                return;
            m_unsent = data.mid(sent);
        } else {
            m_unsent += data;
        }
        watchWritable(true);
    }
    qint64 bytesToWrite() const override { return m_unsent.size(); }
    void close() override {
        m_closing = true;
        if (m_unsent.isEmpty())
            finishClose();
    }
    void abort() override {
        m_unsent.clear();
        closeDescriptor();
    }
    bool encrypted() const override { return false; }
    QHostAddress peerAddress() const override { return AddressOf(m_descriptor, true); }
    QHostAddress localAddress() const override { return AddressOf(m_descriptor, false); }

private:
    // Bytes the kernel took (0 when it is full), -1 when the connection is gone.
    qsizetype sendSome(const char* data, qsizetype size) {
        const ssize_t sent = ::send(m_descriptor, data, size_t(size), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0)
            return qsizetype(sent);
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return 0;
        lost();
        return -1;
    }
    void drain() {
        const qsizetype sent = sendSome(m_unsent.constData(), m_unsent.size());
        if (sent <= 0)
            return;
        m_unsent.remove(0, sent);
        if (m_unsent.isEmpty()) {
            m_unsent = QByteArray(); // an idle session keeps no buffer
            watchWritable(false);
        }
        Q_EMIT bytesWritten();
        if (m_closing && m_unsent.isEmpty())
            finishClose();
    }
    void watchWritable(bool watch) {
        if (watch && !m_writeNotifier) {
            m_writeNotifier =
                std::make_unique<QSocketNotifier>(m_descriptor, QSocketNotifier::Write);
            connect(m_writeNotifier.get(), &QSocketNotifier::activated, this,
                    &DescriptorStream::drain);
        } else if (!watch && m_writeNotifier) {
            // Possibly inside its own signal: disabled now, deleted later.
            m_writeNotifier->setEnabled(false);
            m_writeNotifier.release()->deleteLater();
        }
    }
    void finishClose() {
        closeDescriptor();
        Q_EMIT disconnected();
    }
    void lost() {
        if (m_descriptor < 0)
            return;
        m_unsent.clear();
        closeDescriptor();
        Q_EMIT disconnected();
    }
    void closeDescriptor() {
        if (m_descriptor < 0)
            return;
        m_readNotifier.setEnabled(false);
        watchWritable(false);
        ::close(m_descriptor);
        m_descriptor = -1;
    }

    int m_descriptor;
    QByteArray m_alreadyRead; // what the socket had read before the stream took over
    QSocketNotifier m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QByteArray m_unsent;
    bool m_closing = false;
};
#endif

} // namespace

SessionStream* SessionStream::adopt(QTcpSocket* socket, qint64 readLimit, QObject* parent) {
#ifdef Q_OS_UNIX
    const auto* tls = qobject_cast<const QSslSocket*>(socket);
    const int descriptor = tls && tls->isEncrypted()
                               ? -1
                               : ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (descriptor >= 0) {
        // The socket goes; its duplicate keeps the connection open.
        QByteArray alreadyRead = socket->readAll();
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
        return new DescriptorStream(descriptor, std::move(alreadyRead), parent);
    }
#endif
    return new QtSessionStream(socket, readLimit, parent);
}

} // namespace mx
