#include "MqttClient.h"

#include "common/Clock.h"

#include <QSocketNotifier>
#include <mosquitto.h>

namespace mx {
namespace {

constexpr int HousekeepingMs = 1000;

void initLibraryOnce() {
    static const int done = mosquitto_lib_init();
    Q_UNUSED(done);
}

QString errorText(int rc) {
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// Inside its own signal a notifier is switched off and freed later; elsewhere at once, so that
// no notifier outlives its descriptor, whose number the next socket may take.
void retire(std::unique_ptr<QSocketNotifier>& notifier, bool insideSignal) {
    if (!notifier)
        return;
    notifier->setEnabled(false);
    if (insideSignal)
        notifier.release()->deleteLater();
    else
        notifier.reset();
}

} // namespace

MqttClient::MqttClient(Settings settings, Clock& clock, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_misc(clock.createTimer()),
      m_retry(clock.createTimer()) {
    initLibraryOnce();
    m_misc->setInterval(HousekeepingMs);
    connect(m_misc.get(), &MxTimer::timeout, this, &MqttClient::housekeeping);
    m_retry->setSingleShot(true);
    connect(m_retry.get(), &MxTimer::timeout, this, &MqttClient::connectNow);
}

MqttClient::~MqttClient() {
    unwatchSocket();
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

bool MqttClient::start(QString* error) {
    // A persistent session: the broker keeps what was published for us while we were away.
    m_mosq = mosquitto_new(m_settings.clientId.constData(), false, this);
    if (!m_mosq) {
        *error = QStringLiteral("cannot make an MQTT client");
        return false;
    }
    mosquitto_connect_callback_set(m_mosq, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(m_mosq, &MqttClient::onDisconnect);
    mosquitto_message_callback_set(m_mosq, &MqttClient::onMessage);
    mosquitto_publish_callback_set(m_mosq, &MqttClient::onPublish);
    // Queued QoS 1 messages go out in order, a batch at a time, while the broker acknowledges.
    mosquitto_max_inflight_messages_set(m_mosq, 1000);
    int rc = MOSQ_ERR_SUCCESS;
    if (!m_settings.user.isEmpty()) {
        rc = mosquitto_username_pw_set(
            m_mosq, m_settings.user.toUtf8().constData(),
            m_settings.password.isNull() ? nullptr : m_settings.password.constData());
    }
    if (rc == MOSQ_ERR_SUCCESS && m_settings.tls) {
        if (m_settings.caFile.isEmpty())
            rc = mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        else
            rc = mosquitto_tls_set(m_mosq, m_settings.caFile.toLocal8Bit().constData(), nullptr,
                                   nullptr, nullptr, nullptr);
    }
    if (rc == MOSQ_ERR_SUCCESS && !m_settings.willTopic.isEmpty())
        rc = mosquitto_will_set(m_mosq, m_settings.willTopic.constData(),
                                int(m_settings.willPayload.size()),
                                m_settings.willPayload.constData(), 1, m_settings.willRetain);
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = errorText(rc);
        return false;
    }
    m_misc->start();
    connectNow();
    return true;
}

void MqttClient::stop() {
    if (m_stopping || !m_mosq)
        return;
    m_stopping = true;
    m_retry->stop();
    m_misc->stop();
    if (m_connected) {
        mosquitto_disconnect(m_mosq);
        // What is queued goes to the kernel now: the program may end before the loop runs again.
        for (int i = 0; i < 100 && mosquitto_want_write(m_mosq); ++i)
            if (mosquitto_loop_write(m_mosq, 1) != MOSQ_ERR_SUCCESS)
                break;
    }
    m_connected = false;
    unwatchSocket();
}

bool MqttClient::publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retain) {
    if (!m_mosq || m_stopping)
        return false;
    const int rc = mosquitto_publish(m_mosq, nullptr, topic.constData(), int(payload.size()),
                                     payload.constData(), qos, retain);
    // Not connected: a QoS 1 message stays queued in the library and goes out on reconnect.
    if (rc != MOSQ_ERR_SUCCESS && !(rc == MOSQ_ERR_NO_CONN && qos > 0))
        return false;
    if (qos > 0)
        ++m_unacknowledged;
    updateWriteWatch();
    return true;
}

void MqttClient::subscribe(const QByteArray& topicFilter, int qos) {
    if (m_mosq && m_connected) {
        mosquitto_subscribe(m_mosq, nullptr, topicFilter.constData(), qos);
        updateWriteWatch();
    }
}

// ---- connecting ----

void MqttClient::connectNow() {
    if (m_stopping)
        return;
    unwatchSocket();
    // The first call also gives the library the broker's address; a later one reuses it.
    const int rc = m_addressGiven
                       ? mosquitto_reconnect_async(m_mosq)
                       : mosquitto_connect_async(m_mosq, m_settings.host.toUtf8().constData(),
                                                 m_settings.port, m_settings.keepAliveSeconds);
    if (rc != MOSQ_ERR_INVAL)
        m_addressGiven = true;
    if (rc != MOSQ_ERR_SUCCESS) {
        // Refused or unreachable at once: the next try is later.
        Q_EMIT disconnected(errorText(rc));
        scheduleRetry();
        return;
    }
    watchSocket();
}

void MqttClient::watchSocket() {
    const int fd = mosquitto_socket(m_mosq);
    if (fd < 0)
        return;
    m_readWatch = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_readWatch.get(), &QSocketNotifier::activated, this, &MqttClient::readable);
    m_writeWatch = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    connect(m_writeWatch.get(), &QSocketNotifier::activated, this, &MqttClient::writable);
    updateWriteWatch();
}

void MqttClient::unwatchSocket(bool insideSignal) {
    retire(m_readWatch, insideSignal);
    retire(m_writeWatch, insideSignal);
}

void MqttClient::updateWriteWatch() {
    if (m_writeWatch)
        m_writeWatch->setEnabled(m_mosq && mosquitto_want_write(m_mosq));
}

void MqttClient::readable() {
    const int rc = mosquitto_loop_read(m_mosq, 1);
    if (rc != MOSQ_ERR_SUCCESS)
        return lost(errorText(rc));
    updateWriteWatch();
}

void MqttClient::writable() {
    const int rc = mosquitto_loop_write(m_mosq, 1);
    if (rc != MOSQ_ERR_SUCCESS)
        return lost(errorText(rc));
    updateWriteWatch();
}

void MqttClient::housekeeping() {
    if (!m_readWatch)
        return;
    // Keep-alive pings, and the broker's silence noticed.
    const int rc = mosquitto_loop_misc(m_mosq);
    if (rc != MOSQ_ERR_SUCCESS)
        return lost(errorText(rc));
    updateWriteWatch();
}

void MqttClient::lost(const QString& why) {
    if (m_stopping)
        return;
    const bool wasWatching = m_readWatch != nullptr;
    // Called from the library inside a notifier's signal, or from one directly.
    unwatchSocket(true);
    m_connected = false;
    if (!wasWatching || m_retry->isActive())
        return;
    Q_EMIT disconnected(why);
    scheduleRetry();
}

void MqttClient::scheduleRetry() {
    if (m_stopping)
        return;
    m_retry->setInterval(m_retryMs);
    m_retry->start();
    m_retryMs = std::min(m_retryMs * 2, LongestRetryMs);
}

// ---- the library's callbacks, called from inside its loop functions ----

void MqttClient::onConnect(mosquitto*, void* self, int rc) {
    auto* client = static_cast<MqttClient*>(self);
    if (rc != 0)
        return client->lost(QString::fromUtf8(mosquitto_connack_string(rc)));
    client->m_connected = true;
    client->m_retryMs = FirstRetryMs;
    Q_EMIT client->connected();
}

void MqttClient::onDisconnect(mosquitto*, void* self, int rc) {
    auto* client = static_cast<MqttClient*>(self);
    if (rc != 0)
        client->lost(errorText(rc));
}

void MqttClient::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* client = static_cast<MqttClient*>(self);
    Q_EMIT client->message(
        QByteArray(message->topic),
        QByteArray(static_cast<const char*>(message->payload), message->payloadlen));
}

void MqttClient::onPublish(mosquitto*, void* self, int) {
    auto* client = static_cast<MqttClient*>(self);
    if (client->m_unacknowledged > 0)
        --client->m_unacknowledged;
}

} // namespace mx
