/*
 * Runs a download into the terminal and checks, describes or builds image files on disk. The
 * download itself runs on a worker thread: it queues notices, and RunDownload takes them off one
 * by one, logs each and hands it to either a text view or a JSON view, which also works out the
 * exit status. Questions travel the other way, from the worker through AskYesNo, and share the
 * g_output lock with the drawing. The choices for a run are checked first, then written to a
 * private configuration, and only then does the session connect and the worker start. The image
 * commands need no terminal and work on files or the standard streams.
 */
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>

#include "CoreCode/ErrorText.h"
#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/StreamFile.h"
#include "download/DloadKeys.h"
#include "download/DloadNoticeTexts.h"
#include "download/DloadSettings.h"
#include "download/FwtDloadTask.h"
#include "download/ImageFile.h"
#include "download/ImageFileWriter.h"
#include "download/ImageLayout.h"
#include "logging/IniFile.h"
#include "logging/SafeFormat.h"
#include "logging/TempFile.h"
#include "logging/TextIds.h"
#include "logging/TextTable.h"
#include "logging/ToolConfig.h"

namespace pst::cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Process-wide because AskYesNo gets only text ids and runs on the worker thread. RunDownload sets
// it before that thread is started; atomic since two threads touch it.
enum class Answer { kAsk, kYes, kNo };
std::atomic<Answer> g_answer{Answer::kAsk};
// The questions come from the download worker while the command's thread draws the progress.
std::mutex g_output;

// Serves twice in RunDownload: as the code reported with the error and as the key of its text.
constexpr uint32_t kTextNotConnected = text_id::DLOAD_NOT_CONNECTED;

// Reads y or n from the terminal; Ctrl-C, an end of input or no terminal at all answer No.
bool AskOnTerminal(const std::string& question) {
    // Without a terminal nothing is read, so data piped into the program is not taken for an
    // answer and a script does not hang here.
    if (!::isatty(STDIN_FILENO)) {
        std::cerr << question << " No (no terminal to ask; answer with --yes or --no)\n";
        return false;
    }
    std::cerr << question << " [y/N] " << std::flush;
    // The wait is cut into 200 ms slices so that a stop signal is noticed within that time. A
    // timeout and an EINTR both lead back to this test; any other poll error leaves the loop and
    // answers No.
    while (!Interrupted()) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, 200);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        std::string line;
        if (!std::getline(std::cin, line)) break;
        // Only the first character counts: "yes" and "Y" are Yes, while an empty line or " y" with
        // a leading space is No.
        return !line.empty() && (line[0] == 'y' || line[0] == 'Y');
    }
    std::cerr << "\n";
    return false;
}

// Steps of 1024 with one decimal: 1536 gives "1.5 KiB". Below 1024 the integer itself is printed,
// which the fixed precision does not touch: "1023 B".
std::string Bytes(uint64_t n) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(1);
    if (n >= 1024 * 1024)
        s << static_cast<double>(n) / (1024 * 1024) << " MiB";
    else if (n >= 1024)
        s << static_cast<double>(n) / 1024 << " KiB";
    else
        s << n << " B";
    return s.str();
}

// Minutes and seconds, with no hours: 125.4 gives "2:05" and 3700 gives "61:40". A negative
// estimate is raised to zero before the conversion to unsigned, where it would otherwise become a
// huge number.
std::string Duration(double seconds) {
    const auto total = static_cast<uint64_t>(std::llround(std::max(0.0, seconds)));
    std::ostringstream s;
    s << total / 60 << ":" << std::setw(2) << std::setfill('0') << total % 60;
    return s.str();
}

// The text for a state notice; empty for states that show none.
std::string StateText(const DloadNotice& notice) {
    // The cancelled state takes its words straight from the text table; every other state goes
    // through DloadStateText, which may give none.
    if (notice.value == DloadTask::kCancelled)
        return TextTable::Instance().Text(text_id::DLOAD_CANCELLED);
    return DloadStateText(notice);
}

// The download's own message comes first, as it can use the whole notice; the general text by code
// is the fallback when that one is empty.
std::string DownloadErrorText(const DloadNotice& notice) {
    const std::string text = DloadErrorMessage(notice);
    return text.empty() ? ErrorText(notice.value) : text;
}

// A terminal that does not answer is told apart from the rest of the failures.
int FailureExit(uint32_t code) {
    return code == kDloadNoAnswer || code == kLinkTimeout ? kExitNoAnswer : kExitFailed;
}

