// The production station serving 8 virtual terminals at once on 115200 bit/s lines, each
// downloading 256 KB of images and writing the NAM page, beside the same job on one terminal
// alone: the 8 together against 1.1 x the one, the station's CPU time against 5 % of its wall
// time, and its peak memory against 64 MiB. One measurement of each; the scenarios share it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "BenchReport.h"
#include "CliUsage.h"
#include "download/ImageFileWriter.h"
#include "servpara/NamPageModel.h"
#include "sim/SimServer.h"

namespace pst {
namespace {

using bench::Report;
namespace fs = std::filesystem;

constexpr uint32_t kBaud = 115200;
// Terminals restart in seconds, as real ones do: the station waits for them between steps.
constexpr uint32_t kRestartMs = 2000;
constexpr int kTerminals = 8;
constexpr const char* kHardware = "MV215_HW_A";

// A home folder, the images (64 KB boot, 192 KB application), the NAM file and the job;
// removed at the end.
class StationSetup {
public:
    StationSetup() {
        m_folder = fs::temp_directory_path() / ("pst-station-bench-" + std::to_string(::getpid()));
        fs::create_directories(m_folder / "home");
        fs::create_directories(m_folder / "job/images");
        const std::pair<const char*, size_t> images[] = {{"boot.bin", 64 << 10},
                                                         {"amss.bin", 192 << 10}};
        for (const auto& [name, size] : images) {
            std::vector<uint8_t> data(size);
            for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + size);
            const bool application = std::string(name) == "amss.bin";
            ImageFileWriter({kHardware, application ? "MV215_APP_V2.00" : "MV215_OTHER_V2.00", 0})
                .Write((m_folder / "job/images" / name).string(), data);
        }
        std::ofstream(m_folder / "home/ToolCfg.ini")
            << "[DOWNLOADER]\nDLOAD_TYPE=2\nDLOAD_FILE_LIST2=|1|boot.bin|5|amss.bin|\n"
               "DLOAD_MODE_WAIT_TIME=5\nDLOAD_RESET_WAIT_TIME=5\n[LOGGERS]\nRACE_LOG_FILTER=0\n";
        NamPageModel nam;
        nam.Page(0).EnterText(NamFields::Text::kImsiMcc, "310");
        nam.ExportFile((m_folder / "job/nam.hcp").string());
        std::ofstream(JobPath()) << "[JOB]\nNAME=bench\n[DOWNLOAD]\nTYPE=2\nFOLDER=images\n"
                                    "[PARAMS]\nNAM=nam.hcp\n";
    }
    ~StationSetup() {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    std::string JobPath() const { return (m_folder / "job/line.job").string(); }

    // The station run on `count` fresh paced terminals until each was done.
    bench::CliUsage Run(int count, const std::string& name) const {
        const fs::path ports = m_folder / name;
        fs::create_directories(ports);
        std::vector<std::unique_ptr<sim::SimServer>> terminals;
        for (int i = 0; i < count; ++i) {
            sim::SimOptions o;
            o.baud = kBaud;
            o.restartMs = kRestartMs;
            o.state.esn = 0x5A000100u + static_cast<uint32_t>(i);
            o.state.hardwareId = kHardware;
            o.state.nextAppVersion = "MV215_APP_V2.00";
            o.state.nextOtherVersion = "MV215_OTHER_V2.00";
            terminals.push_back(std::make_unique<sim::SimServer>(std::move(o)));
            terminals.back()->Start((ports / ("t" + std::to_string(i))).string());
        }
        const std::string home = (m_folder / "home").string();
        const bench::CliUsage used = bench::RunCliMeasured(
            {"--home", home, "station", "run", JobPath(), "--ports", (ports / "t*").string(),
             "--stop-after", std::to_string(count), "--results", (ports / "results.db").string()},
            {{"MV215_SPC", "000000"}});
        for (auto& terminal : terminals) terminal->Stop();
        return used;
    }

private:
    fs::path m_folder;
};

struct Measurement {
    bench::CliUsage one;
    bench::CliUsage eight;
};

// Measured once, by the first scenario that asks.
const Measurement& Measured() {
    static const Measurement measured = [] {
        const StationSetup setup;
        return Measurement{setup.Run(1, "one"), setup.Run(kTerminals, "eight")};
    }();
    return measured;
}

// Reports what `figures` makes of the measurement: the tool's figure and its reference.
template <class Figures>
void ReportMeasured(benchmark::State& state, Figures figures, const char* unit) {
    const Measurement& m = Measured();
    for (auto _ : state) state.SetIterationTime(m.eight.seconds);
    if (!m.one.ok || !m.eight.ok) {
        state.SkipWithError(m.one.ok ? "the station with 8 terminals failed"
                                     : "the station with one terminal failed");
        return;
    }
    const auto [tool, reference] = figures(m);
    Report(state, tool, reference, unit);
}

// Seconds for 8 terminals at once, against 1.1 x the seconds for one alone.
void BM_Station8Together(benchmark::State& state) {
    ReportMeasured(
        state,
        [](const Measurement& m) {
            return std::pair{m.eight.seconds, 1.1 * m.one.seconds};
        },
        "s");
}
BENCHMARK(BM_Station8Together)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// The station's CPU seconds serving the 8, against 5 % of its wall time.
void BM_Station8Cpu(benchmark::State& state) {
    ReportMeasured(
        state,
        [](const Measurement& m) {
            return std::pair{m.eight.cpuSeconds, 0.05 * m.eight.seconds};
        },
        "s");
}
BENCHMARK(BM_Station8Cpu)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// The station's peak resident memory serving the 8, against 64 MiB.
void BM_Station8PeakMemory(benchmark::State& state) {
    ReportMeasured(
        state,
        [](const Measurement& m) {
            return std::pair{m.eight.peakMiB, 64.0};
        },
        "MiB");
}
BENCHMARK(BM_Station8PeakMemory)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace pst
