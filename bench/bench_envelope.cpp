// Building, scrambling and parsing the packets a copy handles most: the keep-alive and a long
// public line.
#include "protocol/Packet.h"
#include "protocol/Scrambler.h"
#include "protocol/TextHelpers.h"

#include <benchmark/benchmark.h>

using namespace mx;

namespace {

QByteArray keepAlive() {
    return BuildPacket("TTimeOut", RandomInt(), "Male", Random2, Random3, "Anna-Maria",
                       "NotOnAway");
}

QByteArray publicLine() {
    // 1,400 bytes in all: the largest line a user would paste.
    const QByteArray head = BuildPacket("TPublic", "12345", "0", "128", "255", "Anna-Maria", "");
    // The header is measured with an empty payload, so the filler text takes the rest of the 1,400
    // bytes.
    const QByteArray text(1400 - head.size(), 'x');
    return BuildPacket("TPublic", "12345", "0", "128", "255", "Anna-Maria", Szyfruj(text, "70461"));
}

void BM_BuildKeepAlive(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(keepAlive());
    state.SetItemsProcessed(state.iterations());
}

void BM_ScrambleKeepAlive(benchmark::State& state) {
    // Built once outside the loop, so only the scrambling is timed.
    const QByteArray packet = keepAlive();
    for (auto _ : state)
        benchmark::DoNotOptimize(Szyfruj(packet, "Murmurax"));
    state.SetItemsProcessed(state.iterations());
}

void BM_ParseKeepAlive(benchmark::State& state) {
    // The wire form is prepared once; each iteration undoes the scrambling with the same key and
    // parses, so both are timed together.
    const QByteArray wire = Szyfruj(keepAlive(), "Murmurax");
    for (auto _ : state)
        benchmark::DoNotOptimize(ParsePacket(Szyfruj(wire, "Murmurax")));
    state.SetItemsProcessed(state.iterations());
}

void BM_BuildPublicLine(benchmark::State& state) {
    // Times the whole send path: building the packet with its scrambled text, then scrambling the
    // packet.
    for (auto _ : state)
        benchmark::DoNotOptimize(Szyfruj(publicLine(), "Murmurax"));
    state.SetItemsProcessed(state.iterations());
}

void BM_ParsePublicLine(benchmark::State& state) {
    const QByteArray wire = Szyfruj(publicLine(), "Murmurax");
    for (auto _ : state) {
        TPacket packet = ParsePacket(Szyfruj(wire, "Murmurax"));
        // The payload is unscrambled with the same text key used in publicLine, completing the
        // receive path.
        benchmark::DoNotOptimize(Szyfruj(packet.Payload, "70461"));
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_BuildKeepAlive);
BENCHMARK(BM_ScrambleKeepAlive);
BENCHMARK(BM_ParseKeepAlive);
BENCHMARK(BM_BuildPublicLine);
BENCHMARK(BM_ParsePublicLine);
// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