// Shows the download's notices: each state as a line, the progress as one bar redrawn in
// place on a terminal, or as a line every tenth of the way elsewhere.
class DownloadView {
public:
    // `terminal` chooses the progress style for the view's whole life: a bar redrawn in place, or
    // separate lines that suit a log or a pipe.
    explicit DownloadView(bool terminal) : m_terminal(terminal) {}
    // Closes an open bar on each way out of RunDownload, so that whatever prints next starts on a
    // line of its own.
    ~DownloadView() { EndBar(); }

    void Show(const DownloadEventRecord& record) {
        // AskYesNo holds the same lock while it waits for the answer, so the bar is not drawn over
        // an open question; notices wait in the queue meanwhile.
        std::lock_guard lock(g_output);
        switch (record.kind) {
            case kDloadState: {
                // The endings are only noted here. ExitCode and Restarts weigh them once the queue
                // is empty.
                if (record.notice.value == DloadTask::kFinished) m_finished = true;
                if (record.notice.value == DloadTask::kCancelled) m_cancelled = true;
                // A finished run with words found the terminal up to date: they say it all.
                const bool upToDate = m_finished && record.notice.value == DloadTask::kFinished &&
                                      !record.notice.message.empty();
                // Sticky: once a finish with words was seen, a later state notice cannot clear it
                // and Restarts stays false.
                m_upToDate = m_upToDate || upToDate;
                if (const std::string text = StateText(record.notice); !text.empty() && !upToDate) {
                    EndBar();
                    std::cout << text << std::endl;
                }
                // A cancel says where it left the terminal and the way back.
                if (!record.notice.message.empty()) std::cout << record.notice.message << std::endl;
                break;
            }
            case kDloadError: {
                // The image named by 1206 is named again by the failure that follows it.
                if (record.notice.value == kDloadImageFile) break;
                // The bar has no newline behind it, so it is closed before the error goes out;
                // otherwise the message would continue the bar's line.
                EndBar();
                m_failed = true;
                // A later error replaces the status of an earlier one.
                m_failureExit = FailureExit(record.notice.value);
                std::cerr << "error: " << DownloadErrorText(record.notice) << " (code "
                          << record.notice.value << ")" << std::endl;
                break;
            }
            case kDloadProgress:
                // A progress notice carries the total first and the amount done second.
                Progress(record.notice.value, record.notice.SecondValue());
                break;
            default:
                break;
        }
    }

    // A finished run that sent images ends with the terminal's restart.
    bool Restarts() const { return m_finished && !m_upToDate; }
    // A finish outranks a cancel, and a cancel outranks an error: a run that reported an error but
    // still finished exits with kExitOk. With none of the three seen, the missing result is itself
    // reported as a failure.
    int ExitCode() const {
        if (m_finished) return kExitOk;
        if (m_cancelled) return kExitCancelled;
        if (!m_failed) return Output::Error(kExitFailed, 0, "the download ended without a result");
        return m_failureExit;
    }

private:
    void Progress(uint32_t total, uint32_t done) {
        // Nothing to measure against, and the percentage below would divide by zero.
        if (total == 0) return;
        // The closing 100 of 100 stands for the whole; every image file is larger than 100.
        if (total == 100 && done == 100 && m_lastTotal > 100) total = done = m_lastTotal;
        // Kept for the closing notice: after a total of 1000000, a final 100 of 100 is shown as
        // 1000000 of 1000000 rather than as 100 bytes. EndBar also needs it for a late redraw.
        m_lastTotal = total;
        const auto now = Clock::now();
        // Time and bytes are counted from the first progress notice, so preparation before the
        // transfer does not lower the speed shown.
        if (!m_started) {
            m_started = true;
            m_start = now;
            m_startDone = done;
        }
        // The product needs 64 bits: in 32 bits, done * 100 would wrap from 42949673 bytes on.
        const uint32_t percent = static_cast<uint32_t>(uint64_t{done} * 100 / total);
        if (!m_terminal) {
            // One line for each new tenth: after 37%, 39% is dropped because both give 3, and 40%
            // is printed. 100% passes even if its tenth was printed already.
            if (percent / 10 == m_lastDecile && percent != 100) return;
            m_lastDecile = percent / 10;
            std::cout << "progress: " << percent << "% (" << done << " of " << total << " bytes)"
                      << std::endl;
            return;
        }
        // Saved before the throttle below, so that a step which is not drawn can still be drawn by
        // EndBar.
        m_lastDone = done;
        // At most one redraw in 100 ms, to keep fast notices from flooding the terminal. The first
        // draw of a bar and the full 100% are exempt.
        if (percent != 100 && m_barShown && now - m_lastDraw < 100ms) {
            m_drawPending = true;
            return;
        }
        Draw(total, done, now);
    }

