/*
 * Carries one terminal through a job: download, pages, PRL, then read-back. Run turns the job into
 * a list of named closures and works through it, saving the record before a step begins and ending
 * at the first one that is not ok. Page, PRL and read-back work goes through Step, which turns
 * thrown codes into records, while Download builds its record from the events it drains. A stop is
 * looked for between steps and, by gentler rules, inside Download. However the loop ends, Run then
 * asks the terminal for its version.
 */
#include "station/JobRun.h"

#include <algorithm>

#include "CoreCode/ErrorText.h"
#include "download/DloadConfig.h"
#include "download/DloadNoticeTexts.h"
#include "download/DloadTask.h"
#include "logging/SafeFormat.h"
#include "logging/TextIds.h"
#include "servpara/ServParaCodes.h"
#include "servpara/TransferCodes.h"
#include "station/PageSteps.h"

namespace pst::station {
namespace {

using namespace std::chrono_literals;

constexpr int64_t kCodeCancelled = text_id::ERR_DLOAD_CANCELLED;

StepRecord NotDone(const std::string& name) {
    return {
        name, kResultCancelled, kCodeCancelled, "not done: the station was stopped before it", "",
        ""};
}

std::string Joined(const std::string& a, const std::string& b) {
    return a.empty() ? b : b.empty() ? a : a + " " + b;
}

// A step that ends for a reason of the station's own, not a transfer's.
struct StepFailure {
    int64_t code;
    std::string text;
};

// Some codes wrap a result code and are worded from that; the rest have a text of their own.
std::string TextOf(uint32_t code) {
    if (CarriesResultCode(code)) return ResultText(ResultOf(code));
    return ErrorText(code);
}

}  // namespace

// The work reports in two ways. An empty text means success, and any other text means the
// read-back found differences, the one case in which work returns words. Everything else that goes
// wrong must be thrown, as a uint32_t code or a StepFailure; other exceptions pass through to the
// caller.
template <typename Work>
StepRecord JobRun::Step(const std::string& name, Work&& work) {
    m_show(name, {});
    try {
        std::string text = work();
        return {name,
                text.empty() ? kResultOk : kResultFailed,
                text.empty() ? 0 : kCodeReadBackDiffers,
                text,
                "",
                ""};
    } catch (uint32_t code) {
        return {name, kResultFailed, code, TextOf(code), "", ""};
    } catch (const StepFailure& failure) {
        return {name, kResultFailed, failure.code, failure.text, "", ""};
    }
}

void JobRun::TakeRow(TerminalPages& files, RunRecord& run) {
    if (!files.NeedsRow()) return;
    // Asked anew: a run begun in the boot loader may carry the port's last ESN.
    {
        // The lock covers the ESN read alone and is released before the row is looked up.
        MainControlLock lock(m_control);
        uint32_t esn = 0;
        int result = 0;
        // Eight digits with leading zeros: 0x1a2b becomes "00001a2b".
        if (m_control.NV_ReadESN(esn, &result)) run.esn = SafeFormat("%08x", {esn});
    }
    if (run.esn.empty())
        throw StepFailure{kCodeNoTableRow, "the terminal's ESN, which finds its row in " +
                                               m_settings.job->table->Path() +
                                               ", could not be read: nothing written"};
    if (std::string why = files.Take(run.esn); !why.empty())
        throw StepFailure{kCodeNoTableRow, std::move(why)};
}

StepRecord JobRun::Download(bool force) {
    // The step starts as failed with code 0, so a download that ends without a finished or
    // cancelled state counts as failed by itself.
    StepRecord step{"download", kResultFailed, 0, "", "", ""};
    m_show(step.name, {});
    if (!m_control.RunDownloadTask(m_settings.downloadConfig, force)) {
        step.code = m_control.GetLastError();
        step.text = "the download could not start: " + ErrorText(step.code);
        return step;
    }
    uint32_t state = DloadTask::kIdle;
    bool transferBegun = false;
    bool ended = false;
    while (!ended) {
        // A stop lets a download whose transfer began end whole (images, restart, restore),
        // unless asked twice.
        const int stop = m_settings.stop->load();
        // Once set, the flag stays set, so later states cannot make a gentle stop cancel a
        // transfer that began. Failed and cancelled are excluded by name, since the comparison
        // alone could let them in.
        if (state >= DloadTask::kTransferring && state != DloadTask::kFailed &&
            state != DloadTask::kCancelled)
            transferBegun = true;
        if (IDloadTask* task = m_control.DownloadTask();
            task && (stop == kStopNow || (stop == kStopSafely && !transferBegun)))
            task->Cancel();
        // The end is asked for before the queue is drained. Once it is true, this last pass still
        // takes the events already queued, such as the final state; in the other order those could
        // be lost. While the download runs, the 100 ms wait bounds how long a stop can go
        // unnoticed when no event comes.
        ended = m_control.WaitDownloadEnd(0);
        for (auto event = m_events.Next(ended ? 0ms : 100ms); event; event = m_events.Next(0ms)) {
            if (!event->download) continue;
            const DownloadEventRecord& record = *event->download;
            if (record.kind == kDloadState) {
                state = record.notice.value;
                if (state == DloadTask::kFinished) step.result = kResultOk;
                if (state == DloadTask::kCancelled) {
                    // The task tells where it left the terminal and the way back.
                    step.result = kResultCancelled;
                    step.code = kCodeCancelled;
                    step.text = Joined(DloadStateText(record.notice),
                                       Joined(record.notice.message, step.text));
                }
            } else if (record.kind == kDloadError && record.notice.value != kDloadImageFile) {
                // With several errors the code is that of the last one, while the texts are strung
                // together in order of arrival.
                step.code = record.notice.value;
                const std::string text = DloadErrorMessage(record.notice);
                step.text = Joined(step.text, text.empty() ? ErrorText(record.notice.value) : text);
            } else if (record.kind == kDloadProgress && record.notice.value) {
                m_show(step.name, {record.notice.SecondValue(), record.notice.value});
            }
        }
    }
    if (step.result == kResultFailed && !step.code)
        step.text = "the download ended without a result";
    if (const IDloadTask* task = m_control.DownloadTask(); step.result == kResultFailed && task)
        m_restarted = task->TerminalRestarted();
    if (step.result != kResultOk) return step;
    // A finished download may have met errors on the way. Their code is cleared so that it does
    // not look failed, but their text stays in the record.
    step.code = 0;
    // The download's last step restarts the terminal: the pages wait until it is back.
    m_show("restarting", {});
    DloadConfig config;
    // If loading fails, the wait comes from a fresh default object, not from one that Load may
    // have filled in part.
    const int32_t resetWait = config.Load(m_settings.downloadConfig, false)
                                  ? config.resetWaitTime
                                  : DloadConfig{}.resetWaitTime;
    // Seconds become milliseconds: 30 gives 30000. A negative setting is raised to 0 first,
    // because cast to unsigned it would turn into a huge number.
    if (m_control.WaitUntilBack(static_cast<uint32_t>(std::max(resetWait, 0)) * 1000u,
                                [this] { return Stopping(); }))
        return step;
    const int cause = m_control.GetLastError();
    // Stopped while it restarts: the download is done, the next step is not begun.
    if (cause == kCodeCancelled) return step;
    step.result = kResultFailed;
    step.code = kErrorNotBack;
    step.text =
        "the images are in and the terminal was reset, but it did not answer in its "
        "application again within " +
        std::to_string(std::max(resetWait, 0)) + " seconds (" + ErrorText(cause) +
        "); check it with mv215pst-cli info";
    return step;
}

// The closures hold references to pages, files and run, so they may only be called within this
// function. run.steps is expected to come in empty, since its indices are matched with those of
// the step list.
void JobRun::Run(RunRecord& run, bool force, const Save& save) {
    const StationJob& job = *m_settings.job;
    PageSteps pages(m_control, m_settings.spc);
    TerminalPages files(job);
    std::vector<std::pair<std::string, std::function<StepRecord()>>> steps;
    if (job.download)
        steps.emplace_back("download", [&] { return Download(force || job.download->force); });
    constexpr Page kPages[] = {Page::kNam, Page::kMip, Page::kOthers};
    static constexpr const char* kNames[] = {"nam", "mip", "others"};
    for (const Page page : kPages) {
        if (files.File(page).empty()) continue;
        // The page's enum value is used as the index, so kNames must stay in the order of the
        // enum.
        const std::string name = kNames[static_cast<int>(page)];
        // Name and page are captured by copy because both loop variables are gone when the closure
        // runs.
        steps.emplace_back(name, [&, name, page] {
            return Step(name, [&] {
                // The row is settled before the write, so a missing ESN or row throws while the
                // page is still untouched.
                TakeRow(files, run);
                pages.Write(page, files.File(page));
                return std::string();
            });
        });
    }
    if (!job.prl.empty())
        steps.emplace_back("prl", [&] {
            return Step("prl", [&] {
                pages.WritePrl(job.prl);
                return std::string();
            });
        });
    if (job.readBack)
        steps.emplace_back("verify", [&] {
            return Step("verify", [&] {
                std::string differ;
                // The keys of all pages run into one text, and an empty one makes the step
                // succeed. It comes last, after everything it compares has been written.
                for (const Page page : kPages)
                    if (!files.File(page).empty())
                        for (const auto& key : pages.Compare(page, files.File(page)))
                            differ += " " + key;
                return differ.empty() ? differ : "the terminal holds other values for" + differ;
            });
        });

    run.result = kResultOk;
    // A terminal known to have no row gets nothing, not even its download.
    if (job.table && !force && !run.esn.empty()) {
        // Forced runs, and runs whose ESN is not known yet, skip this and meet the table in
        // TakeRow when the first page is due.
        if (std::string why = files.Take(run.esn); !why.empty()) {
            run.result = kResultFailed;
            run.code = kCodeNoTableRow;
            run.text = std::move(why);
            // With no steps left the loop below does nothing, and the failure set here stands.
            steps.clear();
        }
    }
    for (size_t next = 0; next < steps.size(); ++next) {
        const auto& [name, work] = steps[next];
        if (Stopping()) {
            // With nam, mip and verify planned and a stop seen after nam, mip and verify are
            // recorded as not done, and the run's text is taken from mip.
            for (size_t rest = next; rest < steps.size(); ++rest)
                run.steps.push_back(NotDone(steps[rest].first));
            run.result = kResultCancelled;
            run.code = kCodeCancelled;
            run.text = name + ": " + run.steps[next].text;
            break;
        }
        // No step touches the terminal before the store holds that it began.
        run.result = kResultRunning;
        run.steps.push_back({name, kResultRunning, 0, "", UtcNow(), ""});
        if (!save(run)) {
            // The record is taken back, since the step never began.
            run.steps.pop_back();
            run.result = kResultFailed;
            run.code = kCodeNotRecorded;
            run.text = name + ": not begun: the run could not be recorded";
            break;
        }
        StepRecord done = work();
        // The result is a new record without times, so the saved start is carried over before it
        // replaces the running entry.
        done.started = run.steps.back().started;
        done.ended = UtcNow();
        run.steps.back() = done;
        if (done.result == kResultOk) {
            run.result = kResultOk;
            continue;
        }
        run.result = done.result;
        // A restart overrides the code of the run only; the step's record keeps the code it ended
        // with.
        run.code = m_restarted ? kCodeRestarted : done.code;
        run.text = done.name + ": " +
                   (m_restarted ? "the terminal restarted on its own in the middle (a power cycle "
                                  "or its watchdog); it is taken up again as it answers. "
                                : "") +
                   done.text;
        // After a failure the remaining steps get no record at all.
        if (done.result != kResultCancelled) break;
        // The steps a cancel left out are on record as not done.
        for (size_t rest = next + 1; rest < steps.size(); ++rest)
            run.steps.push_back(NotDone(steps[rest].first));
        break;
    }
    {
        MainControlLock lock(m_control);
        std::string software, hardware;
        int result = 0;
        if (m_control.DIAG_QueryVersion(software, hardware, &result)) run.versionAfter = software;
        // A run begun in the boot loader learns the ESN once the application runs again.
        uint32_t esn = 0;
        if (run.esn.empty() && m_control.NV_ReadESN(esn, &result))
            run.esn = SafeFormat("%08x", {esn});
    }
}

}  // namespace pst::station
