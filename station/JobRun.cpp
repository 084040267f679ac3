#include "station/JobRun.h"

#include "CoreCode/ErrorText.h"
#include "download/DloadNoticeTexts.h"
#include "download/DloadTask.h"
#include "logging/SafeFormat.h"
#include "servpara/ServParaCodes.h"
#include "servpara/TransferCodes.h"
#include "station/PageSteps.h"

namespace pst::station {
namespace {

using namespace std::chrono_literals;

constexpr int64_t kCodeCancelled = 1210;
constexpr int64_t kCodeReadBackDiffers = 25090;

StepRecord Cancelled(const std::string& name) {
    return {name, kResultCancelled, kCodeCancelled, "stopped before this step"};
}

std::string TextOf(uint32_t code) {
    if (CarriesResultCode(code)) return ResultText(ResultOf(code));
    return ErrorText(code);
}

}  // namespace

template <typename Work>
StepRecord JobRun::Step(const std::string& name, Work&& work) {
    if (Stopping()) return Cancelled(name);
    m_show(name, {});
    try {
        std::string text = work();
        return {name, text.empty() ? kResultOk : kResultFailed,
                text.empty() ? 0 : kCodeReadBackDiffers, text};
    } catch (uint32_t code) {
        return {name, kResultFailed, code, TextOf(code)};
    }
}

StepRecord JobRun::Download(bool force) {
    StepRecord step{"download", kResultFailed, 0, ""};
    if (Stopping()) return Cancelled(step.name);
    m_show(step.name, {});
    if (!m_control.RunDownloadTask(m_settings.downloadConfig, force)) {
        step.code = m_control.GetLastError();
        step.text = "the download could not start: " + ErrorText(step.code);
        return step;
    }
    uint32_t state = DloadTask::kIdle;
    bool ended = false;
    while (!ended) {
        // A stop waits for the transfer of the images to end, unless asked twice.
        const int stop = m_settings.stop->load();
        if (IDloadTask* task = m_control.DownloadTask();
            task &&
            (stop == kStopNow || (stop == kStopSafely && state != DloadTask::kTransferring)))
            task->Cancel();
        ended = m_control.WaitDownloadEnd(0);
        for (auto event = m_events.Next(ended ? 0ms : 100ms); event; event = m_events.Next(0ms)) {
            if (!event->download) continue;
            const DownloadEventRecord& record = *event->download;
            if (record.kind == kDloadState) {
                state = record.notice.value;
                if (state == DloadTask::kFinished) step.result = kResultOk;
                if (state == DloadTask::kCancelled) {
                    step.result = kResultCancelled;
                    step.code = kCodeCancelled;
                }
            } else if (record.kind == kDloadError && record.notice.value != kDloadImageFile) {
                step.code = record.notice.value;
                const std::string text = DloadErrorMessage(record.notice);
                step.text = text.empty() ? ErrorText(record.notice.value) : text;
            } else if (record.kind == kDloadProgress && record.notice.value) {
                m_show(step.name, {record.notice.SecondValue(), record.notice.value});
            }
        }
    }
    if (step.result == kResultOk) step.code = 0;
    if (step.result == kResultFailed && !step.code)
        step.text = "the download ended without a result";
    return step;
}

void JobRun::Run(RunRecord& run, bool force) {
    const StationJob& job = *m_settings.job;
    PageSteps pages(m_control, m_settings.spc);
    std::vector<std::function<StepRecord()>> steps;
    if (job.download) steps.push_back([&] { return Download(force || job.download->force); });
    const std::pair<Page, const std::string*> files[] = {
        {Page::kNam, &job.nam}, {Page::kMip, &job.mip}, {Page::kOthers, &job.others}};
    static constexpr const char* kNames[] = {"nam", "mip", "others"};
    for (const auto& [page, file] : files) {
        if (file->empty()) continue;
        steps.push_back([&, page = page, file = file] {
            return Step(kNames[static_cast<int>(page)], [&] {
                pages.Write(page, *file);
                return std::string();
            });
        });
    }
    if (!job.prl.empty())
        steps.push_back([&] {
            return Step("prl", [&] {
                pages.WritePrl(job.prl);
                return std::string();
            });
        });
    if (job.readBack)
        steps.push_back([&] {
            return Step("verify", [&] {
                std::string differ;
                for (const auto& [page, file] : files)
                    if (!file->empty())
                        for (const auto& key : pages.Compare(page, *file)) differ += " " + key;
                return differ.empty() ? differ : "the terminal holds other values for" + differ;
            });
        });

    run.result = kResultOk;
    for (const auto& step : steps) {
        run.steps.push_back(step());
        const StepRecord& done = run.steps.back();
        if (done.result == kResultOk) continue;
        run.result = done.result;
        run.code = done.code;
        run.text = done.name + ": " + done.text;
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