    void Draw(uint32_t total, uint32_t done, Clock::time_point now) {
        const uint32_t percent = static_cast<uint32_t>(uint64_t{done} * 100 / total);
        m_lastDraw = now;
        m_drawPending = false;
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        // The average since the first notice, not the speed of the moment. On the first draw no
        // time has passed, so it is 0 and no time left is shown.
        const double speed = seconds > 0 ? (done - m_startDone) / seconds : 0;
        constexpr int kWidth = 30;
        // Rounded down to whole cells: 50% fills 15 of the 30, 33% fills 9.
        const int filled = static_cast<int>(percent * kWidth / 100);
        std::cout << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] "
                  << std::setw(3) << percent << "%  " << Bytes(done) << " of " << Bytes(total)
                  << "  " << Bytes(static_cast<uint64_t>(speed)) << "/s";
        // With 3000000 of 9000000 bytes done in 10 seconds, the speed is 300000 bytes a second,
        // and the remaining 6000000 give "0:20 left".
        if (speed > 0 && percent < 100)
            std::cout << "  " << Duration((total - done) / speed) << " left";
        // Erases the rest of the line. The carriage return only moves the cursor back, so a
        // shorter text would leave the tail of the longer one before it.
        std::cout << "\x1b[K" << std::flush;
        m_barShown = true;
    }

    // Call it before printing any whole line. It takes no lock itself: Show already holds
    // g_output, and a std::mutex must not be locked twice by one thread.
    void EndBar() {
        if (!m_barShown) return;
        // Draws the last step the throttle held back, so the line left on the screen shows the
        // final figures and not those of up to 100 ms earlier.
        if (m_drawPending) Draw(m_lastTotal, m_lastDone, Clock::now());
        std::cout << std::endl;
        m_barShown = false;
    }

    bool m_terminal;
    bool m_barShown = false;
    bool m_started = false;
    Clock::time_point m_start{};
    Clock::time_point m_lastDraw{};
    uint32_t m_startDone = 0;
    uint32_t m_lastTotal = 0;
    uint32_t m_lastDone = 0;
    bool m_drawPending = false;
    // No real tenth has this value, so the first notice is printed even at 0%.
    uint32_t m_lastDecile = UINT32_MAX;
    bool m_finished = false;
    bool m_upToDate = false;
    bool m_cancelled = false;
    bool m_failed = false;
    int m_failureExit = kExitFailed;
};

// The download for a script: one JSON object a line for each state, progress step and
// question, and one final result or error.
class DownloadJsonView {
public:
    // Steps and progress are emitted at once, but an ending is only stored. Finish emits it after
    // the queue is drained and the restart awaited, which makes it the last object. If several
    // endings arrive, the latest one decides.
    void Show(const DownloadEventRecord& record) {
        const DloadNotice& notice = record.notice;
        switch (record.kind) {
            case kDloadState:
                if (notice.value == DloadTask::kFinished) {
                    m_exit = kExitOk;
                    // A finish with a message means the terminal already had these versions; the
                    // message then replaces the usual state text.
                    m_upToDate = !notice.message.empty();
                    m_text = m_upToDate ? notice.message : StateText(notice);
                } else if (notice.value == DloadTask::kCancelled) {
                    m_exit = kExitCancelled;
                    m_code = kDloadCancelled;
                    m_text =
                        StateText(notice) + (notice.message.empty() ? "" : " " + notice.message);
                } else {
                    nlohmann::json state = {{"step", StepKey(notice.value)},
                                            {"text", StateText(notice)}};
                    // Only the transfer step names an image, so scripts find the key in no other
                    // state.
                    if (notice.value == DloadTask::kTransferring) state["image"] = notice.Text();
                    Output::Emit("state", std::move(state));
                }
                break;
            case kDloadError:
                // The image named by 1206 is named again by the failure that follows it.
                if (notice.value == kDloadImageFile) break;
                m_exit = FailureExit(notice.value);
                m_code = notice.value;
                m_text = DownloadErrorText(notice);
                break;
            case kDloadProgress: {
                // Widened to 64 bits here, while the notice holds 32-bit values.
                uint64_t total = notice.value, done = notice.SecondValue();
                if (total == 0) break;
                // The closing 100 of 100 stands for the whole: told in bytes like the rest.
                if (total == 100 && done == 100 && m_lastTotal > 100) total = done = m_lastTotal;
                m_lastTotal = total;
                Output::Emit("progress", {{"done", done}, {"total", total}, {"unit", "bytes"}});
                break;
            }
            default:
                break;
        }
    }

