// Presence traffic in a busy room: what one keep-alive and one join cost a copy that knows 1,000
// users, and how much CPU a copy spends when 100 copies start at once.
#include "chat/DayLog.h"
#include "common/ManualClock.h"
#include "protocol/DatagramTransport.h"
#include "protocol/Packet.h"
#include "protocol/Scrambler.h"
#include "protocol/TextHelpers.h"
#include "room/UserListModel.h"
#include "shell/FrontEnd.h"
#include "shell/MXSession.h"
#include "shell/Settings.h"
#include "status/StatusServices.h"
#include "status/UserInfo.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <vector>

using namespace mx;

namespace {

const QString OwnIP = QStringLiteral("10.0.0.1");

// Sends go nowhere: the benchmark measures the receiving copy only.
class NullTransport final : public DatagramTransport {
public:
    bool listen() override { return true; }
    void setLocalAddress(const QString&) override {}
    qint64 send(const QByteArray& datagram, const QString&) override {
        ++sent;
        return datagram.size();
    }
    QString errorString() const override { return {}; }
    qint64 sent = 0;
};

// A front end that takes every line and keeps none, so long runs do not grow.
class CountingFrontEnd final : public FrontEnd {
public:
    bool addChatLine(const ChatLine&) override {
        ++lines;
        return true;
    }
    void showError(const QString&) override {}
    void ask(const Question&, std::function<void(bool)>) override {}
    void notify(const Notification&) override { ++notifications; }
    bool isMainWindowVisible() const override { return true; }
    void bringToFront() override {}
    void quit() override {}
    qint64 lines = 0;
    qint64 notifications = 0;
};

QString memberAddress(int i) {
    return QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
}

QByteArray memberNick(int i) {
    return "user" + QByteArray::number(i).rightJustified(4, '0');
}

// One copy of the core, started, with the clock standing still (no time-outs, no log flushes
// unless asked).
class Room {
public:
    explicit Room(int members) {
        const QString settingsFile = m_home.filePath(QStringLiteral("settings.ini"));
        {
            QSettings store(settingsFile, QSettings::IniFormat);
            store.setValue(QStringLiteral("Nick"), QStringLiteral("me"));
            store.setValue(QStringLiteral("IPAddress"), OwnIP);
        }
        m_settings = std::make_unique<Settings>(Settings::openStore(settingsFile));
        SettingsEnvironment environment;
        environment.programDir = QStringLiteral(MX_SOURCE_DATA_DIR);
        environment.programFilePath = environment.programDir + QStringLiteral("/murmurax");
        environment.computerName = QStringLiteral("benchbox");
        environment.userName = QStringLiteral("me");
        environment.osVersionText = QStringLiteral("Bench OS");
        environment.localIPv4Addresses = {OwnIP};
        environment.autostartFolder = m_home.filePath(QStringLiteral("autostart"));
        const SessionPaths paths{environment.programDir, m_home.filePath(QStringLiteral("logs")),
                                 QString(), m_home.filePath(QStringLiteral("history.sqlite"))};
        session = std::make_unique<MXSession>(m_clock, transport, *m_settings, frontEnd, paths,
                                              environment);
        session->FormCreate();
        session->FirstProcedure();
        m_clock.advance(100);
        if (members > 0) {
            receive(datagram("TEnter", "me", "Male", "NotOnAway", Random3, "benchbox"), OwnIP);
            for (int i = 0; i < members; ++i)
                receive(datagram("TEnter", memberNick(i), "Male", "NotOnAway", Random3, "box"),
                        memberAddress(i));
            tidy();
        }
    }

    QByteArray datagram(const QByteArray& type, const QByteArray& nick, const QByteArray& param1,
                        const QByteArray& param2, const QByteArray& param3,
                        const QByteArray& payload) const {
        return Szyfruj(BuildPacket(type, RandomInt(), param1, param2, param3, nick, payload),
                       m_settings->Keys().packetKey);
    }

    void receive(const QByteArray& data, const QString& from) {
        session->dispatcher().ReceivePacket(data, from, int(data.size()), true);
    }

    // Writes the queued log lines, as the one-second timer would.
    void tidy() { session->dayLog().flush(); }

    int rows() const { return session->users().count(); }

