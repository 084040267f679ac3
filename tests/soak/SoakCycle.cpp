#include "soak/SoakCycle.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>

#include "CoreCode/ErrorText.h"
#include "CoreCode/MainControl.h"
#include "CoreCode/Notification.h"
#include "download/DloadTask.h"
#include "servpara/TransferCodes.h"
#include "soak/PageRounds.h"
#include "soak/ProcessProbe.h"
#include "soak/SoakTerminal.h"
#include "support/FastTiming.h"

namespace pst::soak {
namespace {

using Clock = std::chrono::steady_clock;

// Faults of every cycle.
constexpr double kBadFrameCheckRate = 0.03;
constexpr double kLostRequestRate = 0.03;
constexpr uint32_t kBurst = 3;
constexpr uint32_t kReplugDelayMs = 500;
// The code a step reports when the tool has no link to start a download on.
constexpr uint32_t kTextNotConnected = 20001;
// Much longer than any download of the image set takes, however many exchanges fail.
constexpr uint32_t kDownloadEndMs = 600000;
// Several status polls.
constexpr uint32_t kTerminalBackMs = 30000;

// The tool's pauses after mode changes and between tries shortened to what the virtual
// terminal needs, and a status poll every two seconds, so that a terminal that restarted is
// seen again soon; the protocol's time-outs stay as they are.
MainControlTiming SoakTiming() {
    MainControlTiming t = test::FastTiming();
    t.firstPollMs = 50;
    t.pollMs = 2000;
    return t;
}

// What a cycle waits on: the outcome of the download (its question answered Yes), and the status
// poll's reports that the terminal runs its application.
class CycleObserver : public NotificationDecoder {
public:
    int Receive(Notification& n) override {
        if (n.IsStatus() && n.State() == TerminalStateMonitor::kApplication) {
            {
                std::lock_guard lock(m_mutex);
                ++m_reports;
            }
            m_changed.notify_all();
        }
        if (!n.IsDownload()) return 0;
        const DownloadEventRecord& record = *n.download;
        if (n.asked) n.answer = 1;
        std::lock_guard lock(m_mutex);
        if (record.kind == kDloadError) m_error = record.notice.value;
        if (record.kind == kDloadState && record.notice.value == DloadTask::kFinished)
            m_finished = true;
        if (record.kind == kDloadState && record.notice.value == DloadTask::kCancelled)
            m_cancelled = true;
        return 0;
    }
    bool Finished() {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }
    bool Cancelled() {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    }
    uint32_t Error() {
        std::lock_guard lock(m_mutex);
        return m_error;
    }
    uint64_t Reports() {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    // Forgets the outcome of the download before, for the next one.
    void ForgetOutcome() {
        std::lock_guard lock(m_mutex);
        m_error = 0;
        m_finished = m_cancelled = false;
    }
    // Waits for a report after the first `seen`; false when none came in time.
    bool WaitForReport(uint64_t seen, std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_reports > seen; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint32_t m_error = 0;
    bool m_finished = false;
    bool m_cancelled = false;
    uint64_t m_reports = 0;
};

// The code a transfer raised, 0 when it went through (a raised 0 counts as 0xFFFFFFFF).
template <class Action>
uint32_t CodeOf(Action&& action) {
    try {
        action();
    } catch (uint32_t code) {
        return code == 0 ? 0xFFFFFFFF : code;
    }
    return 0;
}

class Cycle {
public:
    Cycle(const SoakSetup& setup, const CycleOptions& options, CycleReport& report)
        : m_setup(setup), m_options(options), m_report(report), m_terminal(setup, Faults()) {
        m_control.SetTiming(SoakTiming());
        m_control.Port().SetOverride(m_terminal.Line());
        m_control.Port().SetConfigPath(setup.ConfigPath());
    }
    ~Cycle() {
        m_control.Uninit();
        m_report.cut = m_terminal.WasCut();
        for (const auto& e : m_terminal.TakeErrors()) m_report.broken.push_back("terminal: " + e);
    }

    void Run() {
        Step("connect");
        const bool opened = m_control.Init();
        m_control.SetObserver(&m_observer);
        if (!opened) Failed("connect", static_cast<uint32_t>(m_control.GetLastError()));
        Download();
        PageSteps(*MakeNamRound(m_setup, m_options.number));
        PageSteps(*MakeMipRound(m_setup, m_options.number));
        auto others = MakeOthersRound(m_setup, m_options.number);
        PageSteps(*others, [&] {
            Step("A-KEY write");
            if (const uint32_t code = CodeOf([&] { others->WriteAKey(m_control); })) {
                Failed("A-KEY write", code);
                return;
            }
            for (const auto& m : others->AKeyMismatches(m_setup.Saved()))
                Broken("after the A-KEY write reported success, " + m);
        });
    }

private:
    sim::FaultOptions Faults() const {
        sim::FaultOptions f;
        f.badFcsRate = kBadFrameCheckRate;
        f.dropRate = kLostRequestRate;
        f.burst = kBurst;
        f.unplugAfter = m_options.unplugAfter;
        f.replug = true;
        f.replugDelayMs = kReplugDelayMs;
        f.seed = m_options.seed;
        return f;
    }

    void Step(const std::string& name) {
        if (m_options.onStep) m_options.onStep(name);
    }
    void Failed(const std::string& step, uint32_t code) {
        m_report.failures.push_back({step, code, CodeText(code)});
    }
    void Broken(const std::string& what) { m_report.broken.push_back(what); }

    // A technician waits until the status bar shows the terminal again.
    void WaitForTerminal(uint64_t seen) {
        Step("waiting for the terminal");
        m_observer.WaitForReport(seen, std::chrono::milliseconds(kTerminalBackMs));
    }

    void Download() {
        const uint64_t reports = m_observer.Reports();
        if (DownloadOnce(false, "download")) return;
        // A technician switches a terminal that a download left behind off and on again...
        m_terminal.PowerCycle();
        m_control.RequestReconnect();
        if (!m_setup.Saved().applicationBroken) {
            WaitForTerminal(reports);
            return;
        }
        // ...and one whose application the cut broke waits for a forced download: the way
        // back through the tool.
        if (DownloadOnce(true, "forced download")) return;
        m_terminal.PowerCycle();
        m_control.RequestReconnect();
    }

    // One download to its end; true when it finished and the terminal holds what it should.
    bool DownloadOnce(bool force, const std::string& step) {
        Step(step);
        m_observer.ForgetOutcome();
        if (!m_control.RunDownloadTask(m_setup.ConfigPath(), force)) {
            Failed(step, kTextNotConnected);
            return false;
        }
        if (!m_control.WaitDownloadEnd(kDownloadEndMs)) {
            Broken("the " + step + " did not end");
            return false;
        }
        const uint64_t reports = m_observer.Reports();
        if (m_observer.Finished()) {
            // The terminal restarts after its last reset.
            WaitForTerminal(reports);
            const sim::TerminalState state = m_setup.Saved();
            if (!force && state.images != m_setup.ExpectedImages())
                Broken("the " + step + " finished, but the terminal lacks images");
            if (state.softwareVersion != SoakSetup::kNewApp ||
                state.otherVersion != SoakSetup::kNewOther || state.applicationBroken)
                Broken("the " + step + " finished, but the terminal reports " +
                       state.softwareVersion + " and " + state.otherVersion);
            return true;
        }
        if (m_observer.Cancelled()) {
            Broken("the " + step + " was cancelled, though nobody cancelled it");
        } else if (const uint32_t code = m_observer.Error()) {
            Failed(step, code);
        } else {
            Broken("the " + step + " ended without a result");
        }
        return false;
    }

    // Write, check the terminal, read, check the read; `extra` runs between write and read.
    void PageSteps(PageRound& page, const std::function<void()>& extra = {}) {
        const std::string name = page.Name();
        std::optional<PageSnapshot> held;  // what the terminal holds, when known
        Step(name + " write");
        const uint32_t written = CodeOf([&] { page.Write(m_control); });
        if (written) {
            Failed(name + " write", written);
        } else {
            held = CleanRead(page);
            if (held) {
                if (auto d =
                        SnapshotDifference(page.Written(), "written", *held, "the terminal holds");
                    !d.empty())
                    Broken("after the " + name + " write reported success, " + d);
            }
            for (const auto& m : page.SecretMismatches(m_setup.Saved()))
                Broken("after the " + name + " write reported success, " + m);
        }
        if (extra) extra();
        Step(name + " read");
        PageSnapshot got;
        if (const uint32_t code = CodeOf([&] { got = page.Read(m_control); })) {
            Failed(name + " read", code);
            return;
        }
        if (!held) held = CleanRead(page);
        if (!held) return;
        if (auto d = SnapshotDifference(*held, "the terminal holds", got, "the read gave");
            !d.empty())
            Broken("the " + name + " read reported success, but " + d);
    }

    // The page as the terminal holds it now, read over a clean line.
    std::optional<PageSnapshot> CleanRead(const PageRound& page) {
        CleanTerminal clean(m_setup.Saved(), m_setup.LinePath("clean"));
        PageSnapshot snapshot;
        if (const uint32_t code = CodeOf([&] { snapshot = page.Read(clean.Control()); })) {
            Broken("a clean read of the " + page.Name() + " page failed: " + CodeText(code));
            return std::nullopt;
        }
        return snapshot;
    }

    const SoakSetup& m_setup;
    const CycleOptions& m_options;
    CycleReport& m_report;
    SoakTerminal m_terminal;
    CycleObserver m_observer;
    MainControl m_control;
};

}  // namespace

std::string CodeText(uint32_t code) {
    std::string text;
    if (code != 0xFFFFFFFF && CarriesResultCode(code)) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", code);
        text = std::string(hex) + " (result " + std::to_string(ResultOf(code)) + ": " +
               ResultText(ResultOf(code)) + ")";
    } else {
        text = std::to_string(code) + " (" + ErrorText(code) + ")";
    }
    // On one line, whatever line breaks the text table holds.
    std::string line;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') c = ' ';
        if (c == ' ' && !line.empty() && line.back() == ' ') continue;
        line += c;
    }
    return line;
}

CycleReport RunCycle(const SoakSetup& setup, const CycleOptions& options) {
    CycleReport report;
    report.number = options.number;
    report.unplugAfter = options.unplugAfter;
    const auto start = Clock::now();
    const int threadsBefore = ThreadCount();
    try {
        Cycle cycle(setup, options, report);
        cycle.Run();
    } catch (const std::exception& e) {
        report.broken.push_back(std::string("the cycle stopped: ") + e.what());
    }
    const int threadsAfter = ThreadCount();
    if (threadsAfter != threadsBefore)
        report.broken.push_back(std::to_string(threadsAfter - threadsBefore) +
                                " threads left behind");
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return report;
}

}  // namespace pst::soak
