#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;
struct mosquitto;
struct mosquitto_message;

namespace mx {

class Clock;
class MxTimer;

// A connection to an MQTT broker (libmosquitto) driven by this thread's event loop: the socket is
// watched by notifiers, never by a thread of the library. It reconnects by itself with a growing
// delay; QoS 1 messages published while it is away are sent when it is back.
class MqttClient : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString host;
        quint16 port = 1883;
        bool tls = false;
        // With tls: the CA certificate that signed the broker's; empty: the system's CAs.
        QString caFile;
        QString user;
        QByteArray password;
        // Also the broker's key for this client's persistent session.
        QByteArray clientId;
        int keepAliveSeconds = 10;
        // Published by the broker when this client vanishes without a clean disconnect.
        QByteArray willTopic;
        QByteArray willPayload;
        bool willRetain = false;
    };
    static constexpr int FirstRetryMs = 500;
    static constexpr int LongestRetryMs = 10000;

    MqttClient(Settings settings, Clock& clock, QObject* parent = nullptr);
    // Without stop() first the connection just ends, as a crash ends it: the broker sends the will.
    ~MqttClient() override;

    // Begins connecting; false (with the reason) when the settings cannot be used.
    bool start(QString* error);
    // Sends what is queued, then disconnects cleanly; no reconnect follows.
    void stop();

    bool isConnected() const { return m_connected; }
    // False when the library refused the message (it is then lost).
    bool publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retain);
    void subscribe(const QByteArray& topicFilter, int qos);
    // QoS 1 messages handed to the library and not yet acknowledged by the broker.
    int unacknowledged() const { return m_unacknowledged; }

Q_SIGNALS:
    void connected();
    // The broker refused the connection, or it was lost; a retry follows by itself.
    void disconnected(const QString& why);
    void message(const QByteArray& topic, const QByteArray& payload);

private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void onPublish(mosquitto*, void* self, int mid);

    void connectNow();
    void watchSocket();
    void unwatchSocket(bool insideSignal = false);
    void readable();
    void writable();
    void housekeeping();
    void lost(const QString& why);
    void scheduleRetry();
    void updateWriteWatch();

    Settings m_settings;
    mosquitto* m_mosq = nullptr;
    std::unique_ptr<QSocketNotifier> m_readWatch;
    std::unique_ptr<QSocketNotifier> m_writeWatch;
    std::unique_ptr<MxTimer> m_misc;
    std::unique_ptr<MxTimer> m_retry;
    int m_retryMs = FirstRetryMs;
    int m_unacknowledged = 0;
    bool m_addressGiven = false;
    bool m_connected = false;
    bool m_stopping = false;
};

} // namespace mx
