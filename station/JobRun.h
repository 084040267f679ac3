#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "CoreCode/MainControl.h"
#include "CoreCode/Notification.h"
#include "station/RunRecord.h"
#include "station/StationJob.h"
#include "station/TerminalPages.h"

namespace pst::station {

// How far a stop has gone: asked once, steps end at a safe point (never inside the transfer
// of an image); asked twice, a running download is cancelled where it stands.
enum StopLevel : int { kRunOn = 0, kStopSafely = 1, kStopNow = 2 };

// What a run needs beside the terminal.
struct RunSettings {
    const StationJob* job = nullptr;
    std::string downloadConfig;  // ToolCfg.ini with the job's download type, folder and backup
    std::string spc;
    std::atomic<int>* stop = nullptr;
};

// The steps of a job on one connected terminal, in order; the first that does not end ok ends
// the run. Reports each step and the download's progress through `show`.
class JobRun {
public:
    // How far a step is: `done` of `total` bytes; a total of 0 tells nothing.
    struct Progress {
        uint64_t done = 0;
        uint64_t total = 0;
    };
    using Show = std::function<void(const std::string& step, Progress progress)>;
    // Stores the run as it stands; false when the store could not take it.
    using Save = std::function<bool(const RunRecord&)>;

    JobRun(MainControl& control, NotificationQueue& events, const RunSettings& settings, Show show)
        : m_control(control), m_events(events), m_settings(settings), m_show(std::move(show)) {}

    // Fills the run's steps, result, code, text and version after; `force` downloads into a
    // terminal in its boot loader. Each step begins once `save` stored that it begins; the run
    // ends where it cannot.
    void Run(RunRecord& run, bool force, const Save& save);

private:
    StepRecord Download(bool force);
    template <typename Work>
    StepRecord Step(const std::string& name, Work&& work);
    // The terminal's row over its page files, by the ESN it gives now; throws a StepFailure when
    // it has none.
    void TakeRow(TerminalPages& files, RunRecord& run);
    bool Stopping() const { return m_settings.stop->load() != kRunOn; }

    bool m_restarted = false;  // the download found the terminal restarted on its own
    MainControl& m_control;
    NotificationQueue& m_events;
    const RunSettings& m_settings;
    Show m_show;
};

}  // namespace pst::station
