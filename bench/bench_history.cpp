// The history store at the size a busy copy reaches in years: a word search over 1,000,000
// lines (first 50 hits), the cost of storing one line, and the import of a year of day logs
// (200,000 lines in 365 files).
#include "history/HistoryStore.h"
#include "history/LogImporter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mx;

namespace {

// Words of ordinary chat, so that a searched word is as common as a real one.
const QStringList kWords = {
    QStringLiteral("hello"),    QStringLiteral("meeting"), QStringLiteral("lunch"),
    QStringLiteral("budget"),   QStringLiteral("printer"), QStringLiteral("coffee"),
    QStringLiteral("tomorrow"), QStringLiteral("release"), QStringLiteral("server"),
    QStringLiteral("thanks"),   QStringLiteral("report"),  QStringLiteral("call"),
    QStringLiteral("later"),    QStringLiteral("build"),   QStringLiteral("test"),
    QStringLiteral("window"),   QStringLiteral("friday"),  QStringLiteral("network")};

StoredLine lineNumber(qint64 n) {
    StoredLine line;
    line.atMs = 1700000000000LL + n * 30000;
    line.kind = n % 5 == 0 ? StoredLine::Private : StoredLine::Public;
    line.partner =
        line.kind == StoredLine::Private ? QStringLiteral("user%1").arg(n % 40) : QString();
    line.nick = QStringLiteral("user%1").arg(n % 40);
    line.address = QStringLiteral("10.0.0.%1").arg(n % 40 + 1);
    QString text;
    // Eight words a line, drawn by a fixed rule; "zanzibar" in one line of 2,000.
    for (int w = 0; w < 8; ++w)
        text += kWords[int((n * 7 + w * 13 + n / 3) % kWords.size())] + u' ';
    if (n % 2000 == 0)
        text += QStringLiteral("zanzibar");
    line.text = text;
    return line;
}

struct Million {
    QTemporaryDir dir;
    HistoryStore store;
    Million() {
        store.open(dir.filePath(QStringLiteral("history.sqlite")));
        QList<StoredLine> batch;
        for (qint64 n = 0; n < 1000000; ++n) {
            batch.append(lineNumber(n));
            if (batch.size() == 10000) {
                store.insert(batch);
                batch.clear();
            }
        }
    }
};

Million& million() {
    static Million m;
    return m;
}

// The first 50 hits of filter's search over the million lines, again and again.
void searchMillion(benchmark::State& state, const HistoryFilter& filter) {
    HistoryStore& store = million().store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.search(filter));
}

void BM_SearchCommonWord(benchmark::State& state) {
    HistoryFilter filter;
    filter.text = QStringLiteral("budget");
    searchMillion(state, filter);
}

void BM_SearchRareWord(benchmark::State& state) {
    HistoryFilter filter;
    filter.text = QStringLiteral("zanzibar");
    searchMillion(state, filter);
}

void BM_SearchTwoWordsOnePartner(benchmark::State& state) {
    HistoryFilter filter;
    filter.text = QStringLiteral("budget coff");
    filter.scope = HistoryFilter::Scope::Partner;
    filter.partner = QStringLiteral("user5");
    searchMillion(state, filter);
}

// What the chat pays per line: the append, and its share of the batch written in one
// transaction (200 lines a batch, as the session writes them at most).
void BM_StoreLine(benchmark::State& state) {
    QTemporaryDir dir;
    HistoryStore store;
    store.open(dir.filePath(QStringLiteral("history.sqlite")));
    qint64 n = 0;
    for (auto _ : state) {
        store.append(lineNumber(n++));
        if (store.queued() >= 200)
            store.flush();
    }
    store.flush();
    state.SetItemsProcessed(state.iterations());
}

void BM_ImportYearOfLogs(benchmark::State& state) {
    QTemporaryDir source;
    const QString logs = source.filePath(QStringLiteral("logs"));
    QDir().mkpath(logs);
    qint64 n = 0;
    for (int day = 0; day < 365; ++day) {
        QFile file(logs + QStringLiteral("/%1.log").arg(
                              QDate(2025, 1, 1).addDays(day).toString(u"yyyy-MM-dd")));
        file.open(QIODevice::WriteOnly);
        QByteArray bytes;
        for (int i = 0; i < 548; ++i, ++n) {
            const StoredLine line = lineNumber(n);
            bytes +=
                QStringLiteral("%1 [%2]   %3\r\n")
                    .arg(QTime(8, 0).addSecs(i * 60).toString(u"hh:mm:ss"), line.nick, line.text)
                    .toUtf8();
        }
        file.write(bytes);
    }
    for (auto _ : state) {
        QTemporaryDir dir;
        HistoryStore store;
        store.open(dir.filePath(QStringLiteral("history.sqlite")));
        LogImporter importer(store, logs);
        importer.prepare();
        while (importer.step()) {
        }
        state.counters["lines"] = importer.importedLines();
    }
}

} // namespace

BENCHMARK(BM_SearchCommonWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchRareWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchTwoWordsOnePartner)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImportYearOfLogs)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