    NullTransport transport;
    CountingFrontEnd frontEnd;
    std::unique_ptr<MXSession> session;

private:
    QTemporaryDir m_home;
    ManualClock m_clock;
    std::unique_ptr<Settings> m_settings;
};

struct Addressed {
    QByteArray data;
    QString from;
};

void reportPeakRss(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_kB"] = double(usage.ru_maxrss);
}

constexpr int RoomSize = 1000;
constexpr int TidyEvery = 4096;

// A keep-alive of a known user: the packet every copy receives most.
void BM_KeepAlive(benchmark::State& state) {
    Room room(RoomSize);
    std::vector<Addressed> packets;
    for (int i = 0; i < RoomSize; ++i)
        packets.push_back(
            {room.datagram("TTimeOut", memberNick(i), "Male", Random2, Random3, "NotOnAway"),
             memberAddress(i)});
    size_t next = 0;
    for (auto _ : state) {
        const Addressed& p = packets[next];
        room.receive(p.data, p.from);
        next = (next + 1) % packets.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rows"] = room.rows();
    reportPeakRss(state);
}

// A "TEnter" of a user already in the list: line, log entry, row update and the answer.
void BM_JoinKnownUser(benchmark::State& state) {
    Room room(RoomSize);
    std::vector<Addressed> packets;
    for (int i = 0; i < RoomSize; ++i)
        packets.push_back({room.datagram("TEnter", memberNick(i), "Male", "OnAway", Random3, "box"),
                           memberAddress(i)});
    size_t next = 0;
    qint64 sinceTidy = 0;
    for (auto _ : state) {
        const Addressed& p = packets[next];
        room.receive(p.data, p.from);
        next = (next + 1) % packets.size();
        if (++sinceTidy == TidyEvery) {
            state.PauseTiming();
            room.tidy();
            sinceTidy = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rows"] = room.rows();
    reportPeakRss(state);
}

// A "TEnter" of a newcomer: as above, plus a new row at its sorted place. Each iteration joins
// a batch of newcomers; their rows are removed again outside the timing.
void BM_JoinNewUser(benchmark::State& state) {
    constexpr int Batch = 100;
    Room room(RoomSize);
    std::vector<Addressed> packets;
    QStringList nicks;
    for (int i = 0; i < Batch; ++i) {
        const QByteArray nick = "guest" + QByteArray::number(i);
        nicks.append(QString::fromLatin1(nick));
        packets.push_back({room.datagram("TEnter", nick, "Female", "NotOnAway", Random3, "box"),
                           QStringLiteral("10.2.0.%1").arg(i + 1)});
    }
    for (auto _ : state) {
        for (const Addressed& p : packets)
            room.receive(p.data, p.from);
        state.PauseTiming();
        UserListModel& users = room.session->users();
        for (const QString& nick : nicks)
            users.removeRows(users.LVFindItem(nick), 1);
        room.tidy();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Batch);
    state.counters["per_packet"] =
        benchmark::Counter(double(state.iterations() * Batch),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rows"] = room.rows();
    reportPeakRss(state);
}

// N copies start at once: one copy receives the N "TEnter" (its own among them) and the answers
// of every copy to every other copy's "TEnter", N * (N - 1) of them.
void BM_JoinStorm(benchmark::State& state) {
    const int copies = int(state.range(0));
    std::optional<Room> room(std::in_place, 0);
    const auto nickOf = [](int i) { return i == 0 ? QByteArray("me") : memberNick(i); };
    const auto addressOf = [](int i) { return i == 0 ? OwnIP : memberAddress(i); };
    std::vector<Addressed> packets;
    for (int i = 0; i < copies; ++i)
        packets.push_back({room->datagram("TEnter", nickOf(i), "Male", "NotOnAway", Random3, "box"),
                           addressOf(i)});
    for (int joiner = 0; joiner < copies; ++joiner) {
        for (int j = 0; j < copies; ++j) {
            if (j != joiner)
                packets.push_back(
                    {room->datagram("TEnterResponse", nickOf(j), "", "Male", "NotSet", "NotOnAway"),
                     addressOf(j)});
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        room.emplace(0);
        state.ResumeTiming();
        for (const Addressed& p : packets)
            room->receive(p.data, p.from);
    }
    state.counters["packets"] = double(packets.size());
    state.counters["rows"] = room->rows();
    state.counters["answers_sent"] = double(room->transport.sent);
    reportPeakRss(state);
}

// A flood of forged "TInfo" answers under ever new nicks after the own request: what one answer
// costs must not grow with the number that came before it.
void BM_ForgedInfoFlood(benchmark::State& state) {
    const int answers = int(state.range(0));
    Room room(0);
    std::vector<Addressed> packets;
    for (int i = 0; i < answers; ++i)
        packets.push_back({room.datagram("TInfo", "forged" + QByteArray::number(i), "NotOnAway",
                                         "Forged OS", "0:01", "x@pc"),
                           memberAddress(i % RoomSize)});
    UserInfo& info = room.session->status().userInfo();
    for (auto _ : state) {
        state.PauseTiming();
        info.imgUsersClick();
        state.ResumeTiming();
        for (const Addressed& p : packets)
            room.receive(p.data, p.from);
    }
    state.counters["per_answer"] =
        benchmark::Counter(double(state.iterations()) * answers,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rows"] = double(info.rows().size());
    reportPeakRss(state);
}

} // namespace

BENCHMARK(BM_KeepAlive);
BENCHMARK(BM_JoinKnownUser);
BENCHMARK(BM_JoinNewUser);
BENCHMARK(BM_ForgedInfoFlood)
    ->Arg(6000)
    ->Arg(24000)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinStorm)->Arg(100)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Settings and language loading expect an application object, as in the program.
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
