// The production station: job checks, runs on many terminals at once, and the records.
#include <malloc.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/SecretInput.h"
#include "download/FwtDloadTask.h"
#include "logging/Logger.h"
#include "logging/ToolEnvironment.h"
#include "station/DownloadConfig.h"
#include "station/JobCheck.h"
#include "station/JobSnapshot.h"
#include "station/ResultsStore.h"
#include "station/RunReport.h"
#include "station/Station.h"
#include "station/StationJob.h"

namespace pst::cli {
namespace {

using namespace pst::station;

std::string HomeOf(const std::string& configPath) {
    return std::filesystem::path(configPath).parent_path().string();
}

// The job read and checked; nothing, with the problems told, when it cannot be run: a line
// each, or under --json one error object that lists them.
std::optional<StationJob> CheckedJob(const std::string& path, const std::string& configPath) {
    std::vector<std::string> problems;
    try {
        StationJob job = LoadJob(path);
        // The job is returned only when CheckJob finds nothing. A file that cannot be loaded
        // throws JobError instead, and its message becomes the single problem, so both kinds of
        // failure are told by the code below.
        problems = CheckJob(job, configPath);
        if (problems.empty()) return job;
    } catch (const JobError& e) {
        problems = {e.what()};
    }
    if (!Output::Json()) {
        for (const auto& problem : problems) Output::Error(kExitFailed, 0, problem);
        return std::nullopt;
    }
    std::string text;
    // Two problems "a" and "b" become the text "a; b"; the array beside it keeps them apart for a
    // script.
    for (const auto& problem : problems) text += (text.empty() ? "" : "; ") + problem;
    Output::Error(kExitFailed, 0, text, {{"problems", problems}});
    return std::nullopt;
}

int RunCheck(const CommonOptions& common, const std::string& path) {
    const std::string configPath = StartToolEnvironment(common.home);
    const auto job = CheckedJob(path, configPath);
    // The test of job comes first because CheckedJob may return nothing. The other text is then
    // chosen but not printed, since both outputs below also need a job.
    const std::string records = job && job->results.empty() ? HomeOf(configPath) + "/results.db"
                                                            : "the store of [STATION] RESULTS";
    if (job && Output::Json()) {
        Output::Emit("result", {{"job", job->name},
                                {"file", job->path},
                                {"steps", DescribeJob(*job, configPath)},
                                {"records", records}});
    } else if (job) {
        std::cout << "Job \"" << job->name << "\" (" << job->path
                  << ") is ready; on each terminal it will:\n";
        for (const auto& line : DescribeJob(*job, configPath)) std::cout << "  " << line << "\n";
        std::cout << "Records go to " << records << ".\n";
    }
    // Reached with or without a usable job, so the environment started above is stopped on both
    // paths.
    StopToolEnvironment();
    return job ? kExitOk : kExitFailed;
}

// Filled by the option parser and read once by RunReport. An empty string is an option that was
// not given; csv cannot be set together with json or summary, which the parser enforces.
struct ReportOptions {
    std::string since;
    std::string esn;
    std::string result;
    std::string job;
    std::string station;
    std::string results;
    bool csv = false;
    bool json = false;
    bool summary = false;
};

int RunReport(const CommonOptions& common, const ReportOptions& o) {
    RunFilter filter;
    if (!o.since.empty()) {
        // The date is parsed before the tool environment starts, so this early return has nothing
        // to stop.
        const auto since = SinceValue(o.since);
        if (!since)
            return Output::Error(kExitUsage, 0,
                                 "--since takes a date as YYYY-MM-DD or YYYY-MM-DDThh:mm[:ss], "
                                 "not \"" +
                                     o.since + "\"");
        filter.since = *since;
    }
    filter.esn = o.esn;
    // ESNs are compared in lower case, so 82AB01CD is looked up as 82ab01cd. The cast to unsigned
    // char is needed because tolower is undefined for negative values other than EOF, which a
    // plain char can hold.
    for (char& c : filter.esn) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    filter.result = o.result;
    filter.job = o.job;
    filter.station = o.station;
    const std::string configPath = StartToolEnvironment(common.home);
    int rc = kExitOk;
    // Store failures end in rc instead of leaving the function, so that StopToolEnvironment below
    // still runs.
    try {
        const auto store = OpenResultsStore(o.results, HomeOf(configPath), StoreUse::kRead);
        const auto runs = store->Find(filter);
        if (o.summary) {
            // JSON is chosen by the report's own --json or by the program-wide setting. The parser
            // bars --csv only beside the report's own flag, so the program-wide setting wins over
            // --csv in the order of these branches.
            if (o.json || Output::Json())
                Output::Emit("summary", SummaryJson(runs));
            else
                std::cout << SummaryTable(runs);
        } else if (o.json || Output::Json()) {
            nlohmann::json list = nlohmann::json::array();
            for (const auto& run : runs) list.push_back(RunJson(run));
            Output::EmitList("run", std::move(list));
        } else {
            std::cout << (o.csv ? RunsCsv(runs) : RunsTable(runs));
        }
        // The remark is asked for after the search and told after the report, as a warning that
        // leaves the exit status as it is.
        if (const std::string remark = store->Remark(); !remark.empty()) Output::Warning(remark);
    } catch (const StoreError& e) {
        rc = Output::Error(kExitFailed, 0, e.what());
    }
    StopToolEnvironment();
    return rc;
}

// Raised by each Ctrl-C (or SIGTERM, or SIGHUP): the first stops at a safe point, the second at
// once.
std::atomic<int> g_stop{kRunOn};

// Runs in signal context, so it keeps to the atomic and to write, which are allowed there; a
// stream or an allocation could deadlock on a lock the interrupted code holds. The level rises by
// one per signal until kStopNow, after which further signals change nothing.
void OnStopSignal(int) {
    const int level = g_stop.load();
    if (level >= kStopNow) return;
    g_stop.store(level + 1);
    static constexpr char kSafely[] =
        "\nstopping once the running steps reach a safe point; Ctrl-C again cancels downloads "
        "now\n";
    static constexpr char kNow[] = "\ncancelling the running downloads\n";
    // The "!" uses the result of write, which a cast to void alone does not do for GCC's
    // unused-result warning. The size less one leaves out the string's ending null.
    if (level == kRunOn)
        (void)!::write(STDERR_FILENO, kSafely, sizeof kSafely - 1);
    else
        (void)!::write(STDERR_FILENO, kNow, sizeof kNow - 1);
}

// All three signals share one handler and one level, so a SIGTERM after a Ctrl-C counts as the
// second request. Without SA_RESTART in the zeroed flags, blocking calls such as read can return
// early with EINTR when a signal comes.
void InstallStopHandler() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

// The SPC from MV215_SPC, else asked on the terminal without echo; a station never reads it
// from a standard input that is not a terminal.
std::optional<std::string> StationSpc() {
    // ReadSecret would take a line from a pipe or a file, so that case is turned away here.
    // RunStation then ends with a usage error that names both ways to give the SPC.
    if (!SecretInEnvironment("MV215_SPC") && !::isatty(STDIN_FILENO)) return std::nullopt;
    return ReadSecret("MV215_SPC", "SPC: ");
}

// A --results that shows a password in the process list is refused.
const CLI::Validator kNoPasswordInConnection(
    [](const std::string& location) { return PasswordInConnection(location); }, "URL");

// Filled by the option parser and kept alive by the run command's callback. Empty results and
// operatorId let the job file's values stand; a stopAfter of 0 means that no count was given.
struct RunOptions {
    std::string job;
    std::vector<std::string> ports;
    std::string glob;
    bool cards = false;
    bool again = false;
    bool json = false;
    int stopAfter = 0;
    std::string results;
    std::string operatorId;
};

// A run whose end the store never took, told whole so that it can be entered by hand.
void TellUnrecorded(const RunRecord& run) {
    Output::Error(kExitFailed, kCodeNotRecorded,
                  "the end of run " + run.id + " on " + run.port + " (ESN " +
                      (run.esn.empty() ? std::string("unknown") : run.esn) +
                      ") could not be recorded: " + RunJson(run).dump());
}

// Runs in a fixed order: environment, job check, SPC, store, snapshot of the job's files, and only
// then the station itself. Whatever can fail without a terminal is tried before one is touched.
// After the station ends, runs it could not record are told, waiting records are flushed, and the
// exit status is chosen with storage failures ahead of a cancel.
int RunStation(const CommonOptions& common, const RunOptions& o) {
    if (o.ports.empty() && o.glob.empty() && !o.cards)
        return Output::Error(kExitUsage, 0,
                             "name the ports to watch: --port PATH, --ports GLOB or --cards");
    const std::string configPath = StartToolEnvironment(common.home);
    // The process number tells apart the log lines of several stations that run at the same time.
    Logger::Instance().SetLinePrefix("mv215pst-cli[" + std::to_string(::getpid()) + "] ");
    Logger::Instance().LogText("mv215pst-cli station run started with job " + o.job);
    // Stops the environment on every way out of the function, of which there are many below. It is
    // declared before the job, the store and the station, so it is destroyed after them and they
    // can still use the environment while they are torn down.
    struct Stop {
        ~Stop() { StopToolEnvironment(); }
    } stopEnvironment;
    auto job = CheckedJob(o.job, configPath);
    // CheckedJob has already told the problems, so only the exit status is left to give.
    if (!job) return kExitFailed;
    std::string spc;
    // The SPC is asked for only when the job writes pages or a PRL; a job without either runs
    // unattended with an empty spc. The question comes before any station thread starts.
    if (job->WritesPages() || !job->prl.empty()) {
        const auto given = StationSpc();
        if (!given)
            return Output::Error(kExitUsage, 0,
                                 "the job writes parameters: give the SPC in MV215_SPC or type "
                                 "it at the prompt");
        spc = *given;
    }
    // Each of the many link and worker threads would get a heap of its own, which multiplies the
    // memory kept for small, short-lived buffers; a few shared heaps serve them as well.
    ::mallopt(M_ARENA_MAX, 2);
    // Nobody is at a station to answer: a failed backup stops that terminal's download.
    RegisterFwtDloadTask({}, [](uint32_t, uint32_t) { return false; });
    try {
        const auto store =
            OpenResultsStore(o.results.empty() ? job->results : o.results, HomeOf(configPath));
        // No terminal is touched before the store is known to take the runs.
        store->Check();
        // Done before the station creates runs of its own, so that the runs found still open are
        // those of an earlier start under the same station name.
        if (const size_t cut = store->MarkInterrupted(job->stationName, UtcNow()))
            Output::Warning(std::to_string(cut) + (cut == 1 ? " run was" : " runs were") +
                            " left running by an earlier start of this station and are now "
                            "recorded as interrupted");
        // Every terminal gets the bytes checked and hashed here, whatever happens on disk later.
        JobSnapshot snapshot(*job, configPath, HomeOf(configPath));
        // From here on the station works from the snapshot's job and not from the one read first.
        // The address of used goes into the options and the tick callback refers to snapshot, so
        // both must outlive the station; being declared earlier, they are destroyed after it.
        const StationJob& used = snapshot.Job();
        // The first check looked at the files before the SPC prompt, which may have waited for
        // minutes. Checking the snapshot again makes sure that the bytes to be sent are ones that
        // passed.
        if (const auto problems = CheckJob(used, configPath); !problems.empty())
            return Output::Error(
                kExitFailed, 0,
                "the job's files changed while the station started: " + problems.front());
        std::optional<DownloadConfig> download;
        // A job with a download section gets a configuration of its own, and the run is given that
        // path; without one the tool's normal configuration file is used. The object stays in this
        // scope so that it lives as long as the station.
        if (used.download) download.emplace(configPath, *used.download);
        StationOptions options;
        options.run = {&used, download ? download->Path() : configPath, spc, &g_stop};
        options.configPath = configPath;
        options.jobHash = snapshot.Hash();
        // The hash is copied into the callback because options is moved into the station below; a
        // reference to options.jobHash would then read a moved-from string.
        options.onTick = [&snapshot, hash = options.jobHash] {
            for (const auto& path : snapshot.NewlyChanged())
                Output::Warning(path +
                                " changed on disk after the start: the station goes on with the "
                                "files as they were then (job hash " +
                                hash + "); start it again to use the new one");
        };
        options.ports = {o.ports, o.glob, o.cards};
        options.again = o.again;
        // The command line's operator wins over the one in the job file.
        options.operatorId = o.operatorId.empty() ? job->operatorId : o.operatorId;
        options.stopAfter = o.stopAfter;
        // JSON lines win over drawing in place, and plain lines are what remains, for instance
        // when output goes to a file.
        const auto view =
            MakeStatusView(o.json || Output::Json() ? ViewKind::kJsonLines
                           : Output::DrawsInPlace() ? ViewKind::kTerminal
                                                    : ViewKind::kPlain,
                           std::cout, [] {
                               winsize size{};
                               // The width is asked for on each call, so a resized window is
                               // followed. Output that is no terminal, or one that reports 0
                               // columns, counts as 80 wide.
                               return ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col
                                          ? size_t{size.ws_col}
                                          : size_t{80};
                           });
        // Installed after the SPC prompt and the store checks, since it is the station that acts
        // on g_stop.
        InstallStopHandler();
        Station station(std::move(options), *store, *view);
        const bool stored = station.Run();
        // Told before the flush and before any of the returns below, so that these records reach
        // the operator however the command ends.
        for (const auto& run : station.UnrecordedRuns()) TellUnrecorded(run);
        // A server that is back gets the runs before the end; those it did not get wait for the
        // next start.
        store->Flush(std::chrono::seconds(10));
        // Records still queued after the ten seconds make the command fail even if every terminal
        // went well; this outranks both the stored test and the cancelled result.
        if (store->Waiting()) return Output::Error(kExitFailed, 0, store->Remark());
        if (const std::string remark = store->Remark(); !remark.empty()) Output::Warning(remark);
        if (!stored)
            return Output::Error(kExitFailed, kCodeNotRecorded,
                                 "runs could not be stored while the station ran");
        // A stop request counts as a cancel only if the --stop-after count was not reached. With
        // --stop-after 5, a Ctrl-C that comes after the fifth terminal still ends as finished with
        // kExitOk.
        const bool cancelled = g_stop.load() != kRunOn && !station.DidItsCount();
        // A stream ends with its result, also when stopped before any terminal came.
        Output::Emit("result",
                     {{"result", cancelled ? "cancelled" : "finished"},
                      {"exit", cancelled ? kExitCancelled : kExitOk},
                      {"text", cancelled ? "the station was stopped" : "the station finished"}});
        return cancelled ? kExitCancelled : kExitOk;
    } catch (const std::runtime_error& e) {
        return Output::Error(kExitFailed, 0, e.what());
    }
}

}  // namespace

// Only describes the commands; the work starts when the parser calls a callback. The callbacks
// keep references to common and exitCode, so both must outlive the parsing, and exitCode is how a
// result gets back to the caller.
void AddStationCommand(CLI::App& app, const CommonOptions& common, int& exitCode) {
    auto* station = app.add_subcommand("station",
                                       "Production station: run a job file on every terminal that "
                                       "appears, and report the records");
    station->require_subcommand(1);

    // The parser writes into this string after the function has returned, so it lives on the heap
    // and the callback's copy of the pointer keeps it alive. The options of run and report are
    // held the same way.
    auto jobPath = std::make_shared<std::string>();
    auto* check = station->add_subcommand(
        "check", "Check a job file without a terminal and tell what it would do");
    check->add_option("JOB", *jobPath, "Job file")->required();
    check->callback([&common, &exitCode, jobPath] { exitCode = RunCheck(common, *jobPath); });

    auto run = std::make_shared<RunOptions>();
    auto* runCmd = station->add_subcommand(
        "run",
        "Run a job on every terminal that appears on the ports, in parallel; Ctrl-C stops at a "
        "safe point, twice at once. Exit status 130 when stopped, 0 after --stop-after");
    runCmd->add_option("JOB", run->job, "Job file")->required();
    runCmd->add_option("--port", run->ports,
                       "A port to watch (repeatable): a serial line or a link");
    runCmd->add_option("--ports", run->glob,
                       "Watch every port that matches this pattern, as it comes and goes");
    runCmd->add_flag("--cards", run->cards, "Watch for data cards by their interface strings");
    runCmd->add_flag("--again", run->again,
                     "Run the job again on a terminal whose run of this job is on record as ok");
    runCmd->add_option("--operator", run->operatorId,
                       "Who runs the station, stored with each run; default [STATION] OPERATOR");
    runCmd->add_flag("--json", run->json, "JSON lines on standard output");
    // Refusing 0 and less keeps 0 free as the mark of an option not given.
    runCmd->add_option("--stop-after", run->stopAfter, "End after this many terminals were done")
        ->check(CLI::PositiveNumber);
    runCmd
        ->add_option("--results", run->results,
                     "Where the records go: an SQLite file, or a PostgreSQL server as "
                     "postgresql://... (queued in the home folder while it is down); default "
                     "[STATION] RESULTS, else results.db in the home folder. No password here: "
                     "libpq reads it from PGPASSFILE, ~/.pgpass or PGPASSWORD")
        ->check(kNoPasswordInConnection);
    runCmd->callback([&common, &exitCode, run] { exitCode = RunStation(common, *run); });

    auto report = std::make_shared<ReportOptions>();
    auto* reportCmd = station->add_subcommand("report", "The recorded runs, oldest first");
    reportCmd->add_option("--since", report->since,
                          "Only runs started on or after this date (YYYY-MM-DD)");
    reportCmd->add_option("--esn", report->esn, "Only the runs of this ESN (8 hex digits)");
    reportCmd
        ->add_option("--result", report->result,
                     "Only the runs that ended so: ok, failed, cancelled, running or interrupted")
        ->check(CLI::IsMember(
            {kResultOk, kResultFailed, kResultCancelled, kResultRunning, kResultInterrupted}));
    reportCmd->add_option("--job", report->job, "Only the runs of this job (its NAME)");
    reportCmd->add_option("--station", report->station, "Only the runs of this station");
    reportCmd
        ->add_option("--results", report->results,
                     "The records to read: an SQLite file or postgresql://... without a "
                     "password; default results.db in the home folder")
        ->check(kNoPasswordInConnection);
    auto* csv =
        reportCmd->add_flag("--csv", report->csv, "Comma-separated values with a header line");
    reportCmd->add_flag("--json", report->json, "A JSON array of runs")->excludes(csv);
    reportCmd
        ->add_flag("--summary", report->summary,
                   "Per job and per station: runs, ok, failed, cancelled, interrupted and the "
                   "yield (the share ok)")
        ->excludes(csv);
    reportCmd->callback([&common, &exitCode, report] { exitCode = RunReport(common, *report); });
}

}  // namespace pst::cli
