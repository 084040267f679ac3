// The production station: job checks, runs on many terminals at once, and the records.
#include <filesystem>
#include <iostream>

#include "cli/Commands.h"
#include "logging/ToolEnvironment.h"
#include "station/JobCheck.h"
#include "station/ResultsStore.h"
#include "station/RunReport.h"
#include "station/StationJob.h"

namespace pst::cli {
namespace {

using namespace pst::station;

std::string HomeOf(const std::string& configPath) {
    return std::filesystem::path(configPath).parent_path().string();
}

// The job read and checked; nothing, with the problems told on standard error, when it
// cannot be run.
std::optional<StationJob> CheckedJob(const std::string& path, const std::string& configPath) {
    try {
        StationJob job = LoadJob(path);
        const auto problems = CheckJob(job, configPath);
        for (const auto& problem : problems) std::cerr << "error: " << problem << "\n";
        if (problems.empty()) return job;
    } catch (const JobError& e) {
        std::cerr << "error: " << e.what() << "\n";
    }
    return std::nullopt;
}

int RunCheck(const CommonOptions& common, const std::string& path) {
    const std::string configPath = StartToolEnvironment(common.home);
    const auto job = CheckedJob(path, configPath);
    if (job) {
        std::cout << "Job \"" << job->name << "\" (" << job->path << ") is ready; on each terminal it will:\n";
        for (const auto& line : DescribeJob(*job, configPath)) std::cout << "  " << line << "\n";
        std::cout << "Records go to " << (job->results.empty() ? HomeOf(configPath) + "/results.db" : "the store of [STATION] RESULTS") << ".\n";
    }
    StopToolEnvironment();
    return job ? kExitOk : kExitFailed;
}

struct ReportOptions {
    std::string since;
    std::string esn;
    std::string results;
    bool csv = false;
    bool json = false;
};

int RunReport(const CommonOptions& common, const ReportOptions& o) {
    RunFilter filter;
    if (!o.since.empty()) {
        const auto since = SinceValue(o.since);
        if (!since) {
            std::cerr << "error: --since takes a date as YYYY-MM-DD or YYYY-MM-DDThh:mm[:ss], not \""
                      << o.since << "\"\n";
            return kExitUsage;
        }
        filter.since = *since;
    }
    filter.esn = o.esn;
    for (char& c : filter.esn) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string configPath = StartToolEnvironment(common.home);
    int rc = kExitOk;
    try {
        const auto store = OpenResultsStore(o.results, HomeOf(configPath));
        const auto runs = store->Find(filter);
        if (o.json) {
            nlohmann::json list = nlohmann::json::array();
            for (const auto& run : runs) list.push_back(RunJson(run));
            std::cout << list.dump(2) << "\n";
        } else {
            std::cout << (o.csv ? RunsCsv(runs) : RunsTable(runs));
        }
        if (const std::string remark = store->Remark(); !remark.empty())
            std::cerr << "warning: " << remark << "\n";
    } catch (const StoreError& e) {
        std::cerr << "error: " << e.what() << "\n";
        rc = kExitFailed;
    }
    StopToolEnvironment();
    return rc;
}

}  // namespace

void AddStationCommand(CLI::App& app, const CommonOptions& common, int& exitCode) {
    auto* station = app.add_subcommand(
        "station", "Production station: run a job file on every terminal that appears, and report the records");
    station->require_subcommand(1);

    auto jobPath = std::make_shared<std::string>();
    auto* check = station->add_subcommand(
        "check", "Check a job file without a terminal and tell what it would do");
    check->add_option("JOB", *jobPath, "Job file")->required();
    check->callback([&common, &exitCode, jobPath] { exitCode = RunCheck(common, *jobPath); });

    auto report = std::make_shared<ReportOptions>();
    auto* reportCmd = station->add_subcommand("report", "The recorded runs, oldest first");
    reportCmd->add_option("--since", report->since, "Only runs started on or after this date (YYYY-MM-DD)");
    reportCmd->add_option("--esn", report->esn, "Only the runs of this ESN (8 hex digits)");
    reportCmd->add_option("--results", report->results,
                          "The store: postgresql://... or an SQLite file; default results.db in the home folder");
    auto* csv = reportCmd->add_flag("--csv", report->csv, "Comma-separated values with a header line");
    reportCmd->add_flag("--json", report->json, "A JSON array of runs")->excludes(csv);
    reportCmd->callback([&common, &exitCode, report] { exitCode = RunReport(common, *report); });
}

}  // namespace pst::cli