    // An empty m_exit compares unequal to kExitOk, so a run without any ending does not count as
    // one that restarts the terminal.
    bool Restarts() const { return m_exit == kExitOk && !m_upToDate; }
    int Finish() const {
        if (m_exit == kExitOk) {
            Output::Emit("result", {{"result", m_upToDate ? "up_to_date" : "finished"},
                                    {"exit", kExitOk},
                                    {"text", m_text}});
            return kExitOk;
        }
        // Still empty means that neither a finish, a cancel nor an error came through; this must
        // be tested before m_exit is dereferenced below.
        if (!m_exit) return Output::Error(kExitFailed, 0, "the download ended without a result");
        // The run's log lines hold the failure already.
        return Output::ErrorLoggedBefore(*m_exit, m_code, m_text);
    }

private:
    static const char* StepKey(uint32_t state) {
        // Fixed words a script can compare, apart from the display text sent beside them. Finished
        // and cancelled do not get here, because Show takes them first; a state without a word of
        // its own becomes "other".
        switch (state) {
            case DloadTask::kBackingUp:
                return "backing_up";
            case DloadTask::kPreparing:
                return "preparing";
            case DloadTask::kTransferring:
                return "transferring";
            case DloadTask::kResetting:
                return "resetting";
            case DloadTask::kVerifying:
                return "verifying";
            case DloadTask::kRestoring:
                return "restoring";
            default:
                return "other";
        }
    }

    std::optional<int> m_exit;
    uint64_t m_lastTotal = 0;
    int64_t m_code = 0;
    std::string m_text;
    bool m_upToDate = false;
};

// The configuration of this run: the home folder's, or a private copy of it that carries the
// overrides, removed again at the end, so the home one is never written.
class RunConfig {
public:
    // The object must live as long as the download reads Path(), because the copy goes away with
    // it.
    RunConfig(const std::string& home, std::optional<int> type, const std::string& folder,
              bool skipCurrent, bool discardBackup) {
        // The home file is the answer for each early return below: with no override there is
        // nothing to change, so no copy is made.
        m_path = home;
        if (!type && folder.empty() && !skipCurrent && !discardBackup) return;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(home, ec)) return;  // the download reports it
        const std::string& copy = m_copy.emplace("mv215pst").Path();
        if (copy.empty()) throw std::runtime_error("cannot make a copy of the configuration");
        // Overwriting is allowed because copy_file otherwise fails on a target that exists. It
        // throws on failure, so a run does not go on with a half-made configuration.
        std::filesystem::copy_file(home, copy, std::filesystem::copy_options::overwrite_existing);
        // Just the overrides that were given are written; every other key keeps the value copied
        // from the home file.
        const IniFile ini(copy);
        if (type) ini.WriteInt(cfg::kDownloader, cfg::dload::kType, *type);
        if (!folder.empty()) ini.WriteString(cfg::kDownloader, cfg::dload::kFilesFolder, folder);
        if (skipCurrent) ini.WriteInt(cfg::kDownloader, cfg::dload::kSkipCurrent, 1);
        if (discardBackup) ini.WriteInt(cfg::kDownloader, cfg::dload::kDiscardBackup, 1);
        // Messages name the home's file, and the backup notes live beside it.
        ini.WriteString(cfg::kDownloader, cfg::dload::kHomeConfig,
                        std::filesystem::absolute(home).string());
        // Switched last, after the copy holds all its overrides.
        m_path = copy;
    }

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::optional<TempFile> m_copy;
};

struct DownloadOptions {
    bool force = false;
    // Optional so that a type of 0 differs from no type given.
    std::optional<int> type;
    std::string folder;
    bool yes = false;
    bool no = false;
    bool skipCurrent = false;
    bool discardBackup = false;
};

