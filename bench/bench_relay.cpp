// Load test of murmurax-relay on loopback: N clients log in, each sends one public line every
// interval, and every client records when each line reaches it. Reports the fan-out delay (send
// to the last client's receipt), the relay's CPU use and its memory per session. Bounded in
// count and time; it stops the relay it started and exits by itself. With --tls DIR the relay
// serves TLS only (a key and certificate made in DIR) and every client speaks TLS. With --rate N
// the clients send N lines a second together (each every clients/N seconds), so runs with
// different numbers of clients forward the same lines; the report gives the relay's CPU time per
// forwarded frame.
//
// With --lan ADDRESS the relay also joins that LAN (run the benchmark inside the relay host's
// network namespace; bench/lan/relay_lan_bench.sh does). Lines that LAN copies say as "T" and
// their send time (CLOCK_MONOTONIC, microseconds) are timed to the last client as well, and
// --sent-log FILE writes each simulated line's number and send time, so the LAN side can time
// the other direction.
//
// With --relays N (2 to 10) the benchmark starts a Mosquitto broker on loopback (--mosquitto PATH)
// and N relays joined through it, on ports P to P+N-1; client i logs into relay i mod N, every
// line must reach every client on every relay, and the report gives the delay to the last client
// on each relay and the CPU of each relay and of the broker.
//
// The clients are plain non-blocking sockets on one epoll set, not Qt sockets: with 1,000 of
// them and 100,000 frames a second, a per-socket event loop made the simulator, not the relay,
// the slowest part, and the delays measured its own backlog. The report gives the simulator's
// longest turn so a reader can see it kept up.
#include "LoopbackSockets.h"
#include "protocol/Packet.h"
#include "protocol/ProtocolKeys.h"
#include "protocol/Scrambler.h"
#include "protocol/TcpFrameCodec.h"
#include "protocol/TextHelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <optional>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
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
    // Lines a second from all clients together (0: each client sends every intervalMs); the
    // same total load for any number of clients.
    int linesPerSecond = 0;
    quint16 port = 23988;
    QString tlsDir;
    QString lanAddress;
    QString sentLog;
    int relays = 1;
    QString mosquitto = QStringLiteral("/usr/sbin/mosquitto");
};

constexpr int MaxRelays = 10;

// The key of public lines' text, as every copy with default settings speaks it.
constexpr const char* BodyKey = ProtocolKeys::DefaultBodyKey;

struct Line {
    qint64 sentAt = 0;
    qint64 lastReceiptAt = 0;
    int receipts = 0;
    // The last receipt among the clients of each relay (with --relays).
    std::array<qint64, MaxRelays> lastOnRelay{};
};
// Lines from the LAN, by the send time they carry.
using LanLines = std::map<qint64, Line>;

qint64 nowUs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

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

int connectTo(quint16 port) {
    return bench::connectFrom("127.0.0.1", port);
}

class Client {
public:
    Client(int index, int relayIndex, std::vector<Line>& lines, LanLines& lanLines)
        : relay(relayIndex), m_lines(lines), m_lanLines(lanLines) {
        nick = "b" + QByteArray::number(index);
    }

    // The session speaks TLS through this context.
    void startTls(SSL_CTX* context) {
        m_tls.reset(SSL_new(context));
        m_ssl = m_tls.get();
        SSL_set_fd(m_ssl, fd);
        SSL_set_connect_state(m_ssl);
        m_handshakeWantsWrite = true;
    }

