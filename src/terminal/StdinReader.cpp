/*
 * Reads standard input without blocking the event loop: a socket notifier on descriptor 0 calls
 * readAvailable, which buffers bytes and emits one lineRead per newline. setEcho toggles the
 * terminal's ECHO flag, and the destructor restores it.
 */
#include "StdinReader.h"

#include <termios.h>
#include <unistd.h>

namespace mx {

StdinReader::StdinReader(QObject* parent)
    : QObject(parent), m_notifier(STDIN_FILENO, QSocketNotifier::Read) {
    connect(&m_notifier, &QSocketNotifier::activated, this, &StdinReader::readAvailable);
}

StdinReader::~StdinReader() {
    setEcho(true);
}

void StdinReader::setEcho(bool on) {
    // Acts only on a change of state, so setEcho(true) without an earlier setEcho(false) does
    // nothing.
    if (on != m_echoOff || !::isatty(STDIN_FILENO))
        return;
    termios mode{};
    if (::tcgetattr(STDIN_FILENO, &mode) != 0)
        return;
    if (on)
        mode.c_lflag |= ECHO;
    else
        mode.c_lflag &= ~tcflag_t(ECHO);
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0)
        m_echoOff = !on;
}

void StdinReader::readAvailable() {
    char buffer[4096];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count > 0) {
        m_pending.append(buffer, count);
        qsizetype newline;
        while ((newline = m_pending.indexOf('\n')) >= 0) {
            // For "ab\r\ncd" this emits "ab" and keeps "cd" until its newline or the end of input.
            QByteArray line = m_pending.left(newline);
            m_pending.remove(0, newline + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            Q_EMIT lineRead(QString::fromUtf8(line));
        }
        return;
    }
    // An interrupted read leaves the notifier enabled, so the read is retried on its next
    // activation.
    if (count < 0 && errno == EINTR)
        return;
    // End of input (or an unreadable input): a last unterminated line still counts.
    m_notifier.setEnabled(false);
    if (!m_pending.isEmpty())
        Q_EMIT lineRead(QString::fromUtf8(std::exchange(m_pending, {})));
    // The flag makes endOfInput fire once.
    if (!m_ended) {
        m_ended = true;
        Q_EMIT endOfInput();
    }
}

} // namespace mx
