// Abuse test of murmurax-relay on loopback: half-open connections from one address while real
// users log in, password guessing from one address, and bursts from one logged-in user while
// others read. Starts the relay itself (a process of its own, with a temporary accounts file),
// uses only 127.0.0.0/8, is bounded in count and time, and stops by itself.
#include "LoopbackSockets.h"
#include "protocol/Packet.h"
#include "protocol/Scrambler.h"
#include "protocol/TcpFrameCodec.h"
#include "protocol/TextHelpers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <poll.h>
#include <thread>
#include <vector>

#ifndef MX_RELAY_PROGRAM
#define MX_RELAY_PROGRAM ""
#endif

namespace {

using namespace mx;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Returns the raw 16-byte digest, not hex: logIn sends this form, while main writes its hex form
// into the accounts file.
QByteArray md5(const QByteArray& password) {
    return QCryptographicHash::hash(password, QCryptographicHash::Md5);
}

// One client session read and written synchronously with time limits.
class SyncClient {
public:
    // Closing in the destructor releases the socket on every return path of the functions that
    // keep a SyncClient on the stack.
    ~SyncClient() { close(); }
    // A negative descriptor from bench::connectFrom means the connection failed and makes open
    // return false.
    bool open(const char* from, quint16 port) {
        fd = bench::connectFrom(from, port);
        return fd >= 0;
    }
    // Resetting fd to -1 makes any later close, including the destructor's, do nothing.
    void close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // Keeps writing until every byte is sent or 60 s pass. After EAGAIN, EINTR or a zero-byte send
    // it waits up to 100 ms for the socket to become writable. MSG_NOSIGNAL turns a write to a
    // closed peer into an error return instead of SIGPIPE. Returns true only when the whole buffer
    // went out.
    bool sendBytes(const QByteArray& bytes) {
        qsizetype done = 0;
        const auto start = Clock::now();
        while (done < bytes.size() && msSince(start) < 60000) {
            const ssize_t n =
                ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
        return done == bytes.size();
    }
    // Scrambles with the key in force at call time, so frames built after login use the key taken
    // from TLoginRequest.
    QByteArray frame(const QByteArray& plain) const {
        return *TcpFrameCodec::encode(Szyfruj(plain, key));
    }
    bool sendPacket(const QByteArray& plain) { return sendBytes(frame(plain)); }
    // Reads what is there (waiting up to timeoutMs for something); false once the relay closed.
    bool read(int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        // On a poll timeout or error nothing is read, and the earlier state is reported: true
        // unless the relay had already closed.
        if (::poll(&p, 1, timeoutMs) <= 0)
            return !closed;
        // The loop drains with MSG_DONTWAIT until EAGAIN, so one call takes everything already
        // queued, not just one buffer's worth.
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            // Zero from recv is an orderly close, and any error other than EAGAIN or EINTR is
            // treated the same way. Nothing resets closed afterwards.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                closed = true;
                return false;
            }
            if (n < 0)
                return true;
            // The codec keeps incomplete frame bytes between calls and yields only whole frames.
            for (const QByteArray& f : codec.feed(QByteArray::fromRawData(buffer, n))) {
                // Each frame is unscrambled with the current key, so a key change from
                // TLoginRequest already applies to the frames after it in the same batch.
                TPacket packet = ParsePacket(Szyfruj(f, key));
                // TLoginRequest replaces the key with the fixed prefix plus the first 16 payload
                // bytes. MXSrvInfoRequest is answered at once with a TInfo carrying this client's
                // nick, during whatever call happens to be reading.
                if (packet.PacketType == "TLoginRequest")
                    key = "Murmurax" + packet.Payload.left(16);
                else if (packet.PacketType == "MXSrvInfoRequest")
                    sendPacket(BuildPacket("TInfo", RandomInt(), "NotOnAway", "bench", "0:00", nick,
                                           "bench@loopback"));
                // Every packet is kept, including the two handled above, for waitFor and for
                // callers that scan received.
                received.push_back(std::move(packet));
            }
        }
    }
    // The first packet of one of these types within timeoutMs.
    std::optional<TPacket> waitFor(const QByteArrayList& types, int timeoutMs) {
        const auto start = Clock::now();
        bool ended = false;
        for (;;) {
            // Packets already buffered are searched first, in arrival order. The match is removed
            // and the rest stay for later calls.
            for (auto it = received.begin(); it != received.end(); ++it) {
                if (types.contains(it->PacketType)) {
                    TPacket found = *it;
                    received.erase(it);
                    return found;
                }
            }
            // The relay's last words may come in the same read as its close.
            const int left = timeoutMs - int(msSince(start));
            if (ended || left <= 0)
                return std::nullopt;
            // Reads in slices of at most 100 ms. Once read reports a close, the buffer is searched
            // one more time before giving up.
            ended = !read(std::min(left, 100));
        }
    }

