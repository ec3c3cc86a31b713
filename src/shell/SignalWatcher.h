#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace mx {

// Turns SIGINT, SIGTERM and SIGHUP into a signal of the event loop, so that closing the terminal
// or Ctrl+C closes the program in order.
class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

Q_SIGNALS:
    void terminateRequested(int signalNumber);

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace mx