// A type or folder given for this run must exist before anything is sent; nothing when they do,
// else the error's words.
std::optional<std::string> CheckRunChoices(const std::string& configPath,
                                           const DownloadOptions& options) {
    if (options.type) {
        // A type is one the configuration holds a file list for.
        DloadSettings settings;
        settings.SetPath(configPath);
        // Read only for the error message, which lists them as "1 (A), 2 (B)". Whether the type is
        // valid is decided by its file list on the next line.
        const auto types = settings.ReadTypes();
        if (!settings.ReadFileNames(*options.type)) {
            std::string list;
            for (const auto& t : types)
                list += (list.empty() ? "" : ", ") + std::to_string(t.number) + " (" + t.name + ")";
            return "download type " + std::to_string(*options.type) + " is not configured in " +
                   configPath + (list.empty() ? "; it names no types" : "; the types are " + list);
        }
    }
    if (!options.folder.empty()) {
        std::error_code ec;
        // A folder needs both rights: read to list it and execute to reach the files inside. The
        // error_code form keeps a failed lookup from throwing, so it ends in the same message.
        if (!std::filesystem::is_directory(options.folder, ec) ||
            ::access(options.folder.c_str(), R_OK | X_OK) != 0)
            return "the image folder " + options.folder + " does not exist or cannot be read";
    }
    return std::nullopt;
}

int RunDownload(const CommonOptions& common, const DownloadOptions& options) {
    InstallInterruptHandler();
    // Must be set before the worker can ask. --yes and --no exclude each other at parsing, so the
    // order of the tests does not matter.
    g_answer = options.yes ? Answer::kYes : options.no ? Answer::kNo : Answer::kAsk;
    CliSession session(common);
    // Checked against the home configuration before the copy is made and before connecting, so a
    // mistyped choice costs nothing and exits as a usage error.
    if (const auto problem = CheckRunChoices(session.ConfigPath(), options))
        return Output::Error(kExitUsage, 0, *problem);
    const RunConfig config(session.ConfigPath(), options.type, options.folder, options.skipCurrent,
                           options.discardBackup);
    int state = TerminalStateMonitor::kNoAnswer;
    if (int rc = session.ConnectToMakersTerminal(
            state,
            "A download goes through the maker's subsystem and boot loader, so nothing was "
            "sent and the terminal is as it was."))
        return rc;
    // A download pauses the status poll: the first poll goes before it, so that the run's log
    // lines name the terminal's ESN from the download's start on.
    session.WaitForStatus(std::chrono::seconds(common.timeoutSeconds));
    MainControl& control = session.Control();
    // The 1208 question is answered on the worker thread, before the notice is queued.
    session.Notifications().SetAnswerer([&control](const Notification& n) {
        // Runs on the worker, which stands still until the answer is back; 1 means Yes and 0 No.
        const int answer = AskYesNo(n.download->notice.value, 0) ? 1 : 0;
        // Ctrl-C while asked: the run ends as cancelled, not as declined.
        if (Interrupted() && control.DownloadTask()) control.DownloadTask()->Cancel();
        return answer;
    });
    // Started after the answerer is in place, so that even a question at the very beginning finds
    // one.
    if (!control.RunDownloadTask(config.Path(), options.force)) {
        return Output::Error(kExitFailed, kTextNotConnected, ErrorText(kTextNotConnected));
    }
    CliRunLog::DownloadStarted(options.force);
    // Exactly one of the two is filled, and it stays the same for the whole run; the tests below
    // rely on that.
    std::optional<DownloadView> words;
    std::optional<DownloadJsonView> json;
    if (Output::Json())
        json.emplace();
    else
        words.emplace(Output::DrawsInPlace());
    int interruptsAnswered = 0;
    for (;;) {
        // Until the run has begun a cancel is not taken, so it is asked for again each round.
        if (Interrupted() && control.DownloadTask()) {
            IDloadTask& task = *control.DownloadTask();
            task.Cancel();
            // Past the last image the run finishes: each signal hears why it is not taken.
            if (const std::string refusal = task.CancelRefusal();
                !refusal.empty() && InterruptCount() > interruptsAnswered) {
                // The loop comes round about every 100 ms while the refusal lasts, so the count is
                // stored to print it once per new signal. Two signals within one round share one
                // line.
                interruptsAnswered = InterruptCount();
                std::lock_guard lock(g_output);
                std::cerr << "\nnot cancelled: " << refusal << std::endl;
            }
        }
        // Asked before the queue is read. Once the end is known, the loop keeps taking notices
        // without waiting until none is left; in the reverse order, a last notice queued between
        // the two calls could be missed.
        const bool ended = control.WaitDownloadEnd(0);
        const auto n = session.Notifications().Next(ended ? 0ms : 100ms);
        if (n && n->download) {
            CliRunLog::DownloadNotice(*n->download);
            if (json) json->Show(*n->download);
            if (words) words->Show(*n->download);
        }
        if (ended && !n) break;
    }
    // Waits before the final result is given: if the terminal does not come back, the status of
    // that failure is returned instead of a success.
    if (json ? json->Restarts() : words->Restarts()) {
        if (int rc = session.AwaitRestart("the download finished and the terminal was reset"))
            return rc;
    }
    const int rc = json ? json->Finish() : words->ExitCode();
    // A reader that went away (a pipe into head) did not stop the download half-way; now that
    // it has ended the run says so, in the log too.
    if (!std::cout.flush()) {
        const std::string ended = rc == kExitOk ? "ran to its end" : "ended as told above";
        const int lost = Output::Error(kExitFailed, 0,
                                       "standard output went away during the download, which " +
                                           ended + "; what it printed after that was lost");
        // The lost output turns only a success into a failure. A cancelled or failed run keeps its
        // own status, which tells the caller more.
        return rc == kExitOk ? lost : rc;
    }
    return rc;
}

