// The longest stall of the GUI thread's event loop while the service parameter window reads and
// then writes the NAM page against the virtual terminal: answering at 115200 bit/s, and gone
// silent. A 5 ms timer on the GUI thread records how late it fires. Each scenario reports the
// stall as tool beside its 50 ms goal as reference, and the whole read and write as sequence.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "CoreCode/MainControl.h"
#include "logging/ToolEnvironment.h"
#include "support/LockedTerminal.h"
#include "ui/CServParaDlg.h"
#include "ui/GuiDispatcher.h"
#include "ui/MessageBoxes.h"
#include "ui/TerminalAccess.h"

namespace pst {
namespace {

constexpr const char* kSpc = "123456";
constexpr int kProbeMs = 5;
constexpr double kGoalMs = 50;
constexpr int kReadyWaitMs = 30000;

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

// The window on a virtual terminal in a scratch home folder; boxes are answered unseen.
class Bench {
public:
    explicit Bench(const test::LockedTerminal::Tune& tune)
        : m_home(m_dir.filePath(QStringLiteral("home")).toStdString()),
          m_terminal(m_dir.filePath(QStringLiteral("terminal")).toStdString(),
                     m_dir.filePath(QStringLiteral("terminal.json")).toStdString(), kSpc, {}, {},
                     tune) {
        StartToolEnvironment(m_home);
        m_control.Link().SetPortOverride(m_terminal.Link());
        m_control.Init();
        m_window = std::make_unique<CServParaDlg>(TerminalAccess(m_control, m_dispatcher, {}),
                                                  m_home + "/ServPara.dat", nullptr);
        m_window->show();
        m_window->findChild<QLineEdit*>(QStringLiteral("spcEdit"))->setText(QString::fromLatin1(kSpc));
    }
    ~Bench() {
        m_window.reset();
        m_control.Uninit();
        StopToolEnvironment();
    }

    bool WaitReady() {
        const bool ready = QTest::qWaitFor(
            [this] { return m_control.GetTerminalState() == TerminalStateMonitor::kApplication; },
            kReadyWaitMs);
        m_window->HandleEvent(kNotifyStatus, TerminalStateMonitor::kApplication, nullptr);
        return ready;
    }
    test::LockedTerminal& Terminal() { return m_terminal; }
    // Whether a box told of a failure: the answering terminal's read and write must succeed.
    bool AnyFailureShown() const {
        return std::any_of(m_boxes.Requests().begin(), m_boxes.Requests().end(),
                           [](const MessageBoxRequest& r) { return (r.style & kMbIconError) != 0; });
    }
    void Click(const char* button) {
        m_window->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    }

private:
    QTemporaryDir m_dir;
    std::string m_home;
    test::LockedTerminal m_terminal;
    MessageBoxRecorder m_boxes{kIdOk};
    GuiDispatcher m_dispatcher;
    MainControl m_control;
    std::unique_ptr<CServParaDlg> m_window;
};

void Measure(benchmark::State& state, const test::LockedTerminal::Tune& tune, bool silent) {
    double stallMs = 0;
    double sequenceMs = 0;
    for (auto _ : state) {
        Bench bench(tune);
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
        if (!silent && bench.AnyFailureShown()) {
            state.SkipWithError("the NAM read or write failed");
            return;
        }
        state.SetIterationTime(sequenceMs / 1000);
    }
    state.counters["tool"] = stallMs;
    state.counters["reference"] = kGoalMs;
    state.counters["ratio"] = stallMs / kGoalMs;
    state.counters["sequence"] = sequenceMs;
    state.SetLabel("ms");
}

void BM_NamStallAt115200(benchmark::State& state) {
    Measure(state, [](sim::SimOptions& options) { options.baud = 115200; }, false);
}
BENCHMARK(BM_NamStallAt115200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NamStallSilent(benchmark::State& state) {
    // Quiet for ten minutes after the power cycle: silent for the whole read and write.
    Measure(state, [](sim::SimOptions& options) { options.restartMs = 600000; }, true);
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
