// The fault soak: cycles of a download and parameter round trips against the virtual terminal
// with its faults on, then a look through the tool's files for the secrets it used.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "download/FwtDloadTask.h"
#include "logging/ToolEnvironment.h"
#include "soak/LogShape.h"
#include "soak/ProcessProbe.h"
#include "soak/SoakCycle.h"
#include "soak/SoakSetup.h"
#include "soak/Watchdog.h"

namespace pst::soak {
namespace {

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers keep freed memory aside on purpose; they check leaks themselves.
constexpr bool kMeasureMemory = false;
#else
constexpr bool kMeasureMemory = true;
#endif
// The cycle from which the memory must stay flat: by then every cache, thread stack and
// allocator arena that the cycles use has been made once.
constexpr int kSettledCycle = 10;
// Room for what the allocator keeps of freed blocks and for pages it has not handed back. Over
// the 190 cycles of a full soak a leak below 10 KB a cycle (80 bytes per exchange) still fits.
constexpr uint64_t kMemoryToleranceKb = 2048;
// Where in a cycle's traffic an unplug may land: a cycle moves some 60 KB over the line, the
// download about half of it.
constexpr uint64_t kUnplugFirstByte = 3000;
constexpr uint64_t kUnplugLastByte = 50000;

struct Options {
    int cycles = 200;
    uint64_t seed = 1;
    std::string scratch;
    int boundSeconds = 300;
    int unplugEvery = 20;
};

// A temporary scratch folder, removed at the end when the soak passed.
class Scratch {
public:
    explicit Scratch(std::string given) : m_path(std::move(given)) {
        if (!m_path.empty()) return;
        std::string pattern = (std::filesystem::temp_directory_path() / "pst-soak-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
        m_path = pattern;
        m_owned = true;
    }
    void Keep() { m_owned = false; }
    ~Scratch() {
        std::error_code ec;
        if (m_owned) std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    bool m_owned = false;
};

class Tally {
public:
    void Add(const CycleReport& r) {
        if (r.Broken())
            ++m_broken;
        else if (r.Failed())
            ++m_failed;
        else
            ++m_done;
        for (const auto& f : r.failures) ++m_codes[{f.step, f.text}];
        m_longest = std::max(m_longest, r.seconds);
    }
    void Broken() { ++m_brokenChecks; }
    bool AnyBroken() const { return m_broken + m_brokenChecks > 0; }

    void Print(int cycles, double seconds) const {
        std::printf("failures by step and code:\n");
        for (const auto& [key, count] : m_codes)
            std::printf("  %-14s %s: %d\n", key.first.c_str(), key.second.c_str(), count);
        std::printf(
            "soak: %d cycles in %.0f s (longest %.1f s): %d done / %d failed with a code "
            "/ %d broken%s\n",
            cycles, seconds, m_longest, m_done, m_failed, m_broken,
            m_brokenChecks ? " / end checks broken" : "");
    }

private:
    int m_done = 0;
    int m_failed = 0;
    int m_broken = 0;
    int m_brokenChecks = 0;
    double m_longest = 0;
    std::map<std::pair<std::string, std::string>, int> m_codes;
};

void PrintCycle(const CycleReport& r) {
    std::string line = "cycle " + std::to_string(r.number);
    if (r.unplugAfter)
        line += r.cut ? " (unplugged after " + std::to_string(r.unplugAfter) + " bytes)"
                      : " (no unplug: less than " + std::to_string(r.unplugAfter) + " bytes)";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, " %.1f s: ", r.seconds);
    line += seconds;
    line += r.Broken() ? "BROKEN" : r.Failed() ? "failed" : "done";
    for (const auto& f : r.failures) line += "\n    " + f.step + ": " + f.text;
    for (const auto& b : r.broken) line += "\n    BROKEN: " + b;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

uint64_t UnplugPoint(const Options& o, int cycle) {
    if (o.unplugEvery <= 0 || cycle % o.unplugEvery != 0) return 0;
    std::mt19937_64 random(o.seed * 7919 + static_cast<uint64_t>(cycle));
    return std::uniform_int_distribution<uint64_t>(kUnplugFirstByte, kUnplugLastByte)(random);
}

// Runs the cycles on a thread of their own while this one watches the bound.
bool RunCycles(const SoakSetup& setup, const Options& o, Tally& tally) {
    Watchdog watchdog{std::chrono::seconds(o.boundSeconds)};
    std::vector<uint64_t> resident(static_cast<size_t>(o.cycles) + 1, 0);
    std::thread worker([&] {
        for (int n = 1; n <= o.cycles; ++n) {
            watchdog.BeginCycle(n);
            CycleOptions c;
            c.number = n;
            c.seed = o.seed * 100003 + static_cast<uint64_t>(n);
            c.unplugAfter = UnplugPoint(o, n);
            c.onStep = [&](const std::string& step) { watchdog.BeginStep(step); };
            const CycleReport report = RunCycle(setup, c);
            watchdog.EndCycle();
            resident[static_cast<size_t>(n)] = ResidentKb();
            tally.Add(report);
            PrintCycle(report);
        }
        watchdog.Finish();
    });
    Watchdog::Hang hang;
    if (!watchdog.WaitForFinish(hang)) {
        std::printf("cycle %d: BROKEN: still in \"%s\" after %d s\n", hang.cycle, hang.step.c_str(),
                    o.boundSeconds);
        std::fflush(stdout);
        std::_Exit(1);  // the hung thread cannot be joined
    }
    worker.join();
    if (!kMeasureMemory || o.cycles <= kSettledCycle) {
        std::printf("memory: not measured (%s)\n",
                    kMeasureMemory ? "too few cycles" : "sanitizer build");
        return true;
    }
    const uint64_t settled = resident[kSettledCycle];
    const uint64_t last = resident.back();
    const bool flat = last <= settled + kMemoryToleranceKb;
    std::printf(
        "memory: %llu kB after cycle %d, %llu kB after cycle %d (%+lld kB, %llu allowed)%s\n",
        static_cast<unsigned long long>(settled), kSettledCycle,
        static_cast<unsigned long long>(last), o.cycles,
        static_cast<long long>(last) - static_cast<long long>(settled),
        static_cast<unsigned long long>(kMemoryToleranceKb), flat ? "" : ": BROKEN");
    return flat;
}

// The tool's files must hold no secret and only whole log lines.
bool CheckFiles(const SoakSetup& setup) {
    bool ok = true;
    const auto hits = SoakSecrets::Scan().ScanFolder(setup.Home());
    for (const auto& h : hits)
        std::printf("secrets: BROKEN: %s holds the %s as %s\n", h.file.c_str(), h.secret.c_str(),
                    h.form.c_str());
    if (hits.empty()) std::printf("secrets: none in the files of %s\n", setup.Home().c_str());
    ok = hits.empty();
    const auto problems = LogFolderProblems(setup.LogFolder());
    for (const auto& p : problems) std::printf("logs: BROKEN: %s\n", p.c_str());
    if (problems.empty()) std::printf("logs: every line and record whole\n");
    return ok && problems.empty();
}

int Run(const Options& o) {
    Scratch scratch(o.scratch);
    const SoakSetup setup(scratch.Path());
    StartToolEnvironment(setup.Home());
    DloadTaskTiming timing;
    timing.stateRoundMs = 100;
    timing.modeChangeMs = 10;
    RegisterFwtDloadTask(timing, [](uint32_t, uint32_t) { return false; });
    std::printf("soak: %d cycles, seed %llu, in %s\n", o.cycles,
                static_cast<unsigned long long>(o.seed), scratch.Path().c_str());
    std::fflush(stdout);

    const auto start = Clock::now();
    Tally tally;
    if (!RunCycles(setup, o, tally)) tally.Broken();
    StopToolEnvironment();  // the logs closed before they are read
    if (!CheckFiles(setup)) tally.Broken();
    tally.Print(o.cycles, std::chrono::duration<double>(Clock::now() - start).count());
    if (tally.AnyBroken()) {
        scratch.Keep();
        std::printf("the soak's files stay in %s\n", scratch.Path().c_str());
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace pst::soak

int main(int argc, char** argv) try {
    pst::soak::Options o;
    CLI::App app{
        "Fault soak: download and parameter round trips against the virtual terminal "
        "with its faults on.\nExit status 0 when no cycle broke, 1 when one did."};
    app.add_option("--cycles", o.cycles, "Number of cycles")->check(CLI::PositiveNumber);
    app.add_option("--seed", o.seed, "Seed of the faults and of the unplug points");
    app.add_option("--home", o.scratch, "Scratch folder (kept); default a fresh temporary one");
    app.add_option("--cycle-bound", o.boundSeconds, "Seconds a cycle may take at most")
        ->check(CLI::PositiveNumber);
    app.add_option("--unplug-every", o.unplugEvery,
                   "Unplug the line in the middle of every Nth cycle (0: never)");
    CLI11_PARSE(app, argc, argv);
    return pst::soak::Run(o);
} catch (const std::exception& e) {
    std::fprintf(stderr, "soak: %s\n", e.what());
    return 2;
}