    int fd = -1;
    // Set by read when recv reports a close or an error.
    bool closed = false;
    // Each new SyncClient starts with the fixed prefix. It is replaced when a TLoginRequest
    // arrives.
    QByteArray key = "Murmurax";
    // The nick sent in automatic TInfo replies; logIn sets it.
    QByteArray nick;
    TcpFrameCodec codec;
    // Packets decoded by read that waitFor has not yet taken and callers have not cleared.
    std::vector<TPacket> received;
};

struct LoginResult {
    QByteArray outcome; // "OK", the notice that refused the login, or what went wrong
    // Time from just before connecting until the final answer. It is 0 when the connection itself
    // failed.
    double ms = 0;
};

// First waits for the relay's TLoginRequest, which also sets the key, or for an immediate refusal.
// Then it sends TLogin with the raw MD5 of the password and waits for TLoginOK or a refusal
// notice. Each wait gets its own timeoutMs, so one try can take up to twice that. On success the
// client stays open for the caller.
LoginResult logIn(SyncClient& client, const char* from, quint16 port, const QByteArray& nick,
                  const QByteArray& login, const QByteArray& password, int timeoutMs) {
    const auto start = Clock::now();
    client.nick = nick;
    if (!client.open(from, port))
        return {"cannot connect", 0};
    // A TServerMessage before any login request means the relay refused the connection itself, and
    // its payload becomes the outcome.
    const auto request = client.waitFor({"TLoginRequest", "TServerMessage"}, timeoutMs);
    if (!request)
        return {"no login request", msSince(start)};
    if (request->PacketType == "TServerMessage")
        return {request->Payload, msSince(start)};
    client.sendPacket(
        BuildPacket("TLogin", RandomInt(), login, Random2, Random3, nick, md5(password)));
    const auto answer = client.waitFor({"TLoginOK", "TServerMessage"}, timeoutMs);
    if (!answer)
        return {"no answer", msSince(start)};
    return {answer->PacketType == "TLoginOK" ? QByteArray("OK") : answer->Payload, msSince(start)};
}

struct Options {
    QString relay = QStringLiteral(MX_RELAY_PROGRAM);
    // Used both for the relay's --port and for every client connection.
    quint16 port = 23989;
    int halfOpen = 1000;
    int halfOpenSeconds = 30;
    int guessSeconds = 60;
    // Comma-separated parts, run in this order, each against its own relay.
    QString parts = QStringLiteral("halfopen,guess,burst");
};

