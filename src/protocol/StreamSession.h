#pragma once

#include <QByteArray>
#include <QObject>

namespace mx {

// The relay server connection as the transports see it: a state and a byte stream.
class StreamSession : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Connecting, Connected };
    using QObject::QObject;

    virtual State state() const = 0;
    // Writes bytes; returns the number accepted, or -1.
    virtual qint64 write(const QByteArray& bytes) = 0;
    virtual QString peerAddress() const = 0;

Q_SIGNALS:
    void stateChanged(mx::StreamSession::State state);
    void bytesReceived(const QByteArray& chunk);
};

} // namespace mx