    void sendPacket(const QByteArray& plain) {
        const QByteArray frame = *TcpFrameCodec::encode(Szyfruj(plain, m_key));
        m_unsent += frame;
        flush();
    }
    void sendLine(int lineId) {
        // Trailing spaces keep a NUL out of the scrambled text, where the tail reader below
        // would take it for the end of the field.
        QByteArray text = "L" + QByteArray::number(lineId);
        QByteArray body;
        while ((body = Szyfruj(text, BodyKey)).contains('\0'))
            text += ' ';
        sendPacket(BuildPacket("TPublic", RandomInt(), "0", "0", "0", nick, body));
    }
    // Writes what the socket takes; true while something is left.
    bool flush() {
        if (m_ssl)
            return flushTls();
        while (!m_unsent.isEmpty()) {
            const ssize_t n = ::send(fd, m_unsent.constData(), size_t(m_unsent.size()), 0);
            if (n <= 0)
                return !(n < 0 && errno != EAGAIN && errno != EINTR && errno != ENOTCONN);
            m_unsent.remove(0, n);
        }
        return false;
    }
    // Reads everything there is; false when the relay closed the session.
    bool readAvailable(qint64 now) {
        char buffer[65536];
        if (m_ssl) {
            for (;;) {
                const int n = SSL_read(m_ssl, buffer, int(sizeof buffer));
                if (n <= 0) {
                    const int error = SSL_get_error(m_ssl, n);
                    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
                }
                for (const QByteArray& frame : m_codec.feed(QByteArray::fromRawData(buffer, n)))
                    take(frame, now);
            }
        }
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n == 0)
                return false;
            if (n < 0)
                return errno == EAGAIN || errno == EINTR || errno == ENOTCONN;
            for (const QByteArray& frame : m_codec.feed(QByteArray::fromRawData(buffer, n)))
                take(frame, now);
        }
    }

    bool hasUnsent() const { return !m_unsent.isEmpty() || m_handshakeWantsWrite; }

    int fd = -1;
    int relay = 0;
    QByteArray nick;
    bool loggedIn = false;
    bool watchingWrite = false;

private:
    // The marked number at the end of a forwarded public line ("L" and a simulated line's
    // number, or "T" and a LAN line's send time), unscrambled from the tail only: the envelope
    // walks the text from its end, so the last bytes need the first key bytes. Nothing when the
    // tail is not "NUL mark digits" (any other packet).
    struct Marked {
        char mark = 0;
        qint64 number = 0;
    };
    std::optional<Marked> markedNumber(const QByteArray& frame) const {
        const QByteArray key = m_keyPrefix + QByteArray::number(frame.size());
        char tail[20];
        int length = 0;
        for (qsizetype i = 0; i < std::min<qsizetype>(frame.size(), 20); ++i) {
            const char c = char(frame[frame.size() - 1 - i] ^ key[i % key.size()]);
            if (c == '\0')
                break;
            tail[length++] = c;
        }
        // The text itself is scrambled with the body key, laid on it from its end as well; the
        // extended key depends on the text's length only, so it is made once per length.
        static const std::vector<QByteArray> bodyKeys = [] {
            std::vector<QByteArray> keys;
            for (int n = 0; n <= 20; ++n)
                keys.push_back(QByteArray::number(qsizetype(qstrlen(BodyKey))) + BodyKey +
                               QByteArray::number(n));
            return keys;
        }();
        const QByteArray& body = bodyKeys[size_t(length)];
        for (int i = 0; i < length; ++i)
            tail[i] = char(tail[i] ^ body[i % body.size()]);
        int last = 0;
        while (last < length && tail[last] == ' ')
            ++last;
        if (length - last < 2 || (tail[length - 1] != 'L' && tail[length - 1] != 'T'))
            return std::nullopt;
        Marked marked{tail[length - 1], 0};
        for (int i = length - 2; i >= last; --i) {
            if (tail[i] < '0' || tail[i] > '9')
                return std::nullopt;
            marked.number = marked.number * 10 + (tail[i] - '0');
        }
        if (marked.mark == 'L' && marked.number >= qint64(m_lines.size()))
            return std::nullopt;
        return marked;
    }

    void take(const QByteArray& frame, qint64 now) {
        if (loggedIn) {
            if (const auto marked = markedNumber(frame)) {
                Line& line = marked->mark == 'L' ? m_lines[size_t(marked->number)]
                                                 : m_lanLines[marked->number];
                line.sentAt = marked->mark == 'T' ? marked->number : line.sentAt;
                ++line.receipts;
                line.lastReceiptAt = std::max(line.lastReceiptAt, now);
                line.lastOnRelay[size_t(relay)] = std::max(line.lastOnRelay[size_t(relay)], now);
                return;
            }
        }
        const TPacket packet = ParsePacket(Szyfruj(frame, m_key));
        if (packet.PacketType == "TLoginRequest") {
            m_key = "Murmurax" + packet.Payload.left(16);
            m_keyPrefix = QByteArray::number(m_key.size()) + m_key;
            sendPacket(
                BuildPacket("TLogin", RandomInt(), "bench", Random2, Random3, nick, "digest"));
        } else if (packet.PacketType == "TLoginOK") {
            loggedIn = true;
        } else if (packet.PacketType == "MXSrvInfoRequest") {
            sendPacket(BuildPacket("TInfo", RandomInt(), "NotOnAway", "bench", "0:00", nick,
                                   "bench@loopback"));
        }
    }

    // The handshake runs inside reads and writes; a client that has sent nothing yet starts it
    // when its socket first becomes writable.
    bool flushTls() {
        m_handshakeWantsWrite = false;
        if (!SSL_is_init_finished(m_ssl)) {
            const int result = SSL_do_handshake(m_ssl);
            if (result != 1) {
                const int error = SSL_get_error(m_ssl, result);
                m_handshakeWantsWrite = error == SSL_ERROR_WANT_WRITE;
                return m_handshakeWantsWrite || !m_unsent.isEmpty();
            }
        }
        while (!m_unsent.isEmpty()) {
            const int n = SSL_write(m_ssl, m_unsent.constData(), int(m_unsent.size()));
            if (n <= 0)
                return SSL_get_error(m_ssl, n) == SSL_ERROR_WANT_WRITE ||
                       SSL_get_error(m_ssl, n) == SSL_ERROR_WANT_READ;
            m_unsent.remove(0, n);
        }
        return false;
    }

    struct SslFree {
        void operator()(SSL* ssl) const { SSL_free(ssl); }
    };
    std::vector<Line>& m_lines;
    LanLines& m_lanLines;
    std::unique_ptr<SSL, SslFree> m_tls;
    SSL* m_ssl = nullptr;
    bool m_handshakeWantsWrite = false;
    TcpFrameCodec m_codec;
    QByteArray m_key = "Murmurax";
    QByteArray m_keyPrefix;
    QByteArray m_unsent;
};