// 1,000 connections from 127.0.0.2 that never log in, each opened again as soon as the relay
// closes it; meanwhile a real user logs in from 127.0.0.1 once a second.
void halfOpen(const Options& options) {
    std::atomic<bool> stop = false;
    std::atomic<long> reopened = 0;
    std::thread attacker([&] {
        // A failed connect leaves a negative descriptor, which poll ignores. The loop below treats
        // it as gone and reconnects on its first pass.
        std::vector<pollfd> fds(size_t(options.halfOpen));
        for (pollfd& p : fds)
            p = {bench::connectFrom("127.0.0.2", options.port), POLLIN, 0};
        char buffer[4096];
        while (!stop) {
            ::poll(fds.data(), nfds_t(fds.size()), 20);
            for (pollfd& p : fds) {
                // Sockets with nothing reported are skipped. The others are drained, so data sent
                // by the relay is not mistaken for a close.
                if (p.fd >= 0 && !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                bool gone = p.fd < 0;
                while (!gone) {
                    const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n > 0)
                        continue;
                    // A zero read is a close. For a negative read, EAGAIN or EINTR means drained
                    // but still open.
                    gone = n == 0 || (errno != EAGAIN && errno != EINTR);
                    break;
                }
                // Both closed and never-connected slots are refilled from the same address, so
                // reopened also counts retried failed connects.
                if (gone) {
                    if (p.fd >= 0)
                        ::close(p.fd);
                    p.fd = bench::connectFrom("127.0.0.2", options.port);
                    ++reopened;
                }
            }
        }
        for (const pollfd& p : fds)
            if (p.fd >= 0)
                ::close(p.fd);
    });
    // The pause lets the half-open sockets get in place before the first real login.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::vector<double> times;
    int tries = 0;
    QByteArrayList failures;
    const auto start = Clock::now();
    while (msSince(start) < options.halfOpenSeconds * 1000.0) {
        const auto tryStart = Clock::now();
        SyncClient real;
        // Each real login uses a fresh nick (real0, real1, …) with the single account, and a 10 s
        // limit per wait.
        const LoginResult result =
            logIn(real, "127.0.0.1", options.port, "real" + QByteArray::number(tries), "ann",
                  "ann's password", 10000);
        ++tries;
        if (result.outcome == "OK")
            times.push_back(result.ms);
        else
            failures << result.outcome;
        real.close();
        // Sleeps out the rest of the second, so tries start about once a second. A login slower
        // than 1 s is followed by the next try at once.
        const double left = 1000.0 - msSince(tryStart);
        if (left > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(int(left)));
    }
    stop = true;
    attacker.join();
    // After sorting, times[size/2] is the median (the upper one for an even count) and back() is
    // the maximum. For example, with 30 times the median is times[15].
    std::sort(times.begin(), times.end());
    std::printf("| half-open connections from 127.0.0.2 | real logins from 127.0.0.1 | admitted | "
                "login time median | max | attacker's connections reopened |\n|---|---|---|---|---|"
                "---|\n");
    std::printf("| %d (kept open for %d s) | %d | %zu | %.1f ms | %.1f ms | %ld |\n",
                options.halfOpen, options.halfOpenSeconds, tries, times.size(),
                times.empty() ? 0.0 : times[times.size() / 2], times.empty() ? 0.0 : times.back(),
                long(reopened));
    for (const QByteArray& failure : failures)
        std::printf("  refused: %s\n", failure.constData());
}

