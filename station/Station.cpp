#include "station/Station.h"

#include "CoreCode/ErrorText.h"
#include "CoreCode/HOST_HDLC.h"
#include "CoreCode/HOST_NetPort.h"
#include "CoreCode/platform/Event.h"
#include "logging/LogContext.h"
#include "logging/Logger.h"
#include "logging/SafeFormat.h"
#include "logging/TextIds.h"
#include "station/CardMonitor.h"

namespace pst::station {

using namespace std::chrono_literals;

namespace {

constexpr auto kIdentityWait = 30s;
constexpr auto kRetryPause = 1s;
constexpr int64_t kCodeBootLoaderNoDownload = text_id::ERR_NOT_NORMAL_MODE;
// How long a port that does not open is tried before the board says why.
constexpr auto kOpenFailureShown = 2s;
constexpr uint32_t kPollMs = 1000;

}  // namespace

// One port: waits for a terminal on it, runs the job, records the run, waits for the next.
class PortWorker {
public:
    PortWorker(Station& station, std::string port) : m_station(station), m_port(std::move(port)) {
        m_thread = std::thread([this] { Loop(); });
    }
    ~PortWorker() {
        Wake();
        m_thread.join();
    }
    PortWorker(const PortWorker&) = delete;
    PortWorker& operator=(const PortWorker&) = delete;

    void SetPresent(bool present) {
        {
            std::lock_guard lock(m_mutex);
            if (m_present == present) return;
            m_present = present;
        }
        Wake();
    }
    void Wake() {
        // Under the lock, so that a waiter between its check and its sleep is not missed.
        { std::lock_guard lock(m_mutex); }
        m_cond.notify_all();
    }

private:
    struct Seen {
        std::optional<TerminalIdentity> identity;  // none: the terminal is in its boot loader
        int refusal = 0;  // the error response the terminal gave the mode query instead
    };

    bool Present() {
        std::lock_guard lock(m_mutex);
        return m_present;
    }
    // Until the port is there; false on a stop.
    bool WaitPresent() {
        std::unique_lock lock(m_mutex);
        m_cond.wait(lock, [this] { return m_present || m_station.Stopping(); });
        return !m_station.Stopping();
    }
    void Pause(std::chrono::milliseconds time) {
        std::unique_lock lock(m_mutex);
        m_cond.wait_for(lock, time, [this] { return !m_present || m_station.Stopping(); });
    }
    void Show(const std::string& esn, const std::string& step, JobRun::Progress progress = {}) {
        const int percent =
            progress.total ? static_cast<int>(progress.done * 100 / progress.total) : -1;
        m_station.View().Update(
            {m_port, esn, step, percent, "", 0, "", progress.done, progress.total});
    }

    // The terminal's first answer on a freshly opened link.
    std::optional<Seen> WaitTerminal(MainControl& control, NotificationQueue& events) {
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + kIdentityWait;
        bool failureShown = false;
        while (std::chrono::steady_clock::now() < deadline && Present() && !m_station.Stopping()) {
            // A port held by another program, or one that is no terminal line, is named so.
            if (const int code = control.GetLastError();
                !failureShown && IsPortOpenFailure(code) && !control.Link().IsOpen() &&
                std::chrono::steady_clock::now() - start > kOpenFailureShown) {
                failureShown = true;
                Show("", "connecting: " + PortOpenFailureText(code, m_port));
            }
            const auto event = events.Next(100ms);
            if (!event || event->type != kNotifyStatus) continue;
            if (event->identity) return Seen{event->identity};
            if (event->value == TerminalStateMonitor::kBootLoader ||
                event->value == TerminalStateMonitor::kForcedDownload)
                return Seen{};
            if (event->value == TerminalStateMonitor::kNoAnswer && event->code &&
                IsRefusal(*event->code))
                return Seen{std::nullopt, *event->code};
        }
        return std::nullopt;
    }
    static bool TellsGone(const Notification& event) {
        return event.type == kNotifyNoLink || event.type == kNotifyLinkClosedByTerminal ||
               (event.type == kNotifyStatus && event.value == TerminalStateMonitor::kNoAnswer);
    }
    static bool TellsAnswer(const Notification& event) {
        return event.type == kNotifyStatus &&
               (event.value == TerminalStateMonitor::kApplication ||
                event.value == TerminalStateMonitor::kBootLoader ||
                event.value == TerminalStateMonitor::kForcedDownload);
    }
    // Until the terminal is gone: the port vanished, the link closed or the terminal went quiet.
    // Of what came during the run only the last word counts: a terminal that went quiet in a
    // restart of the run and answered again is there now.
    void WaitGone(NotificationQueue& events) {
        bool gone = false;
        while (const auto event = events.Next(0ms)) {
            if (TellsGone(*event)) gone = true;
            if (TellsAnswer(*event)) gone = false;
        }
        while (!gone && Present() && !m_station.Stopping()) {
            const auto event = events.Next(100ms);
            gone = event && TellsGone(*event);
        }
    }