// ---- image files ----

int RunImageVerify(const std::vector<std::string>& files) {
    // Standard input can be consumed just once, so a second "-" would find it empty.
    if (std::count(files.begin(), files.end(), "-") > 1)
        return Output::Error(kExitUsage, 0, "standard input (-) can be named only once");
    ImageFile image;
    int rc = kExitOk;
    nlohmann::json checked = nlohmann::json::array();
    for (const auto& file : files) {
        // Opening goes through `path`, while the report keeps the name as the user gave it in
        // `file`.
        std::string path = file;
        const StreamFile stream(path);
        if (!stream.IsReady() || (stream.IsStream() && !stream.FillFromInput()))
            return Output::Error(kExitFailed, 0, "standard input cannot be read");
        const bool ok = image.Open(path);
        // Fetched before Close, while the object still reflects this Open. The same object then
        // serves the next file.
        const std::string failure(ok ? "" : FailureName(image.LastFailure()));
        image.Close();
        // One bad image sets the status for the whole command but does not stop the loop, so every
        // file gets its verdict. Unreadable standard input, in contrast, ends the command at once.
        if (!ok) rc = kExitFailed;
        checked.push_back({{"file", file}, {"ok", ok}, {"failure", failure}});
        if (!Output::Json())
            std::cout << file << (ok ? ": OK" : ": FAILED (" + failure + ")") << "\n";
    }
    Output::Emit("result", {{"ok", rc == kExitOk}, {"exit", rc}, {"files", std::move(checked)}});
    return rc;
}

int RunImageInfo(const std::string& file) {
    std::string path = file;
    const StreamFile stream(path);
    if (!stream.IsReady() || (stream.IsStream() && !stream.FillFromInput()))
        return Output::Error(kExitFailed, 0, "standard input cannot be read");
    ImageFile image;
    // The header fields are read only after Open accepted the image, so a damaged file yields its
    // failure name and no values.
    if (!image.Open(path))
        return Output::Error(kExitFailed, 0,
                             file + ": " + std::string(FailureName(image.LastFailure())));
    if (Output::Json()) {
        Output::Emit("result", {{"file", file},
                                {"header_length", image.HeaderLength()},
                                {"data_length", image.DataLength()},
                                {"hardware", image.HardwareIdentity()},
                                {"software_version", image.Version()},
                                {"chunks", image::ChunkCount(image.DataLength())}});
        return kExitOk;
    }
    std::cout << "Header length:     " << image.HeaderLength() << "\n"
              << "Data length:       " << image.DataLength() << "\n"
              << "Hardware identity: " << image.HardwareIdentity() << "\n"
              << "Version:           " << image.Version() << "\n"
              << "Chunks:            " << image::ChunkCount(image.DataLength()) << "\n";
    return kExitOk;
}

