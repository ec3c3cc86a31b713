/*
 * Runs a real mosquitto process for tests. Each start writes a fresh config into a private
 * temporary directory and launches the broker. Its merged output is collected as text, and startup
 * is judged from that log. start picks a random port and retries only when the log says the
 * address is taken, then keeps that port so later restarts reuse it. stop asks the broker to end
 * before killing it.
 */
#include "MosquittoBroker.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

namespace mx {

MosquittoBroker::MosquittoBroker() {
    // Merging stderr into the same channel puts the broker's log, including bind errors, into
    // m_output.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&m_process, &QProcess::readyRead,
                     [this] { m_output += QString::fromLocal8Bit(m_process.readAll()); });
}

MosquittoBroker::~MosquittoBroker() {
    stop();
}

void MosquittoBroker::setTls(const QString& certFile, const QString& keyFile) {
    m_certFile = certFile;
    m_keyFile = keyFile;
}

bool MosquittoBroker::start() {
    bool portTaken = false;
    // Once a port is known, a restart uses it again with no retry.
    if (m_port != 0)
        return startOn(m_port, &portTaken);
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The random port falls in 20000 to 39999.
        const auto port = quint16(20000 + QRandomGenerator::global()->bounded(20000));
        if (startOn(port, &portTaken)) {
            m_port = port;
            return true;
        }
        // A failure for any other reason than a taken port is not retried.
        if (!portTaken)
            return false;
    }
    return false;
}

bool MosquittoBroker::startOn(quint16 port, bool* portTaken) {
    QFile config(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // The listener's own lines follow it; the rest apply to the whole broker.
    QString text = QStringLiteral("listener %1 127.0.0.1\n").arg(port);
    if (!m_certFile.isEmpty())
        text += QStringLiteral("certfile %1\nkeyfile %2\n").arg(m_certFile, m_keyFile);
    // persistence_location is the temporary directory with a trailing slash.
    text += QStringLiteral("allow_anonymous true\n"
                           "persistence true\n"
                           "persistence_location %1/\n"
                           "log_dest stderr\n"
                           // As root it would drop to a user that cannot write here.
                           "user root\n")
                .arg(m_dir.path());
    config.write(text.toLocal8Bit());
    config.close();
    // Cleared so the checks below see only this run's log.
    m_output.clear();
    m_process.start(QStringLiteral(MX_MOSQUITTO_BROKER), {QStringLiteral("-c"), config.fileName()});
    const bool running = QTest::qWaitFor(
        [this] {
            // Waits up to ten seconds for the log to contain " running", or for the process to
            // exit.
            return m_output.contains(u" running") || m_process.state() == QProcess::NotRunning;
        },
        10000);
    *portTaken = m_output.contains(u"Address already in use");
    // Success needs both the marker and a live process. A timeout or an exit falls through to the
    // kill.
    if (running && m_process.state() == QProcess::Running)
        return true;
    qWarning("mosquitto did not start: %s", qPrintable(m_output));
    m_process.kill();
    m_process.waitForFinished(5000);
    return false;
}

void MosquittoBroker::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // terminate lets the broker end on its own. kill is used only if it has not finished after ten
    // seconds.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

} // namespace mx