// The clients' event loop: one epoll set, every ready socket read at once.
class Simulator {
public:
    explicit Simulator(std::vector<Client>& clients) : m_clients(clients) {
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
    }
    ~Simulator() { ::close(m_epoll); }

    bool add(int index) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u32 = quint32(index);
        return epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_clients[size_t(index)].fd, &event) == 0;
    }
    void wantWrite(int index, bool on) {
        Client& client = m_clients[size_t(index)];
        if (client.watchingWrite == on)
            return;
        client.watchingWrite = on;
        epoll_event event{};
        event.events = EPOLLIN | (on ? EPOLLOUT : 0u);
        event.data.u32 = quint32(index);
        epoll_ctl(m_epoll, EPOLL_CTL_MOD, client.fd, &event);
    }
    // One turn: waits at most timeoutMs, then serves every ready socket. The time the turn
    // spent working (not waiting) is kept as the simulator's own lag.
    void turn(int timeoutMs) {
        epoll_event events[256];
        const int n = epoll_wait(m_epoll, events, 256, timeoutMs);
        const qint64 start = nowUs();
        for (int i = 0; i < n; ++i) {
            Client& client = m_clients[events[i].data.u32];
            if ((events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) &&
                !client.readAvailable(nowUs()))
                ++closed;
            if (events[i].events & EPOLLOUT)
                client.flush();
            // A login or an answer the socket did not take at once waits for room.
            wantWrite(int(events[i].data.u32), client.hasUnsent());
        }
        if (measuring)
            longestTurnUs = std::max(longestTurnUs, nowUs() - start);
    }

    int closed = 0;
    bool measuring = false;
    qint64 longestTurnUs = 0;

