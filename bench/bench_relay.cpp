// Load test of murmurax-relay on loopback: N clients log in, each sends one public line every
// interval, and every client records when each line reaches it. Reports the fan-out delay (send
// to the last client's receipt), the relay's CPU use and its memory per session. Bounded in
// count and time; it stops the relay it started and exits by itself.
#include "protocol/Packet.h"
#include "protocol/Scrambler.h"
#include "protocol/TcpFrameCodec.h"
#include "protocol/TextHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#ifndef MX_RELAY_PROGRAM
#define MX_RELAY_PROGRAM ""
#endif

namespace {

using namespace mx;

struct Options {
    QString relay = QStringLiteral(MX_RELAY_PROGRAM);
    int clients = 1000;
    int intervalMs = 10000;
    int sendSeconds = 60;
    quint16 port = 23988;
};

struct Line {
    qint64 sentAt = 0;
    qint64 lastReceiptAt = 0;
    int receipts = 0;
};

// Resident memory of a process, in kB.
qint64 residentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// User plus system CPU time of a process, in seconds.
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // After the command: state is field 3, utime field 14 and stime field 15 of the whole line.
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) /
           double(sysconf(_SC_CLK_TCK));
}

class Client : public QObject {
public:
    Client(int index, std::vector<Line>& lines, const QElapsedTimer& clock)
        : m_lines(lines), m_clock(clock) {
        nick = "b" + QByteArray::number(index);
        connect(&socket, &QTcpSocket::readyRead, this, [this] { readAvailable(); });
    }

    void sendLine(int lineId) {
        const QByteArray plain = BuildPacket("TPublic", RandomInt(), "0", "0", "0", nick,
                                             "L" + QByteArray::number(lineId));
        socket.write(*TcpFrameCodec::encode(Szyfruj(plain, m_key)));
    }

    QTcpSocket socket;
    QByteArray nick;
    bool loggedIn = false;

private:
    // The line number at the end of a forwarded public line, unscrambled from the tail only:
    // the envelope walks the text from its end, so the last bytes need the first key bytes.
    // Nothing when the tail is not "NUL L digits" (any other packet).
    std::optional<int> lineNumber(const QByteArray& frame) const {
        const QByteArray lengthText = QByteArray::number(frame.size());
        const QByteArray key = QByteArray::number(m_key.size()) + m_key + lengthText;
        QByteArray tail;
        for (qsizetype i = 0; i < std::min<qsizetype>(frame.size(), 12); ++i) {
            const char c = char(frame[frame.size() - 1 - i] ^ key[i % key.size()]);
            if (c == '\0')
                break;
            tail.prepend(c);
        }
        bool ok = false;
        const int id = tail.startsWith('L') ? tail.mid(1).toInt(&ok) : -1;
        if (!ok || id < 0 || id >= int(m_lines.size()))
            return std::nullopt;
        return id;
    }

    void readAvailable() {
        const qint64 now = m_clock.nsecsElapsed() / 1000;
        for (const QByteArray& frame : m_codec.feed(socket.readAll())) {
            if (loggedIn) {
                if (const auto id = lineNumber(frame)) {
                    Line& line = m_lines[size_t(*id)];
                    ++line.receipts;
                    line.lastReceiptAt = std::max(line.lastReceiptAt, now);
                    continue;
                }
            }
            const TPacket packet = ParsePacket(Szyfruj(frame, m_key));
            if (packet.PacketType == "TLoginRequest") {
                m_key = "Murmurax" + packet.Payload.left(16);
                const QByteArray login =
                    BuildPacket("TLogin", RandomInt(), "bench", Random2, Random3, nick, "digest");
                socket.write(*TcpFrameCodec::encode(Szyfruj(login, m_key)));
            } else if (packet.PacketType == "TLoginOK") {
                loggedIn = true;
            } else if (packet.PacketType == "MXSrvInfoRequest") {
                const QByteArray info = BuildPacket("TInfo", RandomInt(), "NotOnAway", "bench",
                                                    "0:00", nick, "bench@loopback");
                socket.write(*TcpFrameCodec::encode(Szyfruj(info, m_key)));
            }
        }
    }

    std::vector<Line>& m_lines;
    const QElapsedTimer& m_clock;
    TcpFrameCodec m_codec;
    QByteArray m_key = "Murmurax";
};

void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

bool waitUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

