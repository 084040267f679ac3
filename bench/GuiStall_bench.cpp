// The longest stall of the GUI thread's event loop while the service parameter window reads and
// then writes the NAM page against the virtual terminal: answering at 115200 bit/s, and gone
// silent. A 5 ms timer on the GUI thread records how late it fires. Each scenario reports the
// stall as tool beside its 50 ms goal as reference, and the whole read and write as sequence.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

#include "BenchReport.h"
#include "ui/MessageBoxes.h"
#include "ui/ServParaTestSupport.h"

namespace pst {
namespace {

constexpr int kProbeMs = 5;
constexpr double kGoalMs = 50;

// How late a periodic timer of the GUI thread fires: the longest time the loop served nothing.
class StallProbe {
public:
    StallProbe() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longestNs = std::max(m_longestNs, now - m_lastNs);
            m_lastNs = now;
        });
    }
    void Start() {
        m_clock.start();
        m_lastNs = 0;
        m_timer.start(kProbeMs);
    }
    // The longest gap beyond the timer's own period.
    double StopMs() {
        m_timer.stop();
        m_longestNs = std::max(m_longestNs, m_clock.nsecsElapsed() - m_lastNs);
        return std::max(0.0, m_longestNs / 1e6 - kProbeMs);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};

// The window is the tests' own, on a virtual terminal in a scratch home folder, its boxes
// answered unseen; its timings are the tests' short ones, the protocol's time-outs real.
void Measure(benchmark::State& state, const test::LockedTerminal::Tune& tune, bool silent) {
    double stallMs = 0;
    double sequenceMs = 0;
    for (auto _ : state) {
        test::ServParaWindow bench({}, {}, {}, tune);
        bench.SetSpc(test::kTerminalSpc);
        if (!bench.WaitReady()) {
            state.SkipWithError("the virtual terminal did not get ready");
            return;
        }
        if (silent) bench.Terminal().PowerCycle();
        StallProbe probe;
        QElapsedTimer sequence;
        probe.Start();
        sequence.start();
        bench.Click("readButton");
        bench.Click("writeButton");
        sequenceMs = static_cast<double>(sequence.elapsed());
        stallMs = probe.StopMs();
        const auto& boxes = bench.boxes.Requests();
        const bool failed = std::any_of(boxes.begin(), boxes.end(), [](const MessageBoxRequest& r) {
            return (r.style & kMbIconError) != 0;
        });
        if (!silent && failed) {
            state.SkipWithError("the NAM read or write failed");
            return;
        }
        state.SetIterationTime(sequenceMs / 1000);
    }
    bench::Report(state, stallMs, kGoalMs, "ms");
    // Both scenarios set it, as the CSV output needs.
    state.counters["sequence"] = sequenceMs;
}

void BM_NamStallAt115200(benchmark::State& state) {
    Measure(
        state, [](sim::SimOptions& options) { options.baud = 115200; }, false);
}
BENCHMARK(BM_NamStallAt115200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NamStallSilent(benchmark::State& state) {
    // Quiet for ten minutes after the power cycle: silent for the whole read and write.
    Measure(
        state, [](sim::SimOptions& options) { options.restartMs = 600000; }, true);
}
BENCHMARK(BM_NamStallSilent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace pst

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