struct MakeOptions {
    std::string hardware;
    std::string version;
    std::string data;
    std::string out;
    // Stays 0 when the option is not given, which asks for the default length; the length really
    // used comes from writer.HeaderLength.
    uint32_t headerLength = 0;
};

// Up to `limit` bytes of a stream, and one more when it holds more: what is beyond is not read.
std::optional<std::vector<uint8_t>> ReadAtMost(std::istream& in, uint64_t limit) {
    constexpr size_t kPiece = 64 * 1024;
    std::vector<uint8_t> data;
    // Ends at the limit plus one byte or when the stream stops. With a limit of 100000, the first
    // piece is 65536 bytes and the second 34465, which makes 100001: enough to tell that the data
    // is too long.
    while (data.size() <= limit && in) {
        const size_t want =
            static_cast<size_t>(std::min<uint64_t>(kPiece, limit + 1 - data.size()));
        const size_t had = data.size();
        data.resize(had + want);
        in.read(reinterpret_cast<char*>(data.data() + had), static_cast<std::streamsize>(want));
        // Cuts off the part of the piece that was not filled. A short read also sets the stream's
        // fail state, which ends the loop.
        data.resize(had + static_cast<size_t>(in.gcount()));
    }
    // Reaching the end is normal here; only a real read error discards the data.
    if (in.bad()) return std::nullopt;
    return data;
}

// The raw data of an image: the file's bytes, or standard input's for "-", up to one byte past
// the longest an image takes, so that a stream without end is not read whole. Nothing when they
// cannot be read.
std::optional<std::vector<uint8_t>> ReadImageData(const std::string& name) {
    constexpr uint64_t kLimit = image::kMaxDataLength;
    // A stream has no size to compare with, so the checks below are for named files.
    if (name == "-") return ReadAtMost(std::cin, kLimit);
    std::error_code ec;
    const auto size = std::filesystem::file_size(name, ec);
    if (ec || !std::filesystem::is_regular_file(name, ec)) return std::nullopt;
    std::ifstream in(name, std::ios::binary);
    auto data = ReadAtMost(in, kLimit);
    // A file that cannot be opened gives no bytes and no read error, so for a file with content
    // the size comparison is what catches it, as well as one that changes while being read. Above
    // the limit the sizes differ by design, and the length of one byte too many goes on to
    // writer.Problem.
    if (!data || (size <= kLimit && data->size() != size)) return std::nullopt;
    return data;
}

int RunImageMake(const MakeOptions& o) {
    // Settled before any data is read, since standard input might otherwise be consumed for
    // nothing.
    if (o.out == "-")
        if (const std::string refusal = StreamFile::OutputRefusal("--out", true); !refusal.empty())
            return Output::Error(kExitUsage, 0, refusal);
    const auto data = ReadImageData(o.data);
    if (!data) return Output::Error(kExitFailed, 0, "cannot read the data file " + o.data);
    const ImageFileWriter writer({o.hardware, o.version, o.headerLength});
    const size_t size = data->size();
    // Comes before HeaderLength, Build and Write, and sees the size before it is narrowed to 32
    // bits.
    if (const std::string problem = writer.Problem(size); !problem.empty())
        return Output::Error(kExitFailed, 0, problem);
    const uint32_t headerLength = writer.HeaderLength(static_cast<uint32_t>(size));
    if (o.out == "-") {
        const std::vector<uint8_t> image = writer.Build(*data);
        std::cout.write(reinterpret_cast<const char*>(image.data()),
                        static_cast<std::streamsize>(image.size()));
        // The flush brings out write errors that buffering would hide, such as a closed pipe or a
        // full disk.
        if (!std::cout.flush())
            return Output::Error(kExitFailed, 0, "standard output does not take the image");
        // Goes to standard error because standard output carries the image, and one extra byte
        // there would spoil it.
        std::cerr << headerLength << " header bytes, " << size << " data bytes\n";
        return kExitOk;
    }
    if (!writer.Write(o.out, *data)) return Output::Error(kExitFailed, 0, "cannot write " + o.out);
    if (Output::Json())
        Output::Emit("result",
                     {{"file", o.out}, {"header_length", headerLength}, {"data_length", size}});
    else
        std::cout << o.out << ": " << headerLength << " header bytes, " << size << " data bytes\n";
    return kExitOk;
}

}  // namespace

