/*
 * Uses a socket pair to carry the numbers of caught termination signals into the event loop. The
 * handler writes one byte to one end, and a socket notifier on the other end reads the byte and
 * emits terminateRequested.
 */
#include "SignalWatcher.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace mx {
namespace {

int g_pipe[2] = {-1, -1};

extern "C" void forwardSignal(int signalNumber) {
    const char byte = char(signalNumber);
    // Writing to the socket is all the handler does, since little else may be called inside a
    // signal handler.
    [[maybe_unused]] const auto written = ::write(g_pipe[0], &byte, 1);
}

} // namespace

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent) {
    // If no pair can be made, no notifier exists and no handlers are installed.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (::read(g_pipe[1], &byte, 1) == 1)
            Q_EMIT terminateRequested(int(byte));
    });
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}

SignalWatcher::~SignalWatcher() {
    // The default handlers are restored before the sockets close, so no handler writes to a closed
    // descriptor.
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signalNumber, SIG_DFL);
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

} // namespace mx
