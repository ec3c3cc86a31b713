// Filling the public chat pane: 100,000 stamped lines in mixed styles, some with links, into a
// shown pane that follows the last line, once keeping every line and once with the default
// history limit. Reports the time per line for the first and the last thousand lines, and the
// resident memory each line costs.
#include "ResidentMemory.h"
#include "gui/ChatPane.h"

#include <QApplication>
#include <QTime>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace mx;

namespace {

constexpr int kLines = 100000;
constexpr int kWindow = 1000;
// Lines arrive in bursts between two turns of the event loop (layout and painting).
constexpr int kBurst = 100;

ChatLine publicLine(int i) {
    static const QString nicks[] = {QStringLiteral("Anna-Maria"), QStringLiteral("Bob"),
                                    QStringLiteral("Zenon"), QStringLiteral("kasia_77")};
    const QString nick = nicks[i % 4];
    const QString stamp = QTime(9, 0).addSecs(i).toString(QStringLiteral("(hh:mm) "));
    QString message =
        QStringLiteral("line %1 of the public room, a few words to make it real").arg(i);
    if (i % 10 == 0)
        message += QStringLiteral(" see www.example.org/page%1 or ann@host.com").arg(i);

    ChatLine line;
    line.pane = ChatLine::publicPane();
    line.color = ChatColor{(i * 37) % 256, (i * 11) % 256, 128};
    switch (i % 5) {
    case 0: // plain
        line.text = stamp + QLatin1Char('[') + nick + QStringLiteral("]   ") + message;
        break;
    case 1: // "/me"
        line.text = stamp + nick + QLatin1Char(' ') + message;
        line.style.bold = true;
        line.prefixStyle.bold = true;
        break;
    case 2: // "/u": only the message underlined
        line.text = stamp + QLatin1Char('[') + nick + QStringLiteral("]   ") + message;
        line.style.underline = true;
        break;
    case 3: // "/bi"
        line.text = stamp + QLatin1Char('[') + nick + QStringLiteral("]   ") + message;
        line.style = ChatStyle{true, true, false};
        line.prefixStyle = ChatStyle{true, false, false};
        break;
    default: // a grey event line
        line.text = nick + QStringLiteral(" (box, 10.0.0.7) joined the room at 09:00:00");
        line.color = ChatColor::system();
        return line;
    }
    line.prefixLength = int(line.text.size() - message.size());
    return line;
}

void BM_ChatPaneAppend(benchmark::State& state) {
    std::vector<ChatLine> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
        lines.push_back(publicLine(i));

    for (auto _ : state) {
        ChatPane pane;
        pane.setHistoryLimit(int(state.range(0)));
        pane.resize(640, 480);
        pane.show();
        QApplication::processEvents();
        const long rssBefore = residentBytes();

        using Clock = std::chrono::steady_clock;
        Clock::duration first{};
        Clock::duration last{};
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kLines; ++i) {
            const Clock::time_point t0 = Clock::now();
            pane.appendLine(lines[i]);
            if ((i + 1) % kBurst == 0)
                QApplication::processEvents();
            const Clock::duration spent = Clock::now() - t0;
            if (i < kWindow)
                first += spent;
            else if (i >= kLines - kWindow)
                last += spent;
        }
        const double total = std::chrono::duration<double>(Clock::now() - start).count();
        const long rssAfter = residentBytes();

        const auto perLineUs = [](Clock::duration d) {
            return std::chrono::duration<double, std::micro>(d).count() / kWindow;
        };
        state.SetIterationTime(total);
        state.counters["us_per_line_first_1k"] = perLineUs(first);
        state.counters["us_per_line_last_1k"] = perLineUs(last);
        state.counters["us_per_line_all"] = total * 1e6 / kLines;
        state.counters["bytes_per_line"] = double(rssAfter - rssBefore) / kLines;
        state.counters["blocks"] = pane.document()->blockCount();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

// The argument is the pane's history limit: 0 keeps every line, 10,000 is the default.
BENCHMARK(BM_ChatPaneAppend)
    ->Arg(0)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
