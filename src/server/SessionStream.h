#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

class QTcpSocket;

namespace mx {

// The byte stream under a relay session. A plain session reads and writes its descriptor
// itself (no socket object, no read block of Qt's kept per idle session); an encrypted one goes
// through Qt's TLS socket.
class SessionStream : public QObject {
    Q_OBJECT
public:
    // Takes over socket (which is gone afterwards): its descriptor when the session is plain,
    // the socket itself when it is encrypted, reading at most readLimit bytes ahead. Bytes the
    // socket had read already are kept.
    static SessionStream* adopt(QTcpSocket* socket, qint64 readLimit, QObject* parent);

    // Appends what arrived, at most max bytes, to input; false when nothing did.
    virtual bool readInto(QByteArray& input, qsizetype max) = 0;
    // Bytes that arrived and wait here (not those still in the kernel).
    virtual qint64 bytesAvailable() const = 0;
    // Stops or resumes the notices of arriving bytes; while stopped they wait in the kernel.
    virtual void setReading(bool reading) = 0;
    // Writes data: straight to the kernel when nothing older waits, the rest as it drains.
    virtual void write(const QByteArray& data) = 0;
    virtual qint64 bytesToWrite() const = 0;
    // Closes once what waits is written, then says disconnected; abort closes at once.
    virtual void close() = 0;
    virtual void abort() = 0;
    virtual bool encrypted() const = 0;
    virtual QHostAddress peerAddress() const = 0;
    virtual QHostAddress localAddress() const = 0;

Q_SIGNALS:
    void readyRead();
    void bytesWritten();
    // The other end closed, or the connection broke.
    void disconnected();

protected:
    using QObject::QObject;
};

} // namespace mx