double percentile(std::vector<qint64> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return double(values[index]) / 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options options;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--relay")
            options.relay = args[i + 1];
        else if (args[i] == u"--clients")
            options.clients = qBound(1, args[i + 1].toInt(), 5000);
        else if (args[i] == u"--seconds")
            options.sendSeconds = qBound(1, args[i + 1].toInt(), 600);
        else if (args[i] == u"--interval-ms")
            options.intervalMs = qBound(100, args[i + 1].toInt(), 60000);
        else if (args[i] == u"--port")
            options.port = quint16(args[i + 1].toUInt());
    }
    if (options.relay.isEmpty()) {
        std::fprintf(stderr, "bench_relay: give the relay program with --relay PATH\n");
        return 2;
    }
    raiseDescriptorLimit();

    QProcess relay;
    relay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    relay.start(options.relay, {QStringLiteral("--accept-all"), QStringLiteral("--listen"),
                                QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                QString::number(options.port), QStringLiteral("--max-sessions"),
                                QString::number(options.clients + 10), QStringLiteral("--timeout"),
                                QStringLiteral("60")});
    if (!relay.waitForStarted() || !relay.waitForReadyRead(5000)) {
        std::fprintf(stderr, "bench_relay: the relay did not start\n");
        return 1;
    }
    const qint64 pid = relay.processId();
    const qint64 idleKb = residentKb(pid);

    QElapsedTimer clock;
    clock.start();
    const int totalLines = options.clients * options.sendSeconds * 1000 / options.intervalMs;
    std::vector<Line> lines(static_cast<size_t>(totalLines));
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < options.clients; ++i) {
        clients.push_back(std::make_unique<Client>(i, lines, clock));
        clients.back()->socket.connectToHost(QHostAddress::LocalHost, options.port);
    }
    const bool allIn = waitUntil(
        [&] {
            return std::all_of(clients.begin(), clients.end(),
                               [](const auto& c) { return c->loggedIn; });
        },
        60000);
    const qint64 loginMs = clock.elapsed();
    if (!allIn) {
        std::fprintf(stderr, "bench_relay: not every client logged in within 60 s\n");
        relay.terminate();
        relay.waitForFinished(5000);
        return 1;
    }
    waitUntil([] { return false; }, 1000);
    const qint64 loadedKb = residentKb(pid);

    // Client i sends its lines at i/N of each interval, so the load is even.
    const double cpuBefore = cpuSeconds(pid);
    const double ownCpuBefore = cpuSeconds(QCoreApplication::applicationPid());
    const qint64 start = clock.nsecsElapsed() / 1000;
    int nextLine = 0;
    QTimer sender;
    sender.setInterval(5);
    QObject::connect(&sender, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed() / 1000;
        while (nextLine < totalLines) {
            const qint64 due =
                start + qint64(nextLine) * options.intervalMs * 1000 / options.clients;
            if (due > now)
                break;
            lines[size_t(nextLine)].sentAt = clock.nsecsElapsed() / 1000;
            clients[size_t(nextLine % options.clients)]->sendLine(nextLine);
            ++nextLine;
        }
    });
    sender.start();
    waitUntil([&] { return nextLine >= totalLines; }, options.sendSeconds * 1000 + 5000);
    sender.stop();
    const double sendWall = double(clock.nsecsElapsed() / 1000 - start) / 1e6;
    const double cpuDuring = cpuSeconds(pid) - cpuBefore;
    const double ownCpuDuring = cpuSeconds(QCoreApplication::applicationPid()) - ownCpuBefore;
    waitUntil(
        [&] {
            return std::all_of(lines.begin(), lines.end(),
                               [&](const Line& l) { return l.receipts >= options.clients; });
        },
        20000);
    const qint64 peakKb = residentKb(pid);

    std::vector<qint64> delays;
    int incomplete = 0;
    for (const Line& line : lines) {
        if (line.receipts >= options.clients)
            delays.push_back(line.lastReceiptAt - line.sentAt);
        else
            ++incomplete;
    }
    relay.terminate();
    relay.waitForFinished(10000);

    std::printf(
        "| clients | lines sent | lines not delivered to all | fan-out delay median | "
        "p99 | max | relay CPU while sending | clients' CPU while sending | relay memory per "
        "session | login of all |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    std::printf("| %d | %d | %d | %.1f ms | %.1f ms | %.1f ms | %.1f %% of one core | %.1f %% of "
                "one core | %.1f kB "
                "(RSS %lld kB idle, %lld kB logged in, %lld kB after sending) | %.1f s |\n",
                options.clients, totalLines, incomplete, percentile(delays, 0.5),
                percentile(delays, 0.99), percentile(delays, 1.0), 100.0 * cpuDuring / sendWall,
                100.0 * ownCpuDuring / sendWall, double(loadedKb - idleKb) / options.clients,
                qint64(idleKb), qint64(loadedKb), qint64(peakKb), double(loginMs) / 1000.0);
    return incomplete == 0 ? 0 : 1;
}