// Wrong passwords for "ann" from 127.0.0.3, four connections at a time, bounded in count and
// pace; then the real user logs in from 127.0.0.1.
void guessing(const Options& options) {
    // Guards the counters, checkedAtMs and others, which all four threads update.
    std::mutex lock;
    int checked = 0, throttled = 0, turnedAway = 0, other = 0, total = 0;
    std::vector<double> checkedAtMs;
    const auto start = Clock::now();
    // Paced to about 200 tries a second in all, so 60 s stay within the loopback's free ports.
    const int maxTries = 15000;
    QMap<QByteArray, int> others;
    std::vector<std::thread> guessers;
    for (int g = 0; g < 4; ++g) {
        guessers.emplace_back([&, g] {
            // A thread stops at the time limit or when total reaches maxTries. total is raised
            // before the try, so it counts tries started.
            for (int i = 0; msSince(start) < options.guessSeconds * 1000.0; ++i) {
                {
                    const std::lock_guard<std::mutex> guard(lock);
                    if (total >= maxTries)
                        return;
                    ++total;
                }
                SyncClient eve;
                // Passwords are unique per thread and index, for example "guess 2/17", so no
                // password repeats.
                const LoginResult r =
                    logIn(eve, "127.0.0.3", options.port, "eve" + QByteArray::number(g), "ann",
                          "guess " + QByteArray::number(g) + '/' + QByteArray::number(i), 5000);
                const std::lock_guard<std::mutex> guard(lock);
                // Outcomes are sorted by notice text. Only the exact wrong-password notice counts
                // as a password the relay actually checked.
                if (r.outcome == "Invalid login name or password") {
                    ++checked;
                    checkedAtMs.push_back(msSince(start));
                } else if (r.outcome.startsWith("Too many failed")) {
                    ++throttled;
                } else if (r.outcome.startsWith("Too many connections")) {
                    ++turnedAway;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                } else {
                    ++other;
                    // Unrecognised outcomes are grouped by their first 40 bytes, so timeouts and
                    // odd notices are counted per kind.
                    ++others[r.outcome.left(40)];
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    for (std::thread& t : guessers)
        t.join();
    const double seconds = msSince(start) / 1000.0;
    // firstMinute counts checks in the first 60 s, and lastMinute those in the 60 s ending at the
    // measured duration. With seconds = 61.2, the last window starts at 1,200 ms, so in short runs
    // the two windows mostly overlap.
    int firstMinute = 0, lastMinute = 0;
    for (const double at : checkedAtMs) {
        firstMinute += at < 60000.0;
        lastMinute += at >= seconds * 1000.0 - 60000.0;
    }
    // Runs only after every guesser has stopped, so its outcome reflects whatever state the
    // guessing left in the relay.
    SyncClient ann;
    const LoginResult real =
        logIn(ann, "127.0.0.1", options.port, "ann", "ann", "ann's password", 10000);
    std::printf(
        "| guessing for | tries | passwords checked (wrong) | of them in the first minute | "
        "in the last minute | refused unchecked (throttled) | turned away (too many "
        "connections) | other | the real user from another address |\n"
        "|---|---|---|---|---|---|---|---|---|\n");
    std::printf("| %.0f s, 4 connections at a time from 127.0.0.3 | %d | %d | %d | %d | %d | %d | "
                "%d | %s in %.1f ms |\n",
                seconds, total, checked, firstMinute, lastMinute, throttled, turnedAway, other,
                real.outcome.constData(), real.ms);
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        std::printf("  other: %d x %s\n", it.value(), it.key().constData());
}

// One logged-in user sends a burst while ten others read everything. A burst passes at the
// sender's rate; what matters is that no reader is closed.
void bursts(const Options& options) {
    // unique_ptr avoids copying or moving SyncClient, whose destructor closes its descriptor.
    std::vector<std::unique_ptr<SyncClient>> readers;
    for (int i = 0; i < 10; ++i) {
        readers.push_back(std::make_unique<SyncClient>());
        const LoginResult r =
            logIn(*readers.back(), "127.0.0.1", options.port, "reader" + QByteArray::number(i),
                  "ann", "ann's password", 10000);
        // One failed reader ends the part. Readers already logged in are closed as the vector is
        // destroyed.
        if (r.outcome != "OK") {
            std::printf("reader %d could not log in: %s\n", i, r.outcome.constData());
            return;
        }
    }
    struct Burst {
        int lines;
        int size;
    };
    // From about 1.2 MB in 20 large lines, through many small lines, up to about 6 MB in 100 large
    // lines.
    const std::vector<Burst> list = {{20, 60000}, {20000, 40}, {100, 60000}, {100000, 40}};
    std::printf(
        "| burst from one session | bytes | lines each reader got (least) | readers closed | "
        "sender told to slow down | sender closed | time until done |\n"
        "|---|---|---|---|---|---|---|\n");
    int round = 0;
    for (const Burst& burst : list) {
        ++round;
        SyncClient flooder;
        const QByteArray nick = "flood" + QByteArray::number(round);
        if (logIn(flooder, "127.0.0.4", options.port, nick, "ann", "ann's password", 10000)
                .outcome != "OK") {
            std::printf("the sender could not log in\n");
            return;
        }
        // Drops anything left over from logins or from the previous round before counting.
        for (auto& r : readers)
            r->received.clear();
        std::atomic<bool> sending = true;
        std::vector<int> got(readers.size(), 0);
        bool toldToSlowDown = false;
        const auto start = Clock::now();
        std::thread reader([&] {
            // Reads everything until every reader has the whole burst, or the sender is gone and
            // nothing more arrives for two seconds.
            auto lastArrival = Clock::now();
            // Hard cap of 120 s per round.
            while (msSince(start) < 120000) {
                bool any = false;
                for (size_t i = 0; i < readers.size(); ++i) {
                    // A zero timeout makes each pass take only what is already queued.
                    readers[i]->read(0);
                    for (const TPacket& p : readers[i]->received) {
                        if (p.PacketType == "MXSrvPublic" && p.Nick == nick) {
                            ++got[i];
                            any = true;
                        }
                    }
                    readers[i]->received.clear();
                }
                flooder.read(0);
                for (const TPacket& p : flooder.received)
                    toldToSlowDown |=
                        p.PacketType == "TServerMessage" && p.Payload.startsWith("Slow down");
                flooder.received.clear();
                if (any)
                    lastArrival = Clock::now();
                const bool all =
                    std::all_of(got.begin(), got.end(), [&](int n) { return n >= burst.lines; });
                // Ends once every reader has all the lines. Otherwise it ends when sending is
                // finished, the sender is closed and 2 s pass without arrivals. If the sender
                // stays open, only the 120 s cap ends it.
                if (all || (!sending && flooder.closed && msSince(lastArrival) > 2000))
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        // All frames are built and joined first, so the whole burst goes out in one sendBytes
        // call, which is limited to 60 s.
        QByteArray bytes;
        for (int i = 0; i < burst.lines; ++i)
            bytes +=
                flooder.frame(BuildPacket("TPublic", RandomInt(), "0", "0", "0", nick,
                                          QByteArray::number(i).leftJustified(burst.size, 'b')));
        flooder.sendBytes(bytes);
        sending = false;
        reader.join();
        const double ms = msSince(start);
        int closed = 0;
        for (const auto& r : readers)
            closed += r->closed;
        // Reports the smallest count across readers, so one reader that fell behind shows.
        std::printf(
            "| %d lines of %d bytes | %.1f MB | %d of %d | %d of %zu | %s | %s | %.1f s |\n",
            burst.lines, burst.size, double(bytes.size()) / 1e6,
            *std::min_element(got.begin(), got.end()), burst.lines, closed, readers.size(),
            toldToSlowDown ? "yes" : "no", flooder.closed ? "yes" : "no", ms / 1000.0);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options options;
    const QStringList args = app.arguments();
    // Arguments are read in name/value pairs. An unknown name skips its value, and a final name
    // without a value is ignored. Counts are clamped, for example --half-open to 1..5000, and a
    // port that does not parse becomes 0.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--relay")
            options.relay = args[i + 1];
        else if (args[i] == u"--port")
            options.port = quint16(args[i + 1].toUInt());
        else if (args[i] == u"--half-open")
            options.halfOpen = qBound(1, args[i + 1].toInt(), 5000);
        else if (args[i] == u"--half-open-seconds")
            options.halfOpenSeconds = qBound(1, args[i + 1].toInt(), 300);
        else if (args[i] == u"--guess-seconds")
            options.guessSeconds = qBound(1, args[i + 1].toInt(), 300);
        else if (args[i] == u"--parts")
            options.parts = args[i + 1];
    }
    // Exit code 2 when no relay program is known from the build or from --relay.
    if (options.relay.isEmpty()) {
        std::fprintf(stderr, "bench_relay_abuse: give the relay program with --relay PATH\n");
        return 2;
    }
    // Raised before any part opens sockets, since the half-open part alone opens a thousand by
    // default.
    bench::raiseDescriptorLimit();
    // The accounts file and the part logs live here and are removed with dir when main returns.
    QTemporaryDir dir;
    const QString users = dir.filePath(QStringLiteral("users"));
    QFile file(users);
    // The accounts file is restricted to its owner before anything is written into it.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        std::fprintf(stderr, "bench_relay_abuse: cannot write %s\n", qPrintable(users));
        return 1;
    }
    // The only account is ann, stored as the hex MD5 of the password that every client in this
    // file uses.
    file.write("ann:" + md5("ann's password").toHex() + '\n');
    file.close();

    // Each part gets a fresh relay, so one part's throttling does not colour the next.
    for (const QString& part : options.parts.split(u',')) {
        // The relay listens only on 127.0.0.1. Its stdout goes to the part's log, and its stderr
        // is forwarded to this program's.
        QProcess relay;
        relay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        relay.setStandardOutputFile(dir.filePath(part + QStringLiteral(".log")));
        relay.start(options.relay, {QStringLiteral("--users"), users, QStringLiteral("--listen"),
                                    QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                    QString::number(options.port), QStringLiteral("--timeout"),
                                    QStringLiteral("120")});
        // Any part whose relay does not start or listen ends the whole run with code 1.
        if (!relay.waitForStarted() || !bench::relayListens(options.port)) {
            std::fprintf(stderr, "bench_relay_abuse: the relay did not start\n");
            return 1;
        }
        std::printf("\n%s\n\n", qPrintable(part));
        // An unknown part name still starts and stops a relay but runs nothing.
        if (part == u"halfopen")
            halfOpen(options);
        else if (part == u"guess")
            guessing(options);
        else if (part == u"burst")
            bursts(options);
        std::fflush(stdout);
        // Waits up to 10 s for the relay to exit so the next part's relay can listen on the same
        // port.
        relay.terminate();
        relay.waitForFinished(10000);
        QFile log(dir.filePath(part + QStringLiteral(".log")));
        if (log.open(QIODevice::ReadOnly)) {
            int lines = 0;
            QByteArray throttledLines;
            // Splitting on '\n' counts the empty piece after a final newline, so lines is one more
            // than the relay's line count in that case.
            for (const QByteArray& line : log.readAll().split('\n')) {
                ++lines;
                if (line.contains(" throttled ") || line.contains(" full ") ||
                    line.contains(" flood "))
                    throttledLines += "  relay: " + line + '\n';
            }
            std::printf("\nrelay log: %d lines; its reports of throttled, turned-away and "
                        "flooding addresses:\n%s",
                        lines, throttledLines.constData());
        }
    }
    return 0;
}