    // Until the store works again (or the stop); false on a stop.
    bool PauseForStore() {
        std::unique_lock lock(m_mutex);
        m_cond.wait_for(lock, kRetryPause, [this] { return m_station.Stopping(); });
        return !m_station.Stopping();
    }

    RunRecord NewRun(const std::string& esn, const Seen& seen) const {
        const StationOptions& options = m_station.Options();
        RunRecord run;
        run.id = NewRunId();
        run.station = options.run.job->stationName;
        run.job = options.run.job->name;
        run.jobHash = options.jobHash;
        run.port = m_port;
        run.esn = esn;
        run.operatorId = options.operatorId;
        if (seen.identity) run.versionBefore = seen.identity->softwareVersion;
        run.started = UtcNow();
        run.result = kResultRunning;
        return run;
    }

    // The run's last state on record; while the store refuses it the port says so, the
    // station takes no other terminal and it is tried again until the stop.
    bool RecordEnd(const RunRecord& run) {
        while (!m_station.Save(run)) {
            if (PauseForStore()) continue;
            m_station.Unrecorded(run);
            return false;
        }
        return true;
    }

    // What this port's log lines begin with.
    std::string LogLabel(const std::string& esn) const {
        return m_port + " ESN " + (esn.empty() ? std::string("unknown") : esn) + " ";
    }

    // The run's own log, in runs/<date>/ of the log folder; none while logging is off.
    void OpenRunLog(LogContext& context, const RunRecord& run) {
        Logger& log = Logger::Instance();
        if (!log.IsEnabled()) return;
        const std::string path =
            log.GetSettings().logFolder + "/runs/" + run.started.substr(0, 10) + "/" +
            (run.esn.empty() ? std::string("unknown") : run.esn) + "-" + run.id + ".log";
        if (!context.OpenRunLog(path)) log.LogText("the run's own log cannot be made: " + path);
        log.LogText("run " + run.id + " of job \"" + run.job + "\" (" + run.jobHash + ")" +
                    (run.operatorId.empty() ? "" : " by " + run.operatorId));
    }

    void Loop() {
        // Every line logged for this port, from this thread and those its link starts, names it.
        const auto context = std::make_shared<LogContext>(LogLabel(""));
        const LogContext::Scope scope(context);
        std::string unfinishedEsn;  // of the last run here that did not end ok
        while (WaitPresent()) {
            context->SetLabel(LogLabel(""));
            NotificationQueue events;
            // The download's same-version question is answered yes: the job asks for these
            // images.
            events.SetAnswerer([](const Notification&) { return 1; });
            MainControl control;
            // Often enough to see a terminal quiet for the few seconds of a restart.
            MainControlTiming timing = control.Timing();
            timing.pollMs = kPollMs;
            control.SetTiming(timing);
            control.Port().SetConfigPath(m_station.Options().configPath);
            control.Port().SetOverride(m_port);
            control.SetObserver(&events);
            control
                .Init();  // a port that does not open yet is tried again by the background thread
            Show("", "connecting");
            const auto seen = WaitTerminal(control, events);
            if (!seen) {
                control.Uninit();
                Pause(kRetryPause);
                continue;
            }
            const std::string esn =
                seen->identity ? SafeFormat("%08x", {seen->identity->esn}) : unfinishedEsn;
            context->SetLabel(LogLabel(esn));
            std::optional<bool> done = false;
            if (seen->identity && !m_station.Options().again)
                while (!(done = m_station.IsDone(esn, m_port)) && PauseForStore() && Present()) {
                }
            if (!done || m_station.Stopping() || !Present()) {
                control.Uninit();
                continue;
            }
            if (*done) {
                Show(esn, "done before");
                WaitGone(events);
                control.Uninit();
                continue;
            }
            RunRecord run = NewRun(esn, *seen);
            OpenRunLog(*context, run);
            if (seen->refusal) {
                // Not this maker's terminal, or not the terminal's port: nothing is sent to it.
                run.result = kResultFailed;
                run.code = seen->refusal;
                run.text = ModeQueryRefusedText(seen->refusal);
            } else if (!seen->identity && !m_station.Options().run.job->download) {
                run.result = kResultFailed;
                run.code = kCodeBootLoaderNoDownload;
                run.text = "the terminal runs its boot loader and the job has no download";
            } else {
                const auto save = [this](const RunRecord& now) { return m_station.Save(now); };
                std::string lastStep;
                const auto show = [&](const std::string& step, JobRun::Progress progress) {
                    if (step != lastStep) Logger::Instance().LogText("step " + step);
                    lastStep = step;
                    Show(run.esn, step, progress);
                };
                for (;;) {
                    JobRun(control, events, m_station.Options().run, show)
                        .Run(run, !seen->identity, save);
                    // Not begun for want of a record: the terminal was not touched.
                    if (!run.steps.empty() || run.code != kCodeNotRecorded) break;
                    if (!PauseForStore() || !Present()) break;
                    run = NewRun(esn, *seen);
                }
                if (run.steps.empty() && run.code == kCodeNotRecorded) {
                    context->CloseRunLog();
                    control.Uninit();
                    continue;
                }
            }
            run.ended = UtcNow();
            context->SetLabel(LogLabel(run.esn));
            Logger::Instance().LogText(
                "end: " + run.result +
                (run.code ? " (code " + std::to_string(run.code) + ")" : "") +
                (run.text.empty() ? "" : " " + run.text));
            unfinishedEsn = run.result == kResultOk ? "" : run.esn;
            if (RecordEnd(run)) {
                m_station.Count(run);
                m_station.View().Update(
                    {m_port, run.esn, "end", -1, run.result, run.code, run.text});
            }
            // A run that lost its line has seen the terminal go already: the news of it may
            // have been read by the run, so waiting for it again could wait for ever.
            context->CloseRunLog();
            const bool lineLost = run.code == kLinkWriteFailed || (run.code >= 7 && run.code <= 9);
            if (run.result == kResultFailed && run.code != kCodeRestarted) {
                // Run again only once it was away (unplugged, or quiet and back, as a restart
                // is): the same terminal in the same state would fail the same way.
                Show(run.esn, "failed (code " + std::to_string(run.code) +
                                  "): waits to be unplugged or restarted");
            }
            // A terminal that restarted inside the run went and came back already.
            if (!lineLost && run.code != kCodeRestarted) WaitGone(events);
            control.Uninit();
        }
    }

