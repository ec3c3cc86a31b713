#pragma once

#include "common/Clock.h"
#include "keys/FileStream.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <memory>

class QIODevice;
class QTcpSocket;

namespace mx {

// The sender's data connection: connects to the receiver, streams one file in chunks (memory
// stays flat for any size) and reads the percentage pairs the receiver sends back. The transfer
// counts as sent when the receiver closed after reporting 100 % with every byte out, or at once
// when a receiver of this program repeats its last pair (every byte is in): then this end resets
// the connection, which leaves no TIME_WAIT on either side. Older receivers never repeat a pair
// and may report 100 % before the last bytes, so for them this end waits for their close.
class TcpFileSender : public QObject {
    Q_OBJECT
public:
    TcpFileSender(Clock& clock, QObject* parent = nullptr);
    ~TcpFileSender() override;

    // Starts connecting from localAddress (empty: any) to host:port; the file is read from its
    // current position, size bytes. The sender does not own the file. With a sealer the
    // connection carries the file sealed (FileStream), FileStream::wireSize(size) bytes.
    void start(QIODevice* file, qint64 size, const QString& host, quint16 port,
               const QString& localAddress, std::unique_ptr<FileStream::Sealer> sealer = nullptr);
    // Drops the connection without another signal.
    void abort();
    bool isActive() const { return m_socket != nullptr; }
    // Bytes of the file the connection has written so far (a sealed stream's overhead aside).
    qint64 written() const { return qMin(m_written, m_size); }

    // How long a connection may take before it counts as failed.
    static constexpr int ConnectTimeoutMs = 10000;

Q_SIGNALS:
    void connected();
    // The latest complete percentage pair from the receiver.
    void percentages(int file, int whole);
    void sent();
    // nothingSent: no byte of the file went out (the caller may try blocks instead).
    void failed(const QString& error, bool nothingSent);

private:
    void pump();
    void readPercentages();
    void ended(const QString& error);
    // The receiver has every byte: reset the connection and report the file sent.
    void allReceived();
    void fail(const QString& error);

    Clock& m_clock;
    std::unique_ptr<QTcpSocket> m_socket;
    std::unique_ptr<MxTimer> m_connectTimer;
    QPointer<QIODevice> m_file;
    qint64 m_size = 0;     // of the file
    qint64 m_wireSize = 0; // on the connection
    qint64 m_queued = 0;   // file bytes read and queued
    qint64 m_written = 0;  // connection bytes written
    std::unique_ptr<FileStream::Sealer> m_sealer;
    bool m_allQueued = false;
    int m_lastFilePercent = -1;
    int m_lastPair = -1; // the last pair read, file * 256 + whole
    bool m_connected = false;
    QByteArray m_pending; // an odd byte of the back channel, waiting for its pair
};

} // namespace mx