// Called on the download's worker thread through the answerer set in RunDownload. A question
// answered by an option is still printed with its answer, so the output shows what was decided.
bool AskYesNo(uint32_t text, uint32_t /*caption*/) {
    const std::string question = ErrorText(text);
    bool yes = false;
    {
        // Held until the user has answered, which keeps progress and notices off the prompt.
        std::lock_guard lock(g_output);
        switch (g_answer.load()) {
            case Answer::kYes:
                std::cerr << question << " Yes (--yes)\n";
                yes = true;
                break;
            case Answer::kNo:
                std::cerr << question << " No (--no)\n";
                break;
            default:
                yes = AskOnTerminal(question);
                break;
        }
    }
    // Sent once the answer is known and the lock is released, so one object holds both question
    // and answer.
    Output::Emit("question", {{"code", text}, {"text", question}, {"answer", yes ? "yes" : "no"}});
    return yes;
}

void AddDownloadCommand(CLI::App& app, const CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "download",
        "Download the images of the configured type into the terminal ([DOWNLOADER] of "
        "ToolCfg.ini); Ctrl-C, SIGTERM or SIGHUP cancels until the last image is in, then the "
        "run finishes. Exit status 0 finished, 1 failed, 130 cancelled");
    // Shared with the callback, because parsing fills the fields and runs it after this function
    // has returned.
    auto options = std::make_shared<DownloadOptions>();
    cmd->add_flag("--force", options->force,
                  "Forced download (the full file list) into a terminal that runs its download "
                  "boot loader or waits for a forced download: the way back after an "
                  "interrupted download");
    cmd->add_option("--type", options->type, "Download type for this run, instead of DLOAD_TYPE");
    cmd->add_option("--folder", options->folder,
                    "Image folder for this run, instead of DLOAD_FILES_FOLDER");
    cmd->add_flag("--skip-current", options->skipCurrent,
                  "A terminal that already runs the images' versions gets nothing: reported as up "
                  "to date, exit status 0");
    cmd->add_flag("--discard-backup", options->discardBackup,
                  "Back up the terminal's NV data even over a backup an earlier download made "
                  "and never restored (which is then lost)");
    auto* yes = cmd->add_flag("--yes", options->yes, "Answer the download's questions with Yes");
    // Giving both options is a parse error, so the command does not start with conflicting
    // answers.
    cmd->add_flag("--no", options->no, "Answer the download's questions with No")->excludes(yes);
    // `common` and `exitCode` are held by reference and must outlive the parsing; `common` is read
    // when the command runs, by which time the global options are filled in.
    cmd->callback([&common, &exitCode, options] { exitCode = RunDownload(common, *options); });
}

void AddImageCommand(CLI::App& app, int& exitCode) {
    auto* image = app.add_subcommand("image", "Check, describe and make image files");
    // "image" alone does nothing, so parsing demands exactly one of its subcommands.
    image->require_subcommand(1);

    auto files = std::make_shared<std::vector<std::string>>();
    auto* verify = image->add_subcommand("verify", "Verify image files: one line per file");
    verify->add_option("FILE", *files, "Image files; - for standard input")->required();
    verify->callback([&exitCode, files] { exitCode = RunImageVerify(*files); });

    auto file = std::make_shared<std::string>();
    auto* info = image->add_subcommand("info", "Print the header of a verified image file");
    info->add_option("FILE", *file, "Image file; - for standard input")->required();
    info->callback([&exitCode, file] { exitCode = RunImageInfo(*file); });

    auto make = std::make_shared<MakeOptions>();
    auto* cmd = image->add_subcommand("make", "Write a valid image file around raw data");
    cmd->add_option("--hw", make->hardware, "Hardware identity (at most 49 characters)")
        ->required();
    cmd->add_option("--version", make->version, "Software version (at most 31 characters)")
        ->required();
    cmd->add_option("--data", make->data, "File with the raw image data; - for standard input")
        ->required();
    cmd->add_option("--out", make->out, "Image file to write; - for standard output")->required();
    // The limits named in these help texts are not enforced while parsing. The values go to
    // ImageFileWriter as given, and RunImageMake stops on whatever its Problem reports.
    cmd->add_option("--header-length", make->headerLength,
                    "Header length, 194 to 10240; default the smallest that holds the table");
    cmd->callback([&exitCode, make] { exitCode = RunImageMake(*make); });
}

}  // namespace pst::cli