    Station& m_station;
    std::string m_port;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_present = false;
    std::thread m_thread;
};

Station::Station(StationOptions options, ResultsStore& store, StatusView& view)
    : m_options(std::move(options)), m_store(store), m_view(view) {}

Station::~Station() {
    m_options.run.stop->store(std::max(m_options.run.stop->load(), int{kStopSafely}));
    m_workers.clear();
}

std::optional<bool> Station::IsDone(const std::string& esn, const std::string& port) {
    try {
        const bool done = m_store.HasOk(esn, m_options.jobHash);
        StoreWorks();
        return done;
    } catch (const StoreError& e) {
        StoreFails(port, esn, e.what());
        return std::nullopt;
    }
}

bool Station::Save(const RunRecord& run) {
    try {
        m_store.Save(run);
    } catch (const StoreError& e) {
        StoreFails(run.port, run.esn, e.what());
        return false;
    }
    StoreWorks();
    return true;
}

void Station::StoreFails(const std::string& port, const std::string& esn, const std::string& why) {
    m_view.Update({port, esn, "record", -1, kResultFailed, kCodeNotRecorded, why});
    Logger::Instance().LogText("the run cannot be recorded: " + why);
    {
        std::lock_guard lock(m_mutex);
        m_storeFailed = true;
        if (m_storeProblem == why) return;
        m_storeProblem = why;
    }
    m_view.UpdateRecords({why, m_waiting.load()});
}

void Station::StoreWorks() {
    {
        std::lock_guard lock(m_mutex);
        if (m_storeProblem.empty()) return;
        m_storeProblem.clear();
    }
    m_view.UpdateRecords({"", m_waiting.load()});
}

void Station::Unrecorded(const RunRecord& run) {
    std::lock_guard lock(m_mutex);
    m_unrecorded.push_back(run);
}

std::vector<RunRecord> Station::UnrecordedRuns() const {
    std::lock_guard lock(m_mutex);
    return m_unrecorded;
}

void Station::Count(const RunRecord& run) {
    std::lock_guard lock(m_mutex);
    if (run.result == kResultOk && m_options.stopAfter && ++m_doneCount >= m_options.stopAfter)
        m_options.run.stop->store(std::max(m_options.run.stop->load(), int{kStopSafely}));
}

bool Station::DidItsCount() const {
    std::lock_guard lock(m_mutex);
    return m_options.stopAfter && m_doneCount >= m_options.stopAfter;
}

void Station::ShowWaiting() {
    const size_t waiting = m_store.Waiting();
    if (m_waiting.exchange(waiting) == waiting) return;
    std::string problem;
    {
        std::lock_guard lock(m_mutex);
        problem = m_storeProblem;
    }
    m_view.UpdateRecords({problem, waiting});
}

bool Station::Run() {
    // A card is served as soon as it is plugged; the rescan finds the rest (and the cards when
    // no monitor can be had).
    std::optional<CardMonitor> cards;
    if (m_options.ports.dataCards) cards.emplace();
    while (!Stopping()) {
        const auto present = m_options.ports.Scan();
        for (const auto& port : present)
            if (!m_workers.count(port))
                m_workers.emplace(port, std::make_unique<PortWorker>(*this, port));
        for (auto& [port, worker] : m_workers)
            worker->SetPresent(std::binary_search(present.begin(), present.end(), port));
        ShowWaiting();
        m_view.Tick();
        if (m_options.onTick) m_options.onTick();
        const std::chrono::milliseconds rescan(m_options.rescanMs);
        if (cards)
            cards->Wait(rescan);
        else
            std::this_thread::sleep_for(rescan);
    }
    for (auto& [port, worker] : m_workers) worker->Wake();
    m_workers.clear();  // each ends at its safe point
    ShowWaiting();
    std::lock_guard lock(m_mutex);
    return !m_storeFailed;
}

}  // namespace pst::station
