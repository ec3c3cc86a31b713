#pragma once

#include <QProcess>
#include <QTemporaryDir>

namespace mx {

// A real Mosquitto broker for tests, on loopback, with its persistence in a directory of its own
// so that a restart keeps the relays' sessions and the messages queued for them.
class MosquittoBroker {
public:
    MosquittoBroker();
    ~MosquittoBroker();

    // Serves TLS with this certificate and key (PEM) from the next start on.
    void setTls(const QString& certFile, const QString& keyFile);
    // Starts on a port nobody uses (tried until one is free), or on the port it had before.
    bool start();
    // Ends it as an operator would (SIGTERM): it saves its state first.
    void stop();
    quint16 port() const { return m_port; }
    QString output() const { return m_output; }

private:
    bool startOn(quint16 port, bool* portTaken);

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_output;
    QString m_certFile;
    QString m_keyFile;
    quint16 m_port = 0;
};

} // namespace mx