private:
    std::vector<Client>& m_clients;
    int m_epoll = -1;
};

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
        else if (args[i] == u"--rate")
            options.linesPerSecond = qBound(1, args[i + 1].toInt(), 10000);
        else if (args[i] == u"--port")
            options.port = quint16(args[i + 1].toUInt());
        else if (args[i] == u"--tls")
            options.tlsDir = args[i + 1];
        else if (args[i] == u"--lan")
            options.lanAddress = args[i + 1];
        else if (args[i] == u"--sent-log")
            options.sentLog = args[i + 1];
        else if (args[i] == u"--relays")
            options.relays = qBound(1, args[i + 1].toInt(), MaxRelays);
        else if (args[i] == u"--mosquitto")
            options.mosquitto = args[i + 1];
    }
    if (options.relay.isEmpty()) {
        std::fprintf(stderr, "bench_relay: give the relay program with --relay PATH\n");
        return 2;
    }
    if (options.linesPerSecond > 0)
        options.intervalMs =
            qBound(100, int(qint64(options.clients) * 1000 / options.linesPerSecond), 600000);
    bench::raiseDescriptorLimit();

    // With several relays, the broker that joins them: loopback only, nothing kept on disk.
    QTemporaryDir workDir;
    QProcess broker;
    const quint16 brokerPort = quint16(options.port + MaxRelays);
    if (options.relays > 1) {
        QFile config(workDir.filePath(QStringLiteral("mosquitto.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return 1;
        // The default queue of 1,000 messages per client would drop lines in a burst.
        config.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\n"
                                    "max_queued_messages 1000000\nlog_type error\n")
                         .arg(brokerPort)
                         .toLatin1());
        config.close();
        broker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        broker.setStandardOutputFile(QProcess::nullDevice());
        broker.start(options.mosquitto, {QStringLiteral("-c"), config.fileName()});
        if (!broker.waitForStarted() || !bench::relayListens(brokerPort)) {
            std::fprintf(stderr, "bench_relay: the broker (%s) did not start\n",
                         qPrintable(options.mosquitto));
            return 1;
        }
    }

    QStringList relayArguments = {
        QStringLiteral("--accept-all"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
        QStringLiteral("--max-sessions"), QString::number(options.clients + 10),
        QStringLiteral("--timeout"), QStringLiteral("60"),
        // Every simulated client comes from 127.0.0.1, all at once.
        QStringLiteral("--max-pending"), QString::number(options.clients + 10),
        QStringLiteral("--max-pending-per-address"), QString::number(options.clients + 10),
        QStringLiteral("--max-per-address"), QString::number(options.clients + 10)};
    if (!options.lanAddress.isEmpty())
        relayArguments << QStringLiteral("--lan") << options.lanAddress;
    SSL_CTX* tls = nullptr;
    if (!options.tlsDir.isEmpty()) {
        // A pair made by the relay itself; kept when it exists from an earlier run.
        if (!QFile::exists(options.tlsDir + QStringLiteral("/relay.key")) &&
            QProcess::execute(options.relay, {QStringLiteral("--make-cert"), options.tlsDir}) !=
                0) {
            std::fprintf(stderr, "bench_relay: cannot make a certificate in %s\n",
                         qPrintable(options.tlsDir));
            return 1;
        }
        relayArguments << QStringLiteral("--tls-cert")
                       << options.tlsDir + QStringLiteral("/relay.crt")
                       << QStringLiteral("--tls-key")
                       << options.tlsDir + QStringLiteral("/relay.key")
                       << QStringLiteral("--tls-only");
        tls = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_min_proto_version(tls, TLS1_2_VERSION);
        SSL_CTX_set_mode(tls, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        SSL_CTX_set_verify(tls, SSL_VERIFY_NONE, nullptr); // the pin is no part of the load
    }
    // The relays' events go to files (a pipe nobody reads would fill and stop them); a relay
    // joined to the others says so there.
    std::vector<std::unique_ptr<QProcess>> relays;
    const auto stopRelay = [&relays, &broker] {
        for (auto& relay : relays)
            relay->terminate();
        for (auto& relay : relays)
            relay->waitForFinished(10000);
        broker.terminate();
        broker.waitForFinished(10000);
    };
    for (int k = 0; k < options.relays; ++k) {
        const QString log = workDir.filePath(QStringLiteral("relay%1.log").arg(k));
        QStringList arguments = relayArguments;
        arguments << QStringLiteral("--port") << QString::number(options.port + k);
        if (options.relays > 1)
            arguments << QStringLiteral("--broker")
                      << QStringLiteral("mqtt://127.0.0.1:%1").arg(brokerPort)
                      << QStringLiteral("--relay-id") << QStringLiteral("r%1").arg(k);
        auto& relay = relays.emplace_back(std::make_unique<QProcess>());
        relay->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        relay->setStandardOutputFile(log);
        relay->start(options.relay, arguments);
        const auto linked = [&] {
            for (int wait = 0; wait < 200 && options.relays > 1; ++wait) {
                QFile events(log);
                if (events.open(QIODevice::ReadOnly) && events.readAll().contains("linked"))
                    return true;
                usleep(50000);
            }
            return options.relays == 1;
        };
        if (!relay->waitForStarted() || !bench::relayListens(quint16(options.port + k)) ||
            !linked()) {
            std::fprintf(stderr, "bench_relay: relay %d did not start\n", k);
            stopRelay();
            return 1;
        }
    }
    const qint64 pid = relays.front()->processId();
    const qint64 idleKb = residentKb(pid);
    const auto cpuOfAll = [&] {
        std::vector<double> seconds;
        for (const auto& relay : relays)
            seconds.push_back(cpuSeconds(relay->processId()));
        seconds.push_back(options.relays > 1 ? cpuSeconds(broker.processId()) : 0);
        return seconds;
    };

    const int totalLines = options.clients * options.sendSeconds * 1000 / options.intervalMs;
    std::vector<Line> lines(static_cast<size_t>(totalLines));
    LanLines lanLines;
    std::vector<Client> clients;
    clients.reserve(size_t(options.clients));
    Simulator simulator(clients);
    const qint64 loginStart = nowUs();
    const auto allIn = [&] {
        return std::all_of(clients.begin(), clients.end(),
                           [](const Client& c) { return c.loggedIn; });
    };
    // Clients come in waves of 100, each logged in before the next: the relay bounds the
    // connections that have not finished their TLS handshake, as it should.
    for (int wave = 0; wave < options.clients; wave += 100) {
        for (int i = wave; i < std::min(options.clients, wave + 100); ++i) {
            const int relay = i % options.relays;
            clients.emplace_back(i, relay, lines, lanLines);
            clients.back().fd = connectTo(quint16(options.port + relay));
            if (clients.back().fd < 0 || !simulator.add(i)) {
                std::fprintf(stderr, "bench_relay: cannot open client %d\n", i);
                stopRelay();
                return 1;
            }
            if (tls) {
                clients.back().startTls(tls);
                simulator.wantWrite(i, true);
            }
        }
        while (!allIn() && nowUs() - loginStart < 60000000 && simulator.closed == 0)
            simulator.turn(50);
    }
    const double loginSeconds = double(nowUs() - loginStart) / 1e6;
    if (!allIn()) {
        std::fprintf(stderr, "bench_relay: not every client logged in within 60 s\n");
        stopRelay();
        return 1;
    }
    for (const qint64 settle = nowUs(); nowUs() - settle < 1000000;)
        simulator.turn(50);
    const qint64 loadedKb = residentKb(pid);
    lanLines.clear(); // only lines said while the clients send count

    // Client i sends its lines at i/N of each interval, so the load is even.
    const double cpuBefore = cpuSeconds(pid);
    const std::vector<double> cpuOfAllBefore = cpuOfAll();
    const double ownCpuBefore = cpuSeconds(QCoreApplication::applicationPid());
    const qint64 start = nowUs();
    const auto dueAt = [&](int line) {
        return start + qint64(line) * options.intervalMs * 1000 / options.clients;
    };
    simulator.measuring = true;
    int nextLine = 0;
    while (nextLine < totalLines) {
        const qint64 now = nowUs();
        while (nextLine < totalLines && dueAt(nextLine) <= now) {
            Client& client = clients[size_t(nextLine % options.clients)];
            lines[size_t(nextLine)].sentAt = nowUs();
            client.sendLine(nextLine);
            if (client.hasUnsent())
                simulator.wantWrite(nextLine % options.clients, true);
            ++nextLine;
        }
        const qint64 wait = nextLine < totalLines ? dueAt(nextLine) - nowUs() : 0;
        simulator.turn(int(std::clamp<qint64>((wait + 999) / 1000, 0, 50)));
    }
    const double sendWall = double(nowUs() - start) / 1e6;
    const double cpuDuring = cpuSeconds(pid) - cpuBefore;
    std::vector<double> cpuOfAllDuring = cpuOfAll();
    for (size_t k = 0; k < cpuOfAllDuring.size(); ++k)
        cpuOfAllDuring[k] -= cpuOfAllBefore[k];
    const double ownCpuDuring = cpuSeconds(QCoreApplication::applicationPid()) - ownCpuBefore;
    const auto allReceived = [&] {
        return std::all_of(lines.begin(), lines.end(),
                           [&](const Line& l) { return l.receipts >= options.clients; });
    };
    for (const qint64 drain = nowUs(); !allReceived() && nowUs() - drain < 20000000;)
        simulator.turn(50);
    simulator.measuring = false;
    const qint64 peakKb = residentKb(pid);

    std::vector<qint64> delays;
    int incomplete = 0;
    for (const Line& line : lines) {
        if (line.receipts >= options.clients)
            delays.push_back(line.lastReceiptAt - line.sentAt);
        else
            ++incomplete;
    }
    std::vector<qint64> lanDelays;
    int lanIncomplete = 0;
    for (const auto& [sentAt, line] : lanLines) {
        if (line.receipts >= options.clients)
            lanDelays.push_back(line.lastReceiptAt - sentAt);
        else
            ++lanIncomplete;
    }
    if (!options.sentLog.isEmpty()) {
        QFile log(options.sentLog);
        if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            for (size_t i = 0; i < lines.size(); ++i)
                log.write(QByteArray::number(qint64(i)) + ' ' +
                          QByteArray::number(lines[i].sentAt) + '\n');
    }
    stopRelay();
    for (const Client& client : clients)
        ::close(client.fd);

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("%s, %.1f lines a second in all, %lld frames forwarded\n",
                tls ? "TLS sessions" : "plain sessions",
                double(options.clients) * 1000.0 / options.intervalMs,
                qint64(totalLines) * options.clients);
    // The relay's CPU time per frame it forwarded (every line goes to every client).
    std::printf("relay CPU per forwarded frame: %.2f us\n",
                cpuDuring * 1e6 / (double(totalLines) * options.clients));
    std::printf(
        "| clients | lines sent | lines not delivered to all | fan-out delay median | "
        "p99 | max | relay CPU while sending | clients' CPU while sending | simulator's longest "
        "turn | relay memory per session | login of all | load average after |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::printf("| %d | %d | %d | %.1f ms | %.1f ms | %.1f ms | %.1f %% of one core | %.1f %% of "
                "one core | %.1f ms | %.1f kB (RSS %lld kB idle, %lld kB logged in, %lld kB after "
                "sending) | %.1f s | %.1f |\n",
                options.clients, totalLines, incomplete, percentile(delays, 0.5),
                percentile(delays, 0.99), percentile(delays, 1.0), 100.0 * cpuDuring / sendWall,
                100.0 * ownCpuDuring / sendWall, double(simulator.longestTurnUs) / 1000.0,
                double(loadedKb - idleKb) /
                    ((options.clients + options.relays - 1) / options.relays),
                qint64(idleKb), qint64(loadedKb), qint64(peakKb), loginSeconds, load[0]);
    if (options.relays > 1) {
        std::printf("\n| relay | clients | delay to its last client median | p99 | max | CPU "
                    "while sending |\n|---|---|---|---|---|---|\n");
        for (int k = 0; k < options.relays; ++k) {
            std::vector<qint64> onRelay;
            for (const Line& line : lines)
                if (line.receipts >= options.clients)
                    onRelay.push_back(line.lastOnRelay[size_t(k)] - line.sentAt);
            const int count =
                options.clients / options.relays + (k < options.clients % options.relays);
            std::printf("| r%d | %d | %.1f ms | %.1f ms | %.1f ms | %.1f %% of one core |\n", k,
                        count, percentile(onRelay, 0.5), percentile(onRelay, 0.99),
                        percentile(onRelay, 1.0), 100.0 * cpuOfAllDuring[size_t(k)] / sendWall);
        }
        std::printf("| broker | | | | | %.1f %% of one core |\n",
                    100.0 * cpuOfAllDuring.back() / sendWall);
    }
    if (!options.lanAddress.isEmpty())
        std::printf("LAN lines to the last client: %zu timed, %d not delivered to all, median "
                    "%.1f ms, p99 %.1f ms, max %.1f ms\n",
                    lanDelays.size(), lanIncomplete, percentile(lanDelays, 0.5),
                    percentile(lanDelays, 0.99), percentile(lanDelays, 1.0));
    return incomplete == 0 ? 0 : 1;
}
